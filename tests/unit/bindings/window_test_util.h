// Top-level window objects with script wrappers, and other wrapped objects
// that must never pass for one.
#pragma once

#include <v8.h>

#include "browser/api/window/top_level_window.h"
#include "platform/binding/wrapper_info.h"

namespace brivanel::test {

inline v8::Local<v8::Object> NewObjectWithFields(v8::Isolate* isolate, int fields) {
  v8::Local<v8::ObjectTemplate> templ = v8::ObjectTemplate::New(isolate);
  templ->SetInternalFieldCount(fields);
  return templ->NewInstance(isolate->GetCurrentContext()).ToLocalChecked();
}

// Ids far above any the process's counter hands out, so that other tests
// still see the counter start at 1.
class TestWindow : public TopLevelWindow {
 public:
  TestWindow() : TopLevelWindow(NextId()) {}

 private:
  static int32_t NextId() {
    static int32_t last = 1 << 30;
    return ++last;
  }
};

// A live window bound to a new wrapper; the wrapper owns it.
inline TopLevelWindow* NewWindow(v8::Isolate* isolate, v8::Local<v8::Object>* wrapper) {
  *wrapper = NewObjectWithFields(isolate, platform::binding::kNumberOfWrapperFields);
  auto* window = new TestWindow();
  window->InitWith(isolate, *wrapper);
  return window;
}

}  // namespace brivanel::test
