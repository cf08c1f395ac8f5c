// The process-wide way to the system's capture devices: the media observer
// the engine reports capture to, and the choice of a default camera or
// microphone for a page's request. It keeps no state of its own: the lists
// are the engine's (MediaCaptureDevices).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/content/media_capture_devices.h"

namespace platform::content {
class BrowserContext;
}

namespace brivanel {

class CaptureDeviceRegistry {
 public:
  // Created on first use (the start-up stages do so on the UI thread) and
  // kept until the process ends.
  static CaptureDeviceRegistry* Instance();

  platform::content::MediaStreamDevices GetAudioCaptureDevices() const;
  platform::content::MediaStreamDevices GetVideoCaptureDevices() const;

  // The first device of the system's list whose id is eligible (any, when
  // `eligible_ids` is empty); none when no device remains. The same for
  // every session: the context is not read.
  std::optional<platform::content::MediaStreamDevice> GetPreferredAudioDevice(
      platform::content::BrowserContext* context, std::vector<std::string> eligible_ids) const;
  std::optional<platform::content::MediaStreamDevice> GetPreferredVideoDevice(
      platform::content::BrowserContext* context, std::vector<std::string> eligible_ids) const;

  static std::optional<platform::content::MediaStreamDevice> PickPreferred(
      const platform::content::MediaStreamDevices& devices, std::vector<std::string> eligible_ids);

 private:
  CaptureDeviceRegistry();
};

}  // namespace brivanel
