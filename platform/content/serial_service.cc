// navigator.serial of a renderer's frames: each request goes to the
// embedder's serial delegate for the frame's page, whatever the renderer
// says of itself; a page learns only of ports the delegate grants it.
// Frames that used navigator.serial hear when one of their ports is
// connected or disconnected.
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "platform/content/content_client.h"
#include "platform/content/device_frames.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/content/serial_delegate.h"
#include "platform/content/web_contents.h"

namespace platform::content {
namespace {

using devices::SerialPortInfo;

// Null when there is no client or the client has no serial delegate, so each use needs a check.
SerialDelegate* Delegate() {
  ContentBrowserClient* client = GetContentBrowserClient();
  return client ? client->GetSerialDelegate() : nullptr;
}

// An absent id goes out as 0 with its flag false, so a port whose vendor id really is 0 (flag
// true) stays distinct. The Bluetooth class id has no such flag: absent becomes the empty string.
SerialPortItem ToItem(const SerialPortInfo& port) {
  SerialPortItem item;
  item.token = port.token;
  item.has_vendor_id = port.vendor_id.has_value();
  item.has_product_id = port.product_id.has_value();
  item.vendor_id = port.vendor_id.value_or(0);
  item.product_id = port.product_id.value_or(0);
  item.bluetooth_service_class_id = port.bluetooth_service_class_id.value_or(std::string());
  return item;
}

// The frames of one browser context that used navigator.serial.
class SerialPageNotifier : public SerialDelegate::Observer {
 public:
  // Must come before Record for the same frame: Record only looks up the context's notifier and
  // does nothing if there is none.
  static void Watch(RenderFrameHost* frame) {
    SerialDelegate* delegate = Delegate();
    BrowserContext* context = DeviceContextOf(frame);
    if (!delegate || !context) return;
    auto& notifier = All()[context];
    if (!notifier) notifier = std::make_unique<SerialPageNotifier>(context);
    // Again each time: the delegate keeps an observer once, and forgets
    // it when the context's registry goes.
    delegate->AddObserver(frame, notifier.get());
    // A repeated call keeps the ports already recorded. Even an empty entry lets Tell reach the
    // frame.
    notifier->frames_.try_emplace({frame->GetProcess()->GetID(), frame->GetRoutingID()});
  }

  // The ports a frame was given, so that a lost connection can take them
  // back.
  static void Record(int process_id, int routing_id, const std::vector<SerialPortItem>& items) {
    RenderFrameHost* frame = RenderFrameHost::FromID(process_id, routing_id);
    if (!frame) return;
    auto it = All().find(DeviceContextOf(frame));
    if (it == All().end()) return;
    auto& held = it->second->frames_[{process_id, routing_id}];
    // Merges into what the frame holds: a token seen again takes the newer details, and a port
    // missing from this list stays held. Holding A and B, a list of B and C leaves A, B and C.
    for (const SerialPortItem& item : items) held.insert_or_assign(item.token, item);
  }

  explicit SerialPageNotifier(BrowserContext* context) : context_(context) {}

  void OnPortAdded(const SerialPortInfo& port) override { Tell(port, true); }
  void OnPortRemoved(const SerialPortInfo& port) override { Tell(port, false); }
  // Drops one port from the frame's record, so a later connection error does not announce it. The
  // frame's entry stays, and it goes on hearing of other ports.
  static void Forget(RenderFrameHost* frame, const base::UnguessableToken& token) {
    auto it = All().find(DeviceContextOf(frame));
    if (it == All().end()) return;
    auto held = it->second->frames_.find({frame->GetProcess()->GetID(), frame->GetRoutingID()});
    if (held != it->second->frames_.end()) held->second.erase(token);
  }

  // Every port is gone with the connection: each page hears that of the
  // ports it was given.
  void OnPortManagerConnectionError() override {
    // Works from the recorded ports, without asking the delegate. A frame that has no renderer is
    // told nothing, but its record is cleared all the same, so a second error does not report the
    // same ports again.
    for (auto& [id, held] : frames_) {
      RenderFrameHost* frame = RenderFrameHost::FromID(id.first, id.second);
      Renderer* renderer = frame ? frame->GetProcess()->GetRenderer() : nullptr;
      for (auto& [token, item] : held)
        if (renderer) renderer->SerialPortNotice(id.second, false, item);
      held.clear();
    }
  }

 private:
  static std::map<BrowserContext*, std::unique_ptr<SerialPageNotifier>>& All() {
    static auto* all = new std::map<BrowserContext*, std::unique_ptr<SerialPageNotifier>>();
    return *all;
  }

  // Drops entries whose frame is gone or now belongs to another context, then tells the rest if
  // the delegate grants them this port. Permission decides here, not the record: a frame that
  // never listed the port still hears of it and, on connect, comes to hold it.
  void Tell(const SerialPortInfo& port, bool connected) {
    SerialDelegate* delegate = Delegate();
    for (auto it = frames_.begin(); it != frames_.end();) {
      RenderFrameHost* frame = RenderFrameHost::FromID(it->first.first, it->first.second);
      if (!frame || DeviceContextOf(frame) != context_) {
        it = frames_.erase(it);
        continue;
      }
      auto& held = it->second;
      // Advanced before the permission check, whose continue would otherwise visit the same entry
      // for ever. The reference in held stays valid.
      ++it;
      if (!delegate || !delegate->HasPortPermission(frame, port)) continue;
      if (connected)
        held.insert_or_assign(port.token, ToItem(port));
      else
        held.erase(port.token);
      if (Renderer* renderer = frame->GetProcess()->GetRenderer())
        renderer->SerialPortNotice(frame->GetRoutingID(), connected, ToItem(port));
    }
  }

  BrowserContext* const context_;
  // Keyed by process id and routing id, then by port token. With ids instead of frame pointers, an
  // entry can outlast its frame until Tell next sweeps.
  std::map<std::pair<int, int>, std::map<base::UnguessableToken, SerialPortItem>> frames_;
};

}  // namespace

// A refusal and a chooser that yields no port give the page the same answer, an empty list. If the
// frame is not found, the callback is not run.
void RenderProcessHost::RequestSerialPort(int32_t routing_id, std::vector<SerialFilterItem> filters,
                                          std::vector<std::string> allowed_class_ids,
                                          RequestSerialPortCallback callback) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return;
  SerialDelegate* delegate = Delegate();
  if (!delegate || !DeviceContextOf(frame) || !delegate->CanRequestPortPermission(frame))
    return std::move(callback).Run({});
  // Before the chooser, so that the notifier exists when the reply calls Record.
  SerialPageNotifier::Watch(frame);
  std::vector<SerialPortFilter> converted;
  for (const SerialFilterItem& item : filters) {
    SerialPortFilter f;
    if (item.has_vendor_id) f.vendor_id = static_cast<uint16_t>(item.vendor_id);
    if (item.has_product_id) f.product_id = static_cast<uint16_t>(item.product_id);
    if (!item.bluetooth_service_class_id.empty())
      f.bluetooth_service_class_id = item.bluetooth_service_class_id;
    converted.push_back(std::move(f));
  }
  delegate->RunChooser(frame, std::move(converted), std::move(allowed_class_ids),
                       base::BindOnce(
                           [](int process_id, int routing_id, RequestSerialPortCallback callback,
                              std::optional<SerialPortInfo> port) {
                             std::vector<SerialPortItem> items;
                             if (port) items.push_back(ToItem(*port));
                             SerialPageNotifier::Record(process_id, routing_id, items);
                             std::move(callback).Run(std::move(items));
                           },
                           GetID(), routing_id, std::move(callback)));
}

void RenderProcessHost::GetSerialPorts(int32_t routing_id, GetSerialPortsCallback callback) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return;
  SerialDelegate* delegate = Delegate();
  devices::SerialPortManager* manager = delegate ? delegate->GetPortManager(frame) : nullptr;
  if (!manager) return std::move(callback).Run({});
  SerialPageNotifier::Watch(frame);
  manager->GetDevices(base::BindOnce(
      [](int process_id, int routing_id, GetSerialPortsCallback callback,
         std::vector<SerialPortInfo> ports) {
        // The frame may have gone while the manager was listing, so it is looked up again and each
        // port's permission is checked at reply time. Without a frame the callback still runs,
        // with an empty list.
        RenderFrameHost* frame = RenderFrameHost::FromID(process_id, routing_id);
        SerialDelegate* delegate = Delegate();
        std::vector<SerialPortItem> granted;
        if (frame && delegate) {
          // The limit counts granted ports, not listed ones: of 5000 listed with 10 granted, all
          // 10 go out.
          for (const SerialPortInfo& port : ports)
            if (delegate->HasPortPermission(frame, port) && granted.size() < 4096)
              granted.push_back(ToItem(port));
        }
        SerialPageNotifier::Record(process_id, routing_id, granted);
        std::move(callback).Run(std::move(granted));
      },
      GetID(), routing_id, std::move(callback)));
}

// True means the revocation was passed on, not that the page had a grant: a token for which the
// delegate has no port also ends in true. False comes from a missing delegate or a known port
// without permission.
void RenderProcessHost::ForgetSerialPort(int32_t routing_id, base::UnguessableToken token,
                                         ForgetSerialPortCallback callback) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return;
  SerialDelegate* delegate = Delegate();
  if (!delegate) return std::move(callback).Run(false);
  // A connected port the page does not hold is not the page's to forget.
  // One no longer connected is revoked for the page's own origin only, so
  // a guessed token changes nothing of another origin's.
  const SerialPortInfo* known = delegate->GetPortInfo(frame, token);
  if (known && !delegate->HasPortPermission(frame, *known)) return std::move(callback).Run(false);
  delegate->RevokePortPermissionWebInitiated(frame, token);
  SerialPageNotifier::Forget(frame, token);
  std::move(callback).Run(true);
}

}  // namespace platform::content
