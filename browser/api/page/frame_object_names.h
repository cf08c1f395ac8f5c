// Fixed texts of the browser-side frame object and its module.
#pragma once

#include <string_view>

namespace brivanel {

// The name InitPageFrameModule is registered under; code that loads the module has to use the same
// text.
inline constexpr std::string_view kPageFrameModule = "brivanel_page_frame";
// The class name, also its export key.
inline constexpr std::string_view kPageFrameClassName = "BrowserFrame";
// The asserts pin each text's length, here 7 + 5 = 12, so a slip that adds or drops a letter fails
// the build. Change text and number together; a swap of equal length is not caught.
static_assert(kPageFrameClassName.size() == 12);
inline constexpr std::string_view kFrameFromIdsFunction = "fromId";
static_assert(kFrameFromIdsFunction.size() == 6);
// Differs from fromId in that it returns null instead of making a frame object.
inline constexpr std::string_view kExistingFrameFromIdsFunction = "fromIdOrNull";
static_assert(kExistingFrameFromIdsFunction.size() == 12);

// Members, in binding order.
inline constexpr std::string_view kFrameRunScriptMethod = "executeJavaScript";
static_assert(kFrameRunScriptMethod.size() == 17);
inline constexpr std::string_view kFrameReloadMethod = "reload";
static_assert(kFrameReloadMethod.size() == 6);
// Script passes the internal flag first, then the channel and the arguments, matching the
// parameters of SendToFrame.
inline constexpr std::string_view kFrameSendMethod = "_send";
static_assert(kFrameSendMethod.size() == 5);
// Takes the channel, the value and an optional list of ports.
inline constexpr std::string_view kFramePostMethod = "_postMessage";
static_assert(kFramePostMethod.size() == 12);
// The one property that still reads after the frame has gone, since it comes from the object and
// not from the host.
inline constexpr std::string_view kFrameIdProperty = "frameTreeNodeId";
static_assert(kFrameIdProperty.size() == 15);
inline constexpr std::string_view kFrameNameProperty = "name";
static_assert(kFrameNameProperty.size() == 4);
inline constexpr std::string_view kFrameOsProcessIdProperty = "osProcessId";
static_assert(kFrameOsProcessIdProperty.size() == 11);
// Pairs with routingId as the arguments of fromId; osProcessId does not work there.
inline constexpr std::string_view kFrameProcessIdProperty = "processId";
static_assert(kFrameProcessIdProperty.size() == 9);
inline constexpr std::string_view kFrameRoutingIdProperty = "routingId";
static_assert(kFrameRoutingIdProperty.size() == 9);
inline constexpr std::string_view kFrameUrlProperty = "url";
static_assert(kFrameUrlProperty.size() == 3);
inline constexpr std::string_view kFrameOriginProperty = "origin";
static_assert(kFrameOriginProperty.size() == 6);
inline constexpr std::string_view kFrameVisibilityProperty = "visibilityState";
static_assert(kFrameVisibilityProperty.size() == 15);
inline constexpr std::string_view kFrameTopProperty = "top";
static_assert(kFrameTopProperty.size() == 3);
inline constexpr std::string_view kFrameParentProperty = "parent";
static_assert(kFrameParentProperty.size() == 6);
// Direct children only; framesInSubtree goes deeper.
inline constexpr std::string_view kFrameChildrenProperty = "frames";
static_assert(kFrameChildrenProperty.size() == 6);
inline constexpr std::string_view kFrameSubtreeProperty = "framesInSubtree";
static_assert(kFrameSubtreeProperty.size() == 15);

// Visibility texts.
inline constexpr std::string_view kFrameVisible = "visible";
static_assert(kFrameVisible.size() == 7);
inline constexpr std::string_view kFrameHidden = "hidden";

// The frame's own event: its document is ready.
inline constexpr std::string_view kFrameDocumentReadyEvent = "dom-ready";
static_assert(kFrameDocumentReadyEvent.size() == 9);

// The property a thrown Error's name is set back on.
inline constexpr std::string_view kErrorNameKey = "name";

// Errors.
inline constexpr std::string_view kFrameGoneError =
    "The frame's renderer is gone; this frame object is now unusable";
// Thrown by members on a gone frame, but delivered as a rejection by executeJavaScript.
static_assert(kFrameGoneError.size() == 63);
inline constexpr std::string_view kFrameBeforeReadyError =
    "Frames cannot be looked up before app is ready";
static_assert(kFrameBeforeReadyError.size() == 46);
// Thrown as a TypeError at the call itself, not through the returned promise.
inline constexpr std::string_view kFrameGestureError = "userGesture must be a boolean";
static_assert(kFrameGestureError.size() == 29);
// Replaces the serializer's error in _send only; _postMessage lets the original through.
inline constexpr std::string_view kFrameCloneError = "Failed to clone";
static_assert(kFrameCloneError.size() == 15);
// Covers a transfer argument that is neither undefined nor null and cannot be converted to ports.
inline constexpr std::string_view kFrameTransferError = "Not a port list";
static_assert(kFrameTransferError.size() == 15);
// Goes to the verbose log only; script does not see it.
inline constexpr std::string_view kFrameDisposedConnectLog =
    "Not connecting to the renderer of a frame whose render frame isn't live";
static_assert(kFrameDisposedConnectLog.size() == 71);

}  // namespace brivanel
