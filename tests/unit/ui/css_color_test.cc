/*
 * Feeds literal strings to ParseCssColor and compares the outcome with a packed 32-bit colour. One
 * table holds spellings that must be accepted, among them padded, upper-case, comma and slash
 * forms; a second list holds strings that must yield no colour. The input is attached to its
 * expectations, so a failure shows which string caused it.
 */
#include "platform/ui/css_color.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

TEST(CssColorTest, ParsesTheStyleSheetForms) {
  struct Case {
    const char* text;
    // Alpha sits in the top byte here, though the text puts it last: #1234 doubles to 11 22 33 44
    // and becomes 0x44112233. An alpha of 0.5 gives 127.5, rounded up to 0x80.
    uint32_t argb;
  } cases[] = {
      {"#fff", 0xFFFFFFFF},
      {"#1234", 0x44112233},
      {"#A0b1C2", 0xFFA0B1C2},
      {"#11223344", 0x44112233},
      {"  Red  ", 0xFFFF0000},
      {"REBECCAPURPLE", 0xFF663399},
      {"aliceblue", 0xFFF0F8FF},
      {"yellowgreen", 0xFF9ACD32},
      {"transparent", 0x00000000},
      {"rgb(1, 2, 3)", 0xFF010203},
      {"rgba(1,2,3,0.5)", 0x80010203},
      {"rgb(1 2 3 / 50%)", 0x80010203},
      {"rgb(100%, 0%, 50%)", 0xFFFF0080},
      {"rgb(300, -5, 3.6)", 0xFFFF0004},
      {"rgba(0, 0, 0, 2)", 0xFF000000},
      {"hsl(120, 100%, 50%)", 0xFF00FF00},
      {"hsl(0 100% 50% / 0.5)", 0x80FF0000},
      {"hsla(240, 100%, 50%, 1)", 0xFF0000FF},
      {"hsl(0.5turn 100% 50%)", 0xFF00FFFF},
      {"hsl(-120deg, 100%, 25%)", 0xFF000080},
      {"hsl(0, 0%, 100%)", 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    std::optional<uint32_t> color = ParseCssColor(c.text);
    // Stops at the first refused string, because the next line dereferences the optional.
    ASSERT_TRUE(color) << c.text;
    EXPECT_EQ(*color, c.argb) << c.text;
  }
}

TEST(CssColorTest, RefusesWhatIsNoColour) {
  // Several strings miss an accepted form by one detail: rgb(1 2, 3) mixes separators, and 1e400
  // exceeds the range of a double.
  for (const char* text : {"",
                           "#",
                           "#12",
                           "#12345",
                           "#1234567",
                           "#ggg",
                           "redd",
                           "rgb(1,2)",
                           "rgb(1,2,3,4,5)",
                           "rgb(1 2, 3)",
                           "rgb(10%, 2, 3)",
                           "rgb(a,b,c)",
                           "rgb(1,2,3",
                           "rgb(1,,2,3)",
                           "rgb(1 2 3 /)",
                           "rgb(1 2 / 3 4)",
                           "hsl(120, 100, 50)",
                           "hsl(10%, 1%, 1%)",
                           "rgb(1px, 2, 3)",
                           "cmyk(1,2,3,4)",
                           "rgb(1.,2,3)",
                           "rgb(1e400, 2, 3)"}) {
    EXPECT_FALSE(ParseCssColor(text)) << text;
  }
}

}  // namespace
}  // namespace platform::ui
