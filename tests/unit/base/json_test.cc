/*
 * Checks the JSON reader and writer against fixed texts and against each other. The larger tests
 * walk a table of cases, reading or writing each row and comparing type, value, text or error
 * position. Nested builds documents of an exact depth, which the limit tests use on both the
 * reading and the writing side, and Write turns a value back into text so that parsed results can
 * be compared as JSON. The tests share no mutable state and do not depend on their order.
 */
#include "platform/base/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/base/strings.h"

namespace platform::base {
namespace {

using Type = Value::Type;

// Lists sit at even levels and dicts at odd ones, so a depth test nests both kinds. Nested(3)
// gives [{"k":[1]}]; depth 0 gives the bare leaf, which does not count as a level. The closing
// loop runs from depth down to 1 and looks at i - 1, mirroring the opening order without letting
// the unsigned counter wrap below zero.
std::string Nested(size_t depth, std::string_view leaf = "1") {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += i % 2 ? "{\"k\":" : "[";
  text += leaf;
  for (size_t i = depth; i > 0; --i) text += (i - 1) % 2 ? "}" : "]";
  return text;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void.
// After a failed write the caller still gets a string to compare.
std::string Write(const Value& value, int options = 0) {
  std::string json;
  EXPECT_TRUE(JSONWriter::WriteWithOptions(value, options, &json)) << value;
  return json;
}

// ---- Reading ----------------------------------------------------------------

TEST(JSONReaderTest, NumbersBecomeIntOnlyWhenTheyFitInt32) {
  // The type switches exactly one step past each int32 bound. The rows for 2^63 and 2^64 lie one
  // past the int64 and uint64 maxima and must become doubles instead of wrapping. A fraction or an
  // exponent makes a double even when the value is whole, as 1.0 and 1e2 show.
  struct Case {
    const char* json;
    Type type;
    double value;
  } cases[] = {
      {"0", Type::INTEGER, 0},
      {"-0", Type::INTEGER, 0},
      {"2147483647", Type::INTEGER, 2147483647},
      {"-2147483648", Type::INTEGER, -2147483648.0},
      {"2147483648", Type::DOUBLE, 2147483648.0},
      {"-2147483649", Type::DOUBLE, -2147483649.0},
      {"9223372036854775808", Type::DOUBLE, 9223372036854775808.0},
      {"18446744073709551616", Type::DOUBLE, 18446744073709551616.0},
      {"1.0", Type::DOUBLE, 1},
      {"1e2", Type::DOUBLE, 100},
      {"-2.5E-3", Type::DOUBLE, -0.0025},
  };
  for (const Case& c : cases) {
    auto result = JSONReader::Read(c.json);
    ASSERT_TRUE(result) << c.json << ": " << result.ErrorString();
    EXPECT_EQ(result->type(), c.type) << c.json;
    // Exact equality works for the INTEGER rows too, since a double holds every int32 exactly.
    // Minus zero equals zero here, so the sign is not checked.
    EXPECT_EQ(result->GetDouble(), c.value) << c.json;
  }
}

TEST(JSONReaderTest, ReadsScalarsStringsAndEscapes) {
  EXPECT_EQ(JSONReader::ReadValue("true"), Value(true));
  EXPECT_EQ(JSONReader::ReadValue(" null "), Value());
  // The raw literals pass their backslashes on to the reader, while the expected strings are
  // unescaped by the C++ compiler.
  EXPECT_EQ(JSONReader::ReadValue(R"("a\"\\\/\b\f\n\r\t")"),
            Value("a\"\\/\b\f\n\r\t"));
  EXPECT_EQ(JSONReader::ReadValue(R"("\u00e9\u20AC")"),
            Value("\xC3\xA9\xE2\x82\xAC"));
  // A surrogate pair joins into one code point: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four
  // bytes in UTF-8. The same four bytes given raw, further down, must come through unchanged.
  EXPECT_EQ(JSONReader::ReadValue(R"("\ud83d\ude00")"),
            Value("\xF0\x9F\x98\x80"));
  // The explicit length 3 keeps the NUL and the b; a plain C string would end after the a.
  EXPECT_EQ(JSONReader::ReadValue(R"("a\u0000b")"),
            Value(std::string("a\0b", 3)));
  EXPECT_EQ(JSONReader::ReadValue("\"\xF0\x9F\x98\x80\""),
            Value("\xF0\x9F\x98\x80"));
}

TEST(JSONReaderTest, RepeatedKeyKeepsTheLastValue) {
  auto dict = JSONReader::ReadDict(R"({"a": 1, "b": 2, "a": 3})");
  ASSERT_TRUE(dict);
  EXPECT_EQ(dict->size(), 2u);
  EXPECT_EQ(dict->FindInt("a"), 3);
}

TEST(JSONReaderTest, RejectsMalformedInput) {
  // Three of the byte rows are easy to misread: C0 80 is a two-byte spelling of NUL, ED A0 80
  // would encode the surrogate U+D800, and E2 82 is a three-byte sequence without its last byte.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"only whitespace", " \n "},
      {"trailing comma in list", "[1,]"},
      {"trailing comma in dict", R"({"a":1,})"},
      {"missing value", "[1,,2]"},
      {"unterminated string", "\"abc"},
      {"unterminated list", "[1, 2"},
      {"unterminated dict", R"({"a": 1)"},
      {"invalid escape", R"("a\qb")"},
      {"short unicode escape", R"("\u12")"},
      {"lone lead surrogate", R"("\ud800")"},
      {"lone trail surrogate", R"("\udc00")"},
      {"lead surrogate then non-surrogate", R"("\ud800\u0041")"},
      {"bad UTF-8 byte", "\"a\xFF\""},
      {"overlong UTF-8", "\"\xC0\x80\""},
      {"UTF-8 surrogate", "\"\xED\xA0\x80\""},
      {"truncated UTF-8", "\"\xE2\x82\""},
      {"raw control character", "\"a\tb\""},
      {"garbage after value", "{} x"},
      {"two values", "1 2"},
      {"leading zero", "01"},
      {"bare fraction dot", "1."},
      {"leading dot", ".5"},
      {"plus sign", "+1"},
      {"NaN literal", "NaN"},
      {"Infinity literal", "-Infinity"},
      {"overflowing number", "1e400"},
      {"single quotes", "'a'"},
      {"unquoted key", "{a: 1}"},
      {"missing colon", R"({"a" 1})"},
      {"non-string key", "{1: 1}"},
      {"misspelled literal", "tru"},
      {"comment", "// note\n1"},
      {"too deep", Nested(JSONReader::kMaxDepth + 1)},
  };
  for (const auto& [name, json] : cases) {
    auto result = JSONReader::Read(json);
    EXPECT_FALSE(result) << name;
    EXPECT_FALSE(result.error_message.empty()) << name;
    // Positions count from 1, and that holds even for input with no character to point at.
    EXPECT_GE(result.error_line, 1) << name;
    EXPECT_GE(result.error_column, 1) << name;
    // Messages quote the input; they must stay valid text even when it isn't.
    EXPECT_TRUE(IsStringUTF8(result.error_message)) << name;
  }
}

TEST(JSONReaderTest, ErrorsPointAtWhereReadingStopped) {
  struct Case {
    std::string json;
    int line;
    int column;
  } cases[] = {
      {"[1,\n 2,\n ]", 3, 2},      // the bracket after the trailing comma
      {"{\"a\": 1}  x", 1, 11},    // the garbage
      {"\"a\xFF\"", 1, 3},         // the bad byte
      {"[\n  \"abc", 2, 7},        // truncated: one past the end
      {"\n\n" + std::string(250, '['), 3, 201},  // the first bracket too deep
  };
  for (const Case& c : cases) {
    auto result = JSONReader::Read(c.json);
    ASSERT_FALSE(result) << c.json;
    EXPECT_EQ(result.error_line, c.line) << c.json << ": " << result.ErrorString();
    EXPECT_EQ(result.error_column, c.column) << c.json << ": " << result.ErrorString();
  }
  // The default limit appears here as a plain 200, and as 201 in the expected columns of this test
  // and the comments test. Those numbers must follow any change of kMaxDepth.
  auto deep = JSONReader::Read(Nested(201));
  EXPECT_NE(deep.error_message.find("200"), std::string::npos)
      << deep.error_message;
}

TEST(JSONReaderTest, DepthLimit) {
  EXPECT_TRUE(JSONReader::Read(Nested(JSONReader::kMaxDepth)));
  EXPECT_FALSE(JSONReader::Read(Nested(JSONReader::kMaxDepth + 1)));
  // The limit is inclusive and counts containers only: three levels around a number still pass
  // with a limit of 3.
  EXPECT_TRUE(JSONReader::Read(Nested(3), JSON_PARSE_RFC, 3));
  EXPECT_FALSE(JSONReader::Read(Nested(4), JSON_PARSE_RFC, 3));
  // Far past the limit must still be an error rather than a stack overflow.
  std::string hostile(1'000'000, '[');
  EXPECT_FALSE(JSONReader::Read(hostile));
  // Dicts get their own run because the list input never enters one. Both texts are unterminated
  // as well, so what matters is that the calls return at all.
  std::string hostile_dicts;
  for (int i = 0; i < 100'000; ++i) hostile_dicts += "{\"a\":";
  EXPECT_FALSE(JSONReader::Read(hostile_dicts));
}

TEST(JSONReaderTest, TrailingCommasOnlyWithTheOption) {
  struct Case {
    const char* json;
    const char* expected;  // compact JSON, or nullptr for an error
  } cases[] = {
      {"[1, 2,]", "[1,2]"},
      {"{\"a\": 1,}", "{\"a\":1}"},
      {"[[1,],{\"b\":[],},]", "[[1],{\"b\":[]}]"},
      {"[1,\n\t ]", "[1]"},
      {"[\",]\",]", "[\",]\"]"},  // commas in strings are text
      {"[\"\\\",]\",]", "[\"\\\",]\"]"},
      {"[,]", nullptr},
      {"[1,,]", nullptr},
      {"{,}", nullptr},
      {"{\"a\":,}", nullptr},
      {"{\"a\",}", nullptr},
      {",", nullptr},
  };
  for (const Case& c : cases) {
    // Without the option each row must fail, including those the option makes valid.
    EXPECT_FALSE(JSONReader::Read(c.json)) << c.json;
    auto result = JSONReader::Read(c.json, JSON_ALLOW_TRAILING_COMMAS);
    // The option forgives one comma after a complete element, never one that stands in for an
    // element, a key or a value. A null expectation marks those rows.
    if (c.expected) {
      ASSERT_TRUE(result) << c.json << ": " << result.ErrorString();
      EXPECT_EQ(Write(*result), c.expected);
    } else {
      EXPECT_FALSE(result) << c.json;
    }
  }
}

TEST(JSONReaderTest, CommentsOnlyWithTheOption) {
  const char* json = "// head\n{ /* a */ \"a\": [1, // one\n 2],}  /* end */";
  // Trailing commas are allowed here, so the comments alone must cause the failure.
  EXPECT_FALSE(JSONReader::Read(json, JSON_ALLOW_TRAILING_COMMAS));
  auto result =
      JSONReader::Read(json, JSON_ALLOW_COMMENTS | JSON_ALLOW_TRAILING_COMMAS);
  ASSERT_TRUE(result) << result.ErrorString();
  EXPECT_EQ(Write(*result), "{\"a\":[1,2]}");
  // A comma hidden behind a comment is still trailing.
  EXPECT_TRUE(JSONReader::Read("[1, /* x, */ ]",
                               JSON_ALLOW_COMMENTS | JSON_ALLOW_TRAILING_COMMAS));
  EXPECT_FALSE(JSONReader::Read("[1 /* open", JSON_ALLOW_COMMENTS));
  // Comments do not lift the depth limit or confuse where it is reported.
  auto deep = JSONReader::Read("/*[[[*/" + std::string(201, '['),
                               JSON_ALLOW_COMMENTS);
  ASSERT_FALSE(deep);
  // The leading comment is 7 characters long. Were its three brackets counted as levels, the error
  // would come at 205 instead of 208.
  EXPECT_EQ(deep.error_column, 7 + 201);
}

// The list parses but has the wrong type, the lone brace does not parse; both give an empty
// result.
TEST(JSONReaderTest, ReadDictWantsAnObject) {
  EXPECT_TRUE(JSONReader::ReadDict("{}"));
  EXPECT_FALSE(JSONReader::ReadDict("[]"));
  EXPECT_FALSE(JSONReader::ReadDict("{"));
}

// ---- Writing ----------------------------------------------------------------

TEST(JSONWriterTest, KeysComeOutSorted) {
  // Order is by byte, so uppercase Mango comes before apple, and nested dicts are sorted as well.
  Value::Dict inner;
  inner.Set("y", 1);
  inner.Set("b", 2);
  Value::Dict dict;
  dict.Set("zebra", 1);
  dict.Set("apple", std::move(inner));
  dict.Set("Mango", 3);
  std::string json;
  ASSERT_TRUE(JSONWriter::Write(dict, &json));
  EXPECT_EQ(json, R"({"Mango":3,"apple":{"b":2,"y":1},"zebra":1})");
}

TEST(JSONWriterTest, CompactAndPrettyLayout) {
  auto value = JSONReader::ReadValue(
      R"({"list": [1, "two", null, {}], "empty": [], "flag": false})");
  ASSERT_TRUE(value);
  EXPECT_EQ(Write(*value),
            R"({"empty":[],"flag":false,"list":[1,"two",null,{}]})");
  // Empty containers stay on one line even in pretty mode, and the output ends with a newline.
  EXPECT_EQ(Write(*value, JSONWriter::OPTIONS_PRETTY_PRINT),
            "{\n"
            "  \"empty\": [],\n"
            "  \"flag\": false,\n"
            "  \"list\": [\n"
            "    1,\n"
            "    \"two\",\n"
            "    null,\n"
            "    {}\n"
            "  ]\n"
            "}\n");
}

TEST(JSONWriterTest, DoublesKeepTheirTypeUnlessAskedNotTo) {
  // A whole double gets a .0 so that reading it back yields a double again. Exponent forms such as
  // 1e+21 already read as doubles and get no suffix.
  constexpr int kOmit = JSONWriter::OPTIONS_OMIT_DOUBLE_TYPE_PRESERVATION;
  struct Case {
    double value;
    const char* preserved;
    const char* omitted;
  } cases[] = {
      {1.0, "1.0", "1"},
      {-0.0, "-0.0", "-0"},
      {300.0, "300.0", "300"},
      {3e9, "3000000000.0", "3000000000"},
      {1e20, "100000000000000000000.0", "100000000000000000000"},
      {0.1, "0.1", "0.1"},
      {-2.5, "-2.5", "-2.5"},
      {1e21, "1e+21", "1e+21"},
      {1e-7, "1e-7", "1e-7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Write(Value(c.value)), c.preserved);
    EXPECT_EQ(Write(Value(c.value), kOmit), c.omitted);
    auto back = JSONReader::ReadValue(c.preserved);
    ASSERT_TRUE(back) << c.preserved;
    EXPECT_TRUE(back->is_double()) << c.preserved;
    EXPECT_EQ(back->GetDouble(), c.value);
  }
  // The price of the option: 1.0 is written as 1 and comes back as an integer.
  EXPECT_EQ(JSONReader::ReadValue(Write(Value(1.0), kOmit)), Value(1));
  EXPECT_EQ(Write(Value(std::numeric_limits<int>::min())), "-2147483648");
}

TEST(JSONWriterTest, RefusesWhatJSONCannotHold) {
  Value::List nested_blob;
  nested_blob.Append(1);
  nested_blob.Append(Value::BlobStorage{1});
  Value::Dict nested_nan;
  nested_nan.SetByDottedPath("a.b", std::nan(""));

  // The reader refuses anything deeper than kMaxDepth, so the value that is one level too deep is
  // made by wrapping the deepest readable one in another list.
  Value too_deep = *JSONReader::ReadValue(Nested(JSONReader::kMaxDepth));
  Value::List deeper;
  deeper.Append(std::move(too_deep));

  Value cases[] = {
      Value(Value::BlobStorage{1, 2}),
      Value(std::move(nested_blob)),
      Value(std::numeric_limits<double>::infinity()),
      Value(-std::numeric_limits<double>::infinity()),
      Value(std::move(nested_nan)),
      Value(std::move(deeper)),
  };
  for (const Value& value : cases) {
    // The old content shows that a failed write clears the output instead of leaving stale or
    // partial text.
    std::string json = "stale";
    EXPECT_FALSE(JSONWriter::Write(value, &json)) << value;
    EXPECT_EQ(json, "");
    EXPECT_FALSE(WriteJson(value, JSONWriter::OPTIONS_PRETTY_PRINT));
  }
  EXPECT_TRUE(WriteJson(*JSONReader::ReadValue(Nested(JSONReader::kMaxDepth))));
}

TEST(JSONWriterTest, EscapesAndRepairsStrings) {
  EXPECT_EQ(Write(Value("q\"b\\s/\n\t\x01\x1F\x7F")),
            R"("q\"b\\s/\n\t\u0001\u001F)" "\x7F\"");
  EXPECT_EQ(Write(Value(std::string("a\0b", 3))), R"("a\u0000b")");
  EXPECT_EQ(Write(Value("\xE2\x80\xA8\xE2\x80\xA9")), R"("\u2028\u2029")");
  EXPECT_EQ(Write(Value("\xC3\xA9")), "\"\xC3\xA9\"");  // UTF-8 stays raw
  // Bytes that are not UTF-8 must not make the output unreadable.
  Value::Dict dict;
  // Each bad byte turns into its own U+FFFD, in keys as in values: FF gives one, C0 80 gives two.
  dict.Set("k\xFF", "v\xC0\x80");
  std::string json = *WriteJson(dict);
  EXPECT_EQ(json, "{\"k\xEF\xBF\xBD\":\"v\xEF\xBF\xBD\xEF\xBF\xBD\"}");
  EXPECT_TRUE(JSONReader::Read(json));
}

TEST(JSONRoundTripTest, ReadWriteReadIsStable) {
  const char* documents[] = {
      R"({"name":"brivanel","version":1,"ratio":0.75,"big":4294967296.0,)"
      R"("whole":2.0,"neg":-17,"flags":[true,false,null],)"
      R"("nested":{"deeper":{"list":[[],{},"\u00e9\ud83d\ude00"]}},)"
      R"("esc":"\"\\\n\u0000"})",
      "[]",
      "\"just a string\"",
      "-1.5e-300",
  };
  for (const char* text : documents) {
    auto first = JSONReader::Read(text);
    ASSERT_TRUE(first) << text << ": " << first.ErrorString();
    // The int{} gives both elements one type, which a braced list in a range-for needs.
    for (int options : {0, int{JSONWriter::OPTIONS_PRETTY_PRINT}}) {
      std::string written = Write(*first, options);
      auto second = JSONReader::Read(written);
      ASSERT_TRUE(second) << written;
      // Comparing values catches a changed type, such as 2.0 returning as an integer; comparing
      // text then shows that writing again changes nothing.
      EXPECT_EQ(*second, *first) << written;
      EXPECT_EQ(Write(*second, options), written);
    }
  }
}

}  // namespace
}  // namespace platform::base
