// A page's request for capture (camera, microphone, a screen, a window or a
// page) as the engine hands it to the embedder, and the shape of the answer:
// the devices chosen, a result code and an optional indicator object.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/content/media_capture_devices.h"

namespace platform::content {

enum class MediaStreamRequestType : int32_t {
  kDeviceAccess = 0,
  kGenerateStream = 1,
  kOpenDevice = 2,
  kGetDisplayMedia = 3,
};

// The engine's result codes of a capture request.
enum class MediaStreamRequestResult : int32_t {
  kOk = 0,
  kPermissionDenied = 1,
  kPermissionDismissed = 2,
  kInvalidState = 3,
  kNoHardware = 4,
  kInvalidSecurityOrigin = 5,
  kTabCaptureFailure = 6,
  kScreenCaptureFailure = 7,
  kCaptureFailure = 8,
  kConstraintNotSatisfied = 9,
  kTrackStartFailureAudio = 10,
  kTrackStartFailureVideo = 11,
  kNotSupported = 12,
};

struct MediaStreamRequest {
  int32_t render_process_id = 0;
  int32_t render_frame_id = 0;
  int32_t page_request_id = 0;
  // The requesting document's origin, serialised.
  std::string security_origin;
  bool user_gesture = false;
  MediaStreamRequestType request_type = MediaStreamRequestType::kGenerateStream;
  std::vector<std::string> requested_audio_device_ids;
  std::vector<std::string> requested_video_device_ids;
  MediaStreamType audio_type = MediaStreamType::kNone;
  MediaStreamType video_type = MediaStreamType::kNone;
  bool disable_local_echo = false;
};

// The devices of one stream: at most one of each.
struct StreamDevices {
  std::optional<MediaStreamDevice> audio_device;
  std::optional<MediaStreamDevice> video_device;
};

struct StreamDevicesSet {
  std::vector<std::unique_ptr<StreamDevices>> stream_devices;
};

// What shows the user that capture runs; none of the answers here has one.
class MediaStreamUI {
 public:
  virtual ~MediaStreamUI() = default;
};

using MediaResponseCallback = base::OnceCallback<void(
    const StreamDevicesSet& devices, MediaStreamRequestResult result, std::unique_ptr<MediaStreamUI> ui)>;

// The device id of system audio loopback capture.
inline constexpr char kLoopbackInputDeviceId[] = "loopback";

}  // namespace platform::content
