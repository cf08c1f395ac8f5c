/*
 * Keeps callbacks in the order they were added and calls them for an event from a copy of the
 * list. List and copies share the entries, so the `removed` flag set by Remove or by a `once` call
 * reaches a dispatch already under way. The handler's function sits apart in `handler_`; its entry
 * in the list only marks the place.
 */
#include "platform/content/renderer/script_listener_list.h"

#include <algorithm>
#include <string_view>

#include "platform/binding/converter.h"
#include "platform/content/renderer/message_port.h"

namespace platform::content {

namespace {

constexpr std::string_view kHandleEventKey = "handleEvent";
constexpr std::string_view kOnceKey = "once";

}  // namespace

struct ScriptListenerList::Listener {
  int type = 0;
  bool once = false;
  bool removed = false;
  bool is_handler = false;  // the on<event> slot
  v8::Global<v8::Object> callback;
};

ScriptListenerList::ScriptListenerList() = default;
ScriptListenerList::~ScriptListenerList() = default;

bool ScriptListenerList::ReadOnce(v8::Isolate* isolate, v8::Local<v8::Value> options,
                                  bool* once) {
  *once = false;
  // Options that are no object, such as a plain boolean, count as `once` false and run no script.
  if (!options->IsObject()) return true;
  v8::Local<v8::Value> once_value;
  if (!options.As<v8::Object>()
           ->Get(isolate->GetCurrentContext(), binding::StringToSymbol(isolate, kOnceKey))
           .ToLocal(&once_value))
    return false;
  *once = once_value->BooleanValue(isolate);
  return true;
}

void ScriptListenerList::Add(v8::Isolate* isolate, v8::Local<v8::Object> callback, bool once,
                             int type) {
  // The first registration wins: adding f with `once` false and again with `once` true leaves it
  // permanent. The handler's entry is passed over, so a function that is both handler and listener
  // is called twice.
  for (const auto& listener : listeners_) {
    if (!listener->is_handler && listener->type == type &&
        listener->callback.Get(isolate) == callback)
      return;
  }
  auto listener = std::make_shared<Listener>();
  listener->type = type;
  listener->once = once;
  listener->callback.Reset(isolate, callback);
  listeners_.push_back(std::move(listener));
}

void ScriptListenerList::Remove(v8::Isolate* isolate, v8::Local<v8::Object> callback, int type) {
  std::erase_if(listeners_, [&](const std::shared_ptr<Listener>& listener) {
    if (listener->is_handler || listener->type != type ||
        listener->callback.Get(isolate) != callback)
      return false;
    listener->removed = true;
    return true;
  });
}

v8::Local<v8::Value> ScriptListenerList::GetHandler(v8::Isolate* isolate) const {
  if (handler_.IsEmpty()) return v8::Null(isolate);
  return handler_.Get(isolate);
}

void ScriptListenerList::SetHandler(v8::Isolate* isolate, v8::Local<v8::Value> handler,
                                    int type) {
  // Clearing leaves the entry in the list, so the place survives: after handler A, listener B,
  // handler null and handler C, an event reaches C before B.
  if (!handler->IsFunction()) {
    handler_.Reset();
    return;
  }
  const bool had_slot = std::any_of(listeners_.begin(), listeners_.end(),
                                    [](const auto& listener) { return listener->is_handler; });
  if (!had_slot) {
    auto listener = std::make_shared<Listener>();
    listener->type = type;
    listener->is_handler = true;
    listeners_.push_back(std::move(listener));
  }
  handler_.Reset(isolate, handler.As<v8::Function>());
}

void ScriptListenerList::Clear() {
  listeners_.clear();
  handler_.Reset();
}

void ScriptListenerList::Dispatch(PortHost* host, v8::Local<v8::Value> owner,
                                  v8::Local<v8::Object> event,
                                  const std::function<bool()>& stopped, int type) {
  v8::Isolate* isolate = host->isolate();
  v8::Local<v8::Context> context = host->GetContext();
  const std::vector<std::shared_ptr<Listener>> listeners = listeners_;
  for (const auto& listener : listeners) {
    if (stopped()) return;
    if (listener->removed || listener->type != type) continue;
    v8::Local<v8::Object> callback;
    v8::Local<v8::Value> receiver = owner;
    if (listener->is_handler) {
      // Read at the call, so a handler replaced by an earlier listener hears this event in its new
      // form.
      if (handler_.IsEmpty()) continue;
      callback = handler_.Get(isolate);
    } else {
      callback = listener->callback.Get(isolate);
    }
    // Taken out before the call: an event dispatched from inside the listener does not reach it
    // again, and a listener that adds itself anew stays for the next event.
    if (listener->once) {
      listener->removed = true;
      std::erase(listeners_, listener);
    }
    if (!callback->IsFunction()) {
      // A listener object: its handleEvent, looked up at each event.
      v8::Local<v8::Value> handle_event;
      // An exception from a handleEvent getter is swallowed and the next listener gets its turn.
      // The scope closes before RunListener, so it covers the lookup alone.
      v8::TryCatch try_catch(isolate);
      if (!callback->Get(context, binding::StringToSymbol(isolate, kHandleEventKey))
               .ToLocal(&handle_event) ||
          !handle_event->IsFunction())
        continue;
      receiver = callback;
      callback = handle_event.As<v8::Object>();
    }
    host->RunListener(callback.As<v8::Function>(), receiver, event);
  }
}

}  // namespace platform::content
