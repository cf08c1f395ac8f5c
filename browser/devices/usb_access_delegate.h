// The runtime's answers to navigator.usb: permission questions go to the
// browser context's USB registry and the session's permission manager
// (with the rule for smart-card readers of privileged extensions); a
// request gets a picker for its frame (a new request from the frame ends
// the old one, which answers no device); each context's registry notices
// reach that context's observers.
#pragma once

#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "browser/devices/usb_device_picker.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/usb_delegate.h"

namespace brivanel {

class UsbAccessDelegate : public platform::content::UsbDelegate {
 public:
  using BrowserContext = platform::content::BrowserContext;
  using RenderFrameHost = platform::content::RenderFrameHost;
  using UsbDeviceInfo = platform::devices::UsbDeviceInfo;

  UsbAccessDelegate();
  ~UsbAccessDelegate() override;
  UsbAccessDelegate(const UsbAccessDelegate&) = delete;
  UsbAccessDelegate& operator=(const UsbAccessDelegate&) = delete;

  // Extensions whose pages may use smart-card readers without a grant.
  // None until the runtime loads extensions; tests give some.
  static void SetPrivilegedExtensionIdsForTesting(std::vector<std::string> ids);

  // UsbDelegate:
  void AdjustProtectedInterfaceClasses(BrowserContext* context, const std::string& origin,
                                       RenderFrameHost* frame, std::vector<uint8_t>* classes) override;
  std::unique_ptr<platform::content::UsbChooser> RunChooser(
      RenderFrameHost* frame, platform::content::UsbChooserOptions options,
      ChooserCallback callback) override;
  bool PageMayUseUsb(platform::content::WebContents* page) override;
  bool CanRequestDevicePermission(BrowserContext* context, const std::string& origin) override;
  void RevokeDevicePermissionWebInitiated(BrowserContext* context, const std::string& origin,
                                          const UsbDeviceInfo& device) override;
  const UsbDeviceInfo* GetDeviceInfo(BrowserContext* context, const std::string& guid) override;
  bool HasDevicePermission(BrowserContext* context, RenderFrameHost* frame,
                           const std::string& origin, const UsbDeviceInfo& device) override;
  void GetDevices(BrowserContext* context, DevicesCallback callback) override;
  void AddObserver(BrowserContext* context, Observer* observer) override;
  void RemoveObserver(BrowserContext* context, Observer* observer) override;
  bool IsServiceWorkerAllowedForOrigin(const std::string& origin) override;

  void RemovePickerForFrame(RenderFrameHost* frame);

 private:
  class ContextObservation;
  ContextObservation* GetContextObservation(BrowserContext* context);

  std::map<BrowserContext*, std::unique_ptr<ContextObservation>> observations_;
  std::unordered_map<RenderFrameHost*, std::unique_ptr<UsbDevicePicker>> pickers_;
  platform::base::WeakPtrFactory<UsbAccessDelegate> weak_factory_{this};
};

}  // namespace brivanel
