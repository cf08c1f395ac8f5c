// Fixed texts of capture requests: the display-media handler's setter and
// errors, the keys of the request it hears and of the answer it gives,
// and the names of the devices an answer makes.
#pragma once

#include <string_view>

namespace brivanel {

// The session's member.
inline constexpr std::string_view kSetDisplayMediaRequestHandlerMethod =
    "setDisplayMediaRequestHandler";
static_assert(kSetDisplayMediaRequestHandlerMethod.size() >= 24 &&
              kSetDisplayMediaRequestHandlerMethod.size() <= 31);
inline constexpr std::string_view kDisplayMediaHandlerError =
    "Display media request handler must be a function or null";
static_assert(kDisplayMediaHandlerError.size() == 56);

// The request object: the requesting frame, its origin and three flags.
inline constexpr std::string_view kMediaRequestFrameKey = "frame";
static_assert(kMediaRequestFrameKey.size() == 5);
inline constexpr std::string_view kMediaRequestSecurityOriginKey = "securityOrigin";
static_assert(kMediaRequestSecurityOriginKey.size() == 14);
inline constexpr std::string_view kMediaRequestUserGestureKey = "userGesture";
static_assert(kMediaRequestUserGestureKey.size() == 11);
inline constexpr std::string_view kMediaRequestVideoRequestedKey = "videoRequested";
static_assert(kMediaRequestVideoRequestedKey.size() == 14);
inline constexpr std::string_view kMediaRequestAudioRequestedKey = "audioRequested";
static_assert(kMediaRequestAudioRequestedKey.size() == 14);

// The answer: a source per kind, a source's id and name, and whether a
// captured page still hears its own audio.
inline constexpr std::string_view kDisplayMediaVideoKey = "video";
static_assert(kDisplayMediaVideoKey.size() == 5);
inline constexpr std::string_view kDisplayMediaAudioKey = "audio";
static_assert(kDisplayMediaAudioKey.size() == 5);
inline constexpr std::string_view kDisplayMediaIdKey = "id";
static_assert(kDisplayMediaIdKey.size() == 2);
inline constexpr std::string_view kDisplayMediaNameKey = "name";
static_assert(kDisplayMediaNameKey.size() == 4);
inline constexpr std::string_view kDisplayMediaLocalEchoKey = "enableLocalEcho";
static_assert(kDisplayMediaLocalEchoKey.size() == 15);

inline constexpr std::string_view kDisplayMediaReplyError =
    "The answer to a display media request must be an object holding its video sources";
static_assert(kDisplayMediaReplyError.size() == 81);
inline constexpr std::string_view kDisplayMediaVideoError =
    "Video source must be a frame or an id and name object";
static_assert(kDisplayMediaVideoError.size() == 53);
inline constexpr std::string_view kDisplayMediaAudioError =
    "Audio source must be a frame, a string, or an id and name dict";
static_assert(kDisplayMediaAudioError.size() == 62);
inline constexpr std::string_view kDisplayMediaNoVideoError =
    "The answer gives no video source, which was requested";
static_assert(kDisplayMediaNoVideoError.size() == 53);

// Devices an answer makes of a page's audio and of the system's.
inline constexpr std::string_view kTabAudioDeviceName = "Tab audio";
inline constexpr std::string_view kSystemAudioDeviceName = "System audio";

// The older desktop capture: the system's output as an input device, and
// the name of a captured screen or window.
inline constexpr std::string_view kLoopbackInputDeviceId = "loopback";
static_assert(kLoopbackInputDeviceId.size() == 8);
inline constexpr std::string_view kLoopbackDeviceName = "System Audio";
inline constexpr std::string_view kDesktopVideoDeviceName = "Screen";
static_assert(kDesktopVideoDeviceName.size() == 6);

// What a page source's device id begins with; then "<process>:<frame>",
// and the mark when the captured page no longer hears itself.
inline constexpr std::string_view kPageSourceIdPrefix = "page:";
inline constexpr std::string_view kPageSourceNoEchoMark = ":noecho";

}  // namespace brivanel
