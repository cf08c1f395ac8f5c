// Paths, URLs, enumeration texts, lists, sets and string maps across the
// boundary.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/bindings/container_converters.h"
#include "common/bindings/names.h"
#include "platform/base/strings.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

using platform::base::FilePath;
using platform::base::TerminationStatus;
using platform::base::Url;
using platform::binding::V8ToString;
using test::ScriptTest;

class ConvertersTest : public ScriptTest {
 protected:
  // An empty handle means that a conversion failed. It is turned into a text of its own before it
  // could reach SetGlobal, so a failure shows up as a plain mismatch.
  std::string Json(v8::Local<v8::Value> value) {
    if (value.IsEmpty()) return "(empty)";
    SetGlobal("converted", value);
    return V8ToString(isolate(), Run("JSON.stringify(converted)"));
  }
};

TEST_F(ConvertersTest, FilePathFromNullEmptyAndOtherValues) {
  // The return value and the path are separate results: null succeeds without touching the path,
  // while '' succeeds and clears it. The doubled backslash leaves \0 for script to read, which
  // puts a NUL character inside the path; such a text is refused whole and is not cut at the NUL.
  struct Case {
    const char* source;
    bool converts;
    const char* path;  // after the conversion; it starts as "/kept"
  } cases[] = {
      {"null", true, "/kept"},
      {"''", true, ""},
      {"'/tmp/a b/\u00e9'", true, "/tmp/a b/\xC3\xA9"},
      {"undefined", false, "/kept"},
      {"5", false, "/kept"},
      {"true", false, "/kept"},
      {"({})", false, "/kept"},
      {"'/safe\\0/../../etc/passwd'", false, "/kept"},
  };
  for (const Case& c : cases) {
    FilePath path("/kept");
    EXPECT_EQ(ConvertToFilePath(isolate(), Run(c.source), &path), c.converts) << c.source;
    EXPECT_EQ(path.value(), c.path) << c.source;
  }
  // The other direction: é leaves as one script character and is read back as the two UTF-8 bytes
  // C3 A9.
  EXPECT_EQ(V8ToString(isolate(), FilePathToScriptString(isolate(), FilePath("/tmp/\xC3\xA9"))),
            "/tmp/\xC3\xA9");
}

TEST_F(ConvertersTest, UrlFromStringsOnlyAndInvalidTextsStillSucceed) {
  Url url;
  // Parsing normalises the text: scheme and host become lower case and "a/.." folds away, leaving
  // "/b".
  EXPECT_TRUE(ScriptStringToUrl(isolate(), Run("'HTTPS://Example.com/a/../b'"), &url));
  EXPECT_EQ(url.spec(), "https://example.com/b");
  EXPECT_EQ(V8ToString(isolate(), UrlToScriptString(isolate(), url)), "https://example.com/b");

  // True means only that the value was a string. Callers must ask is_valid() themselves, and the
  // text that did not parse is kept and goes back to script unchanged.
  EXPECT_TRUE(ScriptStringToUrl(isolate(), Run("'not a url'"), &url));
  EXPECT_FALSE(url.is_valid());
  EXPECT_EQ(V8ToString(isolate(), UrlToScriptString(isolate(), url)), "not a url");

  url = Url("https://kept/");
  // An object is refused even if it would turn into a URL text, just like a number, and url keeps
  // its earlier value.
  EXPECT_FALSE(ScriptStringToUrl(isolate(), Run("new URL('https://other/')"), &url));
  EXPECT_FALSE(ScriptStringToUrl(isolate(), Run("5"), &url));
  EXPECT_EQ(url.spec(), "https://kept/");
}

// kAccent has no row in kEdges; it serves the table with a name outside ASCII.
enum class Edge { kCenter, kLeft, kLeftEdge, kRight, kAccent };

// The rows must be in byte order of their texts. A text that begins another comes first, so "left"
// stands before "leftEdge".
constexpr EnumName<Edge> kEdges[] = {
    {"center", Edge::kCenter},
    {"left", Edge::kLeft},
    {"leftEdge", Edge::kLeftEdge},
    {"right", Edge::kRight},
};
// Checked at compile time, so a row added in the wrong place stops the build.
static_assert(IsEnumTableSorted(kEdges));
// Byte-wise: the UTF-8 lead byte of "é" (0xC3) sorts after every ASCII byte.
constexpr EnumName<Edge> kAccents[] = {{"a", Edge::kLeft}, {"z", Edge::kRight},
                                       {"\xC3\xA9", Edge::kAccent}};
static_assert(IsEnumTableSorted(kAccents));
// "lef" is a prefix of the row before it and so belongs ahead of it. This shows that the check
// also rejects a table that is wrong only in its last row.
constexpr EnumName<Edge> kUnsorted[] = {{"left", Edge::kLeft}, {"leftEdge", Edge::kLeftEdge},
                                        {"lef", Edge::kCenter}};
static_assert(!IsEnumTableSorted(kUnsorted));

TEST_F(ConvertersTest, EnumTextsNeedAnExactMatch) {
  // Each lookup starts from kRight, so a miss must leave kRight in place. The last row holds an
  // object whose toString gives a valid name: it is not converted to text and does not match.
  struct Case {
    const char* source;
    bool found;
    Edge value;
  } cases[] = {
      {"'center'", true, Edge::kCenter}, {"'left'", true, Edge::kLeft},
      {"'leftEdge'", true, Edge::kLeftEdge}, {"'right'", true, Edge::kRight},
      {"'lef'", false, Edge::kRight},  // a prefix of two names
      {"'leftE'", false, Edge::kRight},
      {"'leftEdges'", false, Edge::kRight},
      {"'Left'", false, Edge::kRight},
      {"'leftedge'", false, Edge::kRight},
      {"''", false, Edge::kRight},
      {"0", false, Edge::kRight},
      {"({ toString() { return 'left'; } })", false, Edge::kRight},
  };
  for (const Case& c : cases) {
    Edge edge = Edge::kRight;
    EXPECT_EQ(ScriptStringToEnum(isolate(), Run(c.source), kEdges, &edge), c.found) << c.source;
    EXPECT_EQ(edge, c.value) << c.source;
  }

  Edge edge = Edge::kCenter;
  // The script character é has to be compared as its UTF-8 bytes to find the last row of kAccents.
  EXPECT_TRUE(ScriptStringToEnum(isolate(), Run("'\u00e9'"), kAccents, &edge));
  EXPECT_EQ(edge, Edge::kAccent);
  EXPECT_TRUE(ScriptStringToEnum(isolate(), Run("'z'"), kAccents, &edge));
  EXPECT_EQ(edge, Edge::kRight);

  // The hook edits the text before the lookup, so "RIGHT" is found as "right" although the match
  // itself is exact. The unary plus turns the lambda into a plain function pointer.
  auto lower = [](std::string* text) { *text = platform::base::ToLowerASCII(*text); };
  EXPECT_TRUE(ScriptStringToEnum(isolate(), Run("'RIGHT'"), kEdges, &edge, +lower));
  EXPECT_EQ(edge, Edge::kRight);
}

TEST_F(ConvertersTest, TerminationStatusTexts) {
  EXPECT_EQ(V8ToString(isolate(), EnumToScriptString(isolate(), TerminationStatus::kProcessCrashed)),
            kTerminationCrashed);
  std::set<std::string_view> texts;
  // The bound is inclusive because kMaxValue is itself a status. Statuses without a text all give
  // the empty one, which the set counts once.
  for (int32_t status = 0; status <= static_cast<int32_t>(TerminationStatus::kMaxValue); ++status)
    texts.insert(TerminationStatusText(static_cast<TerminationStatus>(status)));
  EXPECT_EQ(texts.size(), 9u) << "eight texts and the empty one";
  // Without a text, or out of range: the empty string, and the process goes on.
  for (int32_t status : {4, 10, 11, -1}) {
    EXPECT_EQ(V8ToString(isolate(), EnumToScriptString(isolate(), static_cast<TerminationStatus>(status))),
              "")
        << status;
  }
}

TEST_F(ConvertersTest, ListsBecomeArraysWholeOrNotAtAll) {
  EXPECT_EQ(Json(FilePathListToScriptArray(isolate(), {})), "[]");
  EXPECT_EQ(Json(FilePathListToScriptArray(isolate(), {FilePath("/a"), FilePath("b c")})),
            R"(["/a","b c"])");
  // JSON.stringify leaves é unescaped, so it is compared as its UTF-8 bytes.
  EXPECT_EQ(Json(StringListToScriptArray(isolate(), {u"x", u"\u00e9"})), "[\"x\",\"\xC3\xA9\"]");
  v8::Local<v8::Value> one = v8::Number::New(isolate(), 1);
  // A handle to script null is an ordinary element. An empty handle holds no value at all, and a
  // single one in the middle makes the whole result empty.
  EXPECT_EQ(Json(HandleListToScriptArray(isolate(), {one, v8::Null(isolate())})), "[1,null]");
  EXPECT_TRUE(HandleListToScriptArray(isolate(), {one, v8::Local<v8::Value>(), one}).IsEmpty())
      << "no partial array";
  // The order is that of std::set and not of the braces: bytes are compared, so "B" (0x42) comes
  // before "a" (0x61), and "ab" falls between "a" and "b".
  EXPECT_EQ(Json(StringSetToScriptArray(isolate(), {"b", "a", "B", "ab"})),
            R"(["B","a","ab","b"])");
  EXPECT_EQ(Json(StringSetToScriptArray(isolate(), {})), "[]");
}

TEST_F(ConvertersTest, ArraysBecomeListsWholeOrNotAtAll) {
  // A success replaces the old contents and does not append, so [] leaves an empty list. On a
  // failure the list stays {"old"}, even if the first element was already read as in ['a', 5]. A
  // hole reads as undefined and fails like any other value that is not a string, and an object
  // with a length is not taken for an array.
  struct Case {
    const char* source;
    bool converts;
    std::vector<std::string> list;  // it starts as {"old"}
  } cases[] = {
      {"['a', 'b']", true, {"a", "b"}},
      {"[]", true, {}},
      {"['a', 5]", false, {"old"}},
      {"'a'", false, {"old"}},
      {"({ length: 1, 0: 'a' })", false, {"old"}},
      {"[, 'hole']", false, {"old"}},
      // Its length costs script nothing: no room may be made for it.
      {"new Array(2 ** 32 - 1)", false, {"old"}},
      {"Object.defineProperty(['a'], 1, { get() { throw new Error('no'); } })", false, {"old"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> list = {"old"};
    // Catches what a throwing getter raises, so that no exception is still pending when the next
    // case runs.
    v8::TryCatch try_catch(isolate());
    EXPECT_EQ(ScriptArrayToStringList(isolate(), Run(c.source), &list), c.converts) << c.source;
    EXPECT_EQ(list, c.list) << c.source;
  }

  std::vector<FilePath> paths = {FilePath("/old")};
  EXPECT_FALSE(ScriptArrayToPathList(isolate(), Run("['/a', 5]"), &paths));
  EXPECT_EQ(paths, std::vector<FilePath>{FilePath("/old")});
  // Elements follow the rule for single paths: null succeeds and writes nothing, so its element
  // stays the empty path it started as.
  EXPECT_TRUE(ScriptArrayToPathList(isolate(), Run("['/a', '', null]"), &paths));
  EXPECT_EQ(paths, (std::vector<FilePath>{FilePath("/a"), FilePath(), FilePath()}));
}

TEST_F(ConvertersTest, StringMapsTakeOwnStringPropertiesAndKeepWhatWasReadOnFailure) {
  using Map = std::map<std::string, std::string>;
  // Unlike the lists, a map is emptied as soon as the value proves to be an object and is then
  // filled entry by entry. With b: 5 the reading stops there, so "a" stays and "c" is not reached.
  // A throwing ownKeys trap leaves the map empty, and only values that are no objects leave the
  // old entry. Writing __proto__ in a literal sets the prototype, so "inherited" is not an own
  // key.
  struct Case {
    const char* source;
    bool converts;
    Map map;  // it starts as {"old": "x"}
  } cases[] = {
      {"({ b: '2', a: '1', 7: 'seven' })", true, {{"7", "seven"}, {"a", "1"}, {"b", "2"}}},
      {"({ __proto__: { inherited: 'no' }, own: 'yes' })", true, {{"own", "yes"}}},
      {"({ [Symbol()]: 'skipped', s: 't' })", true, {{"s", "t"}}},
      {"({ a: '1', b: 5, c: '3' })", false, {{"a", "1"}}},
      {"new Proxy({}, { ownKeys() { throw new Error('trap'); } })", false, {}},
      {"'text'", false, {{"old", "x"}}},
      {"null", false, {{"old", "x"}}},
  };
  for (const Case& c : cases) {
    Map map = {{"old", "x"}};
    // The proxy's trap throws, and the exception must not reach the next case.
    v8::TryCatch try_catch(isolate());
    EXPECT_EQ(ScriptObjectToStringMap(isolate(), Run(c.source), &map), c.converts) << c.source;
    EXPECT_EQ(map, c.map) << c.source;
  }
}

}  // namespace
}  // namespace brivanel
