// The listeners a page object keeps for its events: addEventListener's
// callbacks (functions or objects with a handleEvent) and the object's
// on<event> handler, which takes the place in the list where it was
// first set. An event reaches them in that order.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <v8.h>

namespace platform::content {

class PortHost;

class ScriptListenerList {
 public:
  ScriptListenerList();
  ~ScriptListenerList();
  ScriptListenerList(const ScriptListenerList&) = delete;
  ScriptListenerList& operator=(const ScriptListenerList&) = delete;

  // Reads `once` of addEventListener's options. False when reading it
  // threw (page script runs for a getter).
  static bool ReadOnce(v8::Isolate* isolate, v8::Local<v8::Value> options, bool* once);

  // `type` tells an owner's events apart; a callback is kept once per type.
  void Add(v8::Isolate* isolate, v8::Local<v8::Object> callback, bool once, int type = 0);
  void Remove(v8::Isolate* isolate, v8::Local<v8::Object> callback, int type = 0);

  // The on<event> handler, or null; setting anything but a function clears it.
  v8::Local<v8::Value> GetHandler(v8::Isolate* isolate) const;
  void SetHandler(v8::Isolate* isolate, v8::Local<v8::Value> handler, int type = 0);

  void Clear();

  // Calls, as entries into script through `host` with `owner` as their
  // receiver (a listener object is its own), the listeners of `type`
  // that are there now: what is added meanwhile waits for the next event,
  // what is removed no longer hears this one. A listener may end the
  // owner and this list with it, so `stopped` is asked before each one and
  // nothing of the list is touched once it answers true.
  void Dispatch(PortHost* host, v8::Local<v8::Value> owner, v8::Local<v8::Object> event,
                const std::function<bool()>& stopped, int type = 0);

 private:
  struct Listener;

  std::vector<std::shared_ptr<Listener>> listeners_;
  v8::Global<v8::Function> handler_;
};

}  // namespace platform::content
