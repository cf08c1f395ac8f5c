/*
 * Turns an optional count into the short text and the accessible description of a badge, and gives
 * one window's taskbar button the matching overlay. Both formatters treat a missing count as the
 * dot, share one upper limit and write numbers through FormatLocalizedNumber. SetBadgeOverlayIcon
 * takes finished strings, so the caller formats first.
 */
#include "browser/win/badge.h"

#include <cstdlib>
#include <string_view>

#include "browser/win/badge_image.h"
#include "browser/win/badge_names.h"
#include "browser/win/taskbar_controller.h"
#include "platform/base/strings.h"
#include "platform/ui/image.h"

namespace brivanel {
namespace {

// `form` with every `placeholder` ("#" or "$1") replaced by `number`.
std::string Fill(std::string_view form, std::string_view placeholder, std::string_view number) {
  std::string out(form);
  platform::base::ReplaceSubstringsAfterOffset(&out, 0, placeholder, number);
  return out;
}

// Zero has a form without a placeholder, so it returns before Fill; 1 gives "1 unread
// notification" and 5 gives "5 unread notifications".
std::string CountDescription(int32_t count) {
  if (count == 0) return std::string(kBadgeCountDescriptionZero);
  return Fill(count == 1 ? kBadgeCountDescriptionOne : kBadgeCountDescriptionOther, "#",
              FormatLocalizedNumber(count));
}

std::string MoreThanDescription(int32_t count) {
  return Fill(count == 1 ? kBadgeMoreThanDescriptionOne : kBadgeMoreThanDescriptionOther, "#",
              FormatLocalizedNumber(count));
}

}  // namespace

std::string FormatLocalizedNumber(int64_t number) {
  const bool negative = number < 0;
  // Through unsigned, so that the smallest number keeps its digits.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
  std::string digits = std::to_string(magnitude);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the number of digits left is a multiple of three, but not before the
    // first digit: 1234567 gets one at i = 1 and i = 4, giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

std::string FormatBadgeText(std::optional<int32_t> count) {
  if (!count) return std::string(kBadgeDotText);
  // Compared signed, so 150 becomes "99+" while -5 stays "-5".
  if (*count > kBadgeMaxShownCount)
    return Fill(kBadgeMoreThanText, "$1", FormatLocalizedNumber(kBadgeMaxShownCount));
  return FormatLocalizedNumber(*count);
}

std::string FormatBadgeDescription(std::optional<int32_t> count) {
  if (!count) return std::string(kBadgeDotDescription);
  // Compared unsigned: negative counts take the more-than form too.
  if (static_cast<uint32_t>(*count) > static_cast<uint32_t>(kBadgeMaxShownCount))
    return MoreThanDescription(kBadgeMaxShownCount);
  return CountDescription(*count);
}

void SetBadgeOverlayIcon(TaskbarController* taskbar, platform::win::HWND window,
                         const std::optional<std::string>& text, const std::string& description) {
  const platform::ui::Bitmap image = text ? DrawBadgeImage(*text) : platform::ui::Bitmap();
  taskbar->ApplyOverlayIcon(window, image, description);
}

}  // namespace brivanel
