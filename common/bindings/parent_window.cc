/*
 * Keeps one process-wide pair of function pointers and forwards both conversions through it,
 * testing each pointer separately, so a lookup with one pointer set still answers null for the
 * other direction.
 */
#include "common/bindings/parent_window.h"

#include <v8.h>

namespace brivanel {
namespace {

ParentWindowLookup& Lookup() {
  static ParentWindowLookup lookup;
  return lookup;
}

}  // namespace

void SetParentWindowLookup(ParentWindowLookup lookup) { Lookup() = lookup; }

HostWindow* NativeWindowFromScript(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  if (!Lookup().native_window_of) return nullptr;
  return Lookup().native_window_of(isolate, value);
}

v8::Local<v8::Value> NativeWindowToScript(v8::Isolate* isolate, HostWindow* window) {
  if (!Lookup().script_object_of) return v8::Null(isolate);
  return Lookup().script_object_of(isolate, window);
}

}  // namespace brivanel
