/*
 * Carries one request from the page to its answer. The constructor asks the registry for devices;
 * HandleDeviceList starts observing and sends the filtered list to the application;
 * HandleAppChoice turns the reply into a device; RunCallback grants and answers. The callback is
 * spent by its first run, so later answers, the destructor's included, do nothing. A picker can
 * outlive its answer and goes on passing device notices to the session until it is removed or
 * stops observing.
 */
#include "browser/devices/usb_device_picker.h"

#include <algorithm>
#include <utility>

#include <v8.h>

#include "browser/devices/device_events.h"
#include "browser/devices/device_names.h"
#include "browser/devices/usb_access_delegate.h"
#include "common/bindings/isolate_host.h"
#include "common/node/node_util.h"
#include "platform/binding/arguments.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"

namespace brivanel {
namespace {

using platform::base::Value;
using platform::content::RenderFrameHost;

// A request from an embedded frame counts as the top page's: a frame of b.example inside a page of
// a.example yields a.example's origin. The frame's own origin serves when there is no main frame
// to ask.
std::string TopOrigin(RenderFrameHost* frame) {
  platform::content::WebContents* contents = frame->GetWebContents();
  RenderFrameHost* main = contents ? contents->GetPrimaryMainFrame() : nullptr;
  return (main ? main : frame)->GetLastCommittedOrigin();
}

}  // namespace

UsbDevicePicker::UsbDevicePicker(RenderFrameHost* frame, platform::content::UsbChooserOptions options,
                                 platform::content::UsbDelegate::ChooserCallback callback,
                                 platform::content::WebContents* contents,
                                 platform::base::WeakPtr<UsbAccessDelegate> delegate)
    : options_(std::move(options)),
      callback_(std::move(callback)),
      origin_(TopOrigin(frame)),
      delegate_(std::move(delegate)),
      contents_(contents),
      context_(contents ? contents->GetBrowserContext() : nullptr),
      process_id_(frame->GetProcess()->GetID()),
      routing_id_(frame->GetRoutingID()) {
  if (contents_) contents_->AddObserver(this);
  UsbDeviceRegistry* registry = UsbDeviceRegistry::GetForContext(context_);
  if (!registry) return;
  registry_ = registry->GetWeakPtr();
  // The list comes in a later call, not inside this constructor, and is dropped if the picker has
  // gone by then.
  registry->GetDevices(
      platform::base::BindOnce(&UsbDevicePicker::HandleDeviceList, weak_factory_.GetWeakPtr()));
}

UsbDevicePicker::~UsbDevicePicker() {
  // Weak pointers go first so that a device list or an application choice still on its way finds
  // no picker. The last line then answers no device if the request is still open.
  weak_factory_.InvalidateWeakPtrs();
  StopObservingRegistry();
  if (contents_) contents_->RemoveObserver(this);
  RunCallback(std::nullopt);
}

bool UsbDevicePicker::Passes(const UsbDeviceInfo& device) const {
  auto matches = [&](const platform::content::UsbDeviceFilter& f) {
    return platform::content::UsbFilterMatches(f, device);
  };
  // An empty filter list admits every device, but one matching exclusion filter outweighs any
  // match.
  return (options_.filters.empty() || std::any_of(options_.filters.begin(), options_.filters.end(), matches)) &&
         std::none_of(options_.exclusion_filters.begin(), options_.exclusion_filters.end(), matches);
}

void UsbDevicePicker::RunCallback(std::optional<UsbDeviceInfo> device) {
  if (!callback_) return;
  if (device && registry_) {
    // Granted before the answer, so that the permission is in place when the page acts on the
    // device.
    registry_->GrantDevicePermission(origin_, *device);
    return std::move(callback_).Run(std::move(device));
  }
  std::move(callback_).Run(std::nullopt);
}

void UsbDevicePicker::HandleDeviceList(std::vector<UsbDeviceInfo> devices) {
  if (registry_) {
    registry_->AddDeviceObserver(this);
    observing_ = true;
  }
  if (!contents_ || !HasSessionObject(context_)) return RunCallback(std::nullopt);
  Value::List listed;
  for (const UsbDeviceInfo& device : devices)
    if (Passes(device)) listed.Append(UsbDeviceRegistry::DeviceToValue(device));
  Value::Dict details;
  details.Set(kDeviceListKey, std::move(listed));
  // Script may keep this function and call it after the picker is gone, hence the weak pointer.
  NativeFunctionCallback choice = platform::base::BindRepeating(
      [](platform::base::WeakPtr<UsbDevicePicker> picker, platform::binding::ScriptArguments* args) {
        if (picker) picker->HandleAppChoice(args);
      },
      weak_factory_.GetWeakPtr());
  if (EmitDeviceEvent(context_, kSelectUsbDeviceEvent, std::move(details), true,
                      RenderFrameHost::FromID(process_id_, routing_id_), std::move(choice)))
    return;
  RunCallback(std::nullopt);
}

void UsbDevicePicker::HandleAppChoice(platform::binding::ScriptArguments* args) {
  v8::Local<v8::Value> value;
  std::string guid;
  if (!args->TakeNext(&value) || !value->IsString() ||
      !platform::binding::ConvertFromV8(args->isolate(), value, &guid) || guid.empty())
    return RunCallback(std::nullopt);
  const UsbDeviceInfo* known = registry_ ? registry_->GetDeviceInfo(guid) : nullptr;
  if (!known) {
    std::string message(kDeviceNotFoundPrefix);
    message += guid;
    message += kDeviceNotFoundEnding;
    EmitProcessWarningInCurrentEnvironment(message, kUsbDeviceNotFoundWarningType);
    return RunCallback(std::nullopt);
  }
  // The argument is a copy, so the pointer into the registry's map is no longer needed once
  // RunCallback starts.
  RunCallback(*known);
}

void UsbDevicePicker::OnDeviceAdded(const UsbDeviceInfo& device) {
  if (!Passes(device) || !contents_ || !HasSessionObject(context_)) return;
  EmitPortEvent(context_, kUsbDeviceAddedEvent, Value(UsbDeviceRegistry::DeviceToValue(device)),
                contents_);
}

void UsbDevicePicker::OnDeviceRemoved(const UsbDeviceInfo& device) {
  // Removals are not matched against the filters, so the application can hear of a device it was
  // not offered.
  if (!contents_ || !HasSessionObject(context_)) return;
  EmitPortEvent(context_, kUsbDeviceRemovedEvent, Value(UsbDeviceRegistry::DeviceToValue(device)),
                contents_);
}

void UsbDevicePicker::StopObservingRegistry() {
  // The flag stays false until the device list has arrived, and the destructor may come earlier
  // than that.
  if (observing_ && registry_) registry_->RemoveDeviceObserver(this);
  observing_ = false;
}

void UsbDevicePicker::RenderFrameDeleted(RenderFrameHost* frame) {
  // This may delete the picker itself, so no member can be touched after the call.
  if (delegate_) delegate_->RemovePickerForFrame(frame);
}

void UsbDevicePicker::WebContentsDestroyed() {
  // Clearing the pointer keeps the destructor away from a page that is gone, and makes the
  // handlers that need context_ stop first.
  contents_->RemoveObserver(this);
  contents_ = nullptr;
}

}  // namespace brivanel
