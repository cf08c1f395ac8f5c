// Fixed texts of guest pages: the module through which the built-in
// script records and forgets guests, its functions, the guest's attach
// event and the attach refusals.
#pragma once

#include <cstdint>
#include <string_view>

namespace brivanel {

inline constexpr std::string_view kGuestPagesModule = "brivanel_webview";
// addGuest(id, embedder, guest, options), removeGuest(embedder, id).
inline constexpr std::string_view kAddGuestFunction = "addGuest";
static_assert(kAddGuestFunction.size() == 8);
inline constexpr std::string_view kRemoveGuestFunction = "removeGuest";
static_assert(kRemoveGuestFunction.size() == 11);
// setRequestHandler(function (page, replyChannel, frameRoutingId, request)):
// the built-in script's, once.
inline constexpr std::string_view kSetGuestRequestHandlerFunction = "setRequestHandler";
// setGuestSize(embedder, guest, width, height): the guest's view size
// (DIP, each 1 to the largest view side); 0 keeps that side.
inline constexpr std::string_view kSetGuestSizeFunction = "setGuestSize";
static_assert(kSetGuestSizeFunction.size() == 12);
inline constexpr int32_t kGuestMaxViewSide = 16384;
// setGuestPosition(embedder, guest, x, y): where the guest's view sits in
// its embedder's (DIP, the element's box origin). A value that is not a
// finite number within 32 bits keeps the position.
inline constexpr std::string_view kSetGuestPositionFunction = "setGuestPosition";
static_assert(kSetGuestPositionFunction.size() == 16);

// Emitted on a guest page once it is shown in its embedder's frame.
inline constexpr std::string_view kGuestAttachedEvent = "did-attach";
static_assert(kGuestAttachedEvent.size() == 10);

// Attaching a guest where it cannot go: the frame is no frame of the
// embedder's page, or the guest would end up inside itself.
inline constexpr std::string_view kGuestAttachNoFrameError =
    "The embedder has no frame with that routing id.";
inline constexpr std::string_view kGuestAttachCycleError =
    "A page cannot be attached inside itself or one of its own guests.";
inline constexpr std::string_view kGuestAttachFrameTakenError =
    "That frame of the embedder already shows another page.";

// The element's DOM event for a message the guest sends to its host, and
// the keys of the events' details.
inline constexpr std::string_view kGuestHostMessageEvent = "ipc-message";
inline constexpr std::string_view kGuestTitleKey = "title";
inline constexpr std::string_view kGuestExplicitSetKey = "explicitSet";
inline constexpr std::string_view kGuestChannelKey = "channel";
inline constexpr std::string_view kGuestArgsKey = "args";
inline constexpr std::string_view kGuestLevelKey = "level";
inline constexpr std::string_view kGuestMessageKey = "message";
inline constexpr std::string_view kGuestLineKey = "line";
inline constexpr std::string_view kGuestSourceKey = "sourceId";
inline constexpr std::string_view kGuestDetailsKey = "details";
// The find result of a find the element asked for.
inline constexpr std::string_view kGuestResultKey = "result";
static_assert(kGuestResultKey.size() == 6);

// The element's DOM event for a window the guest's page asked to open:
// its URL, frame name, disposition and whether it opens (only where the
// element allows popups).
inline constexpr std::string_view kGuestWindowRequestEvent = "window-request";
static_assert(kGuestWindowRequestEvent.size() == 14);
inline constexpr std::string_view kGuestFrameNameKey = "frameName";
static_assert(kGuestFrameNameKey.size() == 9);
inline constexpr std::string_view kGuestDispositionKey = "disposition";
static_assert(kGuestDispositionKey.size() == 11);
inline constexpr std::string_view kGuestAllowedKey = "allowed";
static_assert(kGuestAllowedKey.size() == 7);

// A request about a guest the page does not embed, or a member it may not
// call.
inline constexpr std::string_view kGuestUnknownError = "The page embeds no such guest.";
inline constexpr std::string_view kGuestMemberError = "A guest page has no such member to call.";
// The element's send without a channel name.
inline constexpr std::string_view kGuestChannelError = "The channel must be a string.";
static_assert(kGuestChannelError.size() == 29);
// An answer of the guest that cannot travel back to the element.
inline constexpr std::string_view kGuestAnswerError = "The guest's answer cannot be sent to the page.";
static_assert(kGuestAnswerError.size() == 46);

}  // namespace brivanel
