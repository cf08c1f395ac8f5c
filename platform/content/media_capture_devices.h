// The process-wide lists of capture devices (cameras, microphones) as the
// system reports them: cameras from /sys/class/video4linux, microphones
// from the capture devices of /proc/asound/pcm. Read on first use; tests
// replace the lists.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_path.h"

namespace platform::content {

// The engine's numbering of media-stream kinds.
enum class MediaStreamType : int {
  kNone = 0,
  kDeviceAudioCapture = 1,
  kDeviceVideoCapture = 2,
  // The older page and desktop captures asked through the ordinary media
  // call.
  kGumTabAudioCapture = 3,
  kGumTabVideoCapture = 4,
  kGumDesktopVideoCapture = 5,
  kGumDesktopAudioCapture = 6,
  // What the display-capture call asks for.
  kDisplayVideoCapture = 7,
  kDisplayAudioCapture = 8,
  kDisplayVideoCaptureThisTab = 9,
  kDisplayVideoCaptureSet = 10,
};

// What a display capture tells the page of the surface it captures.
struct DisplayMediaInformation {
  // 0 a screen, 1 a window, 2 a browser page.
  int32_t display_surface = 0;
  bool logical_surface = true;
  // 0 never, 1 always, 2 while the pointer moves over the surface.
  int32_t cursor = 0;
  // The captured page's handle: its origin (empty: not exposed) and text.
  struct CaptureHandle {
    std::string origin;
    std::u16string capture_handle;
    friend bool operator==(const CaptureHandle&, const CaptureHandle&) = default;
  };
  std::optional<CaptureHandle> capture_handle;
  // Percent.
  int32_t initial_zoom_level = 100;
  friend bool operator==(const DisplayMediaInformation&, const DisplayMediaInformation&) = default;
};

struct MediaStreamDevice {
  MediaStreamType type = MediaStreamType::kNone;
  std::string id;
  std::string name;
  // Display captures only.
  std::optional<DisplayMediaInformation> display_media_info;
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
