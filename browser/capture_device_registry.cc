/*
 * Passes the engine's device lists through and picks a default device from them. The audio and
 * video getters fetch a fresh list at each call, and both preferred-device methods hand theirs to
 * the same PickPreferred.
 */
#include "browser/capture_device_registry.h"

#include <algorithm>

namespace brivanel {

using platform::content::MediaCaptureDevices;
using platform::content::MediaStreamDevice;
using platform::content::MediaStreamDevices;

CaptureDeviceRegistry* CaptureDeviceRegistry::Instance() {
  // Never deleted, so a pointer to it stays valid during process exit.
  static auto* registry = new CaptureDeviceRegistry();
  return registry;
}

CaptureDeviceRegistry::CaptureDeviceRegistry() = default;

MediaStreamDevices CaptureDeviceRegistry::GetAudioCaptureDevices() const {
  return MediaCaptureDevices::GetInstance()->GetAudioCaptureDevices();
}

MediaStreamDevices CaptureDeviceRegistry::GetVideoCaptureDevices() const {
  return MediaCaptureDevices::GetInstance()->GetVideoCaptureDevices();
}

std::optional<MediaStreamDevice> CaptureDeviceRegistry::PickPreferred(
    const MediaStreamDevices& devices, std::vector<std::string> eligible_ids) {
  // The binary search below needs sorted ids; the sort works on this method's own copy. The order
  // of eligible ids carries no preference: with devices b, a and eligible ids a, b, the result is
  // b.
  std::sort(eligible_ids.begin(), eligible_ids.end());
  for (const MediaStreamDevice& device : devices) {
    if (eligible_ids.empty() ||
        std::binary_search(eligible_ids.begin(), eligible_ids.end(), device.id))
      return device;
  }
  return std::nullopt;
}

std::optional<MediaStreamDevice> CaptureDeviceRegistry::GetPreferredAudioDevice(
    platform::content::BrowserContext*, std::vector<std::string> eligible_ids) const {
  return PickPreferred(GetAudioCaptureDevices(), std::move(eligible_ids));
}

std::optional<MediaStreamDevice> CaptureDeviceRegistry::GetPreferredVideoDevice(
    platform::content::BrowserContext*, std::vector<std::string> eligible_ids) const {
  return PickPreferred(GetVideoCaptureDevices(), std::move(eligible_ids));
}

}  // namespace brivanel
