// navigator.hid of a renderer's frames: each request goes to the embedder's
// HID delegate for the page's top-level origin, whatever the renderer says
// of itself; a page only ever learns of devices the delegate grants it, and
// forgets only those. Frames that used navigator.hid hear when one of their
// devices is connected or disconnected.
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "platform/content/content_client.h"
#include "platform/content/device_frames.h"
#include "platform/content/frame_tree.h"
#include "platform/content/hid_delegate.h"
#include "platform/content/render_process_host.h"
#include "platform/content/web_contents.h"

namespace platform::content {
namespace {

using devices::HidDeviceInfo;

// Null when there is no browser client or the client has no delegate. It is looked up afresh for
// each use, so callers must test it every time.
HidDelegate* Delegate() {
  ContentBrowserClient* client = GetContentBrowserClient();
  return client ? client->GetHidDelegate() : nullptr;
}

// Builds the bounded form of a device that is sent to a renderer: the guid and the product name
// are cut to 1024 bytes each.
HidDeviceItem ToItem(const HidDeviceInfo& device) {
  HidDeviceItem item;
  item.guid = device.guid.substr(0, 1024);
  item.vendor_id = device.vendor_id;
  item.product_id = device.product_id;
  item.product_name = device.product_name.substr(0, 1024);
  for (const devices::HidCollectionInfo& c : device.collections) {
    // The limit counts entries, not collections. Each collection adds four, so the list stops at
    // 1024 entries, which is 256 collections.
    if (item.collections.size() >= 1024) break;
    for (uint16_t v : {c.usage_page, c.usage}) {
      // Low byte first, usage page before usage: page 0x0001 with usage 0x0006 becomes 01 00 06
      // 00.
      item.collections.push_back(static_cast<uint8_t>(v & 0xFF));
      item.collections.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  return item;
}

// Devices without a guid are skipped, since the guid is what a page later names a device by, as in
// ForgetHidDevice(). At most 4096 items are returned, in the order given.
std::vector<HidDeviceItem> ToItems(const std::vector<HidDeviceInfo>& devices) {
  std::vector<HidDeviceItem> items;
  for (const HidDeviceInfo& d : devices)
    if (!d.guid.empty() && items.size() < 4096) items.push_back(ToItem(d));
  return items;
}

// A part the page left out must stay an empty optional. Copied as 0 it would count as given and
// narrow the filter to id 0.
std::vector<HidDeviceFilter> ToFilters(const std::vector<HidFilterItem>& items) {
  std::vector<HidDeviceFilter> filters;
  for (const HidFilterItem& item : items) {
    HidDeviceFilter f;
    if (item.has_vendor_id) f.vendor_id = static_cast<uint16_t>(item.vendor_id);
    if (item.has_product_id) f.product_id = static_cast<uint16_t>(item.product_id);
    if (item.has_usage_page) f.usage_page = static_cast<uint16_t>(item.usage_page);
    if (item.has_usage) f.usage = static_cast<uint16_t>(item.usage);
    filters.push_back(f);
  }
  return filters;
}

// The frames of one browser context that used navigator.hid, told of the
// device notices of their page's devices.
class HidPageNotifier : public HidDelegate::Observer {
 public:
  // Registers a frame for device notices. There is one notifier per browser context, made when the
  // first frame of that context is registered.
  static void Watch(RenderFrameHost* frame) {
    HidDelegate* delegate = Delegate();
    BrowserContext* context = DeviceContextOf(frame);
    if (!delegate || !context) return;
    // The lookup inserts an empty slot for a new context, which the next line fills.
    auto& notifier = All()[context];
    if (!notifier) notifier = std::make_unique<HidPageNotifier>(context);
    // Again each time: the delegate keeps an observer once, and forgets
    // it when the context's registry goes.
    delegate->AddObserver(context, notifier.get());
    notifier->frames_.Add(frame);
  }

  explicit HidPageNotifier(BrowserContext* context) : context_(context) {}

  void OnDeviceAdded(const HidDeviceInfo& device) override { Tell(device, true); }
  void OnDeviceRemoved(const HidDeviceInfo& device) override { Tell(device, false); }
  // Pages hear only of connecting and disconnecting, so changes and manager errors are not passed
  // on.
  void OnDeviceChanged(const HidDeviceInfo&) override {}
  void OnHidManagerConnectionError() override {}

 private:
  // Neither the map nor its entries are ever deleted, so the raw observer pointers handed to the
  // delegate stay valid.
  static std::map<BrowserContext*, std::unique_ptr<HidPageNotifier>>& All() {
    static auto* all = new std::map<BrowserContext*, std::unique_ptr<HidPageNotifier>>();
    return *all;
  }

  // Permission is checked for each frame when the notice arrives, not when the frame was
  // registered. A frame whose grant was revoked since then hears nothing, while another frame of
  // the same context may still be told.
  void Tell(const HidDeviceInfo& device, bool connected) {
    HidDelegate* delegate = Delegate();
    frames_.ForEachLive(context_, [&](RenderFrameHost* frame) {
      if (!delegate || !delegate->HasDevicePermission(context_, frame, DeviceGrantOrigin(frame), device))
        return;
      // The process may have no renderer to tell; the notice is then dropped for this frame.
      if (Renderer* renderer = frame->GetProcess()->GetRenderer())
        renderer->HidDeviceNotice(frame->GetRoutingID(), connected, ToItem(device));
    });
  }

  BrowserContext* const context_;
  DeviceNoticeFrames frames_;
};

}  // namespace

// Asks the delegate's chooser for devices. If the frame lookup fails, the method returns without
// running the callback; a missing delegate or context, or a refused origin, answers with an empty
// list.
void RenderProcessHost::RequestHidDevice(int32_t routing_id, std::vector<HidFilterItem> filters,
                                         std::vector<HidFilterItem> exclusion_filters,
                                         RequestHidDeviceCallback callback) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return;
  HidDelegate* delegate = Delegate();
  BrowserContext* context = DeviceContextOf(frame);
  if (!delegate || !context || !delegate->CanRequestDevicePermission(context, DeviceGrantOrigin(frame)))
    return std::move(callback).Run({});
  // Registered before the chooser runs, so the frame is already listening when a device is
  // granted.
  HidPageNotifier::Watch(frame);
  delegate->RunChooser(frame, ToFilters(filters), ToFilters(exclusion_filters),
                       base::BindOnce(
                           [](RequestHidDeviceCallback callback, std::vector<HidDeviceInfo> devices) {
                             std::move(callback).Run(ToItems(devices));
                           },
                           std::move(callback)));
}

void RenderProcessHost::GetHidDevices(int32_t routing_id, GetHidDevicesCallback callback) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return;
  HidDelegate* delegate = Delegate();
  BrowserContext* context = DeviceContextOf(frame);
  // A missing delegate, context or manager all end up as null here and share the empty answer
  // below.
  devices::HidManager* manager = delegate && context ? delegate->GetHidManager(context) : nullptr;
  if (!manager) return std::move(callback).Run({});
  HidPageNotifier::Watch(frame);
  // The frame is found again when the list comes: it may be gone by then.
  manager->GetDevices(base::BindOnce(
      [](int process_id, int routing_id, GetHidDevicesCallback callback,
         std::vector<HidDeviceInfo> devices) {
        // Only the ids were bound, so the frame, delegate and context are all looked up again. If
        // one is gone, nothing is granted, but the callback still runs with an empty list.
        RenderFrameHost* frame = RenderFrameHost::FromID(process_id, routing_id);
        HidDelegate* delegate = Delegate();
        BrowserContext* context = frame ? DeviceContextOf(frame) : nullptr;
        std::vector<HidDeviceInfo> granted;
        if (delegate && context) {
          // Taken when the list arrives, not when it was asked for, so the check uses the origin
          // in force at the time of the answer.
          const std::string origin = DeviceGrantOrigin(frame);
          // The list was passed by value and belongs to this function, so a device can be moved
          // out once its permission check is done.
          for (HidDeviceInfo& d : devices)
            if (delegate->HasDevicePermission(context, frame, origin, d))
              granted.push_back(std::move(d));
        }
        std::move(callback).Run(ToItems(granted));
      },
      GetID(), routing_id, std::move(callback)));
}

void RenderProcessHost::ForgetHidDevice(int32_t routing_id, std::string guid,
                                        ForgetHidDeviceCallback callback) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return;
  HidDelegate* delegate = Delegate();
  BrowserContext* context = DeviceContextOf(frame);
  const HidDeviceInfo* known = delegate && context ? delegate->GetDeviceInfo(context, guid) : nullptr;
  // Only a device the page holds is forgotten: a renderer naming another
  // page's device (or one it guessed) changes nothing.
  const std::string origin = DeviceGrantOrigin(frame);
  // A non-null device implies that the delegate and context were there too, so neither needs
  // another test.
  if (!known || !delegate->HasDevicePermission(context, frame, origin, *known))
    return std::move(callback).Run(false);
  // The pointer comes from the delegate, whose record may change on revoking. The copy keeps the
  // device intact through that call.
  const HidDeviceInfo device = *known;
  delegate->RevokeDevicePermission(context, frame, origin, device);
  std::move(callback).Run(true);
}

}  // namespace platform::content
