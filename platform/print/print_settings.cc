/*
 * Reads a settings dictionary into PDF parameters without an error path: a value that is missing
 * or out of range leaves a default or is skipped. Paper and orientation are read before the
 * margins, because the margins are checked against the page as it will be turned.
 */
#include "platform/print/print_settings.h"

#include <cmath>

#include "platform/print/names.h"

namespace platform::print {
namespace {

constexpr double kMicronsPerInch = 25400;
constexpr double kPointsPerInch = 72;
// The printable area of a printer we know nothing of.
constexpr double kPrintableAreaMargin = 0.25;

}  // namespace

PdfParams PdfParamsFromSettings(const base::Value::Dict& settings) {
  PdfParams params;
  params.landscape = settings.FindBool(kSettingLandscape).value_or(false);
  params.print_background = settings.FindBool(kSettingShouldPrintBackgrounds).value_or(false);
  if (const base::Value::Dict* media = settings.FindDict(kSettingMediaSize)) {
    const std::optional<int> width = media->FindInt(kSettingMediaWidthMicrons);
    const std::optional<int> height = media->FindInt(kSettingMediaHeightMicrons);
    // Sizes of at least a tenth of an inch and at most 200 inches.
    auto usable = [](std::optional<int> microns) { return microns && *microns >= 2540 && *microns <= 5080000; };
    // Both sides must be usable, or the letter size stays as a pair. 210000 microns become about
    // 8.27 inches.
    if (usable(width) && usable(height)) {
      params.paper_width = *width / kMicronsPerInch;
      params.paper_height = *height / kMicronsPerInch;
    }
  }
  // A type that matches none of the branches below keeps the 0.4-inch margins.
  const int margins = settings.FindInt(kSettingMarginsType).value_or(kMarginsDefault);
  double top = 0.4, bottom = 0.4, left = 0.4, right = 0.4;
  if (margins == kMarginsNone) {
    top = bottom = left = right = 0;
  } else if (margins == kMarginsPrintableArea) {
    top = bottom = left = right = kPrintableAreaMargin;
  } else if (margins == kMarginsCustom) {
    const base::Value::Dict* custom = settings.FindDict(kSettingMarginsCustom);
    auto inches = [&](std::string_view key) {
      // A missing dictionary, a missing side or a negative value counts as 0; 36 points become 0.5
      // inch.
      const int points = custom ? custom->FindInt(key).value_or(0) : 0;
      return points > 0 ? points / kPointsPerInch : 0;
    };
    top = inches(kSettingMarginTop);
    bottom = inches(kSettingMarginBottom);
    left = inches(kSettingMarginLeft);
    right = inches(kSettingMarginRight);
  }
  // Margins that leave no room fall back to the defaults.
  const double width = params.landscape ? params.paper_height : params.paper_width;
  const double height = params.landscape ? params.paper_width : params.paper_height;
  // The four margins are taken together or not at all; margins that exactly fill the page count as
  // leaving no room.
  if (left + right < width && top + bottom < height) {
    params.margin_top = top;
    params.margin_bottom = bottom;
    params.margin_left = left;
    params.margin_right = right;
  }
  const int scale = settings.FindInt(kSettingScaleFactor).value_or(100);
  // Percent to factor: 50 becomes 0.5. A value outside the range is not clamped but leaves the
  // scale at 1.
  if (scale >= 10 && scale <= 200) params.scale = scale / 100.0;
  if (settings.FindBool(kSettingHeaderFooterEnabled).value_or(false)) {
    params.display_header_footer = true;
    const std::string* title = settings.FindString(kSettingHeaderFooterTitle);
    const std::string* url = settings.FindString(kSettingHeaderFooterUrl);
    // An empty template, from a missing or an empty title, makes WritePdf use its default header;
    // the footer works the same way.
    params.header_template = title ? *title : "";
    params.footer_template = url ? *url : "";
  }
  if (const base::Value::List* ranges = settings.FindList(kSettingPageRange)) {
    for (const base::Value& entry : *ranges) {
      const base::Value::Dict* range = entry.GetIfDict();
      if (!range) continue;
      const std::optional<int> from = range->FindInt(kSettingPageRangeFrom);
      const std::optional<int> to = range->FindInt(kSettingPageRangeTo);
      // Keeps `from` at 1 or more, as WritePdf's page index requires. If no entry passes, the list
      // stays empty, which means every page.
      if (!from || !to || *from < 1 || *to < *from) continue;
      params.page_ranges.push_back({*from, *to});
    }
  }
  return params;
}

}  // namespace platform::print
