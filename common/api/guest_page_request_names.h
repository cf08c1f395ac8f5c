// Fixed texts of the guest-page element's requests, which the embedding
// page's renderer sends to the browser and only the built-in scripts of
// both sides read: the one internal channel they travel on, the request
// kinds, and the element's attributes.
#pragma once

#include <string_view>

namespace brivanel {

// The internal channel of the element's requests; the browser hears no
// other internal request from a page's main world.
inline constexpr std::string_view kGuestRequestChannel = "brivanel:guest-page";

// Request kinds: [kind, ...arguments].
// attach: routing id of the element's inner frame, source, partition,
//   preload, popups allowed, width, height, x, y -> [guest id, page id]
// events: guest id -> the guest's events since the last such request,
//   answered once there is one: [[name, details], ...]
// call: guest id, method, arguments -> the method's result
// update: guest id, attribute, value
// move: guest id, x, y (the element's box origin in the page's view, by
//   the inline-style box rule pointer input uses)
// detach: guest id
inline constexpr std::string_view kGuestRequestAttach = "attach";
inline constexpr std::string_view kGuestRequestEvents = "events";
inline constexpr std::string_view kGuestRequestCall = "call";
inline constexpr std::string_view kGuestRequestUpdate = "update";
inline constexpr std::string_view kGuestRequestMove = "move";
static_assert(kGuestRequestMove.size() == 4);
inline constexpr std::string_view kGuestRequestDetach = "detach";

// The element's attributes.
inline constexpr std::string_view kGuestSourceAttribute = "src";
inline constexpr std::string_view kGuestPartitionAttribute = "partition";
inline constexpr std::string_view kGuestPreloadAttribute = "preload";
inline constexpr std::string_view kGuestPopupsAttribute = "allowpopups";
inline constexpr std::string_view kGuestWidthAttribute = "width";
inline constexpr std::string_view kGuestHeightAttribute = "height";

// The guest page's members the element may call (its methods of the same
// names, which answer promises).
inline constexpr std::string_view kGuestCallableMembers =
    "navigate,reload,reloadIgnoringCache,getURL,getTitle,isLoading,isLoadingMainFrame,"
    "isWaitingForResponse,stop,canGoBack,goBack,canGoForward,goForward,canGoToOffset,goToOffset,"
    "canGoToIndex,goToIndex,getCurrentIndex,clearHistory,isCrashed,setUserAgent,getUserAgent,"
    "getProcessId,getOSProcessId,openDevTools,closeDevTools,isDevToolsOpened,isDevToolsFocused,"
    "setAudioMuted,isAudioMuted,isCurrentlyAudible,undo,redo,cut,copy,paste,pasteAndMatchStyle,"
    "delete,selectAll,unselect,replace,replaceMisspelling,findInPage,stopFindInPage,"
    "setZoomLevel,getZoomLevel,setZoomFactor,getZoomFactor,print,printToPDF,executeJavaScript,"
    "send";
// The one of them the built-in script answers itself: (channel, ...args)
// to the guest's main frame.
inline constexpr std::string_view kGuestSendMember = "send";

// The element's methods before its guest is attached (or after it went).
inline constexpr std::string_view kGuestNotAttachedError = "The element shows no guest page now.";

// The error of a request from a page whose preferences allow no guests.
inline constexpr std::string_view kGuestRequestRefusedError =
    "This page may not embed guest pages.";

}  // namespace brivanel
