// Fixed texts of the built-in accessibility page: its host, data path,
// page-data keys, mode texts, messages and the tree event.
#pragma once

#include <string_view>

namespace brivanel {

// The page's host under the engine's built-in page scheme.
inline constexpr std::string_view kAccessibilityHost = "accessibility";
// The one path the page's data is answered at (JSON).
inline constexpr std::string_view kAccessibilityDataPath = "targets-data.json";
static_assert(kAccessibilityDataPath.size() == 17);
// The page's own document and script.
inline constexpr std::string_view kAccessibilityIndexPath = "index.html";
inline constexpr std::string_view kAccessibilityScriptPath = "accessibility.js";
// Replaces the page's trusted-types directive.
inline constexpr std::string_view kAccessibilityTrustedTypes =
    "trusted-types parse-html-subset sanitize-inner-html;";
static_assert(kAccessibilityTrustedTypes.size() == 52);

// The per-session preference naming the API type the page shows.
inline constexpr std::string_view kAccessibilityApiTypePreference = "accessibility.shown_api_type";
static_assert(kAccessibilityApiTypePreference.size() == 28);

// Mode texts: a flag set, clear, or not changeable at all.
inline constexpr std::string_view kAccessibilityOnText = "on";
static_assert(kAccessibilityOnText.size() == 2);
inline constexpr std::string_view kAccessibilityOffText = "off";
static_assert(kAccessibilityOffText.size() == 3);
inline constexpr std::string_view kAccessibilityDisabledText = "disabled";
static_assert(kAccessibilityDisabledText.size() == 8);

// Keys of the global mode flags (bits 0, 1, 2, 3, 4 and 7), also used for
// each page's own flags.
inline constexpr std::string_view kNativeModeKey = "native";
static_assert(kNativeModeKey.size() == 6);
inline constexpr std::string_view kWebModeKey = "web";
static_assert(kWebModeKey.size() == 3);
inline constexpr std::string_view kTextModeKey = "text";
static_assert(kTextModeKey.size() == 4);
inline constexpr std::string_view kScreenReaderModeKey = "screenReader";
static_assert(kScreenReaderModeKey.size() == 12);
inline constexpr std::string_view kHtmlModeKey = "html";
static_assert(kHtmlModeKey.size() == 4);
inline constexpr std::string_view kPdfPrintingModeKey = "pdfPrinting";
static_assert(kPdfPrintingModeKey.size() == 11);
// Whether top-level UI widgets are listed too.
inline constexpr std::string_view kShowInternalKey = "showInternalWidget";
static_assert(kShowInternalKey.size() == 18);
inline constexpr std::string_view kSupportedApiTypesKey = "supportedApiTypes";
static_assert(kSupportedApiTypesKey.size() == 17);
inline constexpr std::string_view kApiTypeKey = "apiType";
static_assert(kApiTypeKey.size() == 7);
// Off when accessibility is locked, else on.
inline constexpr std::string_view kChangeKey = "change";
static_assert(kChangeKey.size() == 6);

// The pages list and its entries.
inline constexpr std::string_view kPagesKey = "pages";
static_assert(kPagesKey.size() == 5);
inline constexpr std::string_view kProcessIdKey = "processId";
static_assert(kProcessIdKey.size() == 9);
inline constexpr std::string_view kRoutingIdKey = "routingId";
static_assert(kRoutingIdKey.size() == 9);
inline constexpr std::string_view kAccessibilityUrlKey = "url";
static_assert(kAccessibilityUrlKey.size() == 3);
inline constexpr std::string_view kAccessibilityNameKey = "name";
static_assert(kAccessibilityNameKey.size() == 4);
inline constexpr std::string_view kFaviconUrlKey = "faviconUrl";
static_assert(kFaviconUrlKey.size() == 10);
inline constexpr std::string_view kPageZoomKey = "pageZoom";
static_assert(kPageZoomKey.size() == 8);
inline constexpr std::string_view kAccessibilityKindKey = "type";
static_assert(kAccessibilityKindKey.size() == 4);
inline constexpr std::string_view kPageKind = "page";
inline constexpr std::string_view kWindowKind = "window";
inline constexpr std::string_view kWidgetKind = "widget";

// The native windows list, its entries and the UI widgets list.
inline constexpr std::string_view kWindowsKey = "toplevel";
static_assert(kWindowsKey.size() == 8);
inline constexpr std::string_view kWindowIdKey = "browserId";
static_assert(kWindowIdKey.size() == 9);
inline constexpr std::string_view kWidgetsKey = "widgets";
static_assert(kWidgetsKey.size() == 7);
inline constexpr std::string_view kWidgetIdKey = "widgetId";
static_assert(kWidgetIdKey.size() == 8);

// Messages of the page, in registration order; the fifth is the native
// window's tree request.
inline constexpr std::string_view kToggleAccessibilityMessage = "toggleAccessibility";
static_assert(kToggleAccessibilityMessage.size() == 19);
inline constexpr std::string_view kSetGlobalFlagMessage = "setGlobalFlag";
static_assert(kSetGlobalFlagMessage.size() == 13);
inline constexpr std::string_view kSetGlobalStringMessage = "setGlobalString";
static_assert(kSetGlobalStringMessage.size() == 15);
inline constexpr std::string_view kRequestPageTreeMessage = "requestWebContentsTree";
static_assert(kRequestPageTreeMessage.size() == 22);
inline constexpr std::string_view kRequestNativeWindowTreeMessage = "requestNativeUITree";
static_assert(kRequestNativeWindowTreeMessage.size() == 19);
inline constexpr std::string_view kRequestWidgetsTreeMessage = "requestWidgetsTree";
static_assert(kRequestWidgetsTreeMessage.size() == 18);
inline constexpr std::string_view kRequestEventsMessage = "requestAccessibilityEvents";
static_assert(kRequestEventsMessage.size() == 26);

// The tree request's keys and types.
inline constexpr std::string_view kRequestTypeKey = "requestType";
static_assert(kRequestTypeKey.size() == 11);
inline constexpr std::string_view kCopyTreeRequest = "copyTree";
inline constexpr std::string_view kShowTreeRequest = "showOrRefreshTree";
static_assert(kShowTreeRequest.size() == 17);
inline constexpr std::string_view kAllowFilterKey = "propertyAllow";
static_assert(kAllowFilterKey.size() == 13);
inline constexpr std::string_view kAllowEmptyFilterKey = "propertyAllowEmpty";
static_assert(kAllowEmptyFilterKey.size() == 18);
inline constexpr std::string_view kDenyFilterKey = "propertyDeny";
static_assert(kDenyFilterKey.size() == 12);
// Every text of a request is shorter than this.
inline constexpr size_t kMaxRequestTextLength = 5000;

// The answer: an event with the window entry and the request type.
inline constexpr std::string_view kTreeEvent = "accessibilityTreeUpdated";
static_assert(kTreeEvent.size() == 24);
inline constexpr std::string_view kTreeKey = "tree";
static_assert(kTreeKey.size() == 4);
inline constexpr std::string_view kErrorKey = "error";
static_assert(kErrorKey.size() == 5);
inline constexpr std::string_view kUnknownWindowTitle = "Unknown window";
inline constexpr std::string_view kUnknownWindowNotice = "No window has this id; it may have closed.";

// The separator of attribute texts and filter lists, and a tree line's end.
inline constexpr char kAttributeSeparator = ',';
inline constexpr char kTreeLineEnd = '\n';
// A tree line's indent per depth level.
inline constexpr std::string_view kTreeIndent = "++";

}  // namespace brivanel
