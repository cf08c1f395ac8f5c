// The runtime's answers to navigator.hid: permission questions go to the
// browser context's HID registry and the session's permission manager; a
// request gets a picker for its frame (a new request from the frame ends
// the old one, which answers no device); the registry's device notices
// reach the content layer's observers through one observation per
// browser context.
#pragma once

#include <map>
#include <memory>
#include <unordered_map>

#include "browser/devices/hid_device_picker.h"
#include "browser/devices/hid_device_registry.h"
#include "platform/base/observer_list.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/hid_delegate.h"

namespace brivanel {

class HidAccessDelegate : public platform::content::HidDelegate {
 public:
  HidAccessDelegate();
  ~HidAccessDelegate() override;
  HidAccessDelegate(const HidAccessDelegate&) = delete;
  HidAccessDelegate& operator=(const HidAccessDelegate&) = delete;

  using BrowserContext = platform::content::BrowserContext;
  using RenderFrameHost = platform::content::RenderFrameHost;
  using HidDeviceInfo = platform::devices::HidDeviceInfo;

  // HidDelegate:
  std::unique_ptr<platform::content::HidChooser> RunChooser(
      RenderFrameHost* frame, std::vector<platform::content::HidDeviceFilter> filters,
      std::vector<platform::content::HidDeviceFilter> exclusion_filters,
      ChooserCallback callback) override;
  bool CanRequestDevicePermission(BrowserContext* context, const std::string& origin) override;
  bool HasDevicePermission(BrowserContext* context, RenderFrameHost* frame,
                           const std::string& origin, const HidDeviceInfo& device) override;
  void RevokeDevicePermission(BrowserContext* context, RenderFrameHost* frame,
                              const std::string& origin, const HidDeviceInfo& device) override;
  platform::devices::HidManager* GetHidManager(BrowserContext* context) override;
  void AddObserver(BrowserContext* context, Observer* observer) override;
  void RemoveObserver(BrowserContext* context, Observer* observer) override;
  const HidDeviceInfo* GetDeviceInfo(BrowserContext* context, const std::string& guid) override;
  bool IsFidoAllowedForOrigin(BrowserContext* context, const std::string& origin) override;
  bool IsServiceWorkerAllowedForOrigin(const std::string& origin) override;

  // Destroys the picker filed under `frame`, if any.
  void RemovePickerForFrame(RenderFrameHost* frame);

  size_t picker_count_for_testing() const { return pickers_.size(); }

 private:
  class ContextObservation;
  ContextObservation* GetContextObservation(BrowserContext* context);

  std::map<BrowserContext*, std::unique_ptr<ContextObservation>> observations_;
  std::unordered_map<RenderFrameHost*, std::unique_ptr<HidDevicePicker>> pickers_;
  platform::base::WeakPtrFactory<HidAccessDelegate> weak_factory_{this};
};

}  // namespace brivanel
