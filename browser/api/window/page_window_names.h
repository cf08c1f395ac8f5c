// Fixed texts of the page window and the page view: modules, exports,
// classes, members, the options they read and their errors.
#pragma once

#include <string_view>

#include "browser/api/window/top_level_window_names.h"
#include "browser/api/view/view_names.h"
#include "browser/api/page/web_page_event_names.h"

namespace brivanel {

// ---- Page view -------------------------------------------------------------------

inline constexpr std::string_view kPageViewModule = "brivanel_page_view";
inline constexpr std::string_view kPageViewExportKey = "PageView";
inline constexpr std::string_view kPageViewClassName = kPageViewExportKey;

// The page shown: the page view's and the page window's read-only property,
// and the option key (of their options and of the web preferences) that
// hands them an existing page.
inline constexpr std::string_view kContentPageKey = "contentPage";
static_assert(kContentPageKey.size() == 11);
// The page preferences of a page to make.
inline constexpr std::string_view kPageViewWebPreferencesKey = kWebPreferencesOption;
static_assert(kPageViewWebPreferencesKey.size() == 14);
// The background-colour member: the same text as the view's.
inline constexpr std::string_view kPageViewSetBackgroundColorMember = kSetBackgroundColorMember;
static_assert(kPageViewSetBackgroundColorMember.size() == 18);

inline constexpr std::string_view kPageViewOptionsError = "Options must be an object";
static_assert(kPageViewOptionsError.size() == 25);
inline constexpr std::string_view kPageViewPreferencesError =
    "Web preferences option must be an object";
static_assert(kPageViewPreferencesError.size() == 40);
inline constexpr std::string_view kPageViewPageError = "The page option must be a page that lives";
static_assert(kPageViewPageError.size() == 41);
inline constexpr std::string_view kPageShownElsewhereError =
    "The page is already shown in another window or view";
static_assert(kPageShownElsewhereError.size() == 51);

// ---- Page window -----------------------------------------------------------------

inline constexpr std::string_view kPageWindowModule = "brivanel_page_window";
inline constexpr std::string_view kPageWindowExportKey = "PageWindow";
static_assert(kPageWindowExportKey.size() <= 13);
inline constexpr std::string_view kPageWindowClassName = kPageWindowExportKey;

inline constexpr std::string_view kFocusOnPageMember = "focusOnContent";
static_assert(kFocusOnPageMember.size() == 14);
inline constexpr std::string_view kBlurPageMember = "blurContent";
static_assert(kBlurPageMember.size() == 11);
inline constexpr std::string_view kIsPageFocusedMember = "isContentFocused";
static_assert(kIsPageFocusedMember.size() == 16);

// False: the page starts with the window's own show option.
inline constexpr std::string_view kPaintWhenInitiallyHiddenOption = "showPageWithWindowAtInit";
static_assert(kPaintWhenInitiallyHiddenOption.size() == 24);

inline constexpr std::string_view kPageWindowNotReadyError =
    "Cannot create a page window before app is ready";
static_assert(kPageWindowNotReadyError.size() == 47);

// The window's hang reports; the page's events for the same notices carry
// the same texts.
inline constexpr std::string_view kWindowUnresponsiveEvent = "unresponsive";
static_assert(kWindowUnresponsiveEvent.size() == 12);
inline constexpr std::string_view kWindowResponsiveEvent = "responsive";
static_assert(kWindowResponsiveEvent.size() == 10);
// The page's title, re-emitted by its window.
inline constexpr std::string_view kWindowPageTitleEvent = kPageTitleEvent;
static_assert(kWindowPageTitleEvent.size() == 18);
// The page closed itself (script's window.close()): the same text as the
// window's close event.
inline constexpr std::string_view kPageCloseEvent = kWindowCloseEvent;
static_assert(kPageCloseEvent.size() == 5);

// Delays of the unresponsive report, in milliseconds: after a close click,
// and after the renderer was reported hung.
inline constexpr int kCloseUnresponsiveDelayMs = 5000;
inline constexpr int kHangUnresponsiveDelayMs = 50;

}  // namespace brivanel

namespace brivanel {

// Test hook: load a URL into a page object.
inline constexpr std::string_view kPageWindowLoadHook = "pageWindowLoad";
// Test hook: a page's background colour, its own and its preferences'.
inline constexpr std::string_view kPageWindowBackgroundHook = "pageWindowBackground";
// Test hook: the page asks to be the active content, as its renderer would.
inline constexpr std::string_view kPageWindowActivateHook = "pageWindowActivate";

}  // namespace brivanel
