/*
 * Turns the first SIGTERM, SIGINT or SIGHUP that script does not listen for into an application
 * quit. The constructor starts one libuv watcher per signal; OnSignal finds its way back through
 * the handle's data pointer, asks HasScriptListener, and stops all the watchers before it calls
 * Quit. Stop empties each slot as it goes, so the destructor can run it again after a signal
 * already has.
 */
#include "browser/quit_signals.h"

#include <signal.h>

#include <node.h>
#include <v8.h>

#include "browser/app_lifecycle.h"
#include "browser/names.h"
#include "common/node/node_environment.h"
#include "platform/base/logging.h"
#include "platform/binding/converter.h"

namespace brivanel {
namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::string_view SignalEventName(int signal) {
  switch (signal) {
    case SIGTERM:
      return kSigtermEvent;
    case SIGINT:
      return kSigintEvent;
    case SIGHUP:
      return kSighupEvent;
  }
  return {};
}

}  // namespace

// Allocated apart from QuitSignals because libuv needs the handle's memory until the close
// callback has run, which can be after the owner is destroyed.
struct QuitSignals::Watcher {
  uv_signal_t handle;
  QuitSignals* owner;
};

QuitSignals::QuitSignals(uv_loop_t* loop, NodeEnvironmentHandle* environment)
    : environment_(environment) {
  static_assert(std::size(kQuitSignals) == std::tuple_size_v<decltype(watchers_)>);
  for (size_t i = 0; i < watchers_.size(); ++i) {
    auto* watcher = new Watcher{{}, this};
    CHECK_EQ(uv_signal_init(loop, &watcher->handle), 0);
    watcher->handle.data = watcher;
    CHECK_EQ(uv_signal_start(&watcher->handle, &QuitSignals::OnSignal, kQuitSignals[i]), 0);
    // Waiting for a signal is no work that keeps the application alive.
    uv_unref(reinterpret_cast<uv_handle_t*>(&watcher->handle));
    watchers_[i] = watcher;
  }
}

QuitSignals::~QuitSignals() { Stop(); }

void QuitSignals::Stop() {
  for (Watcher*& watcher : watchers_) {
    if (!watcher) continue;
    // Stopping now (not at the close) is what restores the default action.
    uv_signal_stop(&watcher->handle);
    // The watcher may outlive its owner until the close callback deletes it, so the link is cut
    // here; OnSignal returns when it finds null.
    watcher->owner = nullptr;
    uv_close(reinterpret_cast<uv_handle_t*>(&watcher->handle),
             [](uv_handle_t* handle) { delete static_cast<Watcher*>(handle->data); });
    watcher = nullptr;
  }
}

// Looks the counting method up on `process` and calls it with the event name. A missing method, an
// exception or a result that is no number counts as no listener, so the quit goes ahead; the
// TryCatch keeps the exception in here.
bool QuitSignals::HasScriptListener(int signal) const {
  if (!environment_) return false;
  v8::Isolate* isolate = environment_->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = environment_->context();
  v8::Context::Scope context_scope(context);
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Object> process = environment_->process_object();
  v8::Local<v8::Value> method;
  v8::Local<v8::Value> count;
  v8::Local<v8::Value> argument = platform::binding::StringToV8(isolate, SignalEventName(signal));
  if (!process->Get(context, platform::binding::StringToSymbol(isolate, kListenerCountMethod))
           .ToLocal(&method) ||
      !method->IsFunction() ||
      !method.As<v8::Function>()->Call(context, process, 1, &argument).ToLocal(&count))
    return false;
  return count->IsNumber() && count.As<v8::Number>()->Value() > 0;
}

void QuitSignals::OnSignal(uv_signal_t* handle, int signal) {
  QuitSignals* self = static_cast<Watcher*>(handle->data)->owner;
  // With a listener the watchers stay on, so the question is put afresh at the next signal.
  if (!self || self->HasScriptListener(signal)) return;
  // The next signal of any of these kinds takes its default action.
  self->Stop();
  AppLifecycle* lifecycle = AppLifecycle::Get();
  if (!lifecycle || !self->environment_) return;
  v8::Isolate* isolate = self->environment_->isolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(self->environment_->context());
  // As a quit asked for from a callback: ticks and microtasks queued by the
  // quit events' listeners run when it returns.
  node::CallbackScope callback_scope(self->environment_->environment(), v8::Object::New(isolate),
                                     {0, 0});
  lifecycle->Quit();
}

}  // namespace brivanel
