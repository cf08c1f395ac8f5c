#include "browser/api/top_level_window.h"

#include "common/bindings/parent_window.h"

namespace brivanel {
namespace {

HostWindow* NativeWindowOf(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  // The class is checked before the pointer is used: a destroyed window,
  // an object of another class or a foreign object with internal fields
  // gives nothing.
  TopLevelWindow* window = UnwrapNativeObject<TopLevelWindow>(isolate, value);
  return window ? window->host_window() : nullptr;
}

}  // namespace

void InstallTopLevelWindowLookup() {
  SetParentWindowLookup({&NativeWindowOf, &TopLevelWindow::GetObjectForHostWindow});
}

}  // namespace brivanel
