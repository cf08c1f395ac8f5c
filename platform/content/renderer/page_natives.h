// The page globals of one renderer context: timers, immediates,
// queueMicrotask, performance, console, atob/btoa, crypto, structuredClone,
// MessageChannel/MessagePort, a stub `process` and, for a frame's
// document, navigator.windowControlsOverlay.
//
// Every function a page sees here is made in the page's own context from
// templates built once per isolate. None of them comes from Node.js: a page
// that reached one of Node's functions could walk to Node's Function
// constructor and out of the page.
//
// Callbacks (timers, immediates, queued microtasks, port listeners) run only
// from tasks of the thread's loop, never inside script that is running
// synchronously. Each such entry into script ends with a microtask
// checkpoint, and an exception it leaves uncaught goes to the host.
//
// Everything runs on the isolate's thread, which must have a task loop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <v8.h>

#include "platform/content/renderer/document_engine.h"
#include "platform/ipc/cloneable_message.h"

namespace platform::content {

// The title-bar area beside the window's caption buttons, in the page's
// coordinates (navigator.windowControlsOverlay); empty when the window
// shows no overlay.
struct TitlebarArea {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool visible() const { return width > 0 && height > 0; }
  bool operator==(const TitlebarArea&) const = default;
};

// What the natives tell the document they belong to.
class PageNativesHost {
 public:
  virtual ~PageNativesHost() = default;

  // One console.* call: its level, its text as formatted, and the line and
  // source (URL) of the script that made it (0 and "" when no script is on
  // the stack).
  virtual void ConsoleMessage(ConsoleLevel level, const std::string& text, int32_t line,
                              const std::string& source) = 0;
  // A callback of the natives threw and nothing caught it: the host
  // dispatches the window's error event and, unless it is cancelled, logs
  // "Uncaught ...". Called with `context` entered.
  virtual void UncaughtException(v8::Local<v8::Context> context, v8::Local<v8::Value> exception,
                                 v8::Local<v8::Message> message) = 0;
};

class PageNatives {
 public:
  // Defines the globals on the global object of `context`, a context of
  // `isolate`. `host` must outlive the natives (or their Shutdown()).
  static std::unique_ptr<PageNatives> Install(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                              PageNativesHost* host);
  // For the start-up snapshot, at build time: the globals without a host
  // and without what is each document's own (the time origin).
  static std::unique_ptr<PageNatives> InstallForSnapshot(v8::Isolate* isolate,
                                                         v8::Local<v8::Context> context);
  // For a context deserialised from that snapshot, its globals in place:
  // the natives that serve them, with the document's own time origin.
  static std::unique_ptr<PageNatives> Attach(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                             PageNativesHost* host);
  // The natives installed in `context`, or null.
  static PageNatives* From(v8::Local<v8::Context> context);

  // Shuts down if that has not happened yet.
  virtual ~PageNatives() = default;

  // Cancels every timer and immediate and closes every port of the context;
  // no callback runs and no host call is made afterwards. The globals stay
  // defined but do nothing.
  virtual void Shutdown() = 0;
  // Deletes the stub `process` global (the document's load is over).
  virtual void RemoveProcessStub() = 0;
  // navigator.windowControlsOverlay: the first call after the document's
  // navigator exists defines it, answering `area`; a later call with
  // another area dispatches its geometrychange event.
  virtual void SetTitlebarArea(const TitlebarArea& area) = 0;

  // The context's time origin, in milliseconds since the Unix epoch
  // (performance.timeOrigin).
  virtual double time_origin() const = 0;
  // Timers and immediates waiting to fire.
  virtual size_t pending_callback_count() const = 0;

  // Runs `function` with `receiver` and `args` as an entry into script of
  // this context, as the natives run their own callbacks: a microtask
  // checkpoint when it returns, an uncaught exception to the host. Empty
  // when it threw (or after Shutdown()).
  virtual v8::MaybeLocal<v8::Value> CallAsEntry(v8::Local<v8::Function> function,
                                                v8::Local<v8::Value> receiver, int argc,
                                                v8::Local<v8::Value> argv[]) = 0;
};

// What page code tells the process's debugging agent, when there is one
// (it sets these on the renderer's main thread before any page runs).
struct DevToolsHooks {
  // Whether the page's console calls in `isolate` should also reach the
  // isolate's own console (the one V8's inspector hears). Any thread.
  bool (*console_wanted)(v8::Isolate* isolate) = nullptr;
  // An exception no page code caught, with the text the page's console
  // logged for it and where it was thrown.
  void (*uncaught)(v8::Local<v8::Context> context, v8::Local<v8::Value> exception,
                   const std::string& text, const std::string& url, int32_t line) = nullptr;
};
DevToolsHooks& GetDevToolsHooks();

struct NativeReference;
// Every callback the natives' templates and functions hold (message ports
// included), for the start-up snapshot's table.
void AppendPageNativesReferences(std::vector<NativeReference>* out);

// ---- Structured clone ----------------------------------------------------------

// Writes `value` into `message` with the ports of `transfer` (a list of
// MessagePort objects; they may appear inside the value) taken out of their
// ports, which are left neutered. Every entry of `transfer` is checked
// before any port is touched. On failure throws a DataCloneError (or a
// TypeError for a bad transfer list) into the isolate and returns false,
// leaving every port as it was. Runs in the current context.
bool SerializePageValue(v8::Isolate* isolate, v8::Local<v8::Value> value,
                        v8::Local<v8::Value> transfer, ipc::CloneableMessage* message);
// Reads a message written as above in the current context: the value, and
// in *ports a new, unstarted port per channel of the message, in order.
// Empty with nothing pending when the bytes do not read as a value.
v8::MaybeLocal<v8::Value> DeserializePageValue(v8::Isolate* isolate, ipc::CloneableMessage message,
                                               std::vector<v8::Local<v8::Object>>* ports);

// ---- Message ports -------------------------------------------------------------

// A new MessagePort of `context` (whose natives must be installed), bound
// to `channel` and not started. Empty if the channel is invalid or the
// context has no natives.
v8::MaybeLocal<v8::Object> CreateMessagePort(v8::Local<v8::Context> context,
                                             ipc::MessagePortChannel channel);
// Whether `value` is a MessagePort that still holds its channel.
bool IsTransferableMessagePort(v8::Local<v8::Value> value);
// Takes the channel out of a MessagePort, leaving the port neutered.
// Nullopt (and the value untouched) for anything but a port that still
// holds its channel.
std::optional<ipc::MessagePortChannel> TakeMessagePortChannel(v8::Local<v8::Value> value);

}  // namespace platform::content
