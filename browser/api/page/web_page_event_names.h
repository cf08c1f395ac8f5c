// Fixed texts of the page object's navigation, load and observer events:
// event names, the navigation event object's property keys, the detail
// dictionaries' keys, the load options' keys and the failed-load warning.
#pragma once

#include <string_view>

namespace brivanel {

// ---- DevTools events ----------------------------------------------------------

inline constexpr std::string_view kDevToolsOpenedEvent = "devtools-opened";
// The count leaves out the terminator: "devtools" 8, the hyphen 1, "opened" 6, so 15. A letter
// lost or added stops the build, while a misspelling of the same length passes; a deliberate
// rename has to change the number with the text.
static_assert(kDevToolsOpenedEvent.size() == 15);
inline constexpr std::string_view kDevToolsClosedEvent = "devtools-closed";
static_assert(kDevToolsClosedEvent.size() == 15);
inline constexpr std::string_view kDevToolsFocusedEvent = "devtools-focused";
static_assert(kDevToolsFocusedEvent.size() == 16);
// The front end's one protocol message kept for the application.
inline constexpr std::string_view kDevToolsReloadPageEvent = "devtools-reload-page";
static_assert(kDevToolsReloadPageEvent.size() == 20);

inline constexpr std::string_view kDevToolsOpenUrlEvent = "devtools-open-url";
static_assert(kDevToolsOpenUrlEvent.size() == 17);
inline constexpr std::string_view kDevToolsSearchQueryEvent = "devtools-search-query";
static_assert(kDevToolsSearchQueryEvent.size() == 21);

// ---- Navigation and load events ---------------------------------------------

inline constexpr std::string_view kPageStartNavigationEvent = "did-start-navigation";
// The length alone would accept swapped letters, so the last four are compared as well. The
// sixteen characters before "tion" are still held by the count only.
static_assert(kPageStartNavigationEvent.size() == 20 && kPageStartNavigationEvent.ends_with("tion"));
inline constexpr std::string_view kPageRedirectNavigationEvent = "did-redirect-navigation";
// 3 + 1 + 8 + 1 + 10 gives 23. The tail test covers the last eight letters, which leaves
// "did-redirect-na" to the length check.
static_assert(kPageRedirectNavigationEvent.size() == 23 &&
              kPageRedirectNavigationEvent.ends_with("vigation"));
// A navigation ended in an error page.
inline constexpr std::string_view kPageNavigationFailedEvent = "did-fail-provisional-load";
static_assert(kPageNavigationFailedEvent.size() == 25);
// Not only for loads that began: LoadUrlInPage also reports a refusal through the load-failed
// event, with -300 for an invalid or too long URL and -2 when the page is already starting a
// navigation to its pending entry. A listener can therefore get it with no navigation started.
inline constexpr std::string_view kPageLoadFailedEvent = "did-fail-load";
static_assert(kPageLoadFailedEvent.size() == 13);
inline constexpr std::string_view kPageSameDocumentEvent = "did-navigate-in-page";
static_assert(kPageSameDocumentEvent.size() == 20);
inline constexpr std::string_view kPageFrameNavigatedEvent = "did-frame-navigate";
static_assert(kPageFrameNavigatedEvent.size() == 18);
inline constexpr std::string_view kPageNavigatedEvent = "did-navigate";
static_assert(kPageNavigatedEvent.size() == 12);
// Any commit of a webview page.
inline constexpr std::string_view kPageWebviewCommitEvent = "load-commit";
static_assert(kPageWebviewCommitEvent.size() == 11);
// TitleForEntry supplies the title and the explicit flag. A file: document without a title is
// named by its file and the flag is false, so listeners can tell a derived title from one the page
// set.
inline constexpr std::string_view kPageTitleEvent = "page-title-updated";
static_assert(kPageTitleEvent.size() == 18);
inline constexpr std::string_view kPageDocumentReadyEvent = "dom-ready";
static_assert(kPageDocumentReadyEvent.size() == 9);
inline constexpr std::string_view kPageFrameLoadFinishedEvent = "did-frame-finish-load";
static_assert(kPageFrameLoadFinishedEvent.size() == 21);
inline constexpr std::string_view kPageLoadFinishedEvent = "did-finish-load";
static_assert(kPageLoadFinishedEvent.size() == 15);
inline constexpr std::string_view kPageStartLoadingEvent = "did-start-loading";
static_assert(kPageStartLoadingEvent.size() == 17);
inline constexpr std::string_view kPageStopLoadingEvent = "did-stop-loading";
static_assert(kPageStopLoadingEvent.size() == 16);

// Properties of the navigation event object.
inline constexpr std::string_view kNavigationUrlKey = "url";
static_assert(kNavigationUrlKey.size() == 3);
// The flag reaches listeners twice, as this property of the event object and as the second
// argument after it, following the URL; both come from one NavigationEventInfo.
inline constexpr std::string_view kNavigationSameDocumentKey = "isSameDocument";
static_assert(kNavigationSameDocumentKey.size() == 14);
inline constexpr std::string_view kNavigationMainFrameKey = "isMainFrame";
static_assert(kNavigationMainFrameKey.size() == 11);
// kFrameCreatedFrameKey is an alias of this constant, so a new text here also renames the key in
// the frame-created details.
inline constexpr std::string_view kNavigationFrameKey = "frame";
static_assert(kNavigationFrameKey.size() <= 5);
// Unlike the frame, whose ids also travel as arguments, the initiator is found on the event object
// alone. With no initiator the property resolves to undefined.
inline constexpr std::string_view kNavigationInitiatorKey = "initiator";
static_assert(kNavigationInitiatorKey.size() <= 9);

// The warning of a failed load: prefix, URL, separator, error text.
inline constexpr std::string_view kLoadFailedWarningPrefix = "Failed to load URL: ";
// The trailing space is part of the 20 characters, since the URL is appended directly. As an upper
// bound, the check lets a shorter prefix through.
static_assert(kLoadFailedWarningPrefix.size() <= 20);
// Spaces at both ends keep the parts apart: URL "a:b" and error text "E" give "Failed to load URL:
// a:b with error: E".
inline constexpr std::string_view kLoadFailedWarningSeparator = " with error: ";
inline constexpr std::string_view kLoadFailedWarningType = "brivanel";

// ---- Observer notices ---------------------------------------------------------

inline constexpr std::string_view kPageAudioStateEvent = "audio-state-changed";
static_assert(kPageAudioStateEvent.size() == 19);
// Set on the event object itself; EmitAudioStateEvent takes just the flag and no argument list.
inline constexpr std::string_view kPageAudibleKey = "audible";
inline constexpr std::string_view kPageFrameCreatedEvent = "frame-created";
static_assert(kPageFrameCreatedEvent.size() == 13);
// The primary main frame's first meaningful layout.
inline constexpr std::string_view kPageReadyToShowEvent = "ready-to-show";
static_assert(kPageReadyToShowEvent.size() == 13);
inline constexpr std::string_view kPageRenderViewDeletedEvent = "render-view-deleted";
static_assert(kPageRenderViewDeletedEvent.size() == 19);
// "current-" adds 8 to the 19 characters of the event above, hence 27. The two are separate names,
// so a listener for one does not receive the other.
inline constexpr std::string_view kPageCurrentRenderViewDeletedEvent =
    "current-render-view-deleted";
static_assert(kPageCurrentRenderViewDeletedEvent.size() == 27);
inline constexpr std::string_view kPageRenderProcessGoneEvent = "render-process-gone";
static_assert(kPageRenderProcessGoneEvent.size() == 19);
// The extension layer's report of the page's content restrictions.
inline constexpr std::string_view kPageContentRestrictionEvent = "content-restriction";
static_assert(kPageContentRestrictionEvent.size() == 19);
inline constexpr std::string_view kPagePluginCrashedEvent = "plugin-crashed";
static_assert(kPagePluginCrashedEvent.size() == 14);
inline constexpr std::string_view kPageThemeColorEvent = "did-change-theme-color";
static_assert(kPageThemeColorEvent.size() == 22);
inline constexpr std::string_view kPageMediaStartedEvent = "media-started-playing";
static_assert(kPageMediaStartedEvent.size() == 21);
inline constexpr std::string_view kPageMediaPausedEvent = "media-paused";
static_assert(kPageMediaPausedEvent.size() == 12);
inline constexpr std::string_view kPageFocusEvent = "focus";
static_assert(kPageFocusEvent.size() == 5);
inline constexpr std::string_view kPageBlurEvent = "blur";
static_assert(kPageBlurEvent.size() == 4);

// Keys of the render-process-gone details.
inline constexpr std::string_view kProcessGoneReasonKey = "reason";
static_assert(kProcessGoneReasonKey.size() == 6);
// Holds the int from RenderProcessGoneDetails, which starts at 0; the reason beside it is the
// termination status as text.
inline constexpr std::string_view kProcessGoneExitCodeKey = "exitCode";
static_assert(kProcessGoneExitCodeKey.size() == 8);
// Key of the frame-created details.
inline constexpr std::string_view kFrameCreatedFrameKey = kNavigationFrameKey;

// ---- Forwarding hooks ---------------------------------------------------------

inline constexpr std::string_view kPageFaviconEvent = "page-favicon-updated";
// The URLs sent come from FaviconEventUrls, which keeps plain favicons with valid URLs, sorts them
// and drops repeats, so their order says nothing about the order in the page.
static_assert(kPageFaviconEvent.size() == 20);
inline constexpr std::string_view kPageEntryCommittedEvent = "navigation-entry-committed";
static_assert(kPageEntryCommittedEvent.size() == 26);

// ---- Loads ---------------------------------------------------------------------

// The longest URL text a load accepts (the load options are the navigate
// method's, web_page_module_names.h).
inline constexpr size_t kMaxLoadUrlLength = 2097152;

}  // namespace brivanel
