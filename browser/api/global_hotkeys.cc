/*
 * Binds system-wide accelerators to script callbacks and exports the binding object from a linked
 * module. Registration goes first to the process-wide listener, with this object as observer, and
 * then into a map from accelerator to callback; a press comes back from the listener and is looked
 * up in that map. The map and the listener's registrations must change together, since a press
 * without a map entry is only logged. The methods that change registrations first check that the
 * application is ready.
 */
#include "browser/api/global_hotkeys.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <v8.h>

#include "browser/api/global_hotkeys_names.h"
#include "browser/app_lifecycle.h"
#include "common/bindings/call_script.h"
#include "common/bindings/input_event_converter.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_scopes.h"
#include "common/node/linked_module.h"
#include "platform/base/logging.h"
#include "platform/binding/converter.h"

namespace brivanel {
namespace {

using platform::ui::Accelerator;
using platform::ui::GlobalAcceleratorListener;

GlobalAcceleratorListener* Listener() { return GlobalAcceleratorListener::GetInstance(); }

}  // namespace

platform::binding::WrapperInfo GlobalHotkeys::kWrapperInfo{kGlobalShortcutTypeName.data()};

GlobalHotkeys::GlobalHotkeys() = default;

// Runs without the readiness check the script methods make. The flag keeps an object that never
// used the listener from creating it here.
GlobalHotkeys::~GlobalHotkeys() {
  callbacks_.clear();
  // Always, not only once the application is ready: the listener must not
  // keep a pointer to a deleted observer.
  if (used_listener_) Listener()->UnregisterAccelerators(this);
}

v8::MaybeLocal<v8::Object> GlobalHotkeys::Create(v8::Isolate* isolate) {
  return (new GlobalHotkeys())->GetWrapper(isolate);
}

const char* GlobalHotkeys::GetTypeName() { return kGlobalShortcutTypeName.data(); }

GlobalHotkeys::Builder GlobalHotkeys::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  return ClassBuilder(isolate)
      .SetMethod(kGlobalShortcutRegisterAllMethod, &GlobalHotkeys::RegisterAll)
      .SetMethod(kGlobalShortcutRegisterMethod, &GlobalHotkeys::Register)
      .SetMethod(kGlobalShortcutIsRegisteredMethod, &GlobalHotkeys::IsRegistered)
      .SetMethod(kGlobalShortcutUnregisterMethod, &GlobalHotkeys::Unregister)
      .SetMethod(kGlobalShortcutUnregisterAllMethod, &GlobalHotkeys::UnregisterAll);
}

// Raises the script error itself, so a caller that gets false only has to return. A missing
// lifecycle object counts as not ready.
bool GlobalHotkeys::CheckReady(const ExceptionRaiser& raiser) const {
  AppLifecycle* lifecycle = AppLifecycle::Get();
  if (lifecycle && lifecycle->is_ready()) return true;
  raiser.ThrowError(kGlobalShortcutNotReadyError);
  return false;
}

// Asks the listener before touching the map, so a refusal leaves an earlier callback for the same
// accelerator in place. On success the assignment adds an entry or replaces the one there.
bool GlobalHotkeys::RegisterOne(const Accelerator& accelerator,
                                const SharedScriptFunction& callback) {
  // Set before the call, so that even a refused registration makes the destructor unregister this
  // observer.
  used_listener_ = true;
  if (!Listener()->RegisterAccelerator(accelerator, this)) return false;
  callbacks_[accelerator] = callback;
  return true;
}

// Erasing reports whether there was an entry, so the listener is asked to release only what this
// object holds; an unknown accelerator is a no-op.
void GlobalHotkeys::UnregisterOne(const Accelerator& accelerator) {
  if (callbacks_.erase(accelerator)) Listener()->UnregisterAccelerator(accelerator, this);
}

bool GlobalHotkeys::RegisterAll(ExceptionRaiser raiser, const std::vector<Accelerator>& accelerators,
                                v8::Local<v8::Function> callback) {
  if (!CheckReady(raiser)) return false;
  if (accelerators.empty()) return true;
  SharedScriptFunction function(raiser.isolate(), callback);
  // Each accelerator this call touched, once, with the callback it had
  // before the call (none when the call added it).
  std::vector<std::pair<Accelerator, std::optional<SharedScriptFunction>>> touched;
  // The list may repeat an accelerator. Say A is held with callback f, and the call passes A, B, A
  // with g: A is recorded with f, B with none, and the second A adds no record. If that second A
  // is refused, A gets f back and B is unregistered. Recording A twice would save g as its earlier
  // callback.
  for (const Accelerator& accelerator : accelerators) {
    const bool seen = std::any_of(touched.begin(), touched.end(),
                                  [&](const auto& entry) { return entry.first == accelerator; });
    std::optional<SharedScriptFunction> earlier;
    if (!seen) {
      // Must be read before RegisterOne, which overwrites the entry.
      auto it = callbacks_.find(accelerator);
      if (it != callbacks_.end()) earlier = it->second;
    }
    if (!RegisterOne(accelerator, function)) {
      // Undo only what this call did, in the order it did it: a shortcut
      // registered before the call keeps its grab and gets its callback
      // back.
      for (auto& [done, before] : touched) {
        // A restored entry needs only the map write: the accelerator was held before the call and
        // has not been released since.
        if (before)
          callbacks_[done] = std::move(*before);
        else
          UnregisterOne(done);
      }
      return false;
    }
    // Recorded only after success, so the refused accelerator is not in the undo list unless an
    // earlier occurrence in the same list succeeded.
    if (!seen) touched.emplace_back(accelerator, std::move(earlier));
  }
  return true;
}

bool GlobalHotkeys::Register(ExceptionRaiser raiser, const Accelerator& accelerator,
                             v8::Local<v8::Function> callback) {
  if (!CheckReady(raiser)) return false;
  return RegisterOne(accelerator, SharedScriptFunction(raiser.isolate(), callback));
}

// Answers from this object's own map, without asking the listener or needing a ready application.
bool GlobalHotkeys::IsRegistered(const Accelerator& accelerator) const {
  return callbacks_.count(accelerator) != 0;
}

void GlobalHotkeys::Unregister(ExceptionRaiser raiser, const Accelerator& accelerator) {
  if (!CheckReady(raiser)) return;
  UnregisterOne(accelerator);
}

// Goes to the listener even when the map is empty, which may be its first use, hence the flag.
void GlobalHotkeys::UnregisterAll(ExceptionRaiser raiser) {
  if (!CheckReady(raiser)) return;
  callbacks_.clear();
  used_listener_ = true;
  Listener()->UnregisterAccelerators(this);
}

void GlobalHotkeys::OnKeyPressed(const Accelerator& accelerator) {
  auto it = callbacks_.find(accelerator);
  if (it == callbacks_.end()) {
    LOG(ERROR) << "not reached: a press of a shortcut without a callback";
    return;
  }
  // A copy: the callback stays alive while it runs, even when it
  // unregisters its own shortcut.
  SharedScriptFunction callback = it->second;
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  IsolateLockScope lock(isolate);
  v8::HandleScope handle_scope(isolate);
  // The shared function may no longer have a live script function behind it; the press is then
  // ignored.
  if (!callback.IsAlive()) return;
  // A throw takes Node.js's uncaught-exception path, as any callback's.
  CallFunction(isolate, callback.NewHandle(isolate), {});
}

namespace {

void InitGlobalHotkeysModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                             v8::Local<v8::Context> context, void*) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Object> object;
  v8::Local<v8::Value> value;
  // A failed creation still sets the export key, with undefined as its value.
  if (GlobalHotkeys::Create(isolate).ToLocal(&object)) value = object;
  else value = v8::Undefined(isolate);
  (void)exports->Set(context, platform::binding::StringToSymbol(isolate, kGlobalShortcutExportKey),
                     value);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterGlobalHotkeysModule, kGlobalShortcutModule, InitGlobalHotkeysModule)

}  // namespace brivanel
