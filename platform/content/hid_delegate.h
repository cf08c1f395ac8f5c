// What the embedder decides for a page's navigator.hid: whether an origin
// may ask, which device a request gets (its chooser), which devices an
// origin holds, and the device notices of a browser context. The content
// layer asks the browser client's delegate (GetHidDelegate); without one,
// pages get no HID device.
#pragma once

#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/devices/device_interfaces.h"
#include "platform/devices/hid_device_info.h"

namespace platform::content {

class BrowserContext;
class RenderFrameHost;

// One filter of a request: every part given must hold.
struct HidDeviceFilter {
  std::optional<uint16_t> vendor_id;
  std::optional<uint16_t> product_id;  // only with a vendor id
  std::optional<uint16_t> usage_page;
  std::optional<uint16_t> usage;  // only with a usage page
};

class HidChooser {
 public:
  virtual ~HidChooser() = default;
};

class HidDelegate {
 public:
  class Observer {
   public:
    virtual void OnDeviceAdded(const devices::HidDeviceInfo& device) = 0;
    virtual void OnDeviceRemoved(const devices::HidDeviceInfo& device) = 0;
    virtual void OnDeviceChanged(const devices::HidDeviceInfo& device) = 0;
    virtual void OnHidManagerConnectionError() = 0;

   protected:
    virtual ~Observer() = default;
  };
  // The devices the page gets; empty for none. Runs exactly once.
  using ChooserCallback = base::OnceCallback<void(std::vector<devices::HidDeviceInfo>)>;

  virtual ~HidDelegate() = default;
  virtual std::unique_ptr<HidChooser> RunChooser(RenderFrameHost* frame,
                                                 std::vector<HidDeviceFilter> filters,
                                                 std::vector<HidDeviceFilter> exclusion_filters,
                                                 ChooserCallback callback) = 0;
  virtual bool CanRequestDevicePermission(BrowserContext* context, const std::string& origin) = 0;
  virtual bool HasDevicePermission(BrowserContext* context, RenderFrameHost* frame,
                                   const std::string& origin,
                                   const devices::HidDeviceInfo& device) = 0;
  virtual void RevokeDevicePermission(BrowserContext* context, RenderFrameHost* frame,
                                      const std::string& origin,
                                      const devices::HidDeviceInfo& device) = 0;
  virtual devices::HidManager* GetHidManager(BrowserContext* context) = 0;
  virtual void AddObserver(BrowserContext* context, Observer* observer) = 0;
  virtual void RemoveObserver(BrowserContext* context, Observer* observer) = 0;
  virtual const devices::HidDeviceInfo* GetDeviceInfo(BrowserContext* context,
                                                      const std::string& guid) = 0;
  virtual bool IsFidoAllowedForOrigin(BrowserContext* context, const std::string& origin) = 0;
  virtual bool IsServiceWorkerAllowedForOrigin(const std::string& origin) = 0;
};

}  // namespace platform::content
