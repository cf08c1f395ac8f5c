// Fixed texts of the page script module: its export keys, the page
// object's bound members in their binding order, the texts its members
// give script and their errors.
#pragma once

#include <cstddef>
#include <string_view>

#include "browser/api/download_names.h"
#include "browser/api/window/top_level_window_names.h"
#include "browser/api/page/web_page_input_names.h"
#include "browser/api/page/web_page_find_names.h"
#include "browser/api/page/web_page_names.h"

namespace brivanel {

inline constexpr std::string_view kWebPageModule = "brivanel_web_page";

// Exports of the module, in the order they are set.
inline constexpr std::string_view kWebPageExportKey = kWebPageClassName;
static_assert(kWebPageExportKey.size() == 11);
// The same text as the top-level window's lookup by id.
inline constexpr std::string_view kWebPageFromIdFunction = kWindowFromIdFunction;
static_assert(kWebPageFromIdFunction.size() == 6);
inline constexpr std::string_view kWebPageFromFrameFunction = "fromFrame";
static_assert(kWebPageFromFrameFunction.size() == 9);
inline constexpr std::string_view kWebPageFromDevToolsIdFunction = "fromDevToolsTargetId";
static_assert(kWebPageFromDevToolsIdFunction.size() == 20);
inline constexpr std::string_view kWebPageGetAllFunction = "getAllPageObjects";
static_assert(kWebPageGetAllFunction.size() == 17);

// ---- Bound members ----------------------------------------------------------------

enum class WebPageMemberKind { kMethod, kReadOnlyProperty };

struct WebPageMember {
  int position;  // the member's place among all the page's members
  std::string_view name;
  WebPageMemberKind kind;
};

// The option of the reload-bypassing-cache method's load options: the same
// text as that method.
inline constexpr std::string_view kReloadIgnoringCacheName = "reloadIgnoringCache";
static_assert(kReloadIgnoringCacheName.size() == 19);
// The close method's option: wait for the page's before-unload handlers.
inline constexpr std::string_view kWaitForBeforeUnloadOption = "waitForBeforeUnload";
static_assert(kWaitForBeforeUnloadOption.size() == 19);
// Load options of the navigate method, in the order they are read.
inline constexpr std::string_view kLoadReferrerOption = "httpReferrer";
static_assert(kLoadReferrerOption.size() == 12);
inline constexpr std::string_view kLoadUserAgentOption = "userAgent";
static_assert(kLoadUserAgentOption.size() == 9);
inline constexpr std::string_view kLoadExtraHeadersOption = "extraHeaders";
static_assert(kLoadExtraHeadersOption.size() == 12);
inline constexpr std::string_view kLoadPostDataOption = "postData";
static_assert(kLoadPostDataOption.size() == 8);
inline constexpr std::string_view kLoadBaseUrlOption = "baseURLForDataURL";
static_assert(kLoadBaseUrlOption.size() == 17);
inline constexpr std::string_view kLoadBypassCacheOption = kReloadIgnoringCacheName;
static_assert(kLoadBypassCacheOption.size() == 19);

// The members bound so far, in binding order (positions rise); the others
// join at their positions as their features come.
// The page's id property; a worker agent host's record keys its id by it.
inline constexpr std::string_view kPageIdMember = "id";
static_assert(kPageIdMember.size() == 2);
// The throttling getter and setter (one flag: the window's throttling
// source answers the getter).
inline constexpr std::string_view kPageGetBackgroundThrottlingMethod = "getBackgroundThrottling";
static_assert(kPageGetBackgroundThrottlingMethod.size() == 23);
inline constexpr std::string_view kPageSetBackgroundThrottlingMethod = "setBackgroundThrottling";
static_assert(kPageSetBackgroundThrottlingMethod.size() == 23);
inline constexpr std::string_view kPageOpenerProperty = "opener";
static_assert(kPageOpenerProperty.size() == 6);
inline constexpr std::string_view kPageOwnerWindowMethod = "getOwnerBrowserWindow";
static_assert(kPageOwnerWindowMethod.size() == 21);
// The native printing members and the library's public methods over them.
inline constexpr std::string_view kPagePrintNative = "_print";
static_assert(kPagePrintNative.size() == 6);
inline constexpr std::string_view kPagePrintToPdfNative = "_printToPDF";
static_assert(kPagePrintToPdfNative.size() == 11);
inline constexpr std::string_view kPagePrintMethod = "print";
static_assert(kPagePrintMethod.size() == 5);
inline constexpr std::string_view kPagePrintToPdfMethod = "printToPDF";
static_assert(kPagePrintToPdfMethod.size() == 10);

inline constexpr WebPageMember kWebPageMembers[] = {
    {1, "destroy", WebPageMemberKind::kMethod},
    {2, "close", WebPageMemberKind::kMethod},
    {3, kPageGetBackgroundThrottlingMethod, WebPageMemberKind::kMethod},
    {4, kPageSetBackgroundThrottlingMethod, WebPageMemberKind::kMethod},
    {5, "getProcessId", WebPageMemberKind::kMethod},
    {6, "getOSProcessId", WebPageMemberKind::kMethod},
    {7, "equal", WebPageMemberKind::kMethod},
    {8, "navigate", WebPageMemberKind::kMethod},
    {9, "reload", WebPageMemberKind::kMethod},
    {10, kReloadIgnoringCacheName, WebPageMemberKind::kMethod},
    // The same text as the session's download method.
    {11, kDownloadUrlMethod, WebPageMemberKind::kMethod},
    {12, "getURL", WebPageMemberKind::kMethod},
    {13, "getTitle", WebPageMemberKind::kMethod},
    {14, "isLoading", WebPageMemberKind::kMethod},
    {15, "isLoadingMainFrame", WebPageMemberKind::kMethod},
    {16, "isWaitingForResponse", WebPageMemberKind::kMethod},
    {17, "stop", WebPageMemberKind::kMethod},
    {18, "canGoBack", WebPageMemberKind::kMethod},
    {19, "goBack", WebPageMemberKind::kMethod},
    {20, "canGoForward", WebPageMemberKind::kMethod},
    {21, "goForward", WebPageMemberKind::kMethod},
    {22, "canGoToOffset", WebPageMemberKind::kMethod},
    {23, "goToOffset", WebPageMemberKind::kMethod},
    {24, "canGoToIndex", WebPageMemberKind::kMethod},
    {25, "goToIndex", WebPageMemberKind::kMethod},
    {26, "getCurrentIndex", WebPageMemberKind::kMethod},
    {27, "getNavigationEntryForIndex", WebPageMemberKind::kMethod},
    {28, "getHistorySize", WebPageMemberKind::kMethod},
    {29, "clearHistory", WebPageMemberKind::kMethod},
    {30, "isCrashed", WebPageMemberKind::kMethod},
    {31, "forcefullyCrashRenderer", WebPageMemberKind::kMethod},
    {32, "setUserAgent", WebPageMemberKind::kMethod},
    {33, "getUserAgent", WebPageMemberKind::kMethod},
    {34, "savePage", WebPageMemberKind::kMethod},
    {35, "openDevTools", WebPageMemberKind::kMethod},
    {36, "closeDevTools", WebPageMemberKind::kMethod},
    {37, "isDevToolsOpened", WebPageMemberKind::kMethod},
    {38, "isDevToolsFocused", WebPageMemberKind::kMethod},
    {39, "getDevToolsTitle", WebPageMemberKind::kMethod},
    {40, "setDevToolsTitle", WebPageMemberKind::kMethod},
    {41, "enableDeviceEmulation", WebPageMemberKind::kMethod},
    {42, "disableDeviceEmulation", WebPageMemberKind::kMethod},
    {43, "toggleDevTools", WebPageMemberKind::kMethod},
    {44, "inspectElement", WebPageMemberKind::kMethod},
    {45, "setIgnoreMenuShortcuts", WebPageMemberKind::kMethod},
    {46, "setAudioMuted", WebPageMemberKind::kMethod},
    {47, "isAudioMuted", WebPageMemberKind::kMethod},
    {48, "isCurrentlyAudible", WebPageMemberKind::kMethod},
    // Editing commands.
    {49, kPageUndoMethod, WebPageMemberKind::kMethod},
    {50, kPageRedoMethod, WebPageMemberKind::kMethod},
    {51, kPageCutMethod, WebPageMemberKind::kMethod},
    {52, kPageCopyMethod, WebPageMemberKind::kMethod},
    {53, kPageCenterSelectionMethod, WebPageMemberKind::kMethod},
    {54, kPagePasteMethod, WebPageMemberKind::kMethod},
    {55, kPagePasteAndMatchStyleMethod, WebPageMemberKind::kMethod},
    {56, kPageDeleteMethod, WebPageMemberKind::kMethod},
    {57, kPageSelectAllMethod, WebPageMemberKind::kMethod},
    {58, kPageUnselectMethod, WebPageMemberKind::kMethod},
    {59, kPageScrollToTopMethod, WebPageMemberKind::kMethod},
    {60, kPageScrollToBottomMethod, WebPageMemberKind::kMethod},
    {61, kPageAdjustSelectionMethod, WebPageMemberKind::kMethod},
    {62, kPageReplaceMethod, WebPageMemberKind::kMethod},
    {63, kReplaceMisspellingMethod, WebPageMemberKind::kMethod},
    {64, kFindInPageMethod, WebPageMemberKind::kMethod},
    {65, kStopFindInPageMethod, WebPageMemberKind::kMethod},
    // Focus and input.
    {66, kPageFocusMethod, WebPageMemberKind::kMethod},
    {67, kPageIsFocusedMethod, WebPageMemberKind::kMethod},
    {68, kPageSendInputEventMethod, WebPageMemberKind::kMethod},
    {69, "beginFrameSubscription", WebPageMemberKind::kMethod},
    {70, "endFrameSubscription", WebPageMemberKind::kMethod},
    {71, "startDrag", WebPageMemberKind::kMethod},
    {72, "attachToParent", WebPageMemberKind::kMethod},
    {73, "detachFromOuterFrame", WebPageMemberKind::kMethod},
    {74, "isOffscreen", WebPageMemberKind::kMethod},
    {75, "startPainting", WebPageMemberKind::kMethod},
    {76, "stopPainting", WebPageMemberKind::kMethod},
    {77, "isPainting", WebPageMemberKind::kMethod},
    {78, "setFrameRate", WebPageMemberKind::kMethod},
    {79, "getFrameRate", WebPageMemberKind::kMethod},
    {80, "invalidate", WebPageMemberKind::kMethod},
    {81, kPageSetZoomLevelMethod, WebPageMemberKind::kMethod},
    {82, kPageGetZoomLevelMethod, WebPageMemberKind::kMethod},
    {83, kPageSetZoomFactorMethod, WebPageMemberKind::kMethod},
    {84, kPageGetZoomFactorMethod, WebPageMemberKind::kMethod},
    {85, kPageGetTypeMethod, WebPageMemberKind::kMethod},
    {86, "_getPreloadPaths", WebPageMemberKind::kMethod},
    {87, "getLastWebPreferences", WebPageMemberKind::kMethod},
    {88, kPageOwnerWindowMethod, WebPageMemberKind::kMethod},
    {89, "inspectServiceWorker", WebPageMemberKind::kMethod},
    {90, "inspectSharedWorker", WebPageMemberKind::kMethod},
    {91, "inspectSharedWorkerById", WebPageMemberKind::kMethod},
    {92, "getSharedWorkerList", WebPageMemberKind::kMethod},
    // Printing: the library's print and printToPDF call these.
    {93, kPagePrintNative, WebPageMemberKind::kMethod},
    {94, kPagePrintToPdfNative, WebPageMemberKind::kMethod},
    {95, "_setNextChildWebPreferences", WebPageMemberKind::kMethod},
    {96, "addWorkSpace", WebPageMemberKind::kMethod},
    {97, "removeWorkSpace", WebPageMemberKind::kMethod},
    {98, "_notifyUserActivationState", WebPageMemberKind::kMethod},
    {99, kPageCopyImageAtMethod, WebPageMemberKind::kMethod},
    {100, "capturePage", WebPageMemberKind::kMethod},
    {101, "_adoptOwner", WebPageMemberKind::kMethod},
    {102, "setDevToolsHostWebPage", WebPageMemberKind::kMethod},
    {103, kPageGetNativeViewMethod, WebPageMemberKind::kMethod},
    {104, kPageIsBeingCapturedMethod, WebPageMemberKind::kMethod},
    {105, "setWebRTCIPHandlingPolicy", WebPageMemberKind::kMethod},
    {106, "setWebRTCUDPPortRange", WebPageMemberKind::kMethod},
    // The same text as the window's media-source-id method.
    {107, kWindowGetMediaSourceIdMember, WebPageMemberKind::kMethod},
    {108, "getWebRTCIPHandlingPolicy", WebPageMemberKind::kMethod},
    {109, "getWebRTCUDPPortRange", WebPageMemberKind::kMethod},
    {110, "takeHeapSnapshot", WebPageMemberKind::kMethod},
    {111, "setImageAnimationPolicy", WebPageMemberKind::kMethod},
    {112, "_getProcessMemoryInfo", WebPageMemberKind::kMethod},
    {113, kPageIdMember, WebPageMemberKind::kReadOnlyProperty},
    {114, kSessionOption, WebPageMemberKind::kReadOnlyProperty},
    {115, "hostPageWrapper", WebPageMemberKind::kReadOnlyProperty},
    {116, "devToolsPageWrapper", WebPageMemberKind::kReadOnlyProperty},
    {117, "debugger", WebPageMemberKind::kReadOnlyProperty},
    {118, "mainFrame", WebPageMemberKind::kReadOnlyProperty},
    // The same text as a renderer frame object's related-frame getter.
    {119, kPageOpenerProperty, WebPageMemberKind::kReadOnlyProperty},
    {120, "setOwningWindow", WebPageMemberKind::kMethod},
};
inline constexpr size_t kWebPageMemberLengths[][2] = {
    {1, 7}, {2, 5}, {3, 23}, {4, 23}, {5, 12}, {6, 14}, {7, 5}, {8, 8},
    {9, 6}, {10, 19}, {11, 11}, {12, 6}, {13, 8}, {14, 9}, {15, 18}, {16, 20},
    {17, 4}, {18, 9}, {19, 6}, {20, 12}, {21, 9}, {22, 13}, {23, 10}, {24, 12},
    {25, 9}, {26, 15}, {27, 26}, {28, 14}, {29, 12}, {30, 9}, {31, 23}, {32, 12},
    {33, 12}, {34, 8}, {35, 12}, {36, 13}, {37, 16}, {38, 17}, {39, 16}, {40, 16},
    {41, 21}, {42, 22}, {43, 14}, {44, 14}, {45, 22}, {46, 13}, {47, 12}, {48, 18},
    {49, 4}, {50, 4}, {51, 3}, {52, 4}, {53, 15}, {54, 5}, {55, 18}, {56, 6},
    {57, 9}, {58, 8}, {59, 11}, {60, 14}, {61, 15}, {62, 7}, {63, 18}, {64, 10},
    {65, 14}, {66, 5}, {67, 9}, {68, 14}, {69, 22}, {70, 20}, {71, 9}, {72, 14},
    {73, 20}, {74, 11}, {75, 13}, {76, 12}, {77, 10}, {78, 12}, {79, 12}, {80, 10},
    {81, 12}, {82, 12}, {83, 13}, {84, 13}, {85, 7}, {86, 16}, {87, 21}, {88, 21},
    {89, 20}, {90, 19}, {91, 23}, {92, 19}, {93, 6}, {94, 11}, {95, 27}, {96, 12},
    {97, 15}, {98, 26}, {99, 11}, {100, 11}, {101, 11}, {102, 22}, {103, 13}, {104, 15},
    {105, 25}, {106, 21}, {107, 16}, {108, 25}, {109, 21}, {110, 16}, {111, 23}, {112, 21},
    {113, 2}, {114, 7}, {115, 15}, {116, 19}, {117, 8}, {118, 9}, {119, 6}, {120, 15}};
consteval bool WebPageMembersHaveTheirLengths() {
  if (std::size(kWebPageMembers) != std::size(kWebPageMemberLengths)) return false;
  int last = 0;
  for (size_t i = 0; i < std::size(kWebPageMembers); ++i) {
    const WebPageMember& member = kWebPageMembers[i];
    if (member.position <= last) return false;
    last = member.position;
    if (static_cast<size_t>(member.position) != kWebPageMemberLengths[i][0] ||
        member.name.size() != kWebPageMemberLengths[i][1])
      return false;
  }
  return true;
}
static_assert(WebPageMembersHaveTheirLengths());

// The main frame's property (position 118), which the page's execute method
// goes through.
consteval std::string_view WebPageMemberAt(int position) {
  for (const WebPageMember& member : kWebPageMembers)
    if (member.position == position) return member.name;
  return {};
}
inline constexpr std::string_view kWebPageMainFrameProperty = WebPageMemberAt(118);
static_assert(kWebPageMainFrameProperty.size() == 9);
// The guest members (the built-in script attaches and detaches with them).
inline constexpr std::string_view kWebPageIgnoreMenuShortcutsMember = WebPageMemberAt(45);
static_assert(kWebPageIgnoreMenuShortcutsMember.size() == 22);
inline constexpr std::string_view kWebPageAttachMember = WebPageMemberAt(72);
static_assert(kWebPageAttachMember.size() == 14);
inline constexpr std::string_view kWebPageDetachMember = WebPageMemberAt(73);
static_assert(kWebPageDetachMember.size() == 20);
inline constexpr std::string_view kWebPageHostPageMember = WebPageMemberAt(115);
static_assert(kWebPageHostPageMember.size() == 15);

// Keys of a history entry's object. The URL key is also an agent host's.
inline constexpr std::string_view kNavigationEntryUrlKey = "url";
static_assert(kNavigationEntryUrlKey.size() == 3);
inline constexpr std::string_view kNavigationEntryTitleKey = "title";
static_assert(kNavigationEntryTitleKey.size() == 5);

// ---- Window-open dispositions -----------------------------------------------------

inline constexpr std::string_view kDispositionForegroundTab = "foreground-tab";
inline constexpr std::string_view kDispositionBackgroundTab = "background-tab";
inline constexpr std::string_view kDispositionNewWindow = "new-window";
inline constexpr std::string_view kDispositionSaveToDisk = "save-to-disk";
// New popups: the one of current tab, singleton tab and new popup that has
// a text of its own.
inline constexpr std::string_view kDispositionNewPopup = "popupWn";
static_assert(kDispositionNewPopup.size() == 7);
// Every other disposition.
inline constexpr std::string_view kDispositionOther = "other";
static_assert(kDispositionOther.size() == 5);

// ---- Heap snapshots ---------------------------------------------------------------

// Followed by the path.
inline constexpr std::string_view kHeapSnapshotOpenError =
    "Failed to open heap snapshot file for writing into: ";
static_assert(kHeapSnapshotOpenError.size() == 52);
inline constexpr std::string_view kHeapSnapshotNoFrameError =
    "Failed to take the heap snapshot: the page has no main frame yet";
static_assert(kHeapSnapshotNoFrameError.size() == 64);
inline constexpr std::string_view kHeapSnapshotNoRendererError =
    "Failed to take the heap snapshot: the renderer is not live";
static_assert(kHeapSnapshotNoRendererError.size() == 58);
// The renderer could not write the snapshot, or went before it answered.
inline constexpr std::string_view kHeapSnapshotFailedError = "Failed to take heap snapshot";
static_assert(kHeapSnapshotFailedError.size() == 28);

// ---- Renderer policies, diagnostics and drags ---------------------------------------

// The UDP port range object's keys: the minimum first.
inline constexpr std::string_view kUdpPortRangeMinKey = "min";
static_assert(kUdpPortRangeMinKey.size() == 3);
inline constexpr std::string_view kUdpPortRangeMaxKey = "max";
static_assert(kUdpPortRangeMaxKey.size() == 3);
inline constexpr std::string_view kUdpPortRangeMissingError = "The port range needs min and max.";
static_assert(kUdpPortRangeMissingError.size() == 33);
inline constexpr std::string_view kUdpPortRangeBoundsError =
    "A port range needs 0 < min when max > 0, and max <= 65535";
static_assert(kUdpPortRangeBoundsError.size() == 57);
inline constexpr std::string_view kUdpPortRangeOrderError = "'max' must be greater than or equal to 'min'";
static_assert(kUdpPortRangeOrderError.size() == 44);

// The drag method's options: a list of paths, else one path, and the
// icon (the same key as the other icon options).
inline constexpr std::string_view kDragFilesKey = "files";
static_assert(kDragFilesKey.size() == 5);
inline constexpr std::string_view kDragFileKey = "file";
static_assert(kDragFileKey.size() == 4);
inline constexpr std::string_view kDragIconKey = kIconOption;
static_assert(kDragIconKey.size() == 4);
inline constexpr std::string_view kDragNoIconError = "Must specify an icon to drag";
static_assert(kDragNoIconError.size() == 28);
inline constexpr std::string_view kDragNoFilesError = "The drag needs at least one file to drag out";
static_assert(kDragNoFilesError.size() == 44);

}  // namespace brivanel
