/*
 * Ties the life of each bound callback to the engine. A holder registers as a dispose observer and
 * makes its External weak, so it is deleted either through the two weak passes or, when the
 * isolate ends first, through the two dispose notifications. Both routes end in the destructor,
 * which takes the holder off the observer list. The throw helpers turn a failed receiver or
 * argument into a script exception.
 */
#include "platform/binding/function_template.h"

#include <atomic>

#include <v8.h>

namespace platform::binding {
namespace {
std::atomic<int> g_live_holders{0};
}

CallbackHolderBase::CallbackHolderBase(v8::Isolate* isolate)
    : external_(isolate, v8::External::New(isolate, this)),
      isolate_data_(PerIsolateData::From(isolate)) {
  ++g_live_holders;
  if (isolate_data_) isolate_data_->AddDisposeObserver(this);
  external_.SetWeak(this, &CallbackHolderBase::FirstWeakPass, v8::WeakCallbackType::kParameter);
}

CallbackHolderBase::~CallbackHolderBase() {
  if (isolate_data_) isolate_data_->RemoveDisposeObserver(this);
  isolate_data_ = nullptr;
  external_.Reset();
  --g_live_holders;
}

int CallbackHolderBase::LiveCountForTesting() { return g_live_holders; }

v8::Local<v8::External> CallbackHolderBase::GetHandle(v8::Isolate* isolate) {
  if (external_.IsEmpty()) return {};
  return v8::Local<v8::External>::New(isolate, external_);
}

void CallbackHolderBase::FirstWeakPass(const v8::WeakCallbackInfo<CallbackHolderBase>& data) {
  // V8 requires the first pass to reset the handle and allows no other API calls there, so
  // deletion waits for the second pass.
  data.GetParameter()->external_.Reset();
  data.SetSecondPassCallback(&CallbackHolderBase::SecondWeakPass);
}

void CallbackHolderBase::SecondWeakPass(const v8::WeakCallbackInfo<CallbackHolderBase>& data) {
  delete data.GetParameter();
}

// Releases the handle while the isolate still exists; the Reset in the destructor, run after
// disposal, then finds it empty.
void CallbackHolderBase::OnBeforeDispose(v8::Isolate*) { external_.Reset(); }

void CallbackHolderBase::OnDisposed() { delete this; }

void ThrowDestroyedReceiverError(ScriptArguments* args) {
  args->ThrowTypeError(kDestroyedObjectError);
}

void ThrowArgumentConversionError(ScriptArguments* args, const InvokerOptions& options,
                                  size_t index) {
  if (index == 0 && options.holder_is_first_argument) {
    if (options.holder_type_name) {
      std::string message(kWrongReceiverPrefix);
      message += options.holder_type_name;
      args->ThrowTypeError(message);
    } else {
      args->ThrowTypeError(kIllegalInvocation);
    }
    return;
  }
  args->ThrowError();
}

}  // namespace platform::binding
