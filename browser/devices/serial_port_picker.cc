/*
 * Runs one serial request from port list to answer. The constructor asks the port manager for its
 * ports and watches the registry; HandlePortList keeps the displayable ones in found_ and emits
 * the select event; HandleAppChoice matches the returned id against found_, grants and answers.
 * callback_ doubles as the state of the request: Answer consumes it, so the page hears once, from
 * whichever path comes first, the destructor being the last.
 */
#include "browser/devices/serial_port_picker.h"

#include <algorithm>
#include <utility>

#include "browser/devices/device_events.h"
#include "browser/devices/device_names.h"
#include "platform/binding/arguments.h"
#include "platform/content/frame_tree.h"

namespace brivanel {
namespace {

using platform::base::Value;
using platform::content::RenderFrameHost;

std::string TopOrigin(RenderFrameHost* frame) {
  platform::content::WebContents* contents = frame->GetWebContents();
  RenderFrameHost* main = contents ? contents->GetPrimaryMainFrame() : nullptr;
  return (main ? main : frame)->GetLastCommittedOrigin();
}

}  // namespace

// origin_ is fixed here, so a grant goes to the origin the page had when it asked, even if it
// navigates before the application chooses.
SerialPortPicker::SerialPortPicker(RenderFrameHost* frame, std::vector<Filter> filters,
                                   std::vector<std::string> allowed_class_ids,
                                   platform::content::SerialDelegate::ChooserCallback callback,
                                   platform::content::WebContents* contents)
    : filters_(std::move(filters)),
      allowed_class_ids_(std::move(allowed_class_ids)),
      callback_(std::move(callback)),
      origin_(TopOrigin(frame)),
      contents_(contents),
      context_(contents ? contents->GetBrowserContext() : nullptr) {
  if (contents_) contents_->AddObserver(this);
  SerialPortRegistry* registry = SerialPortRegistry::GetForContext(context_);
  platform::devices::SerialPortManager* manager = registry ? registry->GetPortManager() : nullptr;
  if (!manager) return;
  registry_ = registry->GetWeakPtr();
  // The weak pointer drops the reply if the picker is gone by the time the list comes.
  manager->GetDevices(
      platform::base::BindOnce(&SerialPortPicker::HandlePortList, weak_factory_.GetWeakPtr()));
  registry->AddPortObserver(this);
  observing_ = true;
}

SerialPortPicker::~SerialPortPicker() {
  weak_factory_.InvalidateWeakPtrs();
  StopObservingRegistry();
  if (contents_) contents_->RemoveObserver(this);
  // Last, since it runs the page's callback: by now the picker observes nothing and its weak
  // pointers are dead.
  Answer(std::nullopt);
}

void SerialPortPicker::Answer(std::optional<SerialPortInfo> port) {
  if (callback_) std::move(callback_).Run(std::move(port));
}

bool SerialPortPicker::IsDisplayable(const std::vector<Filter>& filters,
                                     const std::vector<std::string>& allowed_class_ids,
                                     const SerialPortInfo& port) {
  const std::optional<std::string>& id = port.bluetooth_service_class_id;
  // A port with no Bluetooth class id passes. One with an id needs the serial port profile's or
  // one from allowed_class_ids; a filter naming the id does not replace that.
  const bool allowed = !id || *id == platform::devices::kSerialPortProfileClassId ||
                       std::find(allowed_class_ids.begin(), allowed_class_ids.end(), *id) !=
                           allowed_class_ids.end();
  if (filters.empty()) return allowed;
  for (const Filter& filter : filters) {
    bool matches;
    // A filter with a class id ignores vendor and product. Otherwise vendor 10 without a product
    // takes ports 10/1 and 10/2 but not 11/1; with product 2 added it takes only 10/2.
    if (filter.bluetooth_service_class_id)
      matches = id && *id == *filter.bluetooth_service_class_id;
    else
      matches = !filter.vendor_id ||
                (port.vendor_id == filter.vendor_id &&
                 (!filter.product_id || port.product_id == filter.product_id));
    if (matches && allowed) return true;
  }
  return false;
}

void SerialPortPicker::HandlePortList(std::vector<SerialPortInfo> ports) {
  // Stable, so ports with equal base names keep the manager's order. Only this list is sorted;
  // OnPortAdded appends.
  std::stable_sort(ports.begin(), ports.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
    return SerialPortRegistry::BaseName(a.path) < SerialPortRegistry::BaseName(b.path);
  });
  for (SerialPortInfo& port : ports)
    if (IsDisplayable(filters_, allowed_class_ids_, port)) found_.push_back(std::move(port));
  if (!contents_ || !HasSessionObject(context_)) return Answer(std::nullopt);
  Value::List list;
  for (const SerialPortInfo& port : found_) list.Append(SerialPortRegistry::PortToScriptValue(port));
  NativeFunctionCallback choice = platform::base::BindRepeating(
      [](platform::base::WeakPtr<SerialPortPicker> picker, platform::binding::ScriptArguments* args) {
        if (picker) picker->HandleAppChoice(args);
      },
      weak_factory_.GetWeakPtr());
  // A true result leaves the request open for the application's callback; otherwise the page gets
  // no port, unless the callback has already answered.
  if (EmitPortEvent(context_, kSelectSerialPortEvent, Value(std::move(list)), contents_,
                    std::move(choice)))
    return;
  Answer(std::nullopt);
}

void SerialPortPicker::HandleAppChoice(platform::binding::ScriptArguments* args) {
  std::string id;
  // A missing or non-string id leaves callback_ set, so the application can still choose.
  if (!args->GetNext(&id)) return args->ThrowError();
  // Once the page has its answer, a later choice grants nothing.
  if (!callback_) return;
  if (id.empty()) return Answer(std::nullopt);
  auto it = std::find_if(found_.begin(), found_.end(),
                         [&](const SerialPortInfo& p) { return p.token.ToString() == id; });
  // A port the registry no longer knows (its connection was lost) is no
  // port to hand out.
  if (it == found_.end() || !registry_ || !registry_->GetPortInfo(it->token))
    return Answer(std::nullopt);
  // Granted before the answer, so that the grant is recorded when the page's callback runs.
  registry_->GrantPortPermission(origin_, *it);
  Answer(*it);
}

void SerialPortPicker::OnPortAdded(const SerialPortInfo& port) {
  if (!IsDisplayable(filters_, allowed_class_ids_, port)) return;
  found_.push_back(port);
  if (contents_ && HasSessionObject(context_))
    EmitPortEvent(context_, kSerialPortAddedEvent, Value(SerialPortRegistry::PortToScriptValue(port)),
                  contents_);
}

void SerialPortPicker::OnPortRemoved(const SerialPortInfo& port) {
  auto it = std::find_if(found_.begin(), found_.end(),
                         [&](const SerialPortInfo& p) { return p.token == port.token; });
  if (it == found_.end()) return;
  if (contents_ && HasSessionObject(context_))
    EmitPortEvent(context_, kSerialPortRemovedEvent,
                  Value(SerialPortRegistry::PortToScriptValue(port)), contents_);
  found_.erase(std::find_if(found_.begin(), found_.end(),
                            [&](const SerialPortInfo& p) { return p.token == port.token; }));
}

void SerialPortPicker::StopObservingRegistry() {
  // registry_ is null once the registry has gone. found_ keeps its ports, which is why
  // HandleAppChoice asks the registry again before granting one.
  if (observing_ && registry_) registry_->RemovePortObserver(this);
  observing_ = false;
}

void SerialPortPicker::WebContentsDestroyed() {
  // Nulling contents_ ends the events and keeps the destructor from touching a page that no longer
  // exists.
  contents_->RemoveObserver(this);
  contents_ = nullptr;
}

}  // namespace brivanel
