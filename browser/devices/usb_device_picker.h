// One page's open USB request: the registry's devices that pass the
// page's filters and no exclusion filter go to the application in the
// session's select event with a one-time callback; the GUID it passes back
// (any device the registry knows) is granted to the page's top-level
// origin and answered. Nothing is shown.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "browser/devices/usb_device_registry.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/usb_delegate.h"
#include "platform/content/web_contents.h"

namespace platform::binding {
class ScriptArguments;
}

namespace brivanel {

class UsbAccessDelegate;

class UsbDevicePicker : public UsbDeviceRegistry::Observer,
                        public platform::content::WebContentsObserver {
 public:
  using UsbDeviceInfo = platform::devices::UsbDeviceInfo;

  UsbDevicePicker(platform::content::RenderFrameHost* frame,
                  platform::content::UsbChooserOptions options,
                  platform::content::UsbDelegate::ChooserCallback callback,
                  platform::content::WebContents* contents,
                  platform::base::WeakPtr<UsbAccessDelegate> delegate);
  ~UsbDevicePicker() override;
  UsbDevicePicker(const UsbDevicePicker&) = delete;
  UsbDevicePicker& operator=(const UsbDevicePicker&) = delete;

  bool Passes(const UsbDeviceInfo& device) const;

  // UsbDeviceRegistry::Observer:
  void OnDeviceAdded(const UsbDeviceInfo& device) override;
  void OnDeviceRemoved(const UsbDeviceInfo& device) override;
  void OnDeviceManagerConnectionError() override { StopObservingRegistry(); }
  void OnRegistryShutdown() override { StopObservingRegistry(); }

  // WebContentsObserver:
  void RenderFrameDeleted(platform::content::RenderFrameHost* frame) override;
  void WebContentsDestroyed() override;

 private:
  void HandleDeviceList(std::vector<UsbDeviceInfo> devices);
  void HandleAppChoice(platform::binding::ScriptArguments* args);
  void RunCallback(std::optional<UsbDeviceInfo> device);
  void StopObservingRegistry();

  platform::content::UsbChooserOptions options_;
  platform::content::UsbDelegate::ChooserCallback callback_;
  std::string origin_;
  platform::base::WeakPtr<UsbDeviceRegistry> registry_;
  bool observing_ = false;
  platform::base::WeakPtr<UsbAccessDelegate> delegate_;
  platform::content::WebContents* contents_;
  platform::content::BrowserContext* context_;
  const int process_id_;
  const int routing_id_;
  platform::base::WeakPtrFactory<UsbDevicePicker> weak_factory_{this};
};

}  // namespace brivanel
