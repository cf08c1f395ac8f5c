/*
 * Carries a single HID request from the device list to the page's answer. The constructor asks the
 * HID manager for devices, HandleDeviceList filters them, groups interfaces by physical device and
 * emits the select event, and HandleAppChoice turns the chosen id into grants and an answer.
 * Meanwhile registry notices keep found_ and display_order_ current. The page's callback_ doubles
 * as the state of the request: it is set while the request is open and empty once Answer has run.
 * Callbacks handed out are bound to weak pointers, since the picker can be destroyed between any
 * two of these steps.
 */
#include "browser/devices/hid_device_picker.h"

#include <algorithm>
#include <utility>

#include <v8.h>

#include "browser/devices/device_events.h"
#include "browser/devices/device_names.h"
#include "browser/devices/hid_access_delegate.h"
#include "platform/binding/arguments.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"

namespace brivanel {
namespace {

using platform::base::Value;
using platform::content::RenderFrameHost;

// Grants go to the main frame's origin, so a request from an embedded frame counts for the page
// around it. Without contents or a main frame, the frame's own origin is used.
std::string TopOrigin(RenderFrameHost* frame) {
  platform::content::WebContents* contents = frame->GetWebContents();
  RenderFrameHost* main = contents ? contents->GetPrimaryMainFrame() : nullptr;
  return (main ? main : frame)->GetLastCommittedOrigin();
}

}  // namespace

// The frame pointer is used only during construction. Its process and routing ids are kept
// instead, so that Frame() can look it up afresh. The origin is read here once, so a later
// navigation does not change whom a choice is granted to.
HidDevicePicker::HidDevicePicker(RenderFrameHost* frame, std::vector<Filter> filters,
                                 std::vector<Filter> exclusion_filters,
                                 platform::content::HidDelegate::ChooserCallback callback,
                                 platform::content::WebContents* contents,
                                 platform::base::WeakPtr<HidAccessDelegate> delegate)
    : filters_(std::move(filters)),
      exclusion_filters_(std::move(exclusion_filters)),
      callback_(std::move(callback)),
      origin_(TopOrigin(frame)),
      delegate_(std::move(delegate)),
      contents_(contents),
      context_(contents ? contents->GetBrowserContext() : nullptr),
      process_id_(frame->GetProcess()->GetID()),
      routing_id_(frame->GetRoutingID()) {
  if (contents_) contents_->AddObserver(this);
  HidDeviceRegistry* registry = HidDeviceRegistry::GetForContext(context_);
  platform::devices::HidManager* manager = registry ? registry->GetHidManager() : nullptr;
  if (!manager) return;
  registry_ = registry->GetWeakPtr();
  manager->GetDevices(
      platform::base::BindOnce(&HidDevicePicker::HandleDeviceList, weak_factory_.GetWeakPtr()));
}

// Pending callbacks are cut off and both subscriptions ended before the answer runs, so nothing
// can call into the picker while it is being taken apart.
HidDevicePicker::~HidDevicePicker() {
  weak_factory_.InvalidateWeakPtrs();
  StopObservingRegistry();
  if (contents_) contents_->RemoveObserver(this);
  Answer({});
}

// Running the callback by move empties it, so a second call does nothing. Callers may therefore
// answer with no device without checking whether a choice was already made.
void HidDevicePicker::Answer(std::vector<HidDeviceInfo> devices) {
  if (callback_) std::move(callback_).Run(std::move(devices));
}

RenderFrameHost* HidDevicePicker::Frame() const {
  return RenderFrameHost::FromID(process_id_, routing_id_);
}

// Unset fields match anything, so an empty filter matches every device. A product id counts only
// together with a vendor id, and a usage only together with a usage page.
bool HidDevicePicker::FilterMatches(const Filter& filter, const HidDeviceInfo& device) {
  if (filter.vendor_id) {
    if (*filter.vendor_id != device.vendor_id) return false;
    if (filter.product_id && *filter.product_id != device.product_id) return false;
  }
  if (filter.usage_page) {
    // Page and usage must match within the same collection. For a filter of page 1, usage 6, a
    // device with collections (1, 2) and (12, 6) does not match, although both numbers occur in
    // it.
    const bool any = std::any_of(device.collections.begin(), device.collections.end(),
                                 [&](const platform::devices::HidCollectionInfo& c) {
                                   return c.usage_page == *filter.usage_page &&
                                          (!filter.usage || c.usage == *filter.usage);
                                 });
    if (!any) return false;
  }
  return true;
}

void HidDevicePicker::ConsoleMessage(std::string_view text, const HidDeviceInfo& device) {
  RenderFrameHost* frame = Frame();
  if (!frame) return;
  // With four-digit ids the text takes 29 characters and the terminating null, which fits the 32
  // bytes.
  char ids[32];
  std::snprintf(ids, sizeof(ids), "vendor 0x%04x, product 0x%04x", device.vendor_id,
                device.product_id);
  std::string message(text);
  message += std::string(ids) + ", name \"" + device.product_name + "\", serial number \"" +
             device.serial_number + "\"";
  frame->AddMessageToConsole(1, message);
}

// The FIDO or blocklist test comes first and explains a hidden device in the page's console; a
// device dropped by the filters is hidden silently. No filters means that all remaining devices
// qualify, while one matching exclusion filter is enough to reject a device.
bool HidDevicePicker::IsDisplayable(const HidDeviceInfo& device) {
  const bool fido = std::any_of(
      device.collections.begin(), device.collections.end(),
      [](const auto& c) { return c.usage_page == platform::devices::kFidoUsagePage; });
  if (fido) {
    if (!HidDeviceRegistry::BlocklistDisabled() &&
        !(registry_ && registry_->IsFidoAllowedForOrigin(origin_))) {
      ConsoleMessage(kHiddenFidoDeviceMessage, device);
      return false;
    }
  } else if (device.is_excluded_by_blocklist) {
    ConsoleMessage(kHiddenBlocklistedDeviceMessage, device);
    return false;
  }
  if (!filters_.empty() && std::none_of(filters_.begin(), filters_.end(), [&](const Filter& f) {
        return FilterMatches(f, device);
      }))
    return false;
  return std::none_of(exclusion_filters_.begin(), exclusion_filters_.end(),
                      [&](const Filter& f) { return FilterMatches(f, device); });
}

// Files an interface under its physical device and returns true only for the first one, which is
// what makes a device appear once. Interfaces a and b of device X, then c of device Y, give true,
// false, true and two listed devices. found_ and display_order_ must hold the same ids.
bool HidDevicePicker::AddDeviceEntry(const HidDeviceInfo& device) {
  const std::string id = HidDeviceRegistry::PhysicalDeviceIdOf(device);
  auto [it, created] = found_.try_emplace(id);
  it->second.push_back(device);
  if (created) display_order_.push_back(id);
  return created;
}

// Removes one interface by GUID. The physical device leaves both containers only with its last
// interface.
void HidDevicePicker::RemoveDeviceEntry(const HidDeviceInfo& device) {
  const std::string id = HidDeviceRegistry::PhysicalDeviceIdOf(device);
  auto it = found_.find(id);
  if (it == found_.end()) return;
  std::erase_if(it->second, [&](const HidDeviceInfo& d) { return d.guid == device.guid; });
  if (!it->second.empty()) return;
  found_.erase(it);
  std::erase(display_order_, id);
}

void HidDevicePicker::UpdateDeviceEntry(const HidDeviceInfo& device) {
  auto it = found_.find(HidDeviceRegistry::PhysicalDeviceIdOf(device));
  if (it == found_.end()) return;
  for (HidDeviceInfo& d : it->second)
    if (d.guid == device.guid) d = device;
}

bool HidDevicePicker::IsListed(const std::string& physical_id) const {
  return std::find(display_order_.begin(), display_order_.end(), physical_id) !=
         display_order_.end();
}

void HidDevicePicker::HandleDeviceList(std::vector<HidDeviceInfo> devices) {
  Value::List listed;
  // The filter test must come before the entry is added: whatever is in found_ can be granted by
  // HandleAppChoice.
  for (const HidDeviceInfo& device : devices)
    if (IsDisplayable(device) && AddDeviceEntry(device))
      listed.Append(HidDeviceRegistry::DeviceToScriptValue(device));
  // Subscribing after the list is stored keeps notices from mixing with the first fill. The flag
  // is set only if the registry still exists.
  if (registry_) {
    registry_->AddDeviceObserver(this);
    observing_ = true;
  }
  if (!contents_ || !HasSessionObject(context_)) return Answer({});
  Value::Dict details;
  details.Set(kDeviceListKey, std::move(listed));
  NativeFunctionCallback choice = platform::base::BindRepeating(
      [](platform::base::WeakPtr<HidDevicePicker> picker, platform::binding::ScriptArguments* args) {
        if (picker) picker->HandleAppChoice(args);
      },
      weak_factory_.GetWeakPtr());
  // A true result leaves the request open for the application's choice. Otherwise it ends with no
  // device, unless a choice was made during the event, in which case the answer below does
  // nothing.
  if (EmitDeviceEvent(context_, kSelectHidDeviceEvent, std::move(details), true, Frame(),
                      std::move(choice)))
    return;
  Answer({});
}

void HidDevicePicker::HandleAppChoice(platform::binding::ScriptArguments* args) {
  // Once the page has its answer, a later choice grants nothing.
  if (!callback_) return;
  v8::Local<v8::Value> value;
  std::string id;
  // A missing argument, a value that is not a string and an empty string all count as choosing
  // nothing, without a warning.
  if (!args->TakeNext(&value) || !value->IsString() ||
      !platform::binding::ConvertFromV8(args->isolate(), value, &id) || id.empty())
    return Answer({});
  auto it = found_.find(id);
  if (it == found_.end()) {
    WarnDeviceNotFound(id);
    return Answer({});
  }
  std::vector<HidDeviceInfo> answer;
  // The id stands for the whole physical device, so its listed interfaces are each granted and
  // answered together. The grants are made before the page hears of the devices.
  for (const HidDeviceInfo& device : it->second) {
    if (registry_) registry_->GrantDevicePermission(origin_, device);
    answer.push_back(device);
  }
  Answer(std::move(answer));
}

void HidDevicePicker::EmitDeviceNotice(std::string_view name, const HidDeviceInfo& device) {
  if (!contents_ || !HasSessionObject(context_)) return;
  Value::Dict details;
  details.Set(kDeviceKey, HidDeviceRegistry::DeviceToScriptValue(device));
  EmitDeviceEvent(context_, name, std::move(details), true, Frame());
}

void HidDevicePicker::OnDeviceAdded(const HidDeviceInfo& device) {
  if (IsDisplayable(device) && AddDeviceEntry(device)) EmitDeviceNotice(kHidDeviceAddedEvent, device);
}

// The notice goes out while the entry is still present; an unlisted device is ignored because the
// application never heard of it.
void HidDevicePicker::OnDeviceRemoved(const HidDeviceInfo& device) {
  if (!IsListed(HidDeviceRegistry::PhysicalDeviceIdOf(device))) return;
  EmitDeviceNotice(kHidDeviceRemovedEvent, device);
  RemoveDeviceEntry(device);
}

// A change can move a device across the filters. Newly passing, it is handled as added; no longer
// passing, as removed; still passing, its stored record is replaced without an event.
void HidDevicePicker::OnDeviceChanged(const HidDeviceInfo& device) {
  const bool listed = IsListed(HidDeviceRegistry::PhysicalDeviceIdOf(device));
  const bool displayable = IsDisplayable(device);
  if (displayable && listed)
    UpdateDeviceEntry(device);
  else if (displayable)
    OnDeviceAdded(device);
  else if (listed)
    OnDeviceRemoved(device);
}

// May be called repeatedly. It ends only the notices: the request stays open, and devices already
// listed can still be chosen.
void HidDevicePicker::StopObservingRegistry() {
  if (observing_ && registry_) registry_->RemoveDeviceObserver(this);
  observing_ = false;
}

// This call may destroy the picker, so no member may be used after it.
void HidDevicePicker::RenderFrameDeleted(RenderFrameHost* frame) {
  // Destroys the picker filed under that frame: this one, or another of
  // the page's.
  if (delegate_) delegate_->RemovePickerForFrame(frame);
}

// Clearing the pointer keeps the destructor from unsubscribing again and stops later device
// events, which test contents_ first.
void HidDevicePicker::WebContentsDestroyed() {
  contents_->RemoveObserver(this);
  contents_ = nullptr;
}

}  // namespace brivanel
