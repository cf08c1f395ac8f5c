// A strong handle on a script object that lets go just before its isolate
// is disposed: for native objects that live as long as the process and
// keep their wrapper from being collected, without outliving the heap.
#pragma once

#include <v8-local-handle.h>
#include <v8-object.h>
#include <v8-persistent-handle.h>

#include "platform/binding/per_isolate_data.h"

namespace platform::binding {

class DisposableGlobal : public PerIsolateData::DisposeObserver {
 public:
  DisposableGlobal(v8::Isolate* isolate, v8::Local<v8::Object> object)
      : isolate_(isolate), object_(isolate, object), data_(PerIsolateData::From(isolate)) {
    if (data_) data_->AddDisposeObserver(this);
  }
  ~DisposableGlobal() override {
    if (data_) data_->RemoveDisposeObserver(this);
    object_.Reset();
  }
  DisposableGlobal(const DisposableGlobal&) = delete;
  DisposableGlobal& operator=(const DisposableGlobal&) = delete;

  v8::Isolate* isolate() const { return isolate_; }
  bool IsEmpty() const { return object_.IsEmpty(); }
  v8::Local<v8::Object> Get() const { return object_.Get(isolate_); }

  void OnBeforeDispose(v8::Isolate*) override { object_.Reset(); }
  void OnDisposed() override {
    data_->RemoveDisposeObserver(this);
    data_ = nullptr;
  }

 private:
  v8::Isolate* const isolate_;
  v8::Global<v8::Object> object_;
  PerIsolateData* data_;
};

}  // namespace platform::binding
