// A page's request for capture (camera, microphone, a screen, a window or
// a page) as the browser hears it, and the shape of its answer: the
// devices chosen, one result code, and what the browser shows while the
// capture runs (nothing here). No media data flows anywhere: a granted
// request gives the page tracks that name their devices, nothing more.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/content/media_capture_devices.h"

namespace platform::content {

// The engine's result codes of a media request.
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
  kMaxValue = kNotSupported,
};

struct MediaStreamRequest {
  // The requesting frame.
  int32_t render_process_id = 0;
  int32_t render_frame_id = 0;
  // Its committed origin, serialised ("null" for an opaque one).
  std::string security_origin;
  bool user_gesture = false;
  // Devices the page named (empty: any).
  std::vector<std::string> requested_audio_device_ids;
  std::vector<std::string> requested_video_device_ids;
  MediaStreamType audio_type = MediaStreamType::kNone;
  MediaStreamType video_type = MediaStreamType::kNone;

  bool IsDisplayCapture() const {
    return video_type == MediaStreamType::kDisplayVideoCapture ||
           video_type == MediaStreamType::kDisplayVideoCaptureThisTab ||
           video_type == MediaStreamType::kDisplayVideoCaptureSet ||
           audio_type == MediaStreamType::kDisplayAudioCapture;
  }
};

// One stream's devices: at most one of each kind.
struct StreamDevices {
  std::optional<MediaStreamDevice> audio_device;
  std::optional<MediaStreamDevice> video_device;
  friend bool operator==(const StreamDevices&, const StreamDevices&) = default;
};
using StreamDevicesSet = std::vector<StreamDevices>;

// What the browser would show while a capture runs (an indicator, a stop
// button). None is made here; the answer's slot stays.
class MediaStreamUI {
 public:
  virtual ~MediaStreamUI() = default;
};

using MediaResponseCallback = base::OnceCallback<void(
    const StreamDevicesSet& devices, MediaStreamRequestResult result, std::unique_ptr<MediaStreamUI> ui)>;

}  // namespace platform::content
