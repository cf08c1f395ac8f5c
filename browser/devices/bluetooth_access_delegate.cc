/*
 * Lets the application answer Bluetooth requests in place of a chooser window. The engine reports
 * adapter state, scan state and found devices to a picker, which emits the whole list to the
 * page's listeners after each relevant change. A listener that prevents the default answers later
 * through the event's callback; otherwise the picker answers by itself. Pairing prompts take a
 * separate path: the delegate turns them into a details dictionary for the session's permission
 * manager and translates the answer back.
 */
#include "browser/devices/bluetooth_access_delegate.h"

#include <utility>

#include <v8.h>

#include "browser/api/page/frame_object.h"
#include "browser/api/page/web_page.h"
#include "browser/devices/device_names.h"
#include "browser/page/permission_manager.h"
#include "browser/page/permission_names.h"
#include "browser/session_context.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/script_event.h"
#include "common/bindings/value_converter.h"
#include "platform/base/strings.h"
#include "platform/binding/arguments.h"
#include "platform/content/frame_tree.h"
#include "platform/content/web_contents.h"

namespace brivanel {
namespace {

using platform::base::Value;
using platform::content::BluetoothChooserEvent;

// The first value is an adapter presence, the other three are discovery states. kPoweredOn and
// kIdle share the number 2 but arrive through different calls.
constexpr int kPoweredOn = 2;
constexpr int kFailedToStart = 0;
constexpr int kDiscovering = 1;
constexpr int kIdle = 2;

std::string_view KindText(int kind) {
  switch (kind) {
    case 0: return kPairingConfirmKind;
    case 1: return kPairingConfirmPinKind;
    case 4: return kPairingProvidePinKind;
    default: return kPairingOtherKind;
  }
}

// Tests one UTF-16 unit, which is enough because all these blanks lie outside the surrogate range.
bool IsBlank(char16_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

}  // namespace

BluetoothDevicePicker::BluetoothDevicePicker(WebPage* page, EventHandler handler)
    : handler_(std::move(handler)) {
  if (page) {
    page_ = page->GetWeakPtr();
    has_page_ = true;
  }
}

BluetoothDevicePicker::~BluetoothDevicePicker() { handler_.Reset(); }

// Any presence but powered on ends the request as cancelled. Powered on gives no answer yet; it
// only lets the next discovery report start a refresh.
void BluetoothDevicePicker::SetAdapterPresence(int presence) {
  if (presence == kPoweredOn) {
    rescan_ = true;
    return;
  }
  handler_.Run(BluetoothChooserEvent::kCancelled, std::string());
}

void BluetoothDevicePicker::ShowDiscoveryState(int state) {
  if (state == kFailedToStart) {
    refreshing_ = false;
    handler_.Run(BluetoothChooserEvent::kCancelled, std::string());
    return;
  }
  // With rescan_ set, a discovery report turns refreshing_ on, and a second one in a row turns it
  // off again. Without rescan_ it stays false. The end of the scan clears it.
  if (state == kDiscovering)
    refreshing_ = rescan_ && !refreshing_;
  else if (state == kIdle)
    refreshing_ = false;
  EventHandler handler = handler_;
  // The list is emitted for each state that gets here, even when empty, but the default answer is
  // given only once the scan is idle. It cancels on an empty list and otherwise takes the lowest
  // id, since the map is ordered by id: if B was found before A, A is selected.
  const bool prevented = EmitDeviceList();
  if (state != kIdle || prevented) return;
  if (devices_.empty())
    handler.Run(BluetoothChooserEvent::kCancelled, std::string());
  else
    handler.Run(BluetoothChooserEvent::kSelected, devices_.begin()->first);
}

void BluetoothDevicePicker::AddOrUpdateDevice(const std::string& id, bool update_name,
                                              const std::u16string& name, bool, bool, int) {
  // Devices reported during a refresh are not recorded. Otherwise only a new id or a requested
  // name update leads to an event; a repeated report of a known device changes nothing.
  if (refreshing_) return;
  auto it = devices_.find(id);
  if (it == devices_.end())
    devices_.emplace(id, name);
  else if (update_name)
    it->second = name;
  else
    return;
  // A listener may answer during the event, and the picker may go away with the request, so the
  // default answer uses a local copy of the handler. Without a listener that prevents the default,
  // the device just reported is selected at once.
  EventHandler handler = handler_;
  if (!EmitDeviceList()) handler.Run(BluetoothChooserEvent::kSelected, id);
}

// False also covers a page that is gone, a missing isolate or an event that could not be made, so
// callers then fall back to their default answer.
bool BluetoothDevicePicker::EmitDeviceList() {
  WebPage* page = page_.get();
  v8::Isolate* isolate = IsolateHost::CurrentIsolateIfAny();
  if (!page || !isolate) return false;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  if (!page->GetWrapper(isolate).ToLocal(&wrapper)) return false;
  // The list and the event's arguments are created in the current context, so the page object's
  // own context is entered first.
  v8::Context::Scope context_scope(wrapper->GetCreationContextChecked());
  Value::List list;
  for (const auto& [id, name] : devices_) {
    Value::Dict entry;
    entry.Set(kBluetoothDeviceNameKey, platform::base::UTF16ToUTF8(name));
    entry.Set(kDeviceIdKey, id);
    list.Append(std::move(entry));
  }
  // The callback keeps its own handler: it still reaches the platform
  // after the picker is gone.
  NativeFunctionCallback chosen = platform::base::BindRepeating(
      [](EventHandler handler, platform::binding::ScriptArguments* args) {
        std::string id;
        if (!args->GetNext(&id)) return args->ThrowError();
        if (id.empty())
          handler.Run(BluetoothChooserEvent::kCancelled, std::string());
        else
          handler.Run(BluetoothChooserEvent::kSelected, id);
      },
      handler_);
  ScriptEvent::Handle event = ScriptEvent::Create(isolate);
  if (!event.event) return false;
  EmitEventWithArguments(isolate, wrapper, kSelectBluetoothDeviceEvent, event.wrapper,
                         BaseValueToV8(isolate, Value(std::move(list))), std::move(chosen));
  return event.event->IsDefaultPrevented();
}

BluetoothAccessDelegate::BluetoothAccessDelegate() = default;
// Pairing answers are bound to a weak pointer, so one that arrives after this point is not
// delivered.
BluetoothAccessDelegate::~BluetoothAccessDelegate() { weak_factory_.InvalidateWeakPtrs(); }

std::unique_ptr<platform::content::BluetoothChooser> BluetoothAccessDelegate::RunBluetoothChooser(
    platform::content::RenderFrameHost* frame, platform::content::BluetoothChooser::EventHandler handler) {
  platform::content::WebContents* contents = frame ? frame->GetWebContents() : nullptr;
  WebPage* page = contents ? WebPage::FromContents(contents) : nullptr;
  return std::make_unique<BluetoothDevicePicker>(page, std::move(handler));
}

void BluetoothAccessDelegate::ShowDevicePairPrompt(platform::content::RenderFrameHost* frame,
                                                   const std::string& device_id,
                                                   PairPromptCallback callback, int kind,
                                                   std::optional<std::string> pin) {
  platform::content::WebContents* contents = frame ? frame->GetWebContents() : nullptr;
  if (!contents) return;  // dropped unanswered
  Value::Dict details;
  details.Set(kDeviceIdKey, device_id);
  details.Set(kPairingKindKey, std::string(KindText(kind)));
  if (pin) details.Set(kPairingPinKey, *pin);
  PermissionManager* manager =
      static_cast<SessionContext*>(contents->GetBrowserContext())->GetPermissionManager();
  if (!manager) return;
  manager->HandleBluetoothPairing(
      std::move(details),
      platform::base::BindOnce(&BluetoothAccessDelegate::OnPairingAnswer, weak_factory_.GetWeakPtr(),
                               std::move(callback)));
}

// Only an explicit true confirms and gives status 0; a missing or non-boolean value counts as a
// refusal, status 1. The pin is copied in either case, without the blanks around it: " 12 34 "
// becomes "12 34", and a pin of blanks alone becomes empty.
platform::content::BluetoothPairResult BluetoothAccessDelegate::ResultOf(const Value::Dict& answer) {
  platform::content::BluetoothPairResult result;
  result.status = answer.FindBool(kPairingConfirmedKey).value_or(false) ? 0 : 1;
  if (const std::string* pin = answer.FindString(kPairingPinKey)) {
    std::u16string text = platform::base::UTF8ToUTF16(*pin);
    size_t start = 0, end = text.size();
    while (start < end && IsBlank(text[start])) ++start;
    while (end > start && IsBlank(text[end - 1])) --end;
    result.pin = platform::base::UTF16ToUTF8(text.substr(start, end - start));
  }
  return result;
}

void BluetoothAccessDelegate::OnPairingAnswer(PairPromptCallback callback, Value::Dict answer) {
  std::move(callback).Run(ResultOf(answer));
}

}  // namespace brivanel
