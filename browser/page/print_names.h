// Fixed texts of printing: the page's print options and PDF options, the
// answers print and printToPDF give, and the printer lookup's errors.
#pragma once

#include <string_view>

namespace brivanel {

// ---- The print method's options, in the order they are read -----------------------

inline constexpr std::string_view kPrintSilentOption = "silent";
static_assert(kPrintSilentOption.size() == 6);
inline constexpr std::string_view kPrintBackgroundOption = "printBackground";
static_assert(kPrintBackgroundOption.size() == 15);
inline constexpr std::string_view kPrintMarginsOption = "margins";
static_assert(kPrintMarginsOption.size() == 7);
inline constexpr std::string_view kPrintColorOption = "color";
static_assert(kPrintColorOption.size() == 5);
inline constexpr std::string_view kPrintLandscapeOption = "landscape";
static_assert(kPrintLandscapeOption.size() == 9);
inline constexpr std::string_view kPrintDeviceNameOption = "deviceName";
static_assert(kPrintDeviceNameOption.size() == 10);
inline constexpr std::string_view kPrintScaleFactorOption = "scaleFactor";
static_assert(kPrintScaleFactorOption.size() == 11);
inline constexpr std::string_view kPrintPagesPerSheetOption = "pagesPerSheet";
static_assert(kPrintPagesPerSheetOption.size() == 13);
inline constexpr std::string_view kPrintCollateOption = "collate";
static_assert(kPrintCollateOption.size() == 7);
inline constexpr std::string_view kPrintCopiesOption = "copies";
static_assert(kPrintCopiesOption.size() == 6);
inline constexpr std::string_view kPrintHeaderOption = "header";
static_assert(kPrintHeaderOption.size() == 6);
inline constexpr std::string_view kPrintFooterOption = "footer";
static_assert(kPrintFooterOption.size() == 6);
inline constexpr std::string_view kPrintPageRangesOption = "pageRanges";
static_assert(kPrintPageRangesOption.size() == 10);
inline constexpr std::string_view kPrintDuplexModeOption = "duplexMode";
static_assert(kPrintDuplexModeOption.size() == 10);
inline constexpr std::string_view kPrintMediaSizeOption = "mediaSize";
static_assert(kPrintMediaSizeOption.size() == 9);
inline constexpr std::string_view kPrintDpiOption = "dpi";
static_assert(kPrintDpiOption.size() == 3);
inline constexpr std::string_view kPrintDpiHorizontalKey = "horizontal";
static_assert(kPrintDpiHorizontalKey.size() == 10);
inline constexpr std::string_view kPrintDpiVerticalKey = "vertical";
static_assert(kPrintDpiVerticalKey.size() == 8);
// The margins object.
inline constexpr std::string_view kPrintMarginTypeKey = "marginType";
static_assert(kPrintMarginTypeKey.size() == 10);
inline constexpr std::string_view kPrintMarginTopKey = "top";
static_assert(kPrintMarginTopKey.size() == 3);
inline constexpr std::string_view kPrintMarginBottomKey = "bottom";
static_assert(kPrintMarginBottomKey.size() == 6);
inline constexpr std::string_view kPrintMarginLeftKey = "left";
static_assert(kPrintMarginLeftKey.size() == 4);
inline constexpr std::string_view kPrintMarginRightKey = "right";
static_assert(kPrintMarginRightKey.size() == 5);
// The four margin types, in the order of their values (custom is 3).
inline constexpr std::string_view kMarginTypeTexts[] = {"default", "none", "printableArea", "custom"};
// A page range: pages counted from 0.
inline constexpr std::string_view kPrintRangeFromKey = "from";
static_assert(kPrintRangeFromKey.size() == 4);
inline constexpr std::string_view kPrintRangeToKey = "to";
static_assert(kPrintRangeToKey.size() == 2);
// The three duplex modes, in the order of their values.
inline constexpr std::string_view kDuplexModeTexts[] = {"simplex", "longEdge", "shortEdge"};

// ---- printToPDF's options -----------------------------------------------------------

inline constexpr std::string_view kPdfLandscapeOption = kPrintLandscapeOption;
inline constexpr std::string_view kPdfDisplayHeaderFooterOption = "displayHeaderFooter";
static_assert(kPdfDisplayHeaderFooterOption.size() == 19);
inline constexpr std::string_view kPdfPrintBackgroundOption = kPrintBackgroundOption;
inline constexpr std::string_view kPdfScaleOption = "scale";
static_assert(kPdfScaleOption.size() == 5);
inline constexpr std::string_view kPdfPaperWidthOption = "paperWidth";
static_assert(kPdfPaperWidthOption.size() == 10);
inline constexpr std::string_view kPdfPaperHeightOption = "paperHeight";
static_assert(kPdfPaperHeightOption.size() == 11);
inline constexpr std::string_view kPdfMarginTopOption = "marginTop";
static_assert(kPdfMarginTopOption.size() == 9);
inline constexpr std::string_view kPdfMarginBottomOption = "marginBottom";
static_assert(kPdfMarginBottomOption.size() == 12);
inline constexpr std::string_view kPdfMarginLeftOption = "marginLeft";
static_assert(kPdfMarginLeftOption.size() == 10);
inline constexpr std::string_view kPdfMarginRightOption = "marginRight";
static_assert(kPdfMarginRightOption.size() == 11);
inline constexpr std::string_view kPdfPageRangesOption = kPrintPageRangesOption;
inline constexpr std::string_view kPdfHeaderTemplateOption = "headerTemplate";
static_assert(kPdfHeaderTemplateOption.size() == 14);
inline constexpr std::string_view kPdfFooterTemplateOption = "footerTemplate";
static_assert(kPdfFooterTemplateOption.size() == 14);
inline constexpr std::string_view kPdfPreferCssPageSizeOption = "preferCSSPageSize";
static_assert(kPdfPreferCssPageSizeOption.size() == 17);
inline constexpr std::string_view kPdfGenerateTaggedOption = "generateTaggedPDF";
static_assert(kPdfGenerateTaggedOption.size() == 17);
inline constexpr std::string_view kPdfGenerateOutlineOption = "generateDocumentOutline";
static_assert(kPdfGenerateOutlineOption.size() == 23);

// ---- Answers ------------------------------------------------------------------------------

// The print callback's reason when the page went while its printer was
// looked up.
inline constexpr std::string_view kPrintPageGoneReason = "closed";
static_assert(kPrintPageGoneReason.size() == 6);
// The print callback's reason for a page without a print manager.
inline constexpr std::string_view kPrintUnavailableReason = "printing is not available for this page";
static_assert(kPrintUnavailableReason.size() == 39);
// Followed by the option builder's reason.
inline constexpr std::string_view kPdfOptionsErrorPrefix = "Invalid PDF print option: ";
static_assert(kPdfOptionsErrorPrefix.size() == 26);
// Followed by the text of the job's result code.
inline constexpr std::string_view kPdfFailedPrefix = "Failed to generate PDF: ";
static_assert(kPdfFailedPrefix.size() == 24);
inline constexpr std::string_view kNoPrintManagerError = "No print manager on the page";
static_assert(kNoPrintManagerError.size() == 28);

// ---- The printer lookup ------------------------------------------------------------------

inline constexpr std::string_view kInvalidPrinterError = "Invalid deviceName provided";
static_assert(kInvalidPrinterError.size() == 27);
inline constexpr std::string_view kEnumeratePrintersError = "Failed to enumerate printers";
static_assert(kEnumeratePrintersError.size() == 28);
inline constexpr std::string_view kNoPrintersError = "No printers available on the network";
static_assert(kNoPrintersError.size() == 36);
inline constexpr std::string_view kDefaultPrinterLog = "Failed to get default printer name";
static_assert(kDefaultPrinterLog.size() == 34);
// Logged when a page's script asks to print during a print-to-PDF job of
// the same document.
inline constexpr std::string_view kScriptedPrintDuringJobLog = "Scripted print during a PDF job";
static_assert(kScriptedPrintDuringJobLog.size() == 31);
// The resolution of a printer that gives none (each axis).
inline constexpr int kFallbackPrinterDpi = 300;

}  // namespace brivanel
