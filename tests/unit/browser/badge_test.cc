/*
 * Checks how a badge count becomes its text and its description, and how the image's font size
 * follows from the text. A table of counts covers no count, the limits around 99 and the extremes
 * of an int. The same formatted text is then fed to the size search and to the drawing, with
 * INT_MIN as the longest case.
 */
#include <climits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "browser/win/badge.h"
#include "browser/win/badge_image.h"
#include "browser/win/badge_names.h"

namespace brivanel {
namespace {

// Replaces only the first '#'. The form must contain one, or replace() throws for a position past
// the end.
std::string Filled(std::string_view form, std::string_view number) {
  std::string out(form);
  out.replace(out.find('#'), 1, number);
  return out;
}

TEST(BadgeTest, TextAndDescriptionOfEachRequest) {
  // Built from the largest shown count, not from the requested one, so 100, 150 and INT_MAX share
  // one description.
  const std::string more_than =
      Filled(kBadgeMoreThanDescriptionOther, std::to_string(kBadgeMaxShownCount));
  struct Case {
    std::optional<int32_t> count;
    std::string text;
    std::string description;
  } cases[] = {
      {std::nullopt, std::string(kBadgeDotText), std::string(kBadgeDotDescription)},
      {0, "0", std::string(kBadgeCountDescriptionZero)},
      {1, "1", Filled(kBadgeCountDescriptionOne, "1")},
      {5, "5", Filled(kBadgeCountDescriptionOther, "5")},
      {99, "99", Filled(kBadgeCountDescriptionOther, "99")},
      {100, "99+", more_than},
      {150, "99+", more_than},
      {INT_MAX, "99+", more_than},
      // Negative counts show themselves, with the description for 99.
      {-3, "-3", more_than},
      {-1234, "-1,234", more_than},
      {INT_MIN, "-2,147,483,648", more_than},
  };
  for (const Case& c : cases) {
    // Names the failing row; a row without a count has no number to print.
    const std::string label = c.count ? std::to_string(*c.count) : "none";
    EXPECT_EQ(FormatBadgeText(c.count), c.text) << label;
    EXPECT_EQ(FormatBadgeDescription(c.count), c.description) << label;
  }
}

TEST(BadgeTest, TheSizeSearchShrinksLongTextsToTheSmallestSizeAndNoFurther) {
  const int one_digit = BadgeFontSizeFor("5");
  const int two_digits = BadgeFontSizeFor("42");
  // A size of zero or less means that no font could be measured, which would make the comparisons
  // below meaningless.
  ASSERT_GT(one_digit, 0) << "the typeface " << kBadgeFontFile << " is missing";
  EXPECT_LE(one_digit, kBadgeLargestFontSize);
  EXPECT_LT(two_digits, one_digit);
  EXPECT_GT(two_digits, kBadgeSmallestFontSize);
  // The 14 characters of "-2,147,483,648" take the search down to its lower bound, whereas two
  // digits stop above it.
  EXPECT_EQ(BadgeFontSizeFor(FormatBadgeText(INT_MIN)), kBadgeSmallestFontSize);

  const platform::ui::Bitmap image = DrawBadgeImage(FormatBadgeText(INT_MIN));
  ASSERT_EQ(image.width(), static_cast<uint32_t>(kBadgeSize));
  ASSERT_EQ(image.height(), static_cast<uint32_t>(kBadgeSize));
  // Drawn whatever its bounds: cut at the image's edges, never past them.
  EXPECT_EQ(image.byte_size(), static_cast<size_t>(kBadgeSize * kBadgeSize * 4));
}

}  // namespace
}  // namespace brivanel
