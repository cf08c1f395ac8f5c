// The parent window of dialog settings across the script boundary. The
// window objects script hands in belong to the browser, a layer above the
// converters: the browser lends its lookup here before any dialog settings
// are converted (browser/api/top_level_window.h,
// InstallTopLevelWindowLookup). Until it does, no value is a window and a
// native window has no script object.
#pragma once

#include <v8-forward.h>

namespace brivanel {

// The browser's native window; opaque to this layer.
class HostWindow;

struct ParentWindowLookup {
  // The native window of a live top-level window object; null for any
  // other value (a plain object, another class, a destroyed window).
  HostWindow* (*native_window_of)(v8::Isolate* isolate, v8::Local<v8::Value> value) = nullptr;
  // The script object of the window that owns `window`; null (the script
  // value) when there is none.
  v8::Local<v8::Value> (*script_object_of)(v8::Isolate* isolate, HostWindow* window) = nullptr;
};

// UI thread only; before the first conversion.
void SetParentWindowLookup(ParentWindowLookup lookup);

// Through the lookup; as its members above, without one.
HostWindow* NativeWindowFromScript(v8::Isolate* isolate, v8::Local<v8::Value> value);
v8::Local<v8::Value> NativeWindowToScript(v8::Isolate* isolate, HostWindow* window);

}  // namespace brivanel
