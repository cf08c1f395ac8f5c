// Fixed texts of the PDF stand-in: the option builder's errors, the texts
// of the job result codes, and the markers a header or footer template
// may carry.
#pragma once

#include <string_view>

namespace platform::print {

// ---- Option errors (the builder's reasons; callers add their own prefix) -----

inline constexpr std::string_view kPaperWidthError = "paper width must be a positive number";
static_assert(kPaperWidthError.size() == 37);
inline constexpr std::string_view kPaperHeightError = "paper height must be a positive number";
static_assert(kPaperHeightError.size() == 38);
// The largest page a PDF may describe is 200 inches on each side.
inline constexpr std::string_view kPaperTooLargeError = "paper is larger than 200 inches";
static_assert(kPaperTooLargeError.size() == 31);
inline constexpr std::string_view kMarginError = "margins must be non-negative numbers";
static_assert(kMarginError.size() == 36);
inline constexpr std::string_view kMarginsTooLargeError = "margins leave no room for content";
static_assert(kMarginsTooLargeError.size() == 33);
inline constexpr std::string_view kScaleError = "scale must be between 0.1 and 2";
static_assert(kScaleError.size() == 31);
inline constexpr std::string_view kPageRangeSyntaxError = "page range syntax error";
static_assert(kPageRangeSyntaxError.size() == 23);
inline constexpr std::string_view kPageRangeOrderError = "page range starts after it ends";
static_assert(kPageRangeOrderError.size() == 31);

// ---- Result codes' texts -------------------------------------------------------

inline constexpr std::string_view kPrintFailedText = "printing failed";
static_assert(kPrintFailedText.size() == 15);
inline constexpr std::string_view kPageCountExceededText = "page range exceeds page count";
static_assert(kPageCountExceededText.size() == 29);
inline constexpr std::string_view kFrameGoneText = "the frame went away";
static_assert(kFrameGoneText.size() == 19);
inline constexpr std::string_view kManagerGoneText = "the print manager went away";
static_assert(kManagerGoneText.size() == 27);

// ---- Header and footer template markers ------------------------------------------

inline constexpr std::string_view kPageNumberMarker = "{page}";
static_assert(kPageNumberMarker.size() == 6);
inline constexpr std::string_view kPageCountMarker = "{pages}";
static_assert(kPageCountMarker.size() == 7);
inline constexpr std::string_view kTitleMarker = "{title}";
static_assert(kTitleMarker.size() == 7);
inline constexpr std::string_view kUrlMarker = "{url}";
static_assert(kUrlMarker.size() == 5);
inline constexpr std::string_view kDateMarker = "{date}";
static_assert(kDateMarker.size() == 6);

// The templates an empty header or footer template stands for.
inline constexpr std::string_view kDefaultHeaderTemplate = "{date}  {title}";
static_assert(kDefaultHeaderTemplate.size() == 15);
inline constexpr std::string_view kDefaultFooterTemplate = "{url}  {page}/{pages}";
static_assert(kDefaultFooterTemplate.size() == 21);

}  // namespace platform::print

namespace platform::print {

// ---- Print settings keys (the dictionary a page's print request fills) ---------

inline constexpr std::string_view kSettingShouldPrintBackgrounds = "shouldPrintBackgrounds";
inline constexpr std::string_view kSettingMarginsType = "marginsType";
inline constexpr std::string_view kSettingMarginsCustom = "marginsCustom";
inline constexpr std::string_view kSettingMarginTop = "marginTop";
inline constexpr std::string_view kSettingMarginBottom = "marginBottom";
inline constexpr std::string_view kSettingMarginLeft = "marginLeft";
inline constexpr std::string_view kSettingMarginRight = "marginRight";
inline constexpr std::string_view kSettingColor = "color";
inline constexpr std::string_view kSettingLandscape = "landscape";
inline constexpr std::string_view kSettingScaleFactor = "scaleFactor";
inline constexpr std::string_view kSettingPagesPerSheet = "pagesPerSheet";
inline constexpr std::string_view kSettingCollate = "collate";
inline constexpr std::string_view kSettingCopies = "copies";
inline constexpr std::string_view kSettingHeaderFooterEnabled = "headerFooterEnabled";
inline constexpr std::string_view kSettingHeaderFooterTitle = "title";
inline constexpr std::string_view kSettingHeaderFooterUrl = "url";
inline constexpr std::string_view kSettingPrinterType = "printerType";
inline constexpr std::string_view kSettingPreviewModifiable = "previewModifiable";
inline constexpr std::string_view kSettingRasterizePdf = "rasterizePdf";
inline constexpr std::string_view kSettingPageRange = "pageRange";
inline constexpr std::string_view kSettingPageRangeFrom = "from";
inline constexpr std::string_view kSettingPageRangeTo = "to";
inline constexpr std::string_view kSettingDuplexMode = "duplex";
inline constexpr std::string_view kSettingMediaSize = "mediaSize";
inline constexpr std::string_view kSettingMediaWidthMicrons = "width_microns";
inline constexpr std::string_view kSettingMediaHeightMicrons = "height_microns";
inline constexpr std::string_view kSettingDpiHorizontal = "dpiHorizontal";
inline constexpr std::string_view kSettingDpiVertical = "dpiVertical";
inline constexpr std::string_view kSettingDeviceName = "deviceName";

// Colour models: colour and grey.
inline constexpr int kColorModelColor = 2;
inline constexpr int kColorModelGray = 1;
// Margin types; custom margins are in points.
inline constexpr int kMarginsDefault = 0;
inline constexpr int kMarginsNone = 1;
inline constexpr int kMarginsPrintableArea = 2;
inline constexpr int kMarginsCustom = 3;
// The printer type of a printer of the system's.
inline constexpr int kPrinterTypeLocal = 3;

}  // namespace platform::print
