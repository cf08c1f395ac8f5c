// The script object of a top-level window, for now what the converters of
// dialog settings need of it: its class record, the native window it owns
// and the lookup from a native window back to its script object, which it
// lends to the converters (common/bindings/parent_window.h). The windows
// subsystem fills in the rest.
#pragma once

#include <v8-isolate.h>
#include <v8-local-handle.h>
#include <v8-primitive.h>

#include <cstdint>
#include <map>
#include <memory>

#include "browser/api/top_level_window_id.h"
#include "browser/ui/host_window.h"
#include "common/bindings/script_object_base.h"
#include "platform/binding/wrapper_info.h"

namespace brivanel {

class TopLevelWindow : public ScriptObjectBase, public TrackedApiObject {
 public:
  static inline const platform::binding::WrapperInfo kWrapperInfo{"TopLevelWindow",
                                                                  &ScriptObjectBase::kWrapperInfo};

  // Every window takes the next id of the process-wide counter.
  TopLevelWindow() : TopLevelWindow(TakeNextTopLevelWindowId()) {}

  HostWindow* host_window() const { return host_window_.get(); }
  const platform::binding::WrapperInfo* GetWrapperInfo() const override { return &kWrapperInfo; }

  static TopLevelWindow* FromId(int32_t id) {
    auto it = WindowsById().find(id);
    return it == WindowsById().end() ? nullptr : it->second;
  }

  // The script object of the window that owns `window`; null when the
  // window carries no id or its object is gone.
  static v8::Local<v8::Value> GetObjectForHostWindow(v8::Isolate* isolate, HostWindow* window) {
    TopLevelWindow* owner = FromId(IdFromPlatformObject(window));
    v8::Local<v8::Object> wrapper;
    if (owner && owner->GetWrapper(isolate).ToLocal(&wrapper)) return wrapper;
    return v8::Null(isolate);
  }

 protected:
  // An id of the caller's choice, for tests that must leave the process's
  // counter alone; it must not be taken by another window.
  explicit TopLevelWindow(int32_t id) : host_window_(std::make_unique<HostWindow>()) {
    set_id(id);
    AttachIdTo(host_window_.get());
    WindowsById()[id] = this;
  }
  ~TopLevelWindow() override { WindowsById().erase(id()); }

 private:
  // UI thread only. Never freed: windows may go during static destruction.
  static std::map<int32_t, TopLevelWindow*>& WindowsById() {
    static auto* windows = new std::map<int32_t, TopLevelWindow*>();
    return *windows;
  }

  std::unique_ptr<HostWindow> host_window_;
};

// Lends the converters of dialog settings the way between window objects
// and native windows; before the first conversion.
void InstallTopLevelWindowLookup();

}  // namespace brivanel
