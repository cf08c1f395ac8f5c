#include "platform/base/values.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace platform::base {
namespace {

using Type = Value::Type;

static_assert(!std::is_copy_constructible_v<Value> &&
                  std::is_nothrow_move_constructible_v<Value>,
              "Values are move-only; copies go through Clone()");

TEST(ValueTest, ConstructorsPickTheIntendedKind) {
  std::string owned = "owned";
  struct Case {
    Value value;
    Type type;
  } cases[] = {
      {Value(), Type::NONE},
      {Value(true), Type::BOOLEAN},
      {Value(7), Type::INTEGER},
      {Value(7.0), Type::DOUBLE},
      // A literal must not decay to a pointer and then to bool.
      {Value("text"), Type::STRING},
      {Value(owned), Type::STRING},
      {Value(std::string("moved")), Type::STRING},
      {Value(u"wide"), Type::STRING},
      {Value(Value::BlobStorage{1, 2}), Type::BINARY},
      {Value(Value::Dict()), Type::DICT},
      {Value(Value::List()), Type::LIST},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.type(), c.type) << c.value;

  EXPECT_EQ(Value(u"\u00E9").GetString(), "\xC3\xA9");
  // The empty value of each kind.
  EXPECT_EQ(Value(Type::BOOLEAN), Value(false));
  EXPECT_EQ(Value(Type::INTEGER), Value(0));
  EXPECT_EQ(Value(Type::DOUBLE), Value(0.0));
  EXPECT_EQ(Value(Type::STRING), Value(""));
  EXPECT_TRUE(Value(Type::DICT).GetDict().empty());
}

TEST(ValueTest, GettersConvertIntToDoubleOnly) {
  Value i(3), d(2.5), s("3");
  EXPECT_EQ(i.GetIfInt(), 3);
  EXPECT_EQ(i.GetIfDouble(), 3.0);
  EXPECT_EQ(i.GetDouble(), 3.0);
  EXPECT_EQ(d.GetIfInt(), std::nullopt);
  EXPECT_EQ(d.GetIfDouble(), 2.5);
  EXPECT_EQ(s.GetIfInt(), std::nullopt);
  EXPECT_EQ(s.GetIfBool(), std::nullopt);
  EXPECT_EQ(s.GetIfDict(), nullptr);
  EXPECT_EQ(Value(false).GetIfBool(), false);
  ASSERT_NE(s.GetIfString(), nullptr);
  EXPECT_EQ(*s.GetIfString(), "3");
}

TEST(ValueDeathTest, WrongKindAndBadIndexAreFatal) {
  EXPECT_DEATH(Value("x").GetInt(), "string, not integer");
  EXPECT_DEATH(Value(1.5).GetInt(), "double, not integer");
  Value::List list;
  list.Append(1);
  EXPECT_DEATH(list[1], "Check failed");
}

TEST(ValueTest, EqualityIsDeepAndKindSensitive) {
  EXPECT_NE(Value(1), Value(1.0));
  EXPECT_NE(Value(1), Value(true));
  EXPECT_NE(Value("1"), Value(1));
  EXPECT_NE(Value(), Value(false));
  EXPECT_EQ(Value(Value::BlobStorage{1, 2}), Value(Value::BlobStorage{1, 2}));
  EXPECT_NE(Value(Value::BlobStorage{1, 2}), Value(Value::BlobStorage{2, 1}));

  auto make = [](int leaf) {
    Value::Dict inner;
    inner.Set("leaf", leaf);
    Value::List list;
    list.Append(std::move(inner));
    Value::Dict outer;
    outer.Set("list", std::move(list));
    return outer;
  };
  EXPECT_EQ(make(1), make(1));
  EXPECT_NE(make(1), make(2));
}

TEST(ValueTest, CloneIsDeep) {
  Value::Dict original;
  original.SetByDottedPath("a.b", "before");
  original.Set("blob", Value::BlobStorage{9});
  Value::List list;
  list.Append(1);
  original.Set("list", std::move(list));

  Value::Dict copy = original.Clone();
  EXPECT_EQ(copy, original);
  copy.SetByDottedPath("a.b", "after");
  copy.FindList("list")->Append(2);
  EXPECT_EQ(*original.FindStringByDottedPath("a.b"), "before");
  EXPECT_EQ(original.FindList("list")->size(), 1u);

  Value wrapped(std::move(copy));
  Value wrapped_copy = wrapped.Clone();
  EXPECT_EQ(wrapped, wrapped_copy);
}

TEST(ValueTest, TakeMovesContentsOut) {
  Value::Dict dict;
  dict.Set("k", 1);
  Value value(std::move(dict));
  Value::Dict taken = std::move(value).TakeDict();
  EXPECT_EQ(taken.FindInt("k"), 1);
  EXPECT_EQ(Value("abc").TakeString(), "abc");
}

// ---- Dict -------------------------------------------------------------------

TEST(DictTest, KeepsKeysSortedAndUnique) {
  Value::Dict dict;
  for (const char* key : {"zeta", "alpha", "Mid", "beta", "alpha"}) {
    dict.Set(key, key);
  }
  std::vector<std::string> keys;
  for (const auto& [key, value] : dict) keys.push_back(key);
  // Byte order: upper case sorts before lower case.
  EXPECT_EQ(keys, (std::vector<std::string>{"Mid", "alpha", "beta", "zeta"}));
  EXPECT_EQ(dict.size(), 4u);

  Value* stored = dict.Set("beta", 2);
  EXPECT_EQ(dict.size(), 4u);
  EXPECT_EQ(stored, dict.Find("beta"));
  EXPECT_EQ(dict.FindInt("beta"), 2);
}

TEST(DictTest, TypedLookupsRejectOtherKinds) {
  Value::Dict dict;
  dict.Set("b", true);
  dict.Set("i", 4);
  dict.Set("d", 0.5);
  dict.Set("s", "str");
  dict.Set("n", Value());

  EXPECT_EQ(dict.FindBool("b"), true);
  EXPECT_EQ(dict.FindInt("i"), 4);
  EXPECT_EQ(dict.FindDouble("i"), 4.0);  // ints widen
  EXPECT_EQ(dict.FindDouble("d"), 0.5);
  EXPECT_EQ(*dict.FindString("s"), "str");

  EXPECT_EQ(dict.FindInt("d"), std::nullopt);
  EXPECT_EQ(dict.FindBool("i"), std::nullopt);
  EXPECT_EQ(dict.FindString("n"), nullptr);
  EXPECT_EQ(dict.FindDict("s"), nullptr);
  EXPECT_EQ(dict.FindList("missing"), nullptr);
  EXPECT_NE(dict.Find("n"), nullptr);
  EXPECT_TRUE(dict.contains("n"));
  EXPECT_FALSE(dict.contains("N"));
}

TEST(DictTest, RemoveAndExtract) {
  Value::Dict dict;
  dict.Set("a", 1);
  dict.Set("b", "two");
  EXPECT_TRUE(dict.Remove("a"));
  EXPECT_FALSE(dict.Remove("a"));
  std::optional<Value> b = dict.Extract("b");
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, Value("two"));
  EXPECT_FALSE(dict.Extract("b"));
  EXPECT_TRUE(dict.empty());
}

TEST(DictTest, DottedPaths) {
  Value::Dict dict;
  ASSERT_NE(dict.SetByDottedPath("window.bounds.width", 800), nullptr);
  dict.SetByDottedPath("window.title", "main");
  dict.Set("flat.key", 1);

  EXPECT_EQ(dict.FindIntByDottedPath("window.bounds.width"), 800);
  EXPECT_EQ(*dict.FindStringByDottedPath("window.title"), "main");
  ASSERT_NE(dict.FindDictByDottedPath("window.bounds"), nullptr);
  EXPECT_EQ(dict.FindDict("window")->FindDict("bounds")->FindInt("width"), 800);

  for (const char* missing :
       {"", ".", "window.", ".window", "window..title", "window.bounds.height",
        "window.title.x",  // through a string
        "flat.key"}) {     // keys with dots need Find
    EXPECT_EQ(dict.FindByDottedPath(missing), nullptr) << missing;
  }
  EXPECT_EQ(dict.FindInt("flat.key"), 1);

  // A non-dictionary in the way blocks the path and nothing changes.
  Value::Dict before = dict.Clone();
  EXPECT_EQ(dict.SetByDottedPath("window.title.font", 1), nullptr);
  EXPECT_EQ(dict.SetByDottedPath("window..x", 1), nullptr);
  EXPECT_EQ(dict, before);

  EXPECT_TRUE(dict.RemoveByDottedPath("window.bounds.width"));
  EXPECT_FALSE(dict.RemoveByDottedPath("window.bounds.width"));
  EXPECT_TRUE(dict.FindDictByDottedPath("window.bounds")->empty());
}

TEST(DictTest, MergeIsDeepAndOtherWins) {
  Value::Dict base;
  base.SetByDottedPath("prefs.theme", "dark");
  base.SetByDottedPath("prefs.zoom", 1);
  base.Set("list", Value(Type::LIST));
  base.Set("scalar", 1);

  Value::Dict update;
  update.SetByDottedPath("prefs.zoom", 2);
  update.SetByDottedPath("prefs.new", true);
  Value::List list;
  list.Append("replaced");
  update.Set("list", std::move(list));  // lists are replaced, not appended
  update.SetByDottedPath("scalar.now_dict", 1);

  base.Merge(std::move(update));
  EXPECT_EQ(*base.FindStringByDottedPath("prefs.theme"), "dark");
  EXPECT_EQ(base.FindIntByDottedPath("prefs.zoom"), 2);
  EXPECT_EQ(base.FindBoolByDottedPath("prefs.new"), true);
  ASSERT_EQ(base.FindList("list")->size(), 1u);
  EXPECT_EQ(base.FindIntByDottedPath("scalar.now_dict"), 1);
}

// ---- List -------------------------------------------------------------------

TEST(ListTest, AppendInsertErase) {
  Value::List list;
  list.Append(1);
  list.Append("two");
  list.Append(3.0);
  list.Insert(list.begin() + 1, Value(true));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], Value(1));
  EXPECT_EQ(list[1], Value(true));
  EXPECT_EQ(list.back(), Value(3.0));
  EXPECT_TRUE(list.contains(Value("two")));
  EXPECT_FALSE(list.contains(Value(3)));  // 3 is not 3.0

  list.erase(list.begin());
  EXPECT_EQ(list.front(), Value(true));
  EXPECT_EQ(list.EraseIf([](const Value& v) { return v.is_string(); }), 1u);
  EXPECT_EQ(list.size(), 2u);
}

TEST(ListTest, EraseValueMayNameItsOwnElement) {
  Value::List list;
  for (const char* s : {"x", "y", "x", "z", "x"}) list.Append(s);
  // The argument aliases an element that the erase moves over.
  EXPECT_EQ(list.EraseValue(list[0]), 3u);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], Value("y"));
  EXPECT_EQ(list[1], Value("z"));
}

TEST(ValueTest, DebugStringShowsWhatJSONCannot) {
  Value::Dict dict;
  dict.Set("blob", Value::BlobStorage{1, 2, 3});
  dict.Set("n", 1);
  std::string text = dict.DebugString();
  EXPECT_NE(text.find("<binary: 3 bytes>"), std::string::npos) << text;
  EXPECT_LT(text.find("\"blob\""), text.find("\"n\""));
  EXPECT_EQ(Value("q\"").DebugString(), "\"q\\\"\"");
}

}  // namespace
}  // namespace platform::base
