// navigator.usb of a renderer's frames: each request goes to the embedder's
// USB delegate for the page's top-level origin, whatever the renderer says
// of itself; a page learns only of devices the delegate grants it, and
// forgets only those. Frames that used navigator.usb hear when one of their
// devices is connected or disconnected.
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "platform/content/content_client.h"
#include "platform/content/device_frames.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/content/usb_delegate.h"
#include "platform/content/web_contents.h"

namespace platform::content {

// Parts are tested in turn and the first mismatch ends the match, so a filter with no parts set
// matches every device.
bool UsbFilterMatches(const UsbDeviceFilter& filter, const devices::UsbDeviceInfo& device) {
  if (filter.vendor_id) {
    if (*filter.vendor_id != device.vendor_id) return false;
    // Sits inside the vendor test, so a product id given without a vendor id is ignored rather
    // than compared.
    if (filter.product_id && *filter.product_id != device.product_id) return false;
  }
  // Both sides are optionals: a device that reports no serial number fails a filter that names
  // one, even an empty one.
  if (filter.serial_number && device.serial_number != filter.serial_number) return false;
  if (filter.class_code) {
    // Compares one class/subclass/protocol triple, stopping at the first part the filter leaves
    // out. A filter of class 3, subclass 1 and no protocol accepts 3/1/2 and refuses 3/0/2; with
    // class 3 and protocol 2 alone the protocol is never looked at.
    auto codes = [&](uint8_t klass, uint8_t subclass, uint8_t protocol) {
      if (klass != *filter.class_code) return false;
      if (!filter.subclass_code) return true;
      if (subclass != *filter.subclass_code) return false;
      return !filter.protocol_code || protocol == *filter.protocol_code;
    };
    // The device's own triple may match, or that of any alternate of any interface in any
    // configuration. The codes must hold together in one triple: class 3 on one interface and
    // subclass 1 on another do not add up to a match.
    if (codes(device.class_code, device.subclass_code, device.protocol_code)) return true;
    for (const devices::UsbConfigurationInfo& c : device.configurations)
      for (const devices::UsbInterfaceInfo& i : c.interfaces)
        for (const devices::UsbAlternateInfo& a : i.alternates)
          if (codes(a.class_code, a.subclass_code, a.protocol_code)) return true;
    return false;
  }
  return true;
}

namespace {

using devices::UsbDeviceInfo;

// Null when there is no browser client or it has no delegate. Callers look it up for each
// operation, and again in late callbacks, instead of keeping the pointer.
UsbDelegate* Delegate() {
  ContentBrowserClient* client = GetContentBrowserClient();
  return client ? client->GetUsbDelegate() : nullptr;
}

// Absent text turns into an empty string, so ToItem sends a separate has_ flag to keep "absent"
// apart from "present but empty".
std::string Clip(const std::optional<std::string>& text) {
  return text ? text->substr(0, 1024) : std::string();
}

UsbDeviceItem ToItem(const UsbDeviceInfo& d) {
  UsbDeviceItem item;
  item.guid = d.guid.substr(0, 1024);
  item.descriptor = {d.usb_version_major,    d.usb_version_minor,    d.usb_version_subminor,
                     d.class_code,           d.subclass_code,        d.protocol_code,
                     d.device_version_major, d.device_version_minor, d.device_version_subminor};
  item.vendor_id = d.vendor_id;
  item.product_id = d.product_id;
  item.has_manufacturer_name = d.manufacturer_name.has_value();
  item.has_product_name = d.product_name.has_value();
  item.has_serial_number = d.serial_number.has_value();
  item.manufacturer_name = Clip(d.manufacturer_name);
  item.product_name = Clip(d.product_name);
  item.serial_number = Clip(d.serial_number);
  return item;
}

// The has_ flags become optionals, so a part given as 0 is still compared and only a part not
// given is skipped. The same conversion serves filters and exclusion filters.
std::vector<UsbDeviceFilter> ToFilters(const std::vector<UsbFilterItem>& items) {
  std::vector<UsbDeviceFilter> filters;
  for (const UsbFilterItem& item : items) {
    UsbDeviceFilter f;
    if (item.has_vendor_id) f.vendor_id = static_cast<uint16_t>(item.vendor_id);
    if (item.has_product_id) f.product_id = static_cast<uint16_t>(item.product_id);
    if (item.has_class_code) f.class_code = static_cast<uint8_t>(item.class_code);
    if (item.has_subclass_code) f.subclass_code = static_cast<uint8_t>(item.subclass_code);
    if (item.has_protocol_code) f.protocol_code = static_cast<uint8_t>(item.protocol_code);
    if (item.has_serial_number) f.serial_number = item.serial_number;
    filters.push_back(std::move(f));
  }
  return filters;
}

// Accepts a null delegate, which lets callers pass Delegate() unchecked; once this returns true
// the delegate is known to be non-null. The frame must not be null.
bool MayUse(UsbDelegate* delegate, RenderFrameHost* frame) {
  WebContents* contents = frame->GetWebContents();
  return delegate && contents && contents->GetBrowserContext() && delegate->PageMayUseUsb(contents);
}

// One notifier per browser context, observing the delegate for all of that context's frames that
// used navigator.usb.
class UsbPageNotifier : public UsbDelegate::Observer {
 public:
  static void Watch(RenderFrameHost* frame) {
    UsbDelegate* delegate = Delegate();
    BrowserContext* context = DeviceContextOf(frame);
    if (!delegate || !context) return;
    // A context seen for the first time gets an empty slot here, filled on the next line; later
    // calls reuse the same notifier.
    auto& notifier = All()[context];
    if (!notifier) notifier = std::make_unique<UsbPageNotifier>(context);
    // Again each time: the delegate keeps an observer once, and forgets
    // it when the context's registry goes.
    delegate->AddObserver(context, notifier.get());
    notifier->frames_.Add(frame);
  }

  explicit UsbPageNotifier(BrowserContext* context) : context_(context) {}

  void OnDeviceAdded(const UsbDeviceInfo& device) override { Tell(device, true); }
  void OnDeviceRemoved(const UsbDeviceInfo& device) override { Tell(device, false); }
  void OnDeviceManagerConnectionError() override {}

 private:
  static std::map<BrowserContext*, std::unique_ptr<UsbPageNotifier>>& All() {
    // Allocated once and never freed, and no entry is ever removed, so the observer pointers given
    // to delegates stay valid until the process ends.
    static auto* all = new std::map<BrowserContext*, std::unique_ptr<UsbPageNotifier>>();
    return *all;
  }

  void Tell(const UsbDeviceInfo& device, bool connected) {
    UsbDelegate* delegate = Delegate();
    // Permission is asked afresh for each frame at each notice, so a frame that was granted
    // nothing, or has lost its grant, hears nothing.
    frames_.ForEachLive(context_, [&](RenderFrameHost* frame) {
      if (!delegate || !delegate->HasDevicePermission(context_, frame, DeviceGrantOrigin(frame), device))
        return;
      // A frame whose process has no renderer at the moment is passed over; the notice is not kept
      // for later.
      if (Renderer* renderer = frame->GetProcess()->GetRenderer())
        renderer->UsbDeviceNotice(frame->GetRoutingID(), connected, ToItem(device));
    });
  }

  BrowserContext* const context_;
  DeviceNoticeFrames frames_;
};

}  // namespace

void RenderProcessHost::RequestUsbDevice(int32_t routing_id, std::vector<UsbFilterItem> filters,
                                         std::vector<UsbFilterItem> exclusion_filters,
                                         RequestUsbDeviceCallback callback) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  // The callback is not run on this path; every refusal further down answers with an empty list.
  if (!frame) return;
  UsbDelegate* delegate = Delegate();
  // The order matters: MayUse rules out a null delegate before the next test calls through it.
  if (!MayUse(delegate, frame) ||
      !delegate->CanRequestDevicePermission(DeviceContextOf(frame), DeviceGrantOrigin(frame)))
    return std::move(callback).Run({});
  // Done before the outcome is known, so a frame whose chooser yields nothing is watched too;
  // Tell's permission check decides what it hears.
  UsbPageNotifier::Watch(frame);
  UsbChooserOptions options{ToFilters(filters), ToFilters(exclusion_filters)};
  delegate->RunChooser(frame, std::move(options),
                       base::BindOnce(
                           [](RequestUsbDeviceCallback callback, std::optional<UsbDeviceInfo> device) {
                             // The reply holds one device or none; a chooser that ends without a
                             // choice gives the same empty list as a refusal.
                             std::vector<UsbDeviceItem> items;
                             if (device) items.push_back(ToItem(*device));
                             std::move(callback).Run(std::move(items));
                           },
                           std::move(callback)));
}

void RenderProcessHost::GetUsbDevices(int32_t routing_id, GetUsbDevicesCallback callback) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return;
  UsbDelegate* delegate = Delegate();
  if (!MayUse(delegate, frame)) return std::move(callback).Run({});
  UsbPageNotifier::Watch(frame);
  delegate->GetDevices(
      DeviceContextOf(frame),
      base::BindOnce(
          [](int process_id, int routing_id, GetUsbDevicesCallback callback,
             std::vector<UsbDeviceInfo> devices) {
            // The answer may come after the frame is gone, so the callback carries ids and looks
            // the frame up again instead of holding a pointer. The delegate and context are
            // fetched anew for the same reason, and if any is missing the page gets an empty list.
            RenderFrameHost* frame = RenderFrameHost::FromID(process_id, routing_id);
            UsbDelegate* delegate = Delegate();
            BrowserContext* context = frame ? DeviceContextOf(frame) : nullptr;
            std::vector<UsbDeviceItem> granted;
            if (delegate && context) {
              const std::string origin = DeviceGrantOrigin(frame);
              // The delegate lists the context's devices, not the origin's, so each is checked
              // against the origin the frame has now. At most 4096 are returned: of 5000 granted
              // devices the page gets the first 4096.
              for (const UsbDeviceInfo& d : devices)
                if (delegate->HasDevicePermission(context, frame, origin, d) && granted.size() < 4096)
                  granted.push_back(ToItem(d));
            }
            std::move(callback).Run(std::move(granted));
          },
          GetID(), routing_id, std::move(callback)));
}

void RenderProcessHost::ForgetUsbDevice(int32_t routing_id, std::string guid,
                                        ForgetUsbDeviceCallback callback) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return;
  UsbDelegate* delegate = Delegate();
  BrowserContext* context = DeviceContextOf(frame);
  // Stays null without a delegate or context, which is what lets the test below call through the
  // delegate once it has seen a known device.
  const UsbDeviceInfo* known = delegate && context ? delegate->GetDeviceInfo(context, guid) : nullptr;
  // Only a device the page holds is forgotten.
  const std::string origin = DeviceGrantOrigin(frame);
  if (!known || !delegate->HasDevicePermission(context, frame, origin, *known))
    return std::move(callback).Run(false);
  // Copied because the pointer leads to the delegate's own record, which revoking the permission
  // may change or drop while the call still uses it.
  const UsbDeviceInfo device = *known;
  delegate->RevokeDevicePermissionWebInitiated(context, origin, device);
  std::move(callback).Run(true);
}

}  // namespace platform::content
