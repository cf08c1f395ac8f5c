// One page's open HID request: the connected devices that pass its
// filters go to the application in the session's select event with a
// one-time callback; the id the application passes back names the
// physical device whose interfaces are granted to the page's top-level
// origin and answered. Nothing is shown. While the picker lives, the
// application hears of matching devices plugged in and removed.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browser/devices/hid_device_registry.h"
#include "common/bindings/script_function.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/hid_delegate.h"
#include "platform/content/web_contents.h"

namespace brivanel {

class HidAccessDelegate;

class HidDevicePicker : public platform::content::WebContentsObserver,
                        public HidDeviceRegistry::Observer {
 public:
  using HidDeviceInfo = platform::devices::HidDeviceInfo;
  using Filter = platform::content::HidDeviceFilter;

  HidDevicePicker(platform::content::RenderFrameHost* frame, std::vector<Filter> filters,
                  std::vector<Filter> exclusion_filters,
                  platform::content::HidDelegate::ChooserCallback callback,
                  platform::content::WebContents* contents,
                  platform::base::WeakPtr<HidAccessDelegate> delegate);
  // Answers the page with no device if it has not been answered.
  ~HidDevicePicker() override;
  HidDevicePicker(const HidDevicePicker&) = delete;
  HidDevicePicker& operator=(const HidDevicePicker&) = delete;

  static bool FilterMatches(const Filter& filter, const HidDeviceInfo& device);

  // HidDeviceRegistry::Observer:
  void OnDeviceAdded(const HidDeviceInfo& device) override;
  void OnDeviceRemoved(const HidDeviceInfo& device) override;
  void OnDeviceChanged(const HidDeviceInfo& device) override;
  void OnHidManagerConnectionError() override { StopObservingRegistry(); }
  void OnRegistryShutdown() override { StopObservingRegistry(); }

  // WebContentsObserver:
  void RenderFrameDeleted(platform::content::RenderFrameHost* frame) override;
  void WebContentsDestroyed() override;

 private:
  void HandleDeviceList(std::vector<HidDeviceInfo> devices);
  void HandleAppChoice(platform::binding::ScriptArguments* args);
  bool IsDisplayable(const HidDeviceInfo& device);
  bool AddDeviceEntry(const HidDeviceInfo& device);
  void RemoveDeviceEntry(const HidDeviceInfo& device);
  void UpdateDeviceEntry(const HidDeviceInfo& device);
  bool IsListed(const std::string& physical_id) const;
  void EmitDeviceNotice(std::string_view name, const HidDeviceInfo& device);
  void ConsoleMessage(std::string_view text, const HidDeviceInfo& device);
  void StopObservingRegistry();
  void Answer(std::vector<HidDeviceInfo> devices);
  platform::content::RenderFrameHost* Frame() const;

  std::vector<Filter> filters_;
  std::vector<Filter> exclusion_filters_;
  platform::content::HidDelegate::ChooserCallback callback_;
  std::string origin_;
  platform::base::WeakPtr<HidDeviceRegistry> registry_;
  std::map<std::string, std::vector<HidDeviceInfo>> found_;
  std::vector<std::string> display_order_;
  bool observing_ = false;
  platform::base::WeakPtr<HidAccessDelegate> delegate_;
  platform::content::WebContents* contents_;
  platform::content::BrowserContext* context_;
  const int process_id_;
  const int routing_id_;
  platform::base::WeakPtrFactory<HidDevicePicker> weak_factory_{this};
};

}  // namespace brivanel
