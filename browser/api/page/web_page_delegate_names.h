// Fixed texts of what the page answers for its platform page: window
// opening, dialogs, console lines, keys, zoom gestures, full screen and the
// page's size notice.
#pragma once

#include <string_view>

#include "browser/api/window/page_window_names.h"
#include "browser/api/page/web_page_event_names.h"

namespace brivanel {

// ---- New windows ---------------------------------------------------------------

// Asked before a window.open makes a page; prevented: no page is made.
inline constexpr std::string_view kPageChildWindowCheckEvent = "child-window-requested";
static_assert(kPageChildWindowCheckEvent.size() == 22);
// The page made for a window.open; prevented: it is destroyed.
inline constexpr std::string_view kPageNewContentsEvent = "new-page-contents";
static_assert(kPageNewContentsEvent.size() == 17);
// A URL the page wants opened somewhere other than in itself.
inline constexpr std::string_view kPageOpenWindowEvent = "open-window";
static_assert(kPageOpenWindowEvent.size() == 11);


// ---- Dialogs -------------------------------------------------------------------

// Emitted without an event object: (details, answer function).
inline constexpr std::string_view kPageDialogEvent = "page-dialog";
static_assert(kPageDialogEvent.size() == 11);
// Prevented: the page may unload.
inline constexpr std::string_view kPageBeforeUnloadEvent = "unload-confirmation";
static_assert(kPageBeforeUnloadEvent.size() == 19);
// Emitted without an event object: (details).
inline constexpr std::string_view kPageDialogsCancelledEvent = "dialogs-cleared";
static_assert(kPageDialogsCancelledEvent.size() == 15);

inline constexpr std::string_view kDialogFrameKey = kFrameCreatedFrameKey;
static_assert(kDialogFrameKey.size() == 5);
inline constexpr std::string_view kDialogTypeKey = "dialogType";
static_assert(kDialogTypeKey.size() == 10);
inline constexpr std::string_view kDialogMessageKey = "messageText";
static_assert(kDialogMessageKey.size() == 11);
inline constexpr std::string_view kDialogDefaultTextKey = "defaultPromptText";
static_assert(kDialogDefaultTextKey.size() == 17);
inline constexpr std::string_view kDialogsResetKey = "resetState";
static_assert(kDialogsResetKey.size() == 10);

inline constexpr std::string_view kDialogTypeAlert = "alert";
static_assert(kDialogTypeAlert.size() == 5);
inline constexpr std::string_view kDialogTypeConfirm = "confirm";
static_assert(kDialogTypeConfirm.size() == 7);
inline constexpr std::string_view kDialogTypePrompt = "prompt";
static_assert(kDialogTypePrompt.size() == 6);

// ---- Other hooks ----------------------------------------------------------------

inline constexpr std::string_view kPageConsoleEvent = "console-message";
static_assert(kPageConsoleEvent.size() == 15);
// Prevented: the page stays.
inline constexpr std::string_view kPageBeforeUnloadAnswerEvent = "before-unload-answer";
static_assert(kPageBeforeUnloadAnswerEvent.size() == 20);
// Prevented: the window keeps its bounds.
inline constexpr std::string_view kPageBoundsRequestEvent = "content-bounds-request";
static_assert(kPageBoundsRequestEvent.size() == 22);
inline constexpr std::string_view kPageTargetUrlEvent = "target-url-change";
static_assert(kPageTargetUrlEvent.size() == 17);
// A key before the page sees it; prevented: the page never does.
inline constexpr std::string_view kPageKeyInterceptEvent = "page-key-intercept";
static_assert(kPageKeyInterceptEvent.size() == 18);
inline constexpr std::string_view kPageZoomEvent = "zoom-gesture";
static_assert(kPageZoomEvent.size() == 12);
inline constexpr std::string_view kZoomInText = "in";
static_assert(kZoomInText.size() == 2);
inline constexpr std::string_view kZoomOutText = "out";
static_assert(kZoomOutText.size() == 3);
// The page window's names for the same notices.
inline constexpr std::string_view kPageUnresponsiveEvent = kWindowUnresponsiveEvent;
static_assert(kPageUnresponsiveEvent.size() == 12);
inline constexpr std::string_view kPageResponsiveEvent = kWindowResponsiveEvent;
static_assert(kPageResponsiveEvent.size() == 10);
inline constexpr std::string_view kPageEnterHtmlFullScreenEvent = "enter-html-full-screen";
static_assert(kPageEnterHtmlFullScreenEvent.size() == 22);
inline constexpr std::string_view kPageLeaveHtmlFullScreenEvent = "leave-html-full-screen";
static_assert(kPageLeaveHtmlFullScreenEvent.size() == 22);
inline constexpr std::string_view kPagePreferredSizeEvent = "preferred-size-updated";
static_assert(kPagePreferredSizeEvent.size() == 22);

}  // namespace brivanel
