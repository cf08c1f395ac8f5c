/*
 * Checks text conversion between UTF-8, UTF-16 and UTF-32, ASCII case handling, trimming,
 * splitting, joining, replacing, number, hex and Base64 coding, and printf formatting. Most tests
 * walk a table of inputs and results, and many print the input when a row fails. Converting
 * ill-formed Unicode repairs it, whereas the number and Base64 parsers report failure. Many
 * parsing tests preset the output with a marker value to show that a failed call leaves it alone.
 */
#include "platform/base/strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/base/base64.h"

namespace platform::base {
namespace {

// ---- Unicode ----------------------------------------------------------------

TEST(UTFConversionTest, UTF8ToUTF16RepairsEachIllFormedSubsequence) {
  // The inputs are C strings and end at the first NUL, so the embedded NUL needs its own check
  // after the loop. The number of replacements depends on how far a sequence was valid: E2 82 is a
  // proper start and gives one U+FFFD, but 80 cannot follow E0, so E0 80 AF gives three.
  struct Case {
    const char* utf8;
    std::u16string expected;
  } cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xEF\xBF\xBD", u"\uFFFD"},  // a real U+FFFD stays one
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      // Stray continuation bytes and bytes that never start a sequence.
      {"a\x80z", u"a\uFFFDz"},
      {"\xBF\xBF", u"\uFFFD\uFFFD"},
      {"\xFE\xFF", u"\uFFFD\uFFFD"},
      // A truncated sequence is one U+FFFD and does not eat what follows.
      {"\xE2\x82z", u"\uFFFDz"},
      {"\xF0\x9F\x98", u"\uFFFD"},
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", u"\uFFFD\U0001F600"},
      // Overlong forms, encoded surrogates, beyond U+10FFFF: each byte.
      {"\xC0\x80", u"\uFFFD\uFFFD"},
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF5\x80", u"\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UTF8ToUTF16(c.utf8), c.expected) << HexEncode(std::string_view(c.utf8));
    // The code points are repaired alike: as UTF-16 they are the same text.
    const std::u32string points = UTF8ToUTF32(c.utf8);
    // The code points are encoded as UTF-16 by hand so that the same expected text serves both
    // conversions. For U+1F600 the offset is 0xF600: its upper part 0x3D gives 0xD83D and its
    // lower ten bits 0x200 give 0xDE00.
    std::u16string rebuilt;
    for (char32_t point : points) {
      if (point < 0x10000) {
        rebuilt.push_back(static_cast<char16_t>(point));
      } else {
        rebuilt.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
        rebuilt.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
      }
    }
    EXPECT_EQ(rebuilt, c.expected) << HexEncode(std::string_view(c.utf8));
  }
  // An embedded NUL is a character, not the end.
  EXPECT_EQ(UTF8ToUTF16(std::string_view("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(UTFConversionTest, UTF16ToUTF8JoinsPairsAndRepairsLoneSurrogates) {
  const char16_t lead = 0xD83D, trail = 0xDE00;
  struct Case {
    std::u16string utf16;
    std::string expected;
  } cases[] = {
      {u"", ""},
      {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
      {{lead, trail}, "\xF0\x9F\x98\x80"},
      {{u'a', lead}, "a\xEF\xBF\xBD"},                        // lead at the end
      {{trail, u'a'}, "\xEF\xBF\xBD" "a"},                    // lone trail
      {{lead, u'a', trail}, "\xEF\xBF\xBD" "a\xEF\xBF\xBD"},  // split pair
      {{trail, lead}, "\xEF\xBF\xBD\xEF\xBF\xBD"},            // reversed pair
      {{lead, lead, trail}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  // In the last row the first lead has no partner and becomes one U+FFFD, while the second lead
  // must still join with the trail after it.
  for (const Case& c : cases) {
    EXPECT_EQ(UTF16ToUTF8(c.utf16), c.expected);
  }
}

TEST(UTFConversionTest, RoundTripsEveryScalarValueBoundary) {
  // The values sit on both sides of each change in UTF-8 length (7F/80, 7FF/800, FFFF/10000) and
  // of the surrogate gap (D7FF/E000), and end at the largest code point.
  for (char32_t cp : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u,
                      0xFFFDu, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::u16string utf16;
    if (cp < 0x10000) {
      utf16.push_back(static_cast<char16_t>(cp));
    } else {
      // The largest value, 0x10FFFF, has the offset 0xFFFFF and so gives 0xDBFF and 0xDFFF, the
      // last surrogate of each kind.
      utf16.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      utf16.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
    std::string utf8 = UTF16ToUTF8(utf16);
    EXPECT_TRUE(IsStringUTF8(utf8)) << std::hex << uint32_t{cp};
    EXPECT_EQ(UTF8ToUTF16(utf8), utf16) << std::hex << uint32_t{cp};
  }
}

TEST(UTFConversionTest, IsStringUTF8) {
  // EF BF BE is U+FFFE, a noncharacter, which is still well-formed UTF-8.
  for (const char* good : {"", "plain", "\xC3\xA9", "\xEF\xBF\xBD",
                           "\xEF\xBF\xBE", "\xF4\x8F\xBF\xBF"}) {
    EXPECT_TRUE(IsStringUTF8(good)) << HexEncode(std::string_view(good));
  }
  // Several of these lie one step outside a limit: C1 BF is an overlong 7F, E0 9F BF an overlong
  // 7FF, F0 8F BF BF an overlong FFFF, ED BF BF the surrogate DFFF, and F4 90 80 80 is 110000.
  for (const char* bad : {"\x80", "a\xC3", "\xC1\xBF", "\xE0\x9F\xBF",
                          "\xED\xBF\xBF", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80",
                          "\xFF"}) {
    EXPECT_FALSE(IsStringUTF8(bad)) << HexEncode(std::string_view(bad));
  }
}

// ---- ASCII case and comparison ----------------------------------------------

TEST(StringCaseTest, ChangesOnlyASCIILetters) {
  // The two bytes of the non-ASCII letter must pass through unchanged, since altering either one
  // would damage the UTF-8 text.
  EXPECT_EQ(ToLowerASCII("MiXeD 123 \xC3\x84Z"), "mixed 123 \xC3\x84z");
  EXPECT_EQ(ToUpperASCII("MiXeD @[`{ \xC3\xA4z"), "MIXED @[`{ \xC3\xA4Z");
  EXPECT_EQ(ToLowerASCII(u"\u00C4BC"), u"\u00C4bc");

  EXPECT_TRUE(EqualsCaseInsensitiveASCII("Content-Type", "content-TYPE"));
  EXPECT_FALSE(EqualsCaseInsensitiveASCII("abc", "abcd"));
  // '@' and '`' sit next to the letters; a sloppy fold would match them.
  EXPECT_FALSE(EqualsCaseInsensitiveASCII("@", "`"));
  // These two letters differ only in the second byte, A4 against 84. That is the same 0x20 that
  // separates ASCII cases, so a fold that ignored the ASCII range would call them equal.
  EXPECT_FALSE(EqualsCaseInsensitiveASCII("\xC3\xA4", "\xC3\x84"));
  EXPECT_TRUE(EqualsCaseInsensitiveASCII(u"ABC", u"abc"));
}

TEST(StringCaseTest, StartsWithAndEndsWith) {
  constexpr auto kInsensitive = CompareCase::INSENSITIVE_ASCII;
  EXPECT_TRUE(StartsWith("brivanel.exe", "BRIV", kInsensitive));
  // Without the third argument the comparison is case-sensitive.
  EXPECT_FALSE(StartsWith("brivanel.exe", "BRIV"));
  EXPECT_TRUE(StartsWith("abc", ""));
  EXPECT_FALSE(StartsWith("ab", "abc", kInsensitive));
  EXPECT_TRUE(EndsWith("app.VESK", ".vesk", kInsensitive));
  EXPECT_FALSE(EndsWith("app.VESK", ".vesk"));
  // The text is shorter than the suffix, so the lengths must be compared before an offset from the
  // end is computed.
  EXPECT_FALSE(EndsWith("sk", "vesk"));
  EXPECT_TRUE(EndsWith(u"name.JS", u".js", kInsensitive));
  EXPECT_TRUE(StartsWith(u"name.js", u"name"));
}

// ---- Trimming ---------------------------------------------------------------

TEST(TrimTest, TrimsRequestedEnds) {
  // Whitespace inside the text stays. Text made of whitespace alone becomes empty even if just one
  // end is trimmed.
  struct Case {
    const char* input;
    TrimPositions positions;
    const char* expected;
  } cases[] = {
      {" \t\r\n\v\fa b \n", TRIM_ALL, "a b"},
      {"  a b  ", TRIM_LEADING, "a b  "},
      {"  a b  ", TRIM_TRAILING, "  a b"},
      {"  a b  ", TRIM_NONE, "  a b  "},
      {" \t \n", TRIM_ALL, ""},
      {" \t \n", TRIM_LEADING, ""},
      {"", TRIM_ALL, ""},
      {"x", TRIM_ALL, "x"},
      {"\xC2\xA0x", TRIM_ALL, "\xC2\xA0x"},  // no-break space is not ASCII
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimWhitespaceASCII(c.input, c.positions), c.expected)
        << '"' << c.input << "\" " << c.positions;
  }
  EXPECT_EQ(TrimWhitespaceASCII(u"  x y\t"), u"x y");
}

TEST(TrimTest, TrimStringTreatsCharsAsASet) {
  // The quotes are listed in a different order than they appear in the text, which matters only if
  // the argument were matched as a string.
  EXPECT_EQ(TrimString("\"'quoted'\"", "'\""), "quoted");
  // Trimming stops at the first character outside the set, so the "yx" at the other end survives.
  EXPECT_EQ(TrimString("xyabcyx", "xy", TRIM_LEADING), "abcyx");
  EXPECT_EQ(TrimString("xyabcyx", "xy", TRIM_TRAILING), "xyabc");
  EXPECT_EQ(TrimString("aaaa", "a"), "");
  EXPECT_EQ(TrimString("abc", ""), "abc");
  EXPECT_EQ(TrimString(u"--x--", u"-"), u"x");
}

// ---- Splitting, joining, replacing ------------------------------------------

TEST(SplitStringTest, Table) {
  using V = std::vector<std::string>;
  // Each character of the separators argument splits on its own. With SPLIT_WANT_ALL, n separators
  // give n + 1 pieces, so "a,,b," gives four, but empty input gives none. Trimming comes before
  // the test for emptiness: the blank middle piece of " a ,  , b " is dropped under
  // SPLIT_WANT_NONEMPTY, and two spaces under SPLIT_WANT_ALL become one empty piece.
  struct Case {
    const char* input;
    const char* separators;
    WhitespaceHandling whitespace;
    SplitResult result;
    V expected;
  } cases[] = {
      {"", ",", KEEP_WHITESPACE, SPLIT_WANT_ALL, V{}},
      {"a", ",", KEEP_WHITESPACE, SPLIT_WANT_ALL, V{"a"}},
      {",", ",", KEEP_WHITESPACE, SPLIT_WANT_ALL, V{"", ""}},
      {",", ",", KEEP_WHITESPACE, SPLIT_WANT_NONEMPTY, V{}},
      {"a,,b,", ",", KEEP_WHITESPACE, SPLIT_WANT_ALL, V{"a", "", "b", ""}},
      {",a,,b", ",", KEEP_WHITESPACE, SPLIT_WANT_NONEMPTY, V{"a", "b"}},
      {"a;b,c", ",;", KEEP_WHITESPACE, SPLIT_WANT_ALL, V{"a", "b", "c"}},
      {" a , b ,", ",", KEEP_WHITESPACE, SPLIT_WANT_ALL, V{" a ", " b ", ""}},
      {" a , b ,", ",", TRIM_WHITESPACE, SPLIT_WANT_ALL, V{"a", "b", ""}},
      {" a ,  , b ", ",", TRIM_WHITESPACE, SPLIT_WANT_NONEMPTY, V{"a", "b"}},
      {"  ", ",", TRIM_WHITESPACE, SPLIT_WANT_ALL, V{""}},
      {"a b\tc", " \t", KEEP_WHITESPACE, SPLIT_WANT_ALL, V{"a", "b", "c"}},
      {"abc", "", KEEP_WHITESPACE, SPLIT_WANT_ALL, V{"abc"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitString(c.input, c.separators, c.whitespace, c.result),
              c.expected)
        << '"' << c.input << "\" at \"" << c.separators << '"';
    // The variant that returns views must agree with the one that returns strings on every row.
    // The views are copied into strings just to be compared.
    std::vector<std::string_view> pieces =
        SplitStringPiece(c.input, c.separators, c.whitespace, c.result);
    EXPECT_EQ(V(pieces.begin(), pieces.end()), c.expected);
  }
  EXPECT_EQ(SplitString(u" x ,y", u",", TRIM_WHITESPACE, SPLIT_WANT_ALL),
            (std::vector<std::u16string>{u"x", u"y"}));
}

TEST(SplitStringTest, UsingSubstr) {
  using V = std::vector<std::string>;
  // The separator is matched as a whole, so the single colon in "b:c" is ordinary text, and the
  // one at the end still leaves an empty last piece.
  EXPECT_EQ(SplitStringUsingSubstr("a::b:c::", "::", KEEP_WHITESPACE,
                                   SPLIT_WANT_ALL),
            (V{"a", "b:c", ""}));
  // Matching goes from the left: the first two colons are the separator and the third belongs to
  // the next piece.
  EXPECT_EQ(SplitStringUsingSubstr("a:::b", "::", KEEP_WHITESPACE,
                                   SPLIT_WANT_ALL),
            (V{"a", ":b"}));
  // The piece between the two separators is a single space, which is empty once trimmed and is
  // therefore left out.
  EXPECT_EQ(SplitStringUsingSubstr(" a -- -- b", "--", TRIM_WHITESPACE,
                                   SPLIT_WANT_NONEMPTY),
            (V{"a", "b"}));
  EXPECT_EQ(SplitStringUsingSubstr("", "--", KEEP_WHITESPACE, SPLIT_WANT_ALL),
            V{});
}

TEST(JoinStringTest, SeparatesOnlyBetweenParts) {
  EXPECT_EQ(JoinString(std::vector<std::string>{}, ", "), "");
  EXPECT_EQ(JoinString(std::vector<std::string>{"a"}, ", "), "a");
  // An empty part still gets its separators, which is what makes the round trip below possible.
  EXPECT_EQ(JoinString(std::vector<std::string>{"a", "", "c"}, ", "), "a, , c");
  EXPECT_EQ(JoinString({"x", "y"}, ""), "xy");
  EXPECT_EQ(JoinString({u"x", u"y"}, u"/"), u"x/y");
  // Split then join gives the input back when nothing is dropped.
  const std::string csv = ",a,,b,";
  // The four commas split this into five pieces, three of them empty. Trimming or dropping the
  // empty ones would lose commas when joining.
  EXPECT_EQ(JoinString(SplitString(csv, ",", KEEP_WHITESPACE, SPLIT_WANT_ALL),
                       ","),
            csv);
}

TEST(ReplaceTest, ReplacesLeftToRightWithoutRescanning) {
  // The search resumes after the text just matched: in "aaa" the first two letters become "b" and
  // the single "a" left over is no match, so the count is 1. An empty pattern, or an offset past
  // the end, changes nothing and counts 0.
  struct Case {
    std::string input;
    size_t offset;
    const char* find;
    const char* replace;
    std::string expected;
    size_t count;
  } cases[] = {
      {"aaa", 0, "aa", "b", "ba", 1},
      {"a.b.c", 0, ".", "..", "a..b..c", 2},  // replacement holds the pattern
      {"a.b.c", 2, ".", "/", "a.b/c", 1},
      {"abc", 0, "", "x", "abc", 0},
      {"abc", 9, "a", "x", "abc", 0},
      {"abcabc", 0, "abc", "", "", 2},
      {"xyz", 0, "q", "r", "xyz", 0},
  };
  for (const Case& c : cases) {
    // The replacement works in place, so each row runs on a copy and the original input stays
    // available.
    std::string s = c.input;
    EXPECT_EQ(ReplaceSubstringsAfterOffset(&s, c.offset, c.find, c.replace),
              c.count);
    EXPECT_EQ(s, c.expected) << c.input << " / " << c.find;
  }
  std::u16string s16 = u"a-b-c";
  // The replacement contains the pattern, so rescanning inserted text would find it again without
  // end.
  ReplaceSubstringsAfterOffset(&s16, 0, u"-", u"+-");
  EXPECT_EQ(s16, u"a+-b+-c");
  std::string first = "x-x-x";
  // The offset skips the first "x". The one at index 2 is replaced and the last is left, since a
  // single replacement is wanted.
  EXPECT_TRUE(ReplaceFirstSubstringAfterOffset(&first, 1, "x", "y"));
  EXPECT_EQ(first, "x-y-x");
}

// ---- Numbers ----------------------------------------------------------------

TEST(StringToNumberTest, IntegersAreStrict) {
  struct Case {
    const char* input;
    bool ok;
    int64_t value;
  };
  // The whole input has to be a decimal number with at most one sign. Spaces, trailing text, a hex
  // prefix or a fraction make it fail, and the values next to both int limits show where overflow
  // begins.
  const Case int_cases[] = {
      {"0", true, 0},
      {"-0", true, 0},
      {"+7", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483648LL},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"+-1", false, 0},
      {"--1", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"1a", false, 0},
      {"0x10", false, 0},
      {"1.0", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const Case& c : int_cases) {
    // The marker must survive a failed call, so callers can preset a default before parsing.
    int value = 12345;
    EXPECT_EQ(StringToInt(c.input, &value), c.ok) << c.input;
    EXPECT_EQ(value, c.ok ? c.value : 12345) << c.input;
  }

  int64_t i64 = 0;
  // The magnitude of this minimum is one more than the maximum, so parsing it as a positive number
  // and negating it afterwards would overflow.
  EXPECT_TRUE(StringToInt64("-9223372036854775808", &i64));
  EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
  EXPECT_FALSE(StringToInt64("9223372036854775808", &i64));

  unsigned u = 0;
  EXPECT_TRUE(StringToUint("4294967295", &u));
  EXPECT_EQ(u, 4294967295u);
  EXPECT_FALSE(StringToUint("4294967296", &u));
  EXPECT_FALSE(StringToUint("-1", &u));
  // The sign itself is refused for unsigned types, even where the value would be zero.
  EXPECT_FALSE(StringToUint("-0", &u));

  uint64_t u64 = 0;
  EXPECT_TRUE(StringToUint64("18446744073709551615", &u64));
  EXPECT_EQ(u64, std::numeric_limits<uint64_t>::max());
  EXPECT_FALSE(StringToUint64("18446744073709551616", &u64));

  int from16 = 0;
  EXPECT_TRUE(StringToInt(u"-42", &from16));
  EXPECT_EQ(from16, -42);
  EXPECT_FALSE(StringToInt(u"4\u0662", &from16));  // non-ASCII digit
}

TEST(StringToNumberTest, Doubles) {
  // Values too large for a double fail and do not turn into infinity, and the words for infinity
  // and NaN are refused, as is hex notation. The "-0" row cannot show the sign, because -0.0 and
  // 0.0 compare equal.
  struct Case {
    const char* input;
    bool ok;
    double value;
  } cases[] = {
      {"1.5", true, 1.5},   {"-2e10", true, -2e10}, {".5", true, 0.5},
      {"+3", true, 3},      {"-0", true, -0.0},     {"1e-5", true, 1e-5},
      {"1e400", false, 0},  {"-1e400", false, 0},   {"inf", false, 0},
      {"-infinity", false, 0}, {"nan", false, 0},   {"", false, 0},
      {"+-1", false, 0},    {" 1", false, 0},       {"1 ", false, 0},
      {"1.0x", false, 0},   {"0x1p3", false, 0},    {".", false, 0},
  };
  for (const Case& c : cases) {
    double value = 42;
    EXPECT_EQ(StringToDouble(c.input, &value), c.ok) << c.input;
    EXPECT_EQ(value, c.ok ? c.value : 42) << c.input;
  }
}

TEST(NumberToStringTest, IntegersAndShortestDoubles) {
  EXPECT_EQ(NumberToString(std::numeric_limits<int>::min()), "-2147483648");
  EXPECT_EQ(NumberToString(std::numeric_limits<uint64_t>::max()),
            "18446744073709551615");
  EXPECT_EQ(NumberToString(std::numeric_limits<int64_t>::min()),
            "-9223372036854775808");
  // Laid out as script lays out Numbers.
  const std::pair<double, const char*> doubles[] = {
      {0.0, "0"},          {-0.0, "-0"},
      {1.0, "1"},          {0.1, "0.1"},
      {-2.5, "-2.5"},      {123.456, "123.456"},
      {3e9, "3000000000"}, {1e20, "100000000000000000000"},
      {1e21, "1e+21"},     {-1.5e300, "-1.5e+300"},
      {0.000001, "0.000001"}, {1e-7, "1e-7"},
      {1.25e-8, "1.25e-8"},   {5e-324, "5e-324"},
  };
  // The table brackets the switch to exponent form: 1e20 is written out in full and 1e21 is not,
  // while 0.000001 stays plain and 1e-7 does not.
  for (const auto& [value, text] : doubles) {
    EXPECT_EQ(NumberToString(value), text);
  }
  EXPECT_EQ(NumberToString16(-12), u"-12");
  // Shortest does not mean lossy: every text reads back to the same double.
  for (double d : {1.0 / 3, 1e300, 5e-324, 123456789.125, -0.0}) {
    double back = 0;
    ASSERT_TRUE(StringToDouble(NumberToString(d), &back)) << NumberToString(d);
    EXPECT_EQ(back, d);
    // Equality treats -0.0 and 0.0 as the same, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(back), std::signbit(d));
  }
}

// ---- Hex --------------------------------------------------------------------

TEST(HexTest, EncodeAndDecode) {
  // Each byte becomes two upper-case digits, so 0x00 and 0x01 keep their leading zeros. Decoding
  // takes either case.
  const std::vector<uint8_t> bytes = {0x00, 0x01, 0xAB, 0xFF};
  EXPECT_EQ(HexEncode(bytes), "0001ABFF");
  EXPECT_EQ(HexEncode(std::string_view("\x0f\xf0", 2)), "0FF0");
  EXPECT_EQ(HexEncode(std::vector<uint8_t>{}), "");

  std::vector<uint8_t> decoded;
  EXPECT_TRUE(HexStringToBytes("0001abFF", &decoded));
  EXPECT_EQ(decoded, bytes);
  // The rows cover an odd number of digits, a wrong character in either half of a pair, a leading
  // space and a prefix, which this decoder does not accept.
  for (const char* bad : {"0", "000", "0g", "g0", " 00", "0x00"}) {
    EXPECT_FALSE(HexStringToBytes(bad, &decoded)) << bad;
  }
  std::string text;
  EXPECT_TRUE(HexStringToString("414243", &text));
  EXPECT_EQ(text, "ABC");
}

TEST(HexTest, HexStringToInt) {
  // The sign goes before the prefix, and a prefix without digits is an error. 0x80000000 is one
  // above the int maximum and fails; it is not reinterpreted as the bit pattern of the minimum.
  struct Case {
    const char* input;
    bool ok;
    int value;
  } cases[] = {
      {"ff", true, 255},
      {"0xFF", true, 255},
      {"0X7fffffff", true, 0x7fffffff},
      {"-0x80000000", true, std::numeric_limits<int>::min()},
      {"0x80000000", false, 0},
      {"", false, 0},
      {"0x", false, 0},
      {"0x-1", false, 0},
      {"fg", false, 0},
      {" 1", false, 0},
  };
  for (const Case& c : cases) {
    // This marker differs from every expected value in the table, so a failed call that wrote a
    // result, even zero, would be noticed.
    int value = 7;
    EXPECT_EQ(HexStringToInt(c.input, &value), c.ok) << c.input;
    EXPECT_EQ(value, c.ok ? c.value : 7) << c.input;
  }
  uint64_t u64 = 0;
  EXPECT_TRUE(HexStringToUInt64("0xFFFFFFFFFFFFFFFF", &u64));
  EXPECT_EQ(u64, std::numeric_limits<uint64_t>::max());
}

// ---- Base64 -----------------------------------------------------------------

TEST(Base64Test, EncodesStandardVectors) {
  // The lengths step through the three padding cases: one byte left over gives "==", two give "=",
  // and a full group of three gives none.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(Base64Encode(std::string_view(plain)), encoded);
    std::string decoded;
    EXPECT_TRUE(Base64Decode(encoded, &decoded)) << encoded;
    EXPECT_EQ(decoded, plain);
  }
  // These bytes reach the last two characters of the alphabet. Their bits split into 111110,
  // 111111 and 1111 padded with 00, which are 62, 63 and 60, hence "+/8" and one "=".
  EXPECT_EQ(Base64Encode(std::vector<uint8_t>{0xFB, 0xFF}), "+/8=");
}

TEST(Base64Test, RoundTripsAllByteValuesAtEveryLength) {
  // Lengths 0 to 8 pass through each remainder by three, and so each amount of padding, three
  // times.
  for (size_t length = 0; length < 9; ++length) {
    for (int start = 0; start < 256; start += 3) {
      std::vector<uint8_t> bytes;
      for (size_t i = 0; i < length; ++i) {
        // The cast wraps at 256, so a start of 255 is followed by 36.
        bytes.push_back(static_cast<uint8_t>(start + i * 37));
      }
      auto decoded = Base64DecodeToBytes(Base64Encode(bytes));
      ASSERT_TRUE(decoded);
      EXPECT_EQ(*decoded, bytes);
    }
  }
}

TEST(Base64Test, RejectsNonCanonicalInput) {
  // "Zg==" and "Zh==" differ in bits that fall outside the single encoded byte, and a lenient
  // decoder would read both as "f". Refusing the second keeps one valid encoding for each byte
  // string.
  for (const char* bad : {
           "Zg", "Zg=", "Zm9", "Z",   // not a multiple of four
           "Zg=a", "Z=g=", "=Zg=",    // padding inside
           "Z===", "====",            // too much padding
           "Zh==", "Zm9=",            // unused bits set
           "Zm9v\n", " Zm9v", "Zm 9v",  // whitespace
           "Zm-v", "Zm_v",            // URL-safe alphabet
           "Zm9\x80",
       }) {
    // A decoder that wrote as it went would leave partial output here after meeting a bad
    // character late in the input.
    std::string out = "unchanged";
    EXPECT_FALSE(Base64Decode(bad, &out)) << bad;
    EXPECT_EQ(out, "unchanged");
    EXPECT_FALSE(Base64DecodeToBytes(bad)) << bad;
  }
}

// ---- Formatting -------------------------------------------------------------

TEST(StringPrintfTest, FormatsBeyondTheStackBuffer) {
  EXPECT_EQ(StringPrintf("%d-%s-%.2f", 7, "x", 1.5), "7-x-1.50");
  // With the brackets the result is 1002 characters long, and comparing all of it would reveal a
  // cut at a fixed buffer size.
  std::string long_arg(1000, 'z');
  std::string formatted = StringPrintf("<%s>", long_arg.c_str());
  EXPECT_EQ(formatted, "<" + long_arg + ">");
  std::string appended = "head:";
  // The text already in the string must stay in front, and %05d pads 42 to five digits, so the end
  // shows that the arguments after the long one were formatted too.
  StringAppendF(&appended, "%s|%05d", long_arg.c_str(), 42);
  EXPECT_EQ(appended, "head:" + long_arg + "|00042");
}

}  // namespace
}  // namespace platform::base
