// What the embedder decides for a page's navigator.usb: whether an origin
// may ask, which device a request gets (its chooser), which devices an
// origin holds, the interface classes kept from pages, forgetting, and the
// device notices of a browser context. The content layer asks the browser
// client's delegate (GetUsbDelegate); without one, pages get no device.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/devices/device_interfaces.h"
#include "platform/devices/usb_device_info.h"

namespace platform::content {

class BrowserContext;
class RenderFrameHost;
class WebContents;

// One filter: every part given must hold (a product id only with a vendor
// id, a subclass only with a class, a protocol only with a subclass).
struct UsbDeviceFilter {
  std::optional<uint16_t> vendor_id;
  std::optional<uint16_t> product_id;
  std::optional<uint8_t> class_code;
  std::optional<uint8_t> subclass_code;
  std::optional<uint8_t> protocol_code;
  std::optional<std::string> serial_number;
};

struct UsbChooserOptions {
  std::vector<UsbDeviceFilter> filters;
  std::vector<UsbDeviceFilter> exclusion_filters;
};

// Whether `filter` matches `device`, the web standard's rule.
bool UsbFilterMatches(const UsbDeviceFilter& filter, const devices::UsbDeviceInfo& device);

class UsbChooser {
 public:
  virtual ~UsbChooser() = default;
};

class UsbDelegate {
 public:
  class Observer {
   public:
    virtual void OnDeviceAdded(const devices::UsbDeviceInfo& device) = 0;
    virtual void OnDeviceRemoved(const devices::UsbDeviceInfo& device) = 0;
    virtual void OnDeviceManagerConnectionError() = 0;

   protected:
    virtual ~Observer() = default;
  };
  using ChooserCallback = base::OnceCallback<void(std::optional<devices::UsbDeviceInfo>)>;
  using DevicesCallback = base::OnceCallback<void(std::vector<devices::UsbDeviceInfo>)>;

  virtual ~UsbDelegate() = default;
  virtual void AdjustProtectedInterfaceClasses(BrowserContext* context, const std::string& origin,
                                               RenderFrameHost* frame,
                                               std::vector<uint8_t>* classes) = 0;
  virtual std::unique_ptr<UsbChooser> RunChooser(RenderFrameHost* frame, UsbChooserOptions options,
                                                 ChooserCallback callback) = 0;
  virtual bool PageMayUseUsb(WebContents* page) = 0;
  virtual bool CanRequestDevicePermission(BrowserContext* context, const std::string& origin) = 0;
  virtual void RevokeDevicePermissionWebInitiated(BrowserContext* context, const std::string& origin,
                                                  const devices::UsbDeviceInfo& device) = 0;
  virtual const devices::UsbDeviceInfo* GetDeviceInfo(BrowserContext* context,
                                                      const std::string& guid) = 0;
  virtual bool HasDevicePermission(BrowserContext* context, RenderFrameHost* frame,
                                   const std::string& origin,
                                   const devices::UsbDeviceInfo& device) = 0;
  virtual void GetDevices(BrowserContext* context, DevicesCallback callback) = 0;
  virtual void AddObserver(BrowserContext* context, Observer* observer) = 0;
  virtual void RemoveObserver(BrowserContext* context, Observer* observer) = 0;
  virtual bool IsServiceWorkerAllowedForOrigin(const std::string& origin) = 0;
};

}  // namespace platform::content
