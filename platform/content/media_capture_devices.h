// The process-wide lists of capture devices (cameras, microphones) as the
// system reports them: cameras from /sys/class/video4linux, microphones
// from the capture devices of /proc/asound/pcm. Read on first use; tests
// replace the lists.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_path.h"

namespace platform::content {

// The engine's numbering of media-stream kinds (the capture kinds only).
enum class MediaStreamType : int {
  kNone = 0,
  kDeviceAudioCapture = 1,
  kDeviceVideoCapture = 2,
  // The older tab and desktop capture asked through the ordinary call.
  kGumTabAudioCapture = 3,
  kGumTabVideoCapture = 4,
  kGumDesktopVideoCapture = 5,
  kGumDesktopAudioCapture = 6,
  // The display-capture call.
  kDisplayVideoCapture = 7,
  kDisplayAudioCapture = 8,
  kDisplayVideoCaptureThisTab = 9,
  kDisplayVideoCaptureSet = 10,
};

struct MediaStreamDevice {
  MediaStreamType type = MediaStreamType::kNone;
  std::string id;
  std::string name;
  friend bool operator==(const MediaStreamDevice&, const MediaStreamDevice&) = default;
};

using MediaStreamDevices = std::vector<MediaStreamDevice>;

class MediaCaptureDevices {
 public:
  static MediaCaptureDevices* GetInstance();

  MediaStreamDevices GetAudioCaptureDevices();
  MediaStreamDevices GetVideoCaptureDevices();

  // Replace what the system reported until the process ends.
  void SetAudioCaptureDevicesForTesting(MediaStreamDevices devices);
  void SetVideoCaptureDevicesForTesting(MediaStreamDevices devices);

  // The readers, over the given places. Microphones: one per line whose
  // fields include "capture N", id "hw:C,D", named by its second field.
  // Cameras: one per entry holding a "name" file, id "/dev/<entry>", in
  // entry order.
  static MediaStreamDevices ReadAudioCaptureDevices(const base::FilePath& pcm_list);
  static MediaStreamDevices ReadVideoCaptureDevices(const base::FilePath& class_folder);

 private:
  MediaCaptureDevices();

  std::mutex lock_;
  std::optional<MediaStreamDevices> audio_;
  std::optional<MediaStreamDevices> video_;
};

}  // namespace platform::content
