// The global shortcut script object: system-wide accelerators, each with
// the script function that runs when it is pressed, also while no window of
// the application has focus. The process-wide listener holds them with the
// system and reports the presses; this object keeps one callback per
// accelerator. Changing them needs a ready application.
#pragma once

#include <map>
#include <vector>

#include <v8-forward.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/script_function.h"
#include "platform/ui/accelerator.h"
#include "platform/ui/global_accelerator_listener.h"

namespace brivanel {

class GlobalHotkeys : public platform::ui::GlobalAcceleratorListener::Observer,
                      public PlatformWrappable<GlobalHotkeys> {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  // A new object with an empty map, and its wrapper.
  static v8::MaybeLocal<v8::Object> Create(v8::Isolate* isolate);

  const char* GetTypeName() override;

  // All of them with one callback, or none: at the first the listener
  // refuses, what this call added is let go again and what it replaced
  // gets its earlier callback back (and stays held); the rest are not
  // tried. An empty list is true.
  bool RegisterAll(ExceptionRaiser raiser, const std::vector<platform::ui::Accelerator>& accelerators,
                   v8::Local<v8::Function> callback);
  // False, nothing changed, when the listener refuses; registering one
  // again replaces its callback.
  bool Register(ExceptionRaiser raiser, const platform::ui::Accelerator& accelerator,
                v8::Local<v8::Function> callback);
  bool IsRegistered(const platform::ui::Accelerator& accelerator) const;
  void Unregister(ExceptionRaiser raiser, const platform::ui::Accelerator& accelerator);
  void UnregisterAll(ExceptionRaiser raiser);

  // GlobalAcceleratorListener::Observer:
  void OnKeyPressed(const platform::ui::Accelerator& accelerator) override;

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  GlobalHotkeys();
  ~GlobalHotkeys() override;

  bool CheckReady(const ExceptionRaiser& raiser) const;
  bool RegisterOne(const platform::ui::Accelerator& accelerator,
                   const SharedScriptFunction& callback);
  void UnregisterOne(const platform::ui::Accelerator& accelerator);

  std::map<platform::ui::Accelerator, SharedScriptFunction> callbacks_;
  // Whether this object ever asked the listener for anything: the listener
  // is made on first use, and an object that never used it does not make it
  // just to let go of nothing.
  bool used_listener_ = false;
};

void RegisterGlobalHotkeysModule();

}  // namespace brivanel
