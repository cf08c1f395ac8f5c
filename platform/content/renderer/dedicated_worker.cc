/*
 * Runs dedicated workers, each on a thread of its own beside a second thread that does its loads.
 * On the parent's thread a registry behind the script class `Worker` makes a record and a worker
 * handle per worker; on the worker's thread a scope owns the isolate, context, module table and
 * the callbacks script waits on. The sides share one mutex-guarded block of state and otherwise
 * talk by posted tasks: messages, broadcasts and blob answers go down, while messages, errors,
 * console text and channel holds go up. Synchronous loads and IndexedDB calls block the worker's
 * thread until answered or until termination wakes them. Ending a worker must drop its parent
 * first, then stop its thread, then the loader's.
 */
#include "platform/content/scheme_registry.h"
#include "platform/content/renderer/dedicated_worker.h"

#include <node.h>
#include <uv.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/base/weak_ptr.h"
#include "platform/binding/isolate_holder.h"
#include "platform/content/content_client.h"
#include "platform/content/renderer/document_engine_internal.h"
#include "platform/content/renderer/document_engine_names.h"
#include "platform/content/renderer/document_engine_urls.h"
#include "platform/content/renderer/indexed_db_natives.h"
#include "platform/content/renderer/page_crypto.h"
#include "platform/content/renderer/page_zlib.h"
#include "platform/content/secure_context.h"
#include "platform/content/renderer/page_natives.h"
#include "platform/ipc/names.h"
#include "platform/net/net_errors.h"
#include "platform/net/url_loader_interfaces.h"
#include "platform/binding/converter.h"

namespace platform::content {
namespace {

using engine_internal::LoadRequest;
using engine_internal::LoadResult;
using engine_internal::PendingLoad;

// Atomic because it is set on one thread and read on others: each scope reads it on its own new
// thread. While it is null, DedicatedWorker::Start makes no worker, so a scope that exists has a
// platform.
std::atomic<node::MultiIsolatePlatform*> g_worker_platform{nullptr};

// How often the platform's foreground tasks for a worker's isolate run.
constexpr int kPlatformTaskIntervalMs = 50;

using platform::binding::StringToV8;

// Converts as script's String() would, so a toString that throws, or a symbol, leaves an empty
// result instead of a crash. The exception stays pending unless the caller has a TryCatch. The
// explicit length keeps embedded NUL characters.
std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  v8::String::Utf8Value text(isolate, value);
  return *text ? std::string(*text, text.length()) : std::string();
}

// Only schedules the exception in the isolate; C++ goes on running. A callback must return
// straight after this, without calling into script again.
void Throw(v8::Isolate* isolate, std::string_view text) {
  isolate->ThrowException(v8::Exception::Error(StringToV8(isolate, text)));
}

// Makes a plain Error whose `name` is overwritten, so script can tell a SyntaxError, NetworkError
// or SecurityError by name, though the object is no DOMException. As with Throw, the caller has to
// return at once.
void ThrowTyped(v8::Isolate* isolate, std::string_view name, std::string_view text) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> error = v8::Exception::Error(StringToV8(isolate, text));
  error.As<v8::Object>()->Set(context, StringToV8(isolate, "name"), StringToV8(isolate, name)).Check();
  isolate->ThrowException(error);
}

// Compiles and runs a classic script under `url`; empty when it threw.
v8::MaybeLocal<v8::Value> RunClassicScript(v8::Local<v8::Context> context, const std::string& source,
                                           const std::string& url) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::ScriptOrigin origin(isolate, StringToV8(isolate, url));
  v8::ScriptCompiler::Source script_source(StringToV8(isolate, source), origin);
  v8::Local<v8::Script> script;
  // Compile and run failures both come back empty with the exception still pending: there is no
  // TryCatch here, so the caller decides whether it is reported or passed on to script. `url`
  // becomes the script's resource name, which error messages and import() later read.
  if (!v8::ScriptCompiler::Compile(context, &script_source).ToLocal(&script)) return {};
  return script->Run(context);
}

// Runs `source`, a function expression, and calls it with `arg`.
v8::MaybeLocal<v8::Value> CallBootstrap(v8::Local<v8::Context> context, std::string_view source,
                                        std::string_view name, v8::Local<v8::Value> arg) {
  v8::Local<v8::Value> fn;
  // The source must evaluate to a function, which is why the bootstrap scripts are parenthesised
  // function expressions. A script that gives anything else yields an empty result with no
  // exception pending, so callers test for emptiness and not for a caught error.
  if (!RunClassicScript(context, std::string(source), std::string(name)).ToLocal(&fn) ||
      !fn->IsFunction())
    return {};
  return fn.As<v8::Function>()->Call(context, v8::Undefined(context->GetIsolate()), 1, &arg);
}

// The largest broadcast message the browser takes (its frame interface
// refuses a larger one as a bad message): a worker gets a RangeError first.
constexpr size_t kMaxWorkerBroadcastBytes = 128 * 1024 * 1024;

// Keeps the string's UTF-16 units as they are, unlike ToUtf8, so a channel name with an unpaired
// surrogate still equals itself after going through native code and back.
std::u16string ToUtf16(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  v8::String::Value text(isolate, value);
  return std::u16string(reinterpret_cast<const char16_t*>(*text), static_cast<size_t>(text.length()));
}

v8::Local<v8::String> Utf16ToV8(v8::Isolate* isolate, const std::u16string& text) {
  return v8::String::NewFromTwoByte(isolate, reinterpret_cast<const uint16_t*>(text.data()),
                                    v8::NewStringType::kNormal, static_cast<int>(text.size()))
      .ToLocalChecked();
}

// A blob's load: its bytes, or not found.
LoadResult BlobLoadResult(const std::optional<engine_urls::BlobUrlEntry>& entry) {
  LoadResult result;
  if (!entry) {
    // An absent entry is reported as a load error and not as a status, so `status` stays unset and
    // callers must look at `error` first.
    result.error = net::ERR_FILE_NOT_FOUND;
    return result;
  }
  result.status = 200;
  result.status_text = "OK";
  result.headers.emplace_back("Content-Length", std::to_string(entry->bytes.size()));
  // The type header is left out for an untyped blob, so script sees no Content-Type instead of an
  // empty one. Content-Length is always the full size, 0 for an empty blob.
  if (!entry->type.empty()) result.headers.emplace_back("Content-Type", entry->type);
  result.body.Append(entry->bytes);
  return result;
}

bool SameOrigin(const base::Url& a, const base::Url& b) {
  // A blob: URL is of the origin that made it; an opaque one is nobody's.
  if (a.SchemeIs("blob") || b.SchemeIs("blob")) {
    // When either URL is a blob:, both are compared by the origin string of the URL table. The
    // "null" test makes two opaque origins differ even when the strings match, so "null" against
    // "null" gives false.
    const std::string origin = engine_urls::OriginOf(a);
    return origin != "null" && origin == engine_urls::OriginOf(b);
  }
  // The effective port fills in the scheme's default, so an https URL without a port and one that
  // spells out 443 are of one origin, while http and https on the same host are not.
  return a.scheme() == b.scheme() && a.host() == b.host() &&
         a.EffectiveIntPort() == b.EffectiveIntPort();
}

// The worker's global scope, made in the worker's context from what the
// native side hands it. Returns the functions the native side calls.
constexpr std::string_view kWorkerScopeScript = R"js((function (native) {
  'use strict';
  const global = globalThis;
  const listeners = new Map();
  const handlers = { message: null, messageerror: null, error: null };
  const define = (name, value) => Object.defineProperty(global, name, {
    value, writable: true, configurable: true, enumerable: true });
  const makeEvent = (type, init) => {
    const event = { type, target: global, currentTarget: global, bubbles: false,
                    cancelable: type === 'error', defaultPrevented: false,
                    timeStamp: global.performance ? global.performance.now() : 0, ...init };
    let stopped = false;
    event.preventDefault = () => { if (event.cancelable) event.defaultPrevented = true; };
    event.stopPropagation = () => {};
    event.stopImmediatePropagation = () => { stopped = true; };
    Object.defineProperty(event, '_stopped', { get: () => stopped });
    return event;
  };
  // Every listener runs even when an earlier one throws; the first
  // exception is reported once all have run.
  const dispatch = (event) => {
    let failure = null;
    const handler = handlers[event.type];
    if (typeof handler === 'function') {
      try {
        if (event.type === 'error') {
          if (handler.call(global, event.message, event.filename, event.lineno, event.colno,
                           event.error) === true) event.preventDefault();
        } else {
          handler.call(global, event);
        }
      } catch (e) { failure = failure || { e }; }
    }
    for (const listener of [...(listeners.get(event.type) || [])]) {
      if (event._stopped) break;
      try {
        if (typeof listener === 'function') listener.call(global, event);
        else listener.handleEvent(event);
      } catch (e) { failure = failure || { e }; }
    }
    if (failure) native.report(failure.e);
    return !event.defaultPrevented;
  };
  for (const type of Object.keys(handlers)) {
    Object.defineProperty(global, 'on' + type, {
      get: () => handlers[type],
      set: (value) => { handlers[type] = typeof value === 'function' ? value : null; },
      configurable: true, enumerable: true });
  }
  define('self', global);
  define('name', native.name);
  const href = native.href;
  define('location', Object.freeze({ href, toString: () => href }));
  define('postMessage', function postMessage(message, transfer) {
    let list = [];
    if (Array.isArray(transfer)) list = transfer;
    else if (transfer && typeof transfer === 'object' && transfer.transfer !== undefined)
      list = transfer.transfer;
    native.post(message, list);
  });
  define('close', function close() { native.close(); });
  define('importScripts', function importScripts(...urls) {
    native.importScripts(urls.map(String));
  });
  define('addEventListener', function addEventListener(type, listener) {
    if (listener == null) return;
    type = String(type);
    if (!listeners.has(type)) listeners.set(type, []);
    const list = listeners.get(type);
    if (!list.includes(listener)) list.push(listener);
  });
  define('removeEventListener', function removeEventListener(type, listener) {
    const list = listeners.get(String(type));
    const at = list ? list.indexOf(listener) : -1;
    if (at >= 0) list.splice(at, 1);
  });
  define('dispatchEvent', function dispatchEvent(event) { return dispatch(event); });
  return {
    message: (data, ports) => { dispatch(makeEvent('message', { data, ports })); },
    messageerror: () => { dispatch(makeEvent('messageerror', { data: null, ports: [] })); },
    error: (message, filename, lineno, colno, error) =>
      dispatch(makeEvent('error', { message, filename, lineno, colno, error })),
  };
}))js";

// The page's `Worker`, made in the page's context.
constexpr std::string_view kPageWorkerScript = R"js((function (native) {
  'use strict';
  const create = native.create;
  const makeEvent = (target, type, init) => {
    const event = { type, target, currentTarget: target, bubbles: false,
                    cancelable: type === 'error', defaultPrevented: false, ...init };
    let stopped = false;
    event.preventDefault = () => { if (event.cancelable) event.defaultPrevented = true; };
    event.stopPropagation = () => {};
    event.stopImmediatePropagation = () => { stopped = true; };
    Object.defineProperty(event, '_stopped', { get: () => stopped });
    return event;
  };
  class Worker {
    #handle;
    #listeners = new Map();
    #handlers = { message: null, messageerror: null, error: null };
    constructor(url, options = undefined) {
      if (arguments.length === 0) throw new TypeError(native.noUrl);
      const name = options != null && options.name !== undefined ? String(options.name) : '';
      const kind = options != null && options.type !== undefined ? String(options.type) : 'classic';
      if (kind !== 'classic' && kind !== 'module') throw new TypeError(native.badType + kind);
      this.#handle = create(String(url), name, kind === 'module',
                            (type, a, b, c, d) => this.#deliver(type, a, b, c, d));
    }
    postMessage(message, transfer = undefined) {
      let list = [];
      if (Array.isArray(transfer)) list = transfer;
      else if (transfer && typeof transfer === 'object' && transfer.transfer !== undefined)
        list = transfer.transfer;
      this.#handle.post(message, list);
    }
    terminate() { this.#handle.terminate(); }
    get onmessage() { return this.#handlers.message; }
    set onmessage(value) { this.#handlers.message = typeof value === 'function' ? value : null; }
    get onmessageerror() { return this.#handlers.messageerror; }
    set onmessageerror(value) { this.#handlers.messageerror = typeof value === 'function' ? value : null; }
    get onerror() { return this.#handlers.error; }
    set onerror(value) { this.#handlers.error = typeof value === 'function' ? value : null; }
    addEventListener(type, listener) {
      if (listener == null) return;
      type = String(type);
      if (!this.#listeners.has(type)) this.#listeners.set(type, []);
      const list = this.#listeners.get(type);
      if (!list.includes(listener)) list.push(listener);
    }
    removeEventListener(type, listener) {
      const list = this.#listeners.get(String(type));
      const at = list ? list.indexOf(listener) : -1;
      if (at >= 0) list.splice(at, 1);
    }
    dispatchEvent(event) { return this.#dispatch(event); }
    #dispatch(event) {
      let failure = null;
      const handler = this.#handlers[event.type];
      if (typeof handler === 'function') {
        try {
          if (handler.call(this, event) === false && event.type === 'error') event.preventDefault();
        } catch (e) { failure = failure || { e }; }
      }
      for (const listener of [...(this.#listeners.get(event.type) || [])]) {
        if (event._stopped) break;
        try {
          if (typeof listener === 'function') listener.call(this, event);
          else listener.handleEvent(event);
        } catch (e) { failure = failure || { e }; }
      }
      if (failure) throw failure.e;
      return !event.defaultPrevented;
    }
    // Whether nobody cancelled the event.
    #deliver(type, a, b, c, d) {
      let init;
      if (type === 'message') init = { data: a, ports: b };
      else if (type === 'error') init = { message: a, filename: b, lineno: c, colno: d, error: null };
      else init = { data: null, ports: [] };
      return this.#dispatch(makeEvent(this, type, init));
    }
  }
  Object.defineProperty(globalThis, 'Worker', {
    value: Worker, writable: true, configurable: true, enumerable: false });
}))js";

}  // namespace

// Has to be called before the first worker is started; a scope copies the pointer when it is built
// and does not look again.
void SetWorkerPlatform(node::MultiIsolatePlatform* platform) { g_worker_platform = platform; }
node::MultiIsolatePlatform* GetWorkerPlatform() { return g_worker_platform; }

// For a host whose loader factory lives on the calling thread. An empty remote means there is none
// to clone or no pipe could be made; the worker then starts with its factory unbound. Scope
// overrides this, since its factory belongs to another thread.
ipc::PendingRemote<net::URLLoaderFactory> PageWorkersHost::CloneWorkerLoaderFactory() {
  net::URLLoaderFactory* factory = WorkerLoaderFactory();
  if (!factory) return {};
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
  if (!remote.is_valid()) return {};
  factory->Clone(std::move(receiver));
  return std::move(remote);
}

// ---- The worker's side ---------------------------------------------------------

// Lives on the worker's thread: made by its first task, deleted by its
// last.
class DedicatedWorker::Scope : public PageNativesHost, public PageWorkersHost {
 public:
  Scope(std::shared_ptr<Shared> shared, Params params);
  ~Scope() override;

  // Runs as the worker thread's first task and does the whole start-up, including the main script,
  // before it returns. Messages posted meanwhile wait in the thread's queue, so script has had the
  // chance to set its handlers before the first one is delivered.
  void Start();
  void Deliver(ipc::CloneableMessage message);
  void DispatchIndexedDBEvent(DocumentEngine::IndexedDBEvent event, int64_t id, int64_t a,
                              int64_t b);
  // Runs `call` with the parent client's IndexedDB road on the parent's
  // thread and waits for it; false when it did not run (no host, or the
  // worker is being terminated).
  bool OnParentIndexedDB(std::function<void(IndexedDBHost*)> call);
  // Undoes Start, whatever part of it ran. Idempotent.
  void Teardown();
  // The worker's close().
  void Close();
  // Calls `function` as a task's entry into script, for callers outside the class. False means the
  // worker has closed or was never set up, and that nothing ran; an exception thrown by the
  // function still counts as true.
  bool CallAsEntry(v8::Local<v8::Function> function, int argc, v8::Local<v8::Value>* argv) {
    if (closing_ || !natives_) return false;
    natives_->CallAsEntry(function, v8::Undefined(isolate_), argc, argv);
    return true;
  }

  // PageNativesHost
  void ConsoleMessage(ConsoleLevel level, const std::string& text, int32_t line,
                      const std::string& source) override;
  // Called by the natives for an exception that escaped an entry call. It goes the same way as a
  // main script's failure: to the worker's own error handlers first, and to the parent unless they
  // cancel it.
  void UncaughtException(v8::Local<v8::Context> context, v8::Local<v8::Value> exception,
                         v8::Local<v8::Message> message) override;

  // PageWorkersHost: the workers this worker makes.
  base::Url WorkerBaseUrl() override { return params_.script_url; }
  // The factory is bound on the loader's thread and cannot be handed out as a pointer here. Nested
  // workers get theirs through CloneWorkerLoaderFactory instead.
  net::URLLoaderFactory* WorkerLoaderFactory() override { return nullptr; }
  ipc::PendingRemote<net::URLLoaderFactory> CloneWorkerLoaderFactory() override;
  ContentRendererClient* WorkerClient() override { return params_.client; }
  std::optional<std::string> ReadWorkerBlob(const base::Url& url) override {
    // The look-up is made with this worker's origin and opaque id, the same pair its own blob:
    // URLs were registered under. A nested worker can therefore be started from a blob its creator
    // may read, and from no other.
    std::optional<engine_urls::BlobUrlEntry> entry =
        engine_urls::FindBlobUrl(url.spec(), params_.origin, params_.opaque_id);
    if (!entry) return std::nullopt;
    return std::move(entry->bytes);
  }
  std::string WorkerOrigin() override { return params_.origin; }
  void WorkersBroadcastHeld(const std::u16string& name, bool held) override;
  void ReadOtherRendererBlob(const std::string& url,
                             base::OnceCallback<void(std::optional<engine_urls::BlobUrlEntry>)> done) override {
    // An opaque origin has nobody to share with and a closed worker wants no answer, so `done`
    // runs at once, inside this call. Otherwise it runs in a later task, so callers have to cope
    // with both.
    if (params_.origin == "null" || closing_) {
      std::move(done).Run(std::nullopt);
      return;
    }
    const int id = next_blob_read_++;
    // Stored before the request is posted, under an id that travels to the parent and back through
    // DeliverBlobRead and BlobReadDone. Teardown clears the map, and reads still open then are
    // dropped without an answer.
    blob_reads_[id] = std::move(done);
    PostToParent(base::BindOnce(
        [](std::string url, int id, WorkerParentClient* parent) { parent->OnWorkerReadBlob(url, id); }, url,
        id));
  }
  void BlobReadDone(int id, std::optional<engine_urls::BlobUrlEntry> blob) {
    auto it = blob_reads_.find(id);
    // An unknown id is one already answered or cleared. The callback is moved out and its entry
    // erased before it runs, so it may start another read without disturbing this iterator.
    if (it == blob_reads_.end()) return;
    auto done = std::move(it->second);
    blob_reads_.erase(it);
    std::move(done).Run(std::move(blob));
  }
  void WorkersBlobUrl(const std::string& url, const std::string& type, const std::string& bytes,
                      bool made) override {
    PostToParent(base::BindOnce(
        [](std::string url, std::string type, std::string bytes, bool made, WorkerParentClient* parent) {
          parent->OnWorkerBlobUrl(url, type, bytes, made);
        },
        url, type, bytes, made));
  }
  void WorkersBroadcastPost(const std::u16string& name, const std::vector<uint8_t>& message) override;
  // A message from the parent for the channels `name` here and below.
  void DeliverBroadcast(const std::u16string& name, const std::vector<uint8_t>& message);
  const void* WorkerOpaqueId() override { return params_.opaque_id; }
  void WorkerConsoleMessage(ConsoleLevel level, const std::string& text, int32_t line,
                            const std::string& source) override {
    ConsoleMessage(level, text, line, source);
  }

 private:
  // One loaded module with the URL it was loaded from. The URL is both the key that keeps a module
  // from loading twice and the base its own imports are resolved against.
  struct ModuleRecord {
    v8::Global<v8::Module> module;
    std::string url;
  };
  // A rejection waiting to be logged. Line and source are captured at the time of the rejection,
  // because by the time the task logs it the stack that caused it is gone.
  struct Rejection {
    v8::Global<v8::Promise> promise;
    v8::Global<v8::Value> reason;
    int32_t line = 0;
    std::string source;
  };
  static void OnPromiseReject(v8::PromiseRejectMessage message);
  void ReportRejections();
  // The External carries a bare Scope pointer. It holds because the context, and with it the
  // functions made with it, is torn down by the scope itself while the isolate is still entered.
  static Scope* From(const v8::FunctionCallbackInfo<v8::Value>& info) {
    return static_cast<Scope*>(info.Data().As<v8::External>()->Value());
  }
  static void PostCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void CloseCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void ImportScriptsCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void ReportCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void FetchCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void CreateObjectUrlCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void FetchStreamCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void FetchStreamCancelCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  // A stream's head (0), a piece of its body (1, `bytes`) or its end (2,
  // `bytes` its URL).
  void StreamEvent(int id, int kind, LoadResult result, std::string bytes);
  void CancelStream(int id);
  static void BroadcastJoinCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void BroadcastLeaveCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void BroadcastPostCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  // Tells the parent when the worker's hold of channels `name` (its own
  // or its workers') begins or ends.
  void UpdateBroadcastHold(const std::u16string& name);
  // To the worker's own channels `name`, when it holds any.
  void DeliverToOwnChannels(const std::u16string& name, const std::vector<uint8_t>& message);
  static void RevokeObjectUrlCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  // A blob: URL's load from the renderer's table, for the worker's origin.
  LoadResult LoadBlob(const std::string& url, bool get);
  static void ModuleRejectedCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static v8::MaybeLocal<v8::Module> ResolveModule(v8::Local<v8::Context> context,
                                                  v8::Local<v8::String> specifier,
                                                  v8::Local<v8::FixedArray> assertions,
                                                  v8::Local<v8::Module> referrer);
  static v8::MaybeLocal<v8::Promise> ImportDynamically(v8::Local<v8::Context> context,
                                                       v8::Local<v8::Data> options,
                                                       v8::Local<v8::Value> resource_name,
                                                       v8::Local<v8::String> specifier,
                                                       v8::Local<v8::FixedArray> assertions);
  static void InitializeImportMeta(v8::Local<v8::Context> context, v8::Local<v8::Module> module,
                                   v8::Local<v8::Object> meta);

  bool InstallScope(v8::Local<v8::Context> context);
  bool InstallGlobals(v8::Local<v8::Context> context);
  void RunModuleScript(v8::Local<v8::Context> context, const std::string& source);
  // `specifier` read against `base`: a URL, or relative to `base`; of the
  // worker's origin. Throws a TypeError otherwise.
  bool ResolveModuleUrl(const std::string& base, const std::string& specifier, base::Url* url);
  // The module at `url`, loaded, compiled and registered with every module
  // it imports (`source`: its text, already loaded). Throws when one does
  // not resolve, load or compile; empty without an exception once the
  // worker is being terminated.
  v8::MaybeLocal<v8::Module> LoadModuleGraph(const base::Url& url, const std::string* source);
  const ModuleRecord* FindModule(v8::Local<v8::Module> module) const;
  void FetchDone(int id, LoadResult result);
  // Blocks until the loader answers or the worker is terminated.
  LoadResult LoadSync(const base::Url& url);
  void ReportException(v8::Local<v8::Value> exception, v8::Local<v8::Message> message);
  void PostToParent(base::OnceCallback<void(WorkerParentClient*)> call);
  void FlushPlatformTasks();

  // Co-owned with the parent's handle and with every posted task, so a task that runs late finds
  // the block alive even if its scope or handle is gone.
  std::shared_ptr<Shared> shared_;
  Params params_;
  node::MultiIsolatePlatform* platform_ = nullptr;
  uv_loop_t loop_{};
  // Teardown may run after a start that stopped early, so the loop is tracked apart from the
  // isolate and closed only if it was opened.
  bool loop_initialized_ = false;
  std::unique_ptr<binding::IsolateHolder> holder_;
  v8::Isolate* isolate_ = nullptr;
  v8::Global<v8::Context> context_;
  std::unique_ptr<PageNatives> natives_;
  std::unique_ptr<PageWorkers> workers_;
  // The object the scope script returned, with the functions `message`, `messageerror` and
  // `error`. Deliver and ReportException look them up by name, so the names in the script and in
  // those methods must agree.
  v8::Global<v8::Object> dispatch_;
  // What the worker's globals script gave back (broadcastMessage).
  v8::Global<v8::Object> globals_;
  // Broadcast channel names the worker's script holds, those its workers
  // hold, and those the parent was told of.
  std::set<std::u16string> own_channels_, child_channels_, held_channels_;
  // The worker's IndexedDB road to its page (see WorkerIndexedDB), what
  // the natives use while the context lives, and the script's side of
  // what the browser tells it.
  std::unique_ptr<IndexedDBHost> indexed_db_;
  // A separate pointer because the IndexedDB natives are given its address, not its value. Setting
  // it to null in Teardown cuts them off while their functions may still exist.
  IndexedDBHost* indexed_db_host_ = nullptr;
  v8::Global<v8::Function> indexed_db_event_;
  // Every module of the worker, each loaded once (by URL).
  std::vector<ModuleRecord> modules_;
  // The callbacks of the fetches under way, by id.
  std::map<int, v8::Global<v8::Function>> fetches_;
  // Ids of fetches on the worker's side only. The loader's thread numbers its loads with its own
  // counter, so one fetch may well be 3 here and 7 there.
  int next_fetch_ = 1;
  // The listeners of the streams under way (EventSource), by id; their
  // loads are the loader thread's, under the id negated.
  std::map<int, v8::Global<v8::Function>> streams_;
  int next_stream_ = 1;
  // Reads of other renderers' blob: URLs asked of the parent, by id.
  std::map<int, base::OnceCallback<void(std::optional<engine_urls::BlobUrlEntry>)>> blob_reads_;
  int next_blob_read_ = 1;
  // Rejected promises without a handler, logged once the task ends unless
  // one was added meanwhile.
  std::vector<Rejection> rejections_;
  // Keeps one reporting task for a burst of rejections: the first posts it, the rest only add to
  // the list, and the task clears the flag before it logs.
  bool rejection_task_posted_ = false;
  // This flag and the next record which observers were told that the context is ready, so that
  // Teardown says goodbye only to those, even when Start returned half-way.
  bool ready_heard_ = false;
  bool hooks_heard_ = false;
  // Set by the script's close() and never cleared. The thread and isolate live on until the parent
  // terminates the worker; in between, the entry points test this flag and drop what arrives.
  bool closing_ = false;
  bool torn_down_ = false;
  // True while the script's error handlers run. It stops an error thrown by such a handler from
  // being dispatched to the same handlers again without end.
  bool reporting_ = false;
  // Used by tasks that come back from other threads. The pointer may be carried across threads but
  // is only tested on the worker's own. Being the last member it is destroyed first, before
  // anything such a task would touch.
  base::WeakPtrFactory<Scope> weak_factory_{this};
};

namespace {
// The scope running on this thread.
thread_local DedicatedWorker::Scope* t_current_scope = nullptr;
}  // namespace

// A worker's IndexedDB: each call runs on its page's thread, on the page's
// road to the browser (the frame's, whose storage key the browser checks),
// while the worker's thread waits for it, as the page's own calls wait for
// the browser.
class WorkerIndexedDB : public IndexedDBHost {
 public:
  // Holds the scope without owning it; the scope owns this object. The calls below follow one
  // pattern: `ok` is written by the lambda on the parent's thread, and is read only after
  // OnParentIndexedDB has returned true, which `&&` guarantees by its order. When the result is
  // false the out parameters may not have been written.
  explicit WorkerIndexedDB(DedicatedWorker::Scope* scope) : scope_(scope) {}

  bool OpenIndexedDB(const std::string& key, const std::u16string& name, StoredIndexedDB* out) override {
    bool ok = false;
    return scope_->OnParentIndexedDB([&](IndexedDBHost* h) { ok = h->OpenIndexedDB(key, name, out); }) && ok;
  }
  bool CommitIndexedDB(const std::string& key, const std::u16string& name, IndexedDBChanges changes,
                       std::pair<int64_t, int64_t>* generations) override {
    bool ok = false;
    return scope_->OnParentIndexedDB([&](IndexedDBHost* h) {
      // The lambda runs at most once, so moving `changes` out of it costs nothing and spares a
      // copy of what may be a large commit.
      ok = h->CommitIndexedDB(key, name, std::move(changes), generations);
    }) && ok;
  }
  bool DeleteIndexedDB(const std::string& key, const std::u16string& name) override {
    bool ok = false;
    return scope_->OnParentIndexedDB([&](IndexedDBHost* h) { ok = h->DeleteIndexedDB(key, name); }) && ok;
  }
  bool AcquireIndexedDBTurn(const std::string& key, const std::u16string& name, int64_t* ticket,
                            bool* granted) override {
    bool ok = false;
    return scope_->OnParentIndexedDB([&](IndexedDBHost* h) {
      ok = h->AcquireIndexedDBTurn(key, name, ticket, granted);
    }) && ok;
  }
  void ReleaseIndexedDBTurn(int64_t ticket) override {
    // There is no result to give back, but the call still waits for the parent, so a release is
    // finished before the script goes on to ask for the next turn.
    scope_->OnParentIndexedDB([&](IndexedDBHost* h) { h->ReleaseIndexedDBTurn(ticket); });
  }
  bool ConnectIndexedDB(bool connect, const std::string& key, const std::u16string& name,
                        int64_t* connection, std::vector<int64_t>* peers) override {
    bool ok = false;
    return scope_->OnParentIndexedDB([&](IndexedDBHost* h) {
      ok = h->ConnectIndexedDB(connect, key, name, connection, peers);
    }) && ok;
  }
  void IndexedDBConnectionChanged(bool closed, int64_t connection) override {
    scope_->OnParentIndexedDB([&](IndexedDBHost* h) { h->IndexedDBConnectionChanged(closed, connection); });
  }
  void SendIndexedDBVersionChange(const std::string& key, const std::u16string& name,
                                  int64_t connection, int64_t old_version, int64_t new_version) override {
    scope_->OnParentIndexedDB([&](IndexedDBHost* h) {
      h->SendIndexedDBVersionChange(key, name, connection, old_version, new_version);
    });
  }
  bool RefreshIndexedDB(const std::string& key, const std::u16string& name, int64_t generation,
                        IndexedDBRefresh* out) override {
    bool ok = false;
    return scope_->OnParentIndexedDB([&](IndexedDBHost* h) {
      ok = h->RefreshIndexedDB(key, name, generation, out);
    }) && ok;
  }
  bool ListIndexedDB(const std::string& key,
                     std::vector<std::pair<std::u16string, int64_t>>* out) override {
    bool ok = false;
    return scope_->OnParentIndexedDB([&](IndexedDBHost* h) { ok = h->ListIndexedDB(key, out); }) && ok;
  }

 private:
  DedicatedWorker::Scope* const scope_;
};

// What the two sides of a worker share. `mutex` guards the isolate pointer, the terminating flag
// and the boxes blocked calls wait on. The remaining fields are not locked; each belongs to one
// thread, and may be used only there.
struct DedicatedWorker::Shared {
  std::mutex mutex;
  // One condition for all waits of the worker's thread. Each waiter tests its own box together
  // with `terminating`, so an unrelated wake-up just puts it back to sleep.
  std::condition_variable changed;
  // The worker's isolate while it lives (for TerminateExecution).
  v8::Isolate* isolate = nullptr;
  // Goes from false to true once and under the mutex. It ends waits whose answer can no longer
  // come, because the parent's thread is by then busy joining the worker.
  bool terminating = false;

  // Parent's thread only; null once terminated.
  WorkerParentClient* parent = nullptr;
  // The thread the worker was started from. Set before the worker's thread is started and not
  // changed after, so the worker reads it without the lock.
  base::SingleThreadTaskRunnerPtr parent_runner;

  std::unique_ptr<base::Thread> thread;
  // Loads need a thread of their own: the worker's thread sleeps during importScripts, module
  // loads and the main script's load, and could not run the callbacks that would wake it.
  std::unique_ptr<base::Thread> loader_thread;
  // The worker's thread only.
  std::unique_ptr<Scope> scope;

  // The loader's thread only.
  ipc::Remote<net::URLLoaderFactory> factory;
  // Holds each load for as long as it runs; erasing an entry drops it. Fetches and synchronous
  // loads use positive keys from next_load, streams the negative of their own id: stream 1 sits at
  // -1 and the first load at 1, so the two numberings cannot collide.
  std::map<int, std::unique_ptr<PendingLoad>> loads;
  int next_load = 1;
};

// Runs on the worker's thread but does no work there yet. Start is separate so that the scope is
// already stored in the shared block when script first runs.
DedicatedWorker::Scope::Scope(std::shared_ptr<Shared> shared, Params params)
    : shared_(std::move(shared)), params_(std::move(params)), platform_(GetWorkerPlatform()) {}

DedicatedWorker::Scope::~Scope() { Teardown(); }

void DedicatedWorker::Scope::Start() {
  // V8's module, import.meta and rejection callbacks carry no pointer of ours, so they find their
  // scope through this thread-local. It has to be set before any script runs.
  t_current_scope = this;
  CHECK_EQ(uv_loop_init(&loop_), 0);
  loop_initialized_ = true;
  v8::Isolate* isolate = v8::Isolate::Allocate();
  // V8 asks the platform for the isolate's task runner while it is being initialised, so the bare
  // allocation is registered first and only then handed to the holder.
  platform_->RegisterIsolate(isolate, &loop_);
  holder_ = std::make_unique<binding::IsolateHolder>(
      isolate, base::SingleThreadTaskRunner::GetCurrentDefault(),
      binding::IsolateHolder::AccessMode::kSingleThread, binding::IsolateHolder::IsolateType::kWorker);
  isolate_ = holder_->isolate();
  // With this policy microtasks run when the outermost MicrotasksScope closes. Any entry into
  // script therefore needs such a scope, or promise callbacks would stay queued; the one further
  // down serves the main script.
  isolate_->SetMicrotasksPolicy(v8::MicrotasksPolicy::kScoped);
  isolate_->Enter();
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    // Publishing the isolate and reading the flag under one lock closes the race with Terminate.
    // If Terminate came first, the flag is seen here and no script runs; if it comes later, it
    // finds the isolate and can interrupt it.
    shared_->isolate = isolate_;
    if (shared_->terminating) return;
  }
  // Called directly this first time; it then keeps itself going by delayed tasks.
  FlushPlatformTasks();

  v8::HandleScope handles(isolate_);
  v8::Local<v8::Context> context = v8::Context::New(isolate_);
  context_.Reset(isolate_, context);
  v8::Context::Scope context_scope(context);
  natives_ = PageNatives::Install(isolate_, context, this);
  // A worker has no document whose load the stub would serve.
  natives_->RemoveProcessStub();
  // A worker's script is of its document's origin, so its URL says
  // whether it runs in a secure context.
  InstallSecureContextGlobals(context, IsSecureContextUrl(params_.script_url));
  if (!InstallScope(context) || !InstallGlobals(context)) {
    LOG(ERROR) << "the worker scope could not be set up";
    return;
  }
  // This comes back null when the `Worker` class could not be set up. The worker still runs,
  // without workers of its own, which is why later uses test `workers_`.
  workers_ = PageWorkers::Install(isolate_, context, natives_.get(), this);
  // Before the hook: where Node.js starts in the worker, its own tracking
  // of rejections takes over.
  isolate_->SetPromiseRejectCallback(&Scope::OnPromiseReject);
  if (params_.client) {
    // The flag follows the call, so Teardown pairs a ready notice with a destroying one only where
    // the first was really given.
    params_.client->WorkerContextReady(context, params_.kind);
    ready_heard_ = true;
  }
  if (params_.context_hooks) {
    params_.context_hooks->WorkerContextReady(context);
    hooks_heard_ = true;
  }
  // Set after the hook: whatever it started on this isolate does not take
  // the worker's imports.
  isolate_->SetHostImportModuleDynamicallyCallback(&Scope::ImportDynamically);
  isolate_->SetHostInitializeImportMetaObjectCallback(&Scope::InitializeImportMeta);

  const std::string url = params_.script_url.spec();
  LoadResult loaded;
  // A blob: script was already read by the parent when the worker was made. It is dressed up as a
  // 200 answer so that the check below treats both sources alike.
  if (params_.script_source) {
    loaded.status = 200;
    loaded.body.Append(*params_.script_source);
  } else {
    loaded = LoadSync(params_.script_url);
  }
  // Anything but a clean 2xx answer fails the start: a 404 with a perfectly good body is an error
  // too. The worker then stays up with no script until its parent ends it.
  if (loaded.error != 0 || loaded.status < 200 || loaded.status > 299) {
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      // A load cut short by termination looks like a failed one. It is told apart here, so a
      // worker that is stopped while loading reports no error.
      if (shared_->terminating) return;
    }
    WorkerError error;
    error.message = std::string(kWorkerLoadError) + url;
    error.filename = url;
    PostToParent(base::BindOnce(
        [](WorkerError error, WorkerParentClient* parent) { parent->OnWorkerError(std::move(error)); },
        std::move(error)));
    return;
  }
  // Promise callbacks the main script queued run when this scope closes, at the end of Start and
  // after the TryCatch below is gone.
  v8::MicrotasksScope microtasks(isolate_, v8::MicrotasksScope::kRunMicrotasks);
  if (params_.module) return RunModuleScript(context, loaded.body.str());
  v8::TryCatch try_catch(isolate_);
  // Termination also shows up as a caught exception, but it is no error of the script, so it is
  // left out of what is reported.
  if (RunClassicScript(context, loaded.body.str(), url).IsEmpty() && try_catch.HasCaught() &&
      !try_catch.HasTerminated())
    ReportException(try_catch.Exception(), try_catch.Message());
}

// Loads the whole import graph, then links it, then runs it; each step needs the one before. A
// failed step leaves its exception in the TryCatch, reported at the end. If termination
// interrupted the loading there may be none, and nothing is reported.
void DedicatedWorker::Scope::RunModuleScript(v8::Local<v8::Context> context, const std::string& source) {
  v8::TryCatch try_catch(isolate_);
  v8::Local<v8::Module> module;
  v8::Local<v8::Value> result;
  if (LoadModuleGraph(params_.script_url, &source).ToLocal(&module) &&
      module->InstantiateModule(context, &Scope::ResolveModule).FromMaybe(false) &&
      module->Evaluate(context).ToLocal(&result) && result->IsPromise()) {
    // What the module throws, at once or after an await, is the worker's
    // uncaught error.
    v8::Local<v8::Function> report;
    // Evaluate gives a promise, so an exception thrown by the module body shows up as a rejection
    // and not in the TryCatch. The Catch handler turns it into the worker's error event; without
    // it the failure would only reach the console as an unhandled rejection.
    if (v8::Function::New(context, &Scope::ModuleRejectedCallback, v8::External::New(isolate_, this), 1)
            .ToLocal(&report))
      result.As<v8::Promise>()->Catch(context, report).IsEmpty();
  }
  if (try_catch.HasCaught() && !try_catch.HasTerminated())
    ReportException(try_catch.Exception(), try_catch.Message());
}

bool DedicatedWorker::Scope::ResolveModuleUrl(const std::string& base, const std::string& specifier,
                                              base::Url* url) {
  // Only these three prefixes are relative. A bare name such as `lib` is parsed as a URL on its
  // own and fails the validity test below. One starting with two slashes counts as relative, takes
  // its host from the specifier, and must then pass the origin test.
  const bool relative = specifier.starts_with("/") || specifier.starts_with("./") ||
                        specifier.starts_with("../");
  *url = relative ? base::Url(base).Resolve(specifier) : base::Url(specifier);
  if (!url->is_valid()) {
    isolate_->ThrowException(
        v8::Exception::TypeError(StringToV8(isolate_, std::string(kModuleResolveError) + specifier)));
    return false;
  }
  // The comparison is with the worker's script and not with the importing module, so a chain of
  // imports cannot wander from one origin to the next.
  if (!SameOrigin(*url, params_.script_url)) {
    isolate_->ThrowException(
        v8::Exception::TypeError(StringToV8(isolate_, std::string(kModuleImportError) + url->spec())));
    return false;
  }
  return true;
}

const DedicatedWorker::Scope::ModuleRecord* DedicatedWorker::Scope::FindModule(
    v8::Local<v8::Module> module) const {
  // Compares handles by object identity, one by one. The pointer returned is into a vector, and
  // holds only until the next module is registered.
  for (const ModuleRecord& record : modules_)
    if (record.module.Get(isolate_) == module) return &record;
  return nullptr;
}

// Walks the graph depth first, blocking on each load. Registration happens between compiling a
// module and following its imports, and both ends rest on it: shared imports load once and cycles
// come to an end.
v8::MaybeLocal<v8::Module> DedicatedWorker::Scope::LoadModuleGraph(const base::Url& url,
                                                                   const std::string* source) {
  const std::string spec = url.spec();
  // The table is keyed by the full URL. With `a` importing `b` and `b` importing `a`, the second
  // visit to `a` ends here, since it was registered before its imports were followed.
  for (const ModuleRecord& record : modules_)
    if (record.url == spec) return record.module.Get(isolate_);
  std::string text;
  if (source) {
    text = *source;
  } else {
    LoadResult loaded = LoadSync(url);
    // This is LoadSync's answer when the worker is terminated during the wait. Nothing is thrown,
    // because the isolate is already being stopped and the caller only has to unwind.
    if (loaded.error == -3) return {};
    if (loaded.error != 0 || loaded.status < 200 || loaded.status > 299) {
      isolate_->ThrowException(
          v8::Exception::TypeError(StringToV8(isolate_, std::string(kModuleImportError) + spec)));
      return {};
    }
    text = loaded.body.str();
  }
  // The last argument marks the source as a module, which CompileModule requires. The URL as
  // resource name is what import() later receives as the importing script.
  v8::ScriptOrigin origin(isolate_, StringToV8(isolate_, spec), 0, 0, false, -1, v8::Local<v8::Value>(), false,
                          false, true);
  v8::ScriptCompiler::Source compiled_source(StringToV8(isolate_, text), origin);
  v8::Local<v8::Module> module;
  if (!v8::ScriptCompiler::CompileModule(isolate_, &compiled_source).ToLocal(&module)) return {};
  // Must come before the loop over the requests; registered after it, two modules importing each
  // other would recurse without end.
  modules_.push_back(ModuleRecord{v8::Global<v8::Module>(isolate_, module), spec});
  v8::Local<v8::Context> context = isolate_->GetCurrentContext();
  v8::Local<v8::FixedArray> requests = module->GetModuleRequests();
  for (int i = 0; i < requests->Length(); ++i) {
    v8::Local<v8::ModuleRequest> request = requests->Get(context, i).As<v8::ModuleRequest>();
    base::Url target;
    // Imports are resolved against this module's own URL, not the worker's. Either call may fail
    // with an exception pending, which is passed up unchanged through every level of the
    // recursion.
    if (!ResolveModuleUrl(spec, ToUtf8(isolate_, request->GetSpecifier()), &target) ||
        LoadModuleGraph(target, nullptr).IsEmpty())
      return {};
  }
  return module;
}

// V8 calls this during InstantiateModule for each import. It may not load anything and only looks
// up what LoadModuleGraph registered, so it has to resolve a specifier exactly as the loading did;
// both use ResolveModuleUrl for that.
v8::MaybeLocal<v8::Module> DedicatedWorker::Scope::ResolveModule(v8::Local<v8::Context> context,
                                                                 v8::Local<v8::String> specifier,
                                                                 v8::Local<v8::FixedArray>,
                                                                 v8::Local<v8::Module> referrer) {
  v8::Isolate* isolate = context->GetIsolate();
  Scope* self = t_current_scope;
  const ModuleRecord* from = self ? self->FindModule(referrer) : nullptr;
  base::Url url;
  if (!from || !self->ResolveModuleUrl(from->url, ToUtf8(isolate, specifier), &url)) {
    // Throws only for an unknown referrer. When the URL itself was refused, ResolveModuleUrl has
    // already thrown its own, more exact error.
    if (!from)
      isolate->ThrowException(v8::Exception::TypeError(
          StringToV8(isolate, std::string(kModuleResolveError) + ToUtf8(isolate, specifier))));
    return {};
  }
  // Every module of the graph was loaded before instantiation.
  for (const ModuleRecord& record : self->modules_)
    if (record.url == url.spec()) return record.module.Get(isolate);
  isolate->ThrowException(
      v8::Exception::TypeError(StringToV8(isolate, std::string(kModuleImportError) + url.spec())));
  return {};
}

// Serves import() from script. The graph is loaded synchronously, so the worker's thread blocks
// during the call even though the result is a promise. Failures become a rejected promise, not an
// exception; an empty result is kept for termination and for a promise that could not be made.
v8::MaybeLocal<v8::Promise> DedicatedWorker::Scope::ImportDynamically(
    v8::Local<v8::Context> context, v8::Local<v8::Data>, v8::Local<v8::Value> resource_name,
    v8::Local<v8::String> specifier, v8::Local<v8::FixedArray>) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::EscapableHandleScope handles(isolate);
  v8::Local<v8::Promise::Resolver> resolver;
  if (!v8::Promise::Resolver::New(context).ToLocal(&resolver)) return {};
  Scope* self = t_current_scope;
  // Refuses an import from a context other than the worker's own, because the module table belongs
  // to that one and its modules could not be linked elsewhere.
  if (!self || self->context_.IsEmpty() || self->context_.Get(isolate) != context) {
    resolver->Reject(context, v8::Exception::TypeError(StringToV8(isolate, std::string(kModuleImportError) +
                                                                         ToUtf8(isolate, specifier))))
        .Check();
    return handles.Escape(resolver->GetPromise());
  }
  // Relative to the importing script, or to the worker's script.
  std::string base = resource_name->IsString() ? ToUtf8(isolate, resource_name) : std::string();
  // Code without a usable URL as its name, for example one of the bootstrap scripts, would give
  // relative specifiers nothing to resolve against. They are then read against the worker's
  // script.
  if (!base::Url(base).is_valid()) base = self->params_.script_url.spec();
  v8::TryCatch try_catch(isolate);
  base::Url url;
  v8::Local<v8::Module> module;
  v8::Local<v8::Value> evaluated;
  v8::Local<v8::Function> to_namespace;
  v8::Local<v8::Promise> done;
  // A module imported before is past the uninstantiated state and skips linking; evaluating it
  // again gives back the promise of its first run, not a second run. The final Then waits for a
  // top-level await and swaps the evaluation's result for the namespace object, carried as the
  // function's data.
  if (self->ResolveModuleUrl(base, ToUtf8(isolate, specifier), &url) &&
      self->LoadModuleGraph(url, nullptr).ToLocal(&module) &&
      (module->GetStatus() != v8::Module::kUninstantiated ||
       module->InstantiateModule(context, &Scope::ResolveModule).FromMaybe(false)) &&
      module->Evaluate(context).ToLocal(&evaluated) && evaluated->IsPromise() &&
      v8::Function::New(
          context,
          [](const v8::FunctionCallbackInfo<v8::Value>& info) { info.GetReturnValue().Set(info.Data()); },
          module->GetModuleNamespace())
          .ToLocal(&to_namespace) &&
      evaluated.As<v8::Promise>()->Then(context, to_namespace).ToLocal(&done))
    return handles.Escape(done);
  // A terminated isolate cannot settle a promise, so the termination is passed on to V8 and not
  // turned into a rejection.
  if (try_catch.HasTerminated()) {
    try_catch.ReThrow();
    return {};
  }
  // The chain above can stop without an exception, for instance when Evaluate gives no promise.
  // The caller still gets a proper TypeError then, naming the resolved URL.
  v8::Local<v8::Value> error = try_catch.HasCaught()
                                   ? try_catch.Exception()
                                   : v8::Exception::TypeError(StringToV8(
                                         isolate, std::string(kModuleImportError) + url.spec()))
                                         .As<v8::Value>();
  resolver->Reject(context, error).Check();
  return handles.Escape(resolver->GetPromise());
}

void DedicatedWorker::Scope::InitializeImportMeta(v8::Local<v8::Context> context,
                                                  v8::Local<v8::Module> module,
                                                  v8::Local<v8::Object> meta) {
  Scope* self = t_current_scope;
  const ModuleRecord* record = self ? self->FindModule(module) : nullptr;
  // A module outside the table gets an `import.meta` without properties.
  if (!record) return;
  v8::Isolate* isolate = context->GetIsolate();
  meta->CreateDataProperty(context, StringToV8(isolate, "url"), StringToV8(isolate, record->url)).Check();
  // resolve(specifier): what the module's import of it would load.
  v8::Local<v8::Function> resolve;
  // The module's URL travels as the function's data, as a string, so the function needs neither
  // the record, which moves when the table grows, nor a pointer to the scope. It resolves only and
  // loads nothing; a bad specifier throws to the caller.
  if (v8::Function::New(
          context,
          [](const v8::FunctionCallbackInfo<v8::Value>& info) {
            Scope* self = t_current_scope;
            v8::Isolate* isolate = info.GetIsolate();
            v8::Local<v8::String> specifier;
            if (!self || !info[0]->ToString(isolate->GetCurrentContext()).ToLocal(&specifier)) return;
            base::Url url;
            if (self->ResolveModuleUrl(ToUtf8(isolate, info.Data()), ToUtf8(isolate, specifier), &url))
              info.GetReturnValue().Set(StringToV8(isolate, url.spec()));
          },
          StringToV8(isolate, record->url), 1, v8::ConstructorBehavior::kThrow)
          .ToLocal(&resolve)) {
    resolve->SetName(StringToV8(isolate, "resolve"));
    meta->CreateDataProperty(context, StringToV8(isolate, "resolve"), resolve).Check();
  }
}

// V8 calls this in the middle of script, so it only takes notes and logs nothing. A promise
// rejected and given a handler within the same task is added by the first event and removed by the
// second, and never reaches the console.
void DedicatedWorker::Scope::OnPromiseReject(v8::PromiseRejectMessage message) {
  Scope* self = t_current_scope;
  if (!self || !self->isolate_ || self->closing_) return;
  v8::Local<v8::Promise> promise = message.GetPromise();
  if (message.GetEvent() == v8::kPromiseHandlerAddedAfterReject) {
    auto& list = self->rejections_;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Rejection& r) { return r.promise.Get(self->isolate_) == promise; }),
               list.end());
    return;
  }
  // The remaining events, such as resolving or rejecting a promise that is already settled, are of
  // no interest here.
  if (message.GetEvent() != v8::kPromiseRejectWithNoHandler) return;
  v8::Isolate* isolate = self->isolate_;
  Rejection rejection;
  rejection.promise.Reset(isolate, promise);
  rejection.reason.Reset(isolate, message.GetValue());
  v8::Local<v8::Message> where = v8::Exception::CreateMessage(isolate, message.GetValue());
  rejection.line = where->GetLineNumber(isolate->GetCurrentContext()).FromMaybe(0);
  rejection.source = ToUtf8(isolate, where->GetScriptResourceName());
  self->rejections_.push_back(std::move(rejection));
  // The task is bound to a weak pointer, so a scope torn down before it runs is simply skipped.
  if (!self->rejection_task_posted_) {
    self->rejection_task_posted_ = true;
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        base::BindOnce(&Scope::ReportRejections, self->weak_factory_.GetWeakPtr()));
  }
}

// As a page's console has them; the Worker hears no error event for them.
void DedicatedWorker::Scope::ReportRejections() {
  rejection_task_posted_ = false;
  // The list is taken out first, because turning a reason into text may run script, and that
  // script may reject more promises. Those go to a fresh list and a new task.
  std::vector<Rejection> rejections = std::move(rejections_);
  rejections_.clear();
  if (closing_ || context_.IsEmpty()) return;
  v8::HandleScope handles(isolate_);
  v8::Context::Scope context_scope(context_.Get(isolate_));
  for (const Rejection& rejection : rejections) {
    // One TryCatch per rejection: a reason whose toString throws gives an empty text, and the
    // others are still logged.
    v8::TryCatch try_catch(isolate_);
    std::string text(kUncaughtInPromisePrefix);
    text += ToUtf8(isolate_, rejection.reason.Get(isolate_));
    ConsoleMessage(ConsoleLevel::kError, text, rejection.line, rejection.source);
  }
}

void DedicatedWorker::Scope::ModuleRejectedCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Runs when the main module's promise is rejected. No V8 message exists for it, so
  // ReportException builds one from the thrown value.
  From(info)->ReportException(info[0], v8::Local<v8::Message>());
}

// Runs the worker's globals script, takes its `install` function and calls it with an object of
// native functions and constants. False means a property could not be set or the script failed,
// and Start then gives up. The exception itself is swallowed by the TryCatch.
bool DedicatedWorker::Scope::InstallGlobals(v8::Local<v8::Context> context) {
  v8::TryCatch try_catch(isolate_);
  v8::Local<v8::Value> exports, install;
  // The script is not expected to install anything by itself: it must yield an object with a
  // function under `install`, which is called only once the native object is complete.
  if (!RunClassicScript(context, std::string(engine_internal::WorkerScopeScript()),
                        std::string(kWorkerGlobalsScriptName))
           .ToLocal(&exports) ||
      !exports->IsObject() ||
      !exports.As<v8::Object>()->Get(context, StringToV8(isolate_, "install")).ToLocal(&install) ||
      !install->IsFunction())
    return false;
  v8::Local<v8::Object> native = v8::Object::New(isolate_);
  v8::Local<v8::Function> fetch, create_url, revoke_url;
  if (!v8::Function::New(context, &FetchCallback, v8::External::New(isolate_, this), 5).ToLocal(&fetch) ||
      !native->Set(context, StringToV8(isolate_, "fetch"), fetch).FromMaybe(false) ||
      !v8::Function::New(context, &CreateObjectUrlCallback, v8::External::New(isolate_, this), 2)
           .ToLocal(&create_url) ||
      !native->Set(context, StringToV8(isolate_, "createObjectURL"), create_url).FromMaybe(false) ||
      !v8::Function::New(context, &RevokeObjectUrlCallback, v8::External::New(isolate_, this), 1)
           .ToLocal(&revoke_url) ||
      !native->Set(context, StringToV8(isolate_, "revokeObjectURL"), revoke_url).FromMaybe(false) ||
      !native->Set(context, StringToV8(isolate_, "origin"), StringToV8(isolate_, params_.origin)).FromMaybe(false) ||
      !native->Set(context, StringToV8(isolate_, "fetchFailed"), StringToV8(isolate_, kFetchFailedPrefix)).FromMaybe(false) ||
      !native->Set(context, StringToV8(isolate_, "base"), StringToV8(isolate_, params_.script_url.spec())).FromMaybe(false))
    return false;
  AddZlibNatives(context, native);
  for (auto [name, callback] : {std::pair{"fetchStream", &FetchStreamCallback},
                                std::pair{"fetchStreamCancel", &FetchStreamCancelCallback},
                                std::pair{"broadcastJoin", &BroadcastJoinCallback},
                                std::pair{"broadcastLeave", &BroadcastLeaveCallback},
                                std::pair{"broadcastPost", &BroadcastPostCallback}}) {
    v8::Local<v8::Function> fn;
    if (!v8::Function::New(context, callback, v8::External::New(isolate_, this), 1).ToLocal(&fn) ||
        !native->Set(context, StringToV8(isolate_, name), fn).FromMaybe(false))
      return false;
  }
  {
    // The schemes whose URLs have a tuple origin like http's.
    std::vector<v8::Local<v8::Value>> schemes;
    // Read at the time the worker starts, so a scheme registered later is not known to workers
    // already running.
    for (const StandardScheme& scheme : GetStandardSchemes())
      schemes.push_back(StringToV8(isolate_, scheme.scheme));
    if (!native->Set(context, StringToV8(isolate_, "standardSchemes"),
                     v8::Array::New(isolate_, schemes.data(), schemes.size()))
             .FromMaybe(false))
      return false;
  }
  // Without a road in the parent's host the natives are left out altogether, so the script's side
  // can tell that there is no IndexedDB.
  if (params_.indexed_db) {
    indexed_db_ = std::make_unique<WorkerIndexedDB>(this);
    indexed_db_host_ = indexed_db_.get();
    if (!AddIndexedDBNatives(isolate_, context, native, &indexed_db_host_)) return false;
  }
  v8::Local<v8::Value> arg = native;
  v8::Local<v8::Value> result;
  if (!install.As<v8::Function>()->Call(context, v8::Undefined(isolate_), 1, &arg).ToLocal(&result))
    return false;
  // What `install` returns is optional. Without an object broadcasts are not delivered to script,
  // and without `indexedDBEvent` on it the browser's IndexedDB events are dropped.
  if (result->IsObject()) {
    globals_.Reset(isolate_, result.As<v8::Object>());
    v8::Local<v8::Value> event;
    if (result.As<v8::Object>()->Get(context, StringToV8(isolate_, "indexedDBEvent")).ToLocal(&event) &&
        event->IsFunction())
      indexed_db_event_.Reset(isolate_, event.As<v8::Function>());
  }
  return true;
}

bool DedicatedWorker::Scope::OnParentIndexedDB(std::function<void(IndexedDBHost*)> call) {
  // Both flags are guarded by the shared mutex. `done` says the parent's task has finished, `ran`
  // that it had a host to call, so a parent without IndexedDB ends the wait but still gives false.
  struct Box {
    bool done = false;
    bool ran = false;
  };
  std::shared_ptr<Shared> shared = shared_;
  if (!shared->parent_runner) return false;
  // On the heap and shared, since a worker that is being terminated stops waiting and returns
  // while the parent's task may still hold the box.
  auto box = std::make_shared<Box>();
  // Whatever `call` writes lives on this thread's stack until it ran: the
  // parent runs it only while the worker is not terminated (it drops the
  // client first), and this thread waits for it until then.
  PostToParent(base::BindOnce(
      [](std::shared_ptr<Shared> shared, std::shared_ptr<Box> box,
         std::function<void(IndexedDBHost*)> call, WorkerParentClient* parent) {
        IndexedDBHost* host = parent->IndexedDBRoad();
        if (host) call(host);
        {
          std::lock_guard<std::mutex> lock(shared->mutex);
          box->ran = host != nullptr;
          box->done = true;
        }
        shared->changed.notify_all();
      },
      shared, box, std::move(call)));
  std::unique_lock<std::mutex> lock(shared->mutex);
  // PostToParent drops its call once the parent pointer is null, and `done` would then never be
  // set. Terminate sets that pointer to null and this flag in one go, so the wait still ends.
  shared->changed.wait(lock, [&] { return box->done || shared->terminating; });
  return box->done && box->ran;
}

void DedicatedWorker::Scope::DispatchIndexedDBEvent(DocumentEngine::IndexedDBEvent event, int64_t id,
                                                    int64_t a, int64_t b) {
  // Also covers a scope whose start failed and a script that asked for no events.
  if (closing_ || !natives_ || indexed_db_event_.IsEmpty()) return;
  v8::HandleScope handles(isolate_);
  v8::Local<v8::Context> context = context_.Get(isolate_);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> args[] = {v8::Integer::New(isolate_, event),
                                 v8::Number::New(isolate_, static_cast<double>(id)),
                                 v8::Number::New(isolate_, static_cast<double>(a)),
                                 v8::Number::New(isolate_, static_cast<double>(b))};
  natives_->CallAsEntry(indexed_db_event_.Get(isolate_), v8::Undefined(isolate_), 4, args);
}

// (url, headerPairs, mode, credentials, initiator, listener) -> id: a load
// whose head, body pieces and end the listener hears as they come
// (kind 0: {status, statusText, headers}; 1: a Uint8Array; 2: an error's
// name or null), until it ends or is cancelled.
void DedicatedWorker::Scope::FetchStreamCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Reads the arguments, registers the listener under a new id and starts the load on the loader's
  // thread. What comes back is posted to the worker's thread and handed to StreamEvent. The id is
  // returned so that script can cancel; a bad call or a closed worker returns undefined and starts
  // nothing.
  Scope* self = From(info);
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (info.Length() < 6 || !info[5]->IsFunction() || self->closing_) return;
  LoadRequest request;
  request.url = ToUtf8(isolate, info[0]);
  if (info[1]->IsArray()) {
    v8::Local<v8::Array> headers = info[1].As<v8::Array>();
    for (uint32_t i = 0; i < headers->Length(); ++i) {
      v8::Local<v8::Value> pair, name, value;
      // A malformed header entry is skipped and the rest are kept, so one bad pair does not fail
      // the request.
      if (!headers->Get(context, i).ToLocal(&pair) || !pair->IsArray() ||
          !pair.As<v8::Array>()->Get(context, 0).ToLocal(&name) ||
          !pair.As<v8::Array>()->Get(context, 1).ToLocal(&value))
        continue;
      request.headers.emplace_back(ToUtf8(isolate, name), ToUtf8(isolate, value));
    }
  }
  request.mode = ToUtf8(isolate, info[2]);
  request.credentials = ToUtf8(isolate, info[3]);
  // The worker speaks for its page's origin, whatever its script says.
  request.initiator = self->params_.origin;
  const int id = self->next_stream_++;
  // Registered before the load is posted, so that even the quickest first event finds its
  // listener.
  self->streams_[id].Reset(isolate, info[5].As<v8::Function>());
  self->shared_->loader_thread->task_runner()->PostTask(base::BindOnce(
      [](std::shared_ptr<Shared> shared, LoadRequest request, base::SingleThreadTaskRunnerPtr runner,
         base::WeakPtr<Scope> scope, int id) {
        // Brings every event from the loader's thread to the worker's. The weak pointer is copied
        // here but only tested inside the posted task, on the thread the scope lives on.
        auto post = [runner, scope, id](int kind, LoadResult result, std::string bytes) {
          runner->PostTask(base::BindOnce(
              [](base::WeakPtr<Scope> scope, int id, int kind, LoadResult result, std::string bytes) {
                if (scope) scope->StreamEvent(id, kind, std::move(result), std::move(bytes));
              },
              scope, id, kind, std::move(result), std::move(bytes)));
        };
        // Copies the status and headers and leaves the body out, because the body travels in
        // pieces of its own.
        auto head = [post](LoadResult& result) {
          LoadResult copy;
          copy.status = result.status;
          copy.status_text = result.status_text;
          copy.headers = result.headers;
          post(0, std::move(copy), {});
        };
        auto data = [post](std::string_view bytes) { post(1, {}, std::string(bytes)); };
        // The URL is captured now, since `request` is moved into the load further down. Removal is
        // a task of its own: this runs inside the load's callback and must not destroy it, and it
        // lets the assignment into the map finish should the load end at once.
        auto done = [post, shared, id, url = request.url](LoadResult result) {
          post(2, std::move(result), url);
          base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
              [](std::shared_ptr<Shared> shared, int id) { shared->loads.erase(-id); }, shared, id));
        };
        shared->loads[-id] = engine_internal::StartStreamingLoad(
            shared->factory.is_bound() ? shared->factory.get() : nullptr, std::move(request),
            std::move(head), std::move(data), std::move(done));
      },
      self->shared_, std::move(request), base::SingleThreadTaskRunner::GetCurrentDefault(),
      self->weak_factory_.GetWeakPtr(), id));
  info.GetReturnValue().Set(id);
}

void DedicatedWorker::Scope::FetchStreamCancelCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (info.Length() >= 1 && info[0]->IsInt32()) From(info)->CancelStream(info[0].As<v8::Int32>()->Value());
}

// Erasing the listener first makes cancelling final for script: events already on their way find
// no entry in StreamEvent. An unknown id, or a stream that has ended, erases nothing and posts
// nothing.
void DedicatedWorker::Scope::CancelStream(int id) {
  if (!streams_.erase(id)) return;
  shared_->loader_thread->task_runner()->PostTask(base::BindOnce(
      [](std::shared_ptr<Shared> shared, int id) { shared->loads.erase(-id); }, shared_, id));
}

// The end of three kinds of event for one listener. The stream may have been cancelled while the
// event travelled, so the entry is looked up anew each time.
void DedicatedWorker::Scope::StreamEvent(int id, int kind, LoadResult result, std::string bytes) {
  auto it = streams_.find(id);
  if (it == streams_.end() || closing_ || !natives_ || context_.IsEmpty()) return;
  v8::HandleScope handles(isolate_);
  v8::Local<v8::Context> context = context_.Get(isolate_);
  v8::Context::Scope context_scope(context);
  // Taken as a local handle before the entry may be erased below, so the listener can still be
  // called for the final event.
  v8::Local<v8::Function> listener = it->second.Get(isolate_);
  v8::Local<v8::Value> payload;
  if (kind == 0) {
    payload = engine_internal::LoadResultToObject(context, result);
  } else if (kind == 1) {
    v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(isolate_, bytes.size());
    // The copy is skipped for an empty piece, whose buffer may have no memory behind it.
    if (!bytes.empty()) memcpy(buffer->Data(), bytes.data(), bytes.size());
    payload = v8::Uint8Array::New(buffer, 0, bytes.size());
  } else {
    // For the final event `bytes` holds the URL, which serves both as part of the console text and
    // as its source. The reason for a blocked load goes to the console only; script hears just the
    // error's short name.
    if (result.error != 0 && !result.cors_error_reason.empty()) {
      ConsoleMessage(ConsoleLevel::kError,
                     std::string(kCorsBlockedPrefix) + bytes + " " + result.cors_error_reason, 0, bytes);
    }
    payload = result.error ? StringToV8(isolate_, net::ErrorToShortString(result.error)).As<v8::Value>()
                           : v8::Null(isolate_).As<v8::Value>();
    // Its load has gone on the loader's side.
    streams_.erase(it);
  }
  v8::Local<v8::Value> args[] = {v8::Integer::New(isolate_, kind), payload};
  natives_->CallAsEntry(listener, v8::Undefined(isolate_), 2, args);
}

void DedicatedWorker::Scope::BroadcastJoinCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // The hold is a set of names, not a count: joining `a` twice and leaving once ends the hold.
  // Script that has several channels of one name must leave only with the last of them.
  Scope* self = From(info);
  if (info.Length() < 1 || self->closing_) return;
  const std::u16string name = ToUtf16(info.GetIsolate(), info[0]);
  self->own_channels_.insert(name);
  self->UpdateBroadcastHold(name);
}

void DedicatedWorker::Scope::BroadcastLeaveCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Unlike joining, leaving is also taken from a closed worker, so the parent can still hear that
  // a hold has ended.
  Scope* self = From(info);
  if (info.Length() < 1) return;
  const std::u16string name = ToUtf16(info.GetIsolate(), info[0]);
  self->own_channels_.erase(name);
  self->UpdateBroadcastHold(name);
}

// (name, value): the value serialised as postMessage does (throwing
// DataCloneError, or RangeError past what the browser takes), to every
// other channel of the name: the worker's workers', then through the
// parent to the page's, its other workers' and the browser's.
void DedicatedWorker::Scope::BroadcastPostCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  Scope* self = From(info);
  v8::Isolate* isolate = info.GetIsolate();
  if (info.Length() < 2 || self->closing_) return;
  const std::u16string name = ToUtf16(isolate, info[0]);
  ipc::CloneableMessage message;
  if (!SerializePageValue(isolate, info[1], v8::Undefined(isolate), &message)) return;
  // The limit is 128 * 1024 * 1024 = 134217728 bytes. A message of exactly that size still passes;
  // one byte more throws, before anything was delivered anywhere.
  if (message.encoded_message.size() > kMaxWorkerBroadcastBytes) {
    isolate->ThrowException(v8::Exception::RangeError(StringToV8(isolate, ipc::kMessageTooLargeError)));
    return;
  }
  std::vector<uint8_t> bytes(message.encoded_message.begin(), message.encoded_message.end());
  // The workers below are served directly, the rest through the parent, which skips the sender.
  // This worker's own channels are not served here.
  if (self->workers_) self->workers_->DeliverBroadcast(name, bytes);
  self->PostToParent(base::BindOnce(
      [](std::u16string name, std::vector<uint8_t> bytes, WorkerParentClient* parent) {
        parent->OnWorkerBroadcastPost(name, bytes);
      },
      name, std::move(bytes)));
}

void DedicatedWorker::Scope::UpdateBroadcastHold(const std::u16string& name) {
  // The parent is told of changes only. If the script joins `a`, it hears true; a nested worker
  // joining `a` too changes nothing, nor does the script leaving while that worker stays; when the
  // worker leaves as well, it hears false.
  const bool held = own_channels_.count(name) || child_channels_.count(name);
  if (held == static_cast<bool>(held_channels_.count(name))) return;
  if (held)
    held_channels_.insert(name);
  else
    held_channels_.erase(name);
  PostToParent(base::BindOnce(
      [](std::u16string name, bool held, WorkerParentClient* parent) {
        parent->OnWorkerBroadcastHeld(name, held);
      },
      name, held));
}

// Called by the registry of nested workers, which has already merged their holds into one per
// name; here that is merged with the script's own.
void DedicatedWorker::Scope::WorkersBroadcastHeld(const std::u16string& name, bool held) {
  if (held)
    child_channels_.insert(name);
  else
    child_channels_.erase(name);
  UpdateBroadcastHold(name);
}

// A broadcast from a nested worker on its way up. Its siblings were served by the registry before
// this call, so what remains is the parent and this worker's own channels.
void DedicatedWorker::Scope::WorkersBroadcastPost(const std::u16string& name,
                                                  const std::vector<uint8_t>& message) {
  PostToParent(base::BindOnce(
      [](std::u16string name, std::vector<uint8_t> bytes, WorkerParentClient* parent) {
        parent->OnWorkerBroadcastPost(name, bytes);
      },
      name, message));
  DeliverToOwnChannels(name, message);
}

// A broadcast on its way down. It goes to nested workers and to this script but not back to the
// parent, which is what keeps a message from circling.
void DedicatedWorker::Scope::DeliverBroadcast(const std::u16string& name,
                                              const std::vector<uint8_t>& message) {
  if (closing_) return;
  if (workers_) workers_->DeliverBroadcast(name, message);
  DeliverToOwnChannels(name, message);
}

void DedicatedWorker::Scope::DeliverToOwnChannels(const std::u16string& name,
                                                  const std::vector<uint8_t>& message) {
  // The parent addresses workers by what it last heard, so a message may arrive for a name the
  // script has left since; it is dropped here.
  if (closing_ || !natives_ || globals_.IsEmpty() || !own_channels_.count(name)) return;
  v8::HandleScope handles(isolate_);
  v8::Local<v8::Context> context = context_.Get(isolate_);
  v8::Context::Scope context_scope(context);
  ipc::CloneableMessage clone;
  clone.encoded_message = message;
  std::vector<v8::Local<v8::Object>> ports;
  v8::Local<v8::Value> data;
  {
    // What does not read here is the channels' messageerror.
    v8::TryCatch try_catch(isolate_);
    // A broadcast may not carry ports, so one that does is treated like one that cannot be read.
    // Empty `data` marks both, and reaches script as undefined with the third argument true.
    if (!DeserializePageValue(isolate_, std::move(clone), &ports).ToLocal(&data) || !ports.empty())
      data = v8::Local<v8::Value>();
  }
  v8::Local<v8::Value> fn;
  if (!globals_.Get(isolate_)->Get(context, StringToV8(isolate_, "broadcastMessage")).ToLocal(&fn) ||
      !fn->IsFunction())
    return;
  v8::Local<v8::Value> args[] = {Utf16ToV8(isolate_, name),
                                 data.IsEmpty() ? v8::Undefined(isolate_).As<v8::Value>() : data,
                                 v8::Boolean::New(isolate_, data.IsEmpty())};
  natives_->CallAsEntry(fn.As<v8::Function>(), v8::Undefined(isolate_), 3, args);
}

ipc::PendingRemote<net::URLLoaderFactory> DedicatedWorker::Scope::CloneWorkerLoaderFactory() {
  // The remote is returned at once while the cloning is still to come on the loader's thread. If
  // no factory is bound there, the receiver is simply dropped.
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
  if (!remote.is_valid()) return {};
  // The worker's factory lives on its loader's thread.
  shared_->loader_thread->task_runner()->PostTask(base::BindOnce(
      [](std::shared_ptr<Shared> shared, ipc::PendingReceiver<net::URLLoaderFactory> receiver) {
        if (shared->factory.is_bound()) shared->factory->Clone(std::move(receiver));
      },
      shared_, std::move(receiver)));
  return std::move(remote);
}

// Starts a fetch and calls the listener once, from FetchDone. There are three ways: a blob: URL
// found here is answered from the table, a GET of one not found is asked of the parent, and
// everything else goes to the loader's thread. In none of them does the listener run inside this
// call.
void DedicatedWorker::Scope::FetchCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  Scope* self = From(info);
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (info.Length() < 5 || !info[4]->IsFunction() || self->closing_) return;
  LoadRequest request;
  request.url = ToUtf8(isolate, info[0]);
  request.method = ToUtf8(isolate, info[1]);
  if (info[2]->IsArray()) {
    v8::Local<v8::Array> headers = info[2].As<v8::Array>();
    for (uint32_t i = 0; i < headers->Length(); ++i) {
      v8::Local<v8::Value> pair, name, value;
      if (!headers->Get(context, i).ToLocal(&pair) || !pair->IsArray() ||
          !pair.As<v8::Array>()->Get(context, 0).ToLocal(&name) ||
          !pair.As<v8::Array>()->Get(context, 1).ToLocal(&value))
        continue;
      request.headers.emplace_back(ToUtf8(isolate, name), ToUtf8(isolate, value));
    }
  }
  if (info[3]->IsArrayBufferView()) {
    v8::Local<v8::ArrayBufferView> view = info[3].As<v8::ArrayBufferView>();
    // The bytes are copied because script may change its buffer while the request is under way.
    // The flag tells a body of length 0 from no body at all.
    request.body.resize(view->ByteLength());
    view->CopyContents(request.body.data(), request.body.size());
    request.has_body = true;
  }
  const int id = self->next_fetch_++;
  self->fetches_[id].Reset(isolate, info[4].As<v8::Function>());
  if (base::StartsWith(request.url, "blob:", base::CompareCase::INSENSITIVE_ASCII)) {
    LoadResult local = self->LoadBlob(request.url, request.method == "GET");
    // Take a POST to a blob: URL: LoadBlob is told it is no GET and gives file-not-found, and that
    // is the final answer. A GET with the same error instead goes on to be looked for in other
    // renderers.
    if (local.error == 0 || request.method != "GET") {
      // Answered later, as any load is.
      base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
          [](base::WeakPtr<Scope> scope, int id, LoadResult result) {
            if (scope) scope->FetchDone(id, std::move(result));
          },
          self->weak_factory_.GetWeakPtr(), id, std::move(local)));
      return;
    }
    // Not in this renderer: another's of the origin, through the page.
    self->ReadOtherRendererBlob(
        request.url, base::BindOnce(
                         [](base::WeakPtr<Scope> scope, int id, std::optional<engine_urls::BlobUrlEntry> blob) {
                           if (!scope) return;
                           base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
                               [](base::WeakPtr<Scope> scope, int id, LoadResult result) {
                                 if (scope) scope->FetchDone(id, std::move(result));
                               },
                               scope, id, BlobLoadResult(blob)));
                         },
                         self->weak_factory_.GetWeakPtr(), id));
    return;
  }
  self->shared_->loader_thread->task_runner()->PostTask(base::BindOnce(
      [](std::shared_ptr<Shared> shared, LoadRequest request, base::SingleThreadTaskRunnerPtr runner,
         base::WeakPtr<Scope> scope, int id) {
        // The loader's counter is read and raised on its own thread only and needs no lock. The
        // fetch's id goes along separately, to find the callback afterwards.
        const int load = shared->next_load++;
        auto finish = [shared, runner, scope, id, load](LoadResult result) {
          runner->PostTask(base::BindOnce(
              [](base::WeakPtr<Scope> scope, int id, LoadResult result) {
                if (scope) scope->FetchDone(id, std::move(result));
              },
              scope, id, std::move(result)));
          base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
              [](std::shared_ptr<Shared> shared, int load) { shared->loads.erase(load); }, shared, load));
        };
        shared->loads[load] = engine_internal::StartLoad(
            shared->factory.is_bound() ? shared->factory.get() : nullptr, std::move(request), finish);
      },
      self->shared_, std::move(request), base::SingleThreadTaskRunner::GetCurrentDefault(),
      self->weak_factory_.GetWeakPtr(), id));
}

void DedicatedWorker::Scope::FetchDone(int id, LoadResult result) {
  auto it = fetches_.find(id);
  if (it == fetches_.end()) return;
  // The callback leaves the map before it is called, since it may well start the next fetch and
  // change the map. It is dropped without a call when the worker has closed meanwhile.
  v8::Global<v8::Function> done = std::move(it->second);
  fetches_.erase(it);
  if (closing_ || !natives_ || context_.IsEmpty()) return;
  v8::HandleScope handles(isolate_);
  v8::Local<v8::Context> context = context_.Get(isolate_);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> out = engine_internal::LoadResultToObject(context, result);
  v8::Local<v8::Value> arg = out;
  natives_->CallAsEntry(done.Get(isolate_), v8::Undefined(isolate_), 1, &arg);
}

// Builds the object of native functions, runs the scope script with it and keeps the functions
// that come back. It must precede InstallGlobals and the main script, which rely on `self`,
// `postMessage` and the rest being there.
bool DedicatedWorker::Scope::InstallScope(v8::Local<v8::Context> context) {
  v8::Local<v8::External> self = v8::External::New(isolate_, this);
  v8::Local<v8::Object> native = v8::Object::New(isolate_);
  // Adds one native function. All of them share the External that points at this scope, which is
  // how From finds it in the static callbacks.
  auto method = [&](std::string_view name, v8::FunctionCallback callback, int length) {
    v8::Local<v8::Function> fn;
    return v8::Function::New(context, callback, self, length).ToLocal(&fn) &&
           native->Set(context, StringToV8(isolate_, name), fn).FromMaybe(false);
  };
  if (!method("post", &PostCallback, 2) || !method("close", &CloseCallback, 0) ||
      !method("importScripts", &ImportScriptsCallback, 1) || !method("report", &ReportCallback, 1) ||
      !native->Set(context, StringToV8(isolate_, "name"), StringToV8(isolate_, params_.name)).FromMaybe(false) ||
      !native->Set(context, StringToV8(isolate_, "href"), StringToV8(isolate_, params_.script_url.spec()))
           .FromMaybe(false))
    return false;
  v8::TryCatch try_catch(isolate_);
  v8::Local<v8::Value> dispatch;
  if (!CallBootstrap(context, kWorkerScopeScript, kWorkerScopeScriptName, native).ToLocal(&dispatch) ||
      !dispatch->IsObject())
    return false;
  dispatch_.Reset(isolate_, dispatch.As<v8::Object>());
  return true;
}

void DedicatedWorker::Scope::Teardown() {
  // Reached both from Terminate's posted task and from the destructor, so a second run must do
  // nothing. Everything below also has to work after a Start that returned at any of its early
  // exits.
  if (torn_down_) return;
  torn_down_ = true;
  if (t_current_scope == this) t_current_scope = nullptr;
  // From here on, tasks that loads, timers or rejections have queued find no scope. This comes
  // first because the steps below may still run script.
  weak_factory_.InvalidateWeakPtrs();
  if (isolate_) {
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      // Taken back before the isolate is disposed of, and under the lock, so the parent cannot
      // terminate an isolate that is going away, nor stop the closing script below.
      shared_->isolate = nullptr;
    }
    // Whatever terminated the script is over; the hook may run script.
    isolate_->CancelTerminateExecution();
    if (!context_.IsEmpty()) {
      v8::HandleScope handles(isolate_);
      v8::Local<v8::Context> context = context_.Get(isolate_);
      v8::Context::Scope context_scope(context);
      // The workers this one made end before it: their threads are joined.
      if (workers_) workers_->Shutdown();
      // The reverse order of the ready notices in Start: who came last leaves first.
      if (hooks_heard_ && params_.context_hooks) params_.context_hooks->WorkerContextDestroying(context);
      if (ready_heard_ && params_.client) params_.client->WorkerContextDestroying(context, params_.kind);
      if (natives_) natives_->Shutdown();
    }
    workers_.reset();
    // The loads belong to the loader's thread, so they are erased there. Plain fetches have no
    // entry here; Terminate clears those together with the factory.
    for (const auto& [id, listener] : streams_) {
      shared_->loader_thread->task_runner()->PostTask(base::BindOnce(
          [](std::shared_ptr<Shared> shared, int id) { shared->loads.erase(-id); }, shared_, id));
    }
    streams_.clear();
    blob_reads_.clear();
    // The blob: URLs it made go with it.
    engine_urls::RevokeBlobUrlsOf(this);
    // All global handles have to be reset while the isolate still exists; one that outlived
    // `holder_` would refer to a heap that is gone.
    fetches_.clear();
    modules_.clear();
    rejections_.clear();
    indexed_db_host_ = nullptr;
    indexed_db_event_.Reset();
    natives_.reset();
    dispatch_.Reset();
    globals_.Reset();
    context_.Reset();
    // Undoes the Enter of Start. The isolate is then taken from the platform before the holder
    // lets go of it, the mirror image of allocating, registering and holding.
    isolate_->Exit();
    platform_->UnregisterIsolate(isolate_);
    holder_.reset();
    isolate_ = nullptr;
  }
  if (loop_initialized_) {
    // libuv refuses to close a loop that still has handles. Each is asked to close, and the loop
    // is run until their close callbacks have been called and nothing is left. Handles already
    // closing are skipped, since closing one twice aborts.
    uv_walk(
        &loop_,
        [](uv_handle_t* handle, void*) {
          if (!uv_is_closing(handle)) uv_close(handle, nullptr);
        },
        nullptr);
    while (uv_run(&loop_, UV_RUN_NOWAIT) != 0) {
    }
    uv_loop_close(&loop_);
    loop_initialized_ = false;
  }
}

// Neither V8's platform nor libuv is driven by this thread's task loop, so both are polled: tasks
// the platform holds for the isolate first, then whatever the loop has ready, without blocking. It
// posts itself again every 50 ms, about 20 times a second, until the weak pointer is invalidated.
void DedicatedWorker::Scope::FlushPlatformTasks() {
  if (!isolate_) return;
  platform_->FlushForegroundTasks(isolate_);
  uv_run(&loop_, UV_RUN_NOWAIT);
  base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(
      base::BindOnce(&Scope::FlushPlatformTasks, weak_factory_.GetWeakPtr()),
      base::TimeDelta::FromMilliseconds(kPlatformTaskIntervalMs));
}

// Runs on the worker's thread for each message the parent posts. Messages that arrive after
// close(), or after a start that failed, are dropped without notice.
void DedicatedWorker::Scope::Deliver(ipc::CloneableMessage message) {
  if (closing_ || !natives_ || dispatch_.IsEmpty()) return;
  v8::HandleScope handles(isolate_);
  v8::Local<v8::Context> context = context_.Get(isolate_);
  v8::Context::Scope context_scope(context);
  std::vector<v8::Local<v8::Object>> ports;
  v8::Local<v8::Value> value;
  const char* kind = "message";
  {
    v8::TryCatch try_catch(isolate_);
    // A message that cannot be read still raises an event, of the other kind. The TryCatch ends
    // before script is called, so it does not swallow what the handlers throw.
    if (!DeserializePageValue(isolate_, std::move(message), &ports).ToLocal(&value)) kind = "messageerror";
  }
  v8::Local<v8::Value> fn;
  if (!dispatch_.Get(isolate_)->Get(context, StringToV8(isolate_, kind)).ToLocal(&fn) || !fn->IsFunction())
    return;
  std::vector<v8::Local<v8::Value>> port_values(ports.begin(), ports.end());
  v8::Local<v8::Value> args[] = {
      value.IsEmpty() ? v8::Null(isolate_).As<v8::Value>() : value,
      v8::Array::New(isolate_, port_values.data(), port_values.size())};
  natives_->CallAsEntry(fn.As<v8::Function>(), v8::Undefined(isolate_), 2, args);
}

// Takes an exception to the worker's own error handlers, then to the parent if they did not cancel
// it. It expects to be called inside the worker's context. A missing message is built from the
// value, so `throw 1` also gets a text.
void DedicatedWorker::Scope::ReportException(v8::Local<v8::Value> exception,
                                             v8::Local<v8::Message> message) {
  v8::Local<v8::Context> context = isolate_->GetCurrentContext();
  if (message.IsEmpty()) message = v8::Exception::CreateMessage(isolate_, exception);
  WorkerError error;
  error.message = ToUtf8(isolate_, message->Get());
  error.filename = ToUtf8(isolate_, message->GetScriptResourceName());
  error.line = message->GetLineNumber(context).FromMaybe(0);
  // V8 counts columns from 0 and scripts expect them from 1: an error at the start of a line is
  // reported as column 1, and so is one whose column is unknown.
  error.column = message->GetStartColumn(context).FromMaybe(0) + 1;
  bool unhandled = true;
  // An error in the worker's own error handlers goes straight up.
  if (!reporting_ && !dispatch_.IsEmpty()) {
    reporting_ = true;
    v8::Local<v8::Value> fn;
    if (dispatch_.Get(isolate_)->Get(context, StringToV8(isolate_, "error")).ToLocal(&fn) && fn->IsFunction()) {
      v8::TryCatch try_catch(isolate_);
      v8::Local<v8::Value> args[] = {StringToV8(isolate_, error.message), StringToV8(isolate_, error.filename),
                                     v8::Integer::New(isolate_, error.line),
                                     v8::Integer::New(isolate_, error.column), exception};
      v8::Local<v8::Value> result;
      if (fn.As<v8::Function>()->Call(context, v8::Undefined(isolate_), 5, args).ToLocal(&result))
        unhandled = result->BooleanValue(isolate_);
    }
    reporting_ = false;
  }
  if (!unhandled) return;
  PostToParent(base::BindOnce(
      [](WorkerError error, WorkerParentClient* parent) { parent->OnWorkerError(std::move(error)); },
      std::move(error)));
}

void DedicatedWorker::Scope::ConsoleMessage(ConsoleLevel level, const std::string& text,
                                            int32_t line, const std::string& source) {
  PostToParent(base::BindOnce(
      [](ConsoleLevel level, std::string text, int32_t line, std::string source,
         WorkerParentClient* parent) { parent->OnWorkerConsoleMessage(level, text, line, source); },
      level, text, line, source));
}

void DedicatedWorker::Scope::UncaughtException(v8::Local<v8::Context>, v8::Local<v8::Value> exception,
                                               v8::Local<v8::Message> message) {
  ReportException(exception, message);
}

// The common way up. The parent pointer is tested when the task runs, on the parent's thread, the
// one that clears it in Terminate, so no lock is needed and no call arrives after termination.
// Order is kept among everything posted this way.
void DedicatedWorker::Scope::PostToParent(base::OnceCallback<void(WorkerParentClient*)> call) {
  if (!shared_->parent_runner) return;
  shared_->parent_runner->PostTask(base::BindOnce(
      [](std::shared_ptr<Shared> shared, base::OnceCallback<void(WorkerParentClient*)> call) {
        if (shared->parent) std::move(call).Run(shared->parent);
      },
      shared_, std::move(call)));
}

// Anything but a GET of a blob: URL is answered as if the blob did not exist.
LoadResult DedicatedWorker::Scope::LoadBlob(const std::string& url, bool get) {
  return BlobLoadResult(get ? engine_urls::FindBlobUrl(url, params_.origin, params_.opaque_id) : std::nullopt);
}


void DedicatedWorker::Scope::CreateObjectUrlCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  Scope* self = From(info);
  v8::Isolate* isolate = info.GetIsolate();
  if (info.Length() < 1 || !info[0]->IsArrayBufferView() || self->closing_) return;
  v8::Local<v8::ArrayBufferView> view = info[0].As<v8::ArrayBufferView>();
  // The bytes are copied: the blob must not change when script later writes to its buffer.
  std::string bytes(view->ByteLength(), '\0');
  view->CopyContents(bytes.data(), bytes.size());
  std::string type = info.Length() > 1 ? ToUtf8(isolate, info[1]) : std::string();
  // Shared with the session through the page, as the page's own would be.
  const bool share = self->params_.origin != "null" && bytes.size() <= kMaxWorkerBroadcastBytes;
  // Copied before `bytes` is moved into the table. A blob over 128 MiB, or one of an opaque
  // origin, gets its URL all the same but is known in this renderer only, and the second copy is
  // saved.
  std::string copy = share ? bytes : std::string();
  const std::string url =
      engine_urls::RegisterBlobUrl(self->params_.origin, type, std::move(bytes), self, self->params_.opaque_id);
  if (share) self->WorkersBlobUrl(url, type, copy, true);
  info.GetReturnValue().Set(StringToV8(isolate, url));
}

void DedicatedWorker::Scope::RevokeObjectUrlCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  Scope* self = From(info);
  if (info.Length() < 1) return;
  const std::string url = ToUtf8(info.GetIsolate(), info[0]);
  engine_urls::RevokeBlobUrl(url, self->params_.origin, self->params_.opaque_id);
  // The parent is told even when the blob was too large to be shared, or not this worker's; it is
  // left to the other side to ignore a URL it does not know.
  if (self->params_.origin != "null") self->WorkersBlobUrl(url, {}, {}, false);
}

// Blocks the worker's thread, which runs no tasks meanwhile, while the loader's thread does the
// work. Its error is the load's own, -2 when the loader takes no more tasks, or -3 when the worker
// is terminated during the wait.
LoadResult DedicatedWorker::Scope::LoadSync(const base::Url& url) {
  // From the renderer's table, for the worker's origin only.
  if (url.SchemeIs("blob")) return LoadBlob(url.spec(), true);
  struct Box {
    bool done = false;
    LoadResult result;
  };
  // Shared with the load's callback, which may fire after a terminated wait has returned and this
  // stack frame is gone.
  auto box = std::make_shared<Box>();
  std::shared_ptr<Shared> shared = shared_;
  LoadRequest request;
  request.url = url.spec();
  const bool posted = shared->loader_thread->task_runner()->PostTask(base::BindOnce(
      [](std::shared_ptr<Shared> shared, std::shared_ptr<Box> box, LoadRequest request) {
        const int id = shared->next_load++;
        auto finish = [shared, box, id](LoadResult result) {
          {
            // The result is written before `done`, both under the mutex the waiter holds when it
            // looks, so the waiter cannot see the flag without the result.
            std::lock_guard<std::mutex> lock(shared->mutex);
            box->result = std::move(result);
            box->done = true;
          }
          shared->changed.notify_all();
          // Not from within the load's own callback.
          base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
              [](std::shared_ptr<Shared> shared, int id) { shared->loads.erase(id); }, shared, id));
        };
        shared->loads[id] = engine_internal::StartLoad(
            shared->factory.is_bound() ? shared->factory.get() : nullptr, std::move(request), finish);
      },
      shared, box, std::move(request)));
  if (!posted) {
    LoadResult failed;
    failed.error = -2;
    return failed;
  }
  std::unique_lock<std::mutex> lock(shared->mutex);
  shared->changed.wait(lock, [&] { return box->done || shared->terminating; });
  // Decided by the box and not by the terminating flag: a result that arrived just in time is
  // still handed over.
  if (!box->done) {
    LoadResult failed;
    failed.error = -3;
    return failed;
  }
  return std::move(box->result);
}

void DedicatedWorker::Scope::PostCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  Scope* self = From(info);
  v8::Isolate* isolate = info.GetIsolate();
  ipc::CloneableMessage message;
  // The value is serialised before the closed test, so posting something that cannot be cloned
  // throws even after close(). Only the delivery is dropped.
  if (!SerializePageValue(isolate, info[0], info.Length() > 1 ? info[1] : v8::Array::New(isolate).As<v8::Value>(),
                          &message))
    return;
  if (self->closing_) return;
  self->PostToParent(base::BindOnce(
      [](ipc::CloneableMessage message, WorkerParentClient* parent) {
        parent->OnWorkerMessage(std::move(message));
      },
      std::move(message)));
}

void DedicatedWorker::Scope::CloseCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  From(info)->Close();
}

void DedicatedWorker::Scope::Close() {
  if (closing_) return;
  // Set first, so whatever the shutdown below triggers already finds the scope closed. The parent
  // answers the notice by terminating the worker, which is what really ends the thread.
  closing_ = true;
  // The running task ends as usual; no event reaches the scope after it.
  if (natives_) natives_->Shutdown();
  PostToParent(base::BindOnce([](WorkerParentClient* parent) { parent->OnWorkerClosed(); }));
}

// For native code that has no scope at hand. False on a thread where no worker scope runs, such as
// a page's, so the caller can do something else there.
bool CloseCurrentWorker() {
  if (!t_current_scope) return false;
  t_current_scope->Close();
  return true;
}

bool CallAsCurrentWorkerEntry(v8::Local<v8::Function> function, int argc, v8::Local<v8::Value>* argv) {
  return t_current_scope && t_current_scope->CallAsEntry(function, argc, argv);
}

void DedicatedWorker::Scope::ImportScriptsCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  Scope* self = From(info);
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // Module workers have the function but may not use it; it throws a TypeError before looking at
  // its arguments.
  if (self->params_.module) {
    isolate->ThrowException(v8::Exception::TypeError(StringToV8(isolate, kImportScriptsInModuleError)));
    return;
  }
  if (info.Length() < 1 || !info[0]->IsArray()) return;
  v8::Local<v8::Array> list = info[0].As<v8::Array>();
  // Every URL is resolved before anything loads.
  std::vector<base::Url> urls;
  for (uint32_t i = 0; i < list->Length(); ++i) {
    v8::Local<v8::Value> item;
    if (!list->Get(context, i).ToLocal(&item)) return;
    const std::string text = ToUtf8(isolate, item);
    base::Url url = self->params_.script_url.Resolve(text);
    if (!url.is_valid()) {
      // One bad URL fails the whole call with nothing loaded: with a good first and a broken
      // second URL, not even the first script runs.
      ThrowTyped(isolate, kSyntaxErrorName, std::string(kImportScriptsBadUrlError) + text);
      return;
    }
    urls.push_back(std::move(url));
  }
  // Strictly one after the other: the second script is loaded only after the first has run. A
  // failure stops there, and what earlier scripts did stays done.
  for (const base::Url& url : urls) {
    LoadResult loaded = self->LoadSync(url);
    if (loaded.error != 0 || loaded.status < 200 || loaded.status > 299) {
      ThrowTyped(isolate, kNetworkErrorName, std::string(kImportScriptsLoadError) + url.spec());
      return;
    }
    // What the imported script throws is the caller's exception.
    if (RunClassicScript(context, loaded.body.str(), url.spec()).IsEmpty()) return;
  }
}

void DedicatedWorker::Scope::ReportCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Called by the scope script's dispatch with the first exception its listeners threw, after all
  // of them have run.
  Scope* self = From(info);
  self->ReportException(info[0], v8::Local<v8::Message>());
}

// ---- The parent's handle ------------------------------------------------------

DedicatedWorker::DedicatedWorker() : shared_(std::make_shared<Shared>()) {}

// Must be called on a thread with a task runner, since everything the worker sends back is posted
// there. `parent` is not owned and has to live until Terminate has been called. Null means no
// threads are left running.
std::unique_ptr<DedicatedWorker> DedicatedWorker::Start(Params params, WorkerParentClient* parent) {
  if (!GetWorkerPlatform() || !base::SingleThreadTaskRunner::HasCurrentDefault()) return nullptr;
  std::unique_ptr<DedicatedWorker> worker(new DedicatedWorker());
  Shared* shared = worker->shared_.get();
  shared->parent = parent;
  shared->parent_runner = base::SingleThreadTaskRunner::GetCurrentDefault();
  shared->loader_thread = std::make_unique<base::Thread>(std::string(kWorkerLoaderThreadName));
  shared->thread = std::make_unique<base::Thread>(std::string(kWorkerThreadName));
  shared->loader_thread->Start();
  shared->thread->Start();
  if (!shared->loader_thread->task_runner() || !shared->thread->task_runner()) {
    // Terminate copes with threads that are only partly started, so the failed start is cleaned up
    // by the normal way out.
    worker->Terminate();
    return nullptr;
  }
  // The factory is bound on the thread that will use it. This is posted before the worker's first
  // task, so the bind is already queued ahead of any load the worker asks for.
  shared->loader_thread->task_runner()->PostTask(base::BindOnce(
      [](std::shared_ptr<Shared> shared, ipc::PendingRemote<net::URLLoaderFactory> factory) {
        if (factory.is_valid()) shared->factory.Bind(std::move(factory));
      },
      worker->shared_, std::move(params.loader_factory)));
  // The scope is stored before it starts, so it can be found, and reset, for as long as the thread
  // runs. PostMessage may be called right away: its tasks queue up behind this one.
  shared->thread->task_runner()->PostTask(base::BindOnce(
      [](std::shared_ptr<Shared> shared, Params params) {
        shared->scope = std::make_unique<Scope>(shared, std::move(params));
        shared->scope->Start();
      },
      worker->shared_, std::move(params)));
  return worker;
}

DedicatedWorker::~DedicatedWorker() { Terminate(); }

void DedicatedWorker::PostMessage(ipc::CloneableMessage message) {
  if (terminated_) return;
  shared_->thread->task_runner()->PostTask(base::BindOnce(
      [](std::shared_ptr<Shared> shared, ipc::CloneableMessage message) {
        // The scope is tested on the worker's own thread, where alone it may be touched. The same
        // holds for the three methods that follow.
        if (shared->scope) shared->scope->Deliver(std::move(message));
      },
      shared_, std::move(message)));
}

void DedicatedWorker::DispatchIndexedDBEvent(DocumentEngine::IndexedDBEvent event, int64_t id,
                                             int64_t a, int64_t b) {
  if (terminated_) return;
  shared_->thread->task_runner()->PostTask(base::BindOnce(
      [](std::shared_ptr<Shared> shared, DocumentEngine::IndexedDBEvent event, int64_t id, int64_t a,
         int64_t b) {
        if (shared->scope) shared->scope->DispatchIndexedDBEvent(event, id, a, b);
      },
      shared_, event, id, a, b));
}

void DedicatedWorker::DeliverBroadcast(const std::u16string& name, std::vector<uint8_t> message) {
  if (terminated_) return;
  shared_->thread->task_runner()->PostTask(base::BindOnce(
      [](std::shared_ptr<Shared> shared, std::u16string name, std::vector<uint8_t> message) {
        if (shared->scope) shared->scope->DeliverBroadcast(name, message);
      },
      shared_, name, std::move(message)));
}

void DedicatedWorker::DeliverBlobRead(int id, std::optional<engine_urls::BlobUrlEntry> blob) {
  if (terminated_) return;
  shared_->thread->task_runner()->PostTask(base::BindOnce(
      [](std::shared_ptr<Shared> shared, int id, std::optional<engine_urls::BlobUrlEntry> blob) {
        if (shared->scope) shared->scope->BlobReadDone(id, std::move(blob));
      },
      shared_, id, std::move(blob)));
}

// Ends the worker and returns only when both threads have stopped, even if script was in an
// endless loop. It has to be called on the parent's thread. A second call does nothing, so an
// explicit terminate followed by the destructor is fine.
void DedicatedWorker::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  // Cleared first, so calls the worker has already posted are dropped when they run.
  shared_->parent = nullptr;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->terminating = true;
    // Interrupts running script. The pointer is null before the isolate exists and after Teardown
    // has begun; the flag covers the first case, and nothing is needed in the second.
    if (shared_->isolate) shared_->isolate->TerminateExecution();
  }
  // Wakes a worker blocked in LoadSync or in an IndexedDB call. The latter waits for this very
  // thread, so joining without the wake-up would leave both waiting for each other.
  shared_->changed.notify_all();
  if (shared_->thread) {
    if (shared_->thread->task_runner()) {
      // The scope has to be destroyed on its own thread, where its isolate is entered. This task
      // runs after the one that was just interrupted.
      shared_->thread->task_runner()->PostTask(base::BindOnce(
          [](std::shared_ptr<Shared> shared) { shared->scope.reset(); }, shared_));
    }
    // The worker's thread is joined before the loader's is stopped, because Teardown still posts
    // the removal of its streams to the loader.
    shared_->thread->Stop();
  }
  if (shared_->loader_thread) {
    if (shared_->loader_thread->task_runner()) {
      // Loads and factory belong to the loader's thread and are let go there. The loads come
      // first, as they were started on the factory.
      shared_->loader_thread->task_runner()->PostTask(base::BindOnce(
          [](std::shared_ptr<Shared> shared) {
            shared->loads.clear();
            shared->factory.reset();
          },
          shared_));
    }
    shared_->loader_thread->Stop();
  }
}

// ---- The page's side ------------------------------------------------------------

namespace {

class PageWorkersImpl;

// The live registries of this thread (a page's, or a worker's for the
// workers it made), so that a function of a context outliving its registry
// finds nothing.
std::set<PageWorkersImpl*>& LiveRegistries() {
  // One set per thread, so no lock is needed: a registry is made, used and destroyed on one
  // thread. Callbacks hold a bare registry pointer and must look it up here before following it.
  thread_local std::set<PageWorkersImpl*> live;
  return live;
}
// Atomic since workers that make workers take ids on their own threads too. As ids go on counting,
// the handle of an ended worker does not match the record of a later one.
std::atomic<int> g_next_worker_id{1};

class PageWorkersImpl : public PageWorkers {
 public:
  PageWorkersImpl(v8::Isolate* isolate, v8::Local<v8::Context> context, PageNatives* natives,
                  PageWorkersHost* host)
      : isolate_(isolate), context_(isolate, context), natives_(natives), host_(host) {
    LiveRegistries().insert(this);
  }
  ~PageWorkersImpl() override {
    // Shuts down while the registry is still listed and its members are whole, because ending a
    // record calls back into the owner's host.
    Shutdown();
    LiveRegistries().erase(this);
  }

  // Defines `Worker` in the context. Its error texts are passed in as properties, and `create` is
  // the single way from the script class to native code; what it returns is the handle with `post`
  // and `terminate`.
  bool Install() {
    v8::HandleScope handles(isolate_);
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Context::Scope context_scope(context);
    v8::Local<v8::Object> native = v8::Object::New(isolate_);
    v8::Local<v8::Function> create;
    if (!v8::Function::New(context, &CreateCallback, v8::External::New(isolate_, this), 4)
             .ToLocal(&create) ||
        !native->Set(context, StringToV8(isolate_, "create"), create).FromMaybe(false) ||
        !native->Set(context, StringToV8(isolate_, "noUrl"), StringToV8(isolate_, kWorkerNoUrlError)).FromMaybe(false) ||
        !native->Set(context, StringToV8(isolate_, "badType"), StringToV8(isolate_, kWorkerTypeError)).FromMaybe(false))
      return false;
    v8::TryCatch try_catch(isolate_);
    return !CallBootstrap(context, kPageWorkerScript, kPageWorkerScriptName, native).IsEmpty();
  }

  void Shutdown() override {
    // Set before the records go, so that no new worker is made meanwhile and RecountChannel tells
    // the host nothing more.
    shut_down_ = true;
    // Terminating joins each worker's threads; nothing they post arrives.
    auto records = std::move(records_);
    records_.clear();
    records.clear();
  }
  // Counts a worker that has called close() until its record is erased by the task posted for
  // that.
  size_t running_count() const override { return records_.size(); }
  void DispatchIndexedDBEvent(DocumentEngine::IndexedDBEvent event, int64_t id, int64_t a,
                              int64_t b) override {
    // The event goes to every worker that has IndexedDB, without regard to whose connection or
    // ticket `id` is; sorting that out is left to the receiving side.
    for (auto& [worker_id, record] : records_) {
      if (record->indexed_db) record->worker->DispatchIndexedDBEvent(event, id, a, b);
    }
  }

  void DeliverBroadcast(const std::u16string& name, const std::vector<uint8_t>& message) override {
    for (const auto& [id, record] : records_)
      if (record->channels.count(name)) record->worker->DeliverBroadcast(name, message);
  }

 private:
  // The worker's IndexedDB calls, on to the document's road; what it
  // holds (connections, turns) is given up when the worker ends.
  class TrackedIndexedDB : public IndexedDBHost {
   public:
    explicit TrackedIndexedDB(PageWorkersHost* host) : host_(host) {}
    // Asked anew for every call and not stored, since the host may stop having a road while
    // workers still run. Without one the calls fail or do nothing.
    IndexedDBHost* target() const { return host_->WorkerIndexedDBHost(); }
    // Hands back what the worker left open, so that other users of a database do not wait for a
    // worker that has ended. Called by the record after the worker's threads have stopped, so
    // nothing can be added during the loops.
    void GiveUp() {
      IndexedDBHost* to = target();
      if (to) {
        for (int64_t id : connections_) to->IndexedDBConnectionChanged(true, id);
        for (int64_t ticket : tickets_) to->ReleaseIndexedDBTurn(ticket);
      }
      connections_.clear();
      tickets_.clear();
    }

    bool OpenIndexedDB(const std::string& key, const std::u16string& name, StoredIndexedDB* out) override {
      IndexedDBHost* to = target();
      return to && to->OpenIndexedDB(key, name, out);
    }
    bool CommitIndexedDB(const std::string& key, const std::u16string& name, IndexedDBChanges changes,
                         std::pair<int64_t, int64_t>* generations) override {
      IndexedDBHost* to = target();
      return to && to->CommitIndexedDB(key, name, std::move(changes), generations);
    }
    bool DeleteIndexedDB(const std::string& key, const std::u16string& name) override {
      IndexedDBHost* to = target();
      return to && to->DeleteIndexedDB(key, name);
    }
    bool AcquireIndexedDBTurn(const std::string& key, const std::u16string& name, int64_t* ticket,
                              bool* granted) override {
      IndexedDBHost* to = target();
      if (!to || !to->AcquireIndexedDBTurn(key, name, ticket, granted)) return false;
      // The ticket is noted whenever the request was taken, also when `granted` is false: a place
      // in the queue has to be given back just like a turn that is held.
      tickets_.insert(*ticket);
      return true;
    }
    void ReleaseIndexedDBTurn(int64_t ticket) override {
      IndexedDBHost* to = target();
      // Passed on only for a ticket this worker holds, and once. A ticket that was already
      // released, or is another's, is ignored.
      if (to && tickets_.erase(ticket)) to->ReleaseIndexedDBTurn(ticket);
    }
    bool ConnectIndexedDB(bool connect, const std::string& key, const std::u16string& name,
                          int64_t* connection, std::vector<int64_t>* peers) override {
      IndexedDBHost* to = target();
      if (!to || !to->ConnectIndexedDB(connect, key, name, connection, peers)) return false;
      // Only a call that connects opens something to be closed later; one with `connect` false is
      // passed through and leaves no trace here.
      if (connect) connections_.insert(*connection);
      return true;
    }
    void IndexedDBConnectionChanged(bool closed, int64_t connection) override {
      IndexedDBHost* to = target();
      // A connection this worker did not open, or has closed before, is not passed on. A closed
      // one is forgotten first, so GiveUp will not close it twice.
      if (!to || !connections_.count(connection)) return;
      if (closed) connections_.erase(connection);
      to->IndexedDBConnectionChanged(closed, connection);
    }
    void SendIndexedDBVersionChange(const std::string& key, const std::u16string& name,
                                    int64_t connection, int64_t old_version,
                                    int64_t new_version) override {
      if (IndexedDBHost* to = target())
        to->SendIndexedDBVersionChange(key, name, connection, old_version, new_version);
    }
    bool RefreshIndexedDB(const std::string& key, const std::u16string& name, int64_t generation,
                          IndexedDBRefresh* out) override {
      IndexedDBHost* to = target();
      return to && to->RefreshIndexedDB(key, name, generation, out);
    }
    bool ListIndexedDB(const std::string& key,
                       std::vector<std::pair<std::u16string, int64_t>>* out) override {
      IndexedDBHost* to = target();
      return to && to->ListIndexedDB(key, out);
    }

   private:
    PageWorkersHost* const host_;
    std::set<int64_t> connections_;
    std::set<int64_t> tickets_;
  };

  // One running worker as the page sees it: the receiver of what the worker sends, and the owner
  // of its handle. Its methods run on the registry's thread, as tasks posted by the worker. Script
  // called from them may terminate the worker and delete the record, so nothing of `this` may be
  // used after Fire.
  struct Record : public WorkerParentClient {
    PageWorkersImpl* owner = nullptr;
    int id = 0;
    v8::Global<v8::Function> on_event;
    std::unique_ptr<DedicatedWorker> worker;
    std::unique_ptr<TrackedIndexedDB> indexed_db;
    // The broadcast channel names the worker holds.
    std::set<std::u16string> channels;
    // The blob: URLs the worker shared through the host: revoked when it
    // ends, as its own table's go.
    std::set<std::string> blob_urls;

    ~Record() override {
      // Comes first: once it returns, the worker's thread has stopped and can neither share
      // another blob nor open another connection, so the two steps after it see the final lists.
      if (worker) worker->Terminate();
      for (const std::string& url : blob_urls) owner->host_->WorkersBlobUrl(url, {}, {}, false);
      if (indexed_db) indexed_db->GiveUp();
    }
    void OnWorkerReadBlob(const std::string& url, int read_id) override {
      // The callback carries the owner and two ids but no pointer to the record, because the
      // answer may come after the worker, or the whole registry, has gone.
      owner->host_->ReadOtherRendererBlob(
          url, base::BindOnce(
                   [](PageWorkersImpl* owner, int record_id, int read_id,
                      std::optional<engine_urls::BlobUrlEntry> blob) {
                     // The worker may have ended while the answer came.
                     if (!LiveRegistries().count(owner)) return;
                     auto it = owner->records_.find(record_id);
                     if (it != owner->records_.end()) it->second->worker->DeliverBlobRead(read_id, std::move(blob));
                   },
                   owner, id, read_id));
    }
    void OnWorkerBlobUrl(const std::string& url, const std::string& type, const std::string& bytes,
                         bool made) override {
      // The set mirrors what the host was told, so that the destructor can revoke what the worker
      // did not revoke itself.
      if (made)
        blob_urls.insert(url);
      else
        blob_urls.erase(url);
      owner->host_->WorkersBlobUrl(url, type, bytes, made);
    }
    IndexedDBHost* IndexedDBRoad() override { return indexed_db.get(); }
    // Calls the Worker's delivery; true when nobody cancelled the event.
    bool Fire(std::string_view type, int argc, v8::Local<v8::Value>* rest) {
      v8::Isolate* isolate = owner->isolate_;
      v8::Local<v8::Value> args[5] = {StringToV8(isolate, type)};
      // The first slot is the event's type and up to four values follow: an error event has argc 4
      // and fills all five, `messageerror` has argc 0 and passes the type alone.
      for (int i = 0; i < argc && i < 4; ++i) args[i + 1] = rest[i];
      v8::Local<v8::Value> result;
      if (!owner->natives_
               ->CallAsEntry(on_event.Get(isolate), v8::Undefined(isolate), argc + 1, args)
               .ToLocal(&result))
        return true;
      return result->BooleanValue(isolate);
    }
    void OnWorkerMessage(ipc::CloneableMessage message) override {
      v8::Isolate* isolate = owner->isolate_;
      v8::HandleScope handles(isolate);
      v8::Local<v8::Context> context = owner->context_.Get(isolate);
      v8::Context::Scope context_scope(context);
      std::vector<v8::Local<v8::Object>> ports;
      v8::Local<v8::Value> value;
      bool read = false;
      {
        // Only the reading is covered. Were it to span the event too, exceptions of the page's
        // handlers would be lost here.
        v8::TryCatch try_catch(isolate);
        read = DeserializePageValue(isolate, std::move(message), &ports).ToLocal(&value);
      }
      if (!read) {
        Fire("messageerror", 0, nullptr);
        return;
      }
      std::vector<v8::Local<v8::Value>> port_values(ports.begin(), ports.end());
      v8::Local<v8::Value> rest[] = {value,
                                     v8::Array::New(isolate, port_values.data(), port_values.size())};
      Fire("message", 2, rest);
    }
    void OnWorkerError(WorkerError error) override {
      v8::Isolate* isolate = owner->isolate_;
      v8::HandleScope handles(isolate);
      v8::Context::Scope context_scope(owner->context_.Get(isolate));
      v8::Local<v8::Value> rest[] = {StringToV8(isolate, error.message), StringToV8(isolate, error.filename),
                                     v8::Integer::New(isolate, error.line),
                                     v8::Integer::New(isolate, error.column)};
      // The handlers may terminate the worker, which deletes this record.
      PageWorkersHost* host = owner->host_;
      // The last resort for an error nobody cancelled, in the worker or on its Worker object: it
      // is logged as the page's own would be. `error` was passed by value, so it is still there if
      // the record is not.
      if (Fire("error", 4, rest))
        host->WorkerConsoleMessage(ConsoleLevel::kError, error.message, error.line,
                                           error.filename);
    }
    void OnWorkerConsoleMessage(ConsoleLevel level, const std::string& text, int32_t line,
                                const std::string& source) override {
      owner->host_->WorkerConsoleMessage(level, text, line, source);
    }
    void OnWorkerBroadcastHeld(const std::u16string& name, bool held) override {
      if (held)
        channels.insert(name);
      else
        channels.erase(name);
      owner->RecountChannel(name);
    }
    void OnWorkerBroadcastPost(const std::u16string& name, const std::vector<uint8_t>& message) override {
      // The worker's siblings first: the host's delivery runs script, which
      // may end this worker.
      for (const auto& [other_id, other] : owner->records_)
        if (other.get() != this && other->channels.count(name)) other->worker->DeliverBroadcast(name, message);
      owner->host_->WorkersBroadcastPost(name, message);
    }
    void OnWorkerClosed() override {
      // Its threads are joined from a task of their own, not from within
      // this call.
      base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
          [](PageWorkersImpl* owner, int id) {
            if (LiveRegistries().count(owner)) owner->Erase(id);
          },
          owner, id));
    }
  };

  // Runs inside `new Worker(...)`. It checks the URL, gathers the parameters from the host, starts
  // the threads and returns the handle. Failures throw before a record is registered. The script
  // itself is loaded later on the worker's thread, so a missing file shows as an error event, not
  // as an exception here.
  static void CreateCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
    auto* self = static_cast<PageWorkersImpl*>(info.Data().As<v8::External>()->Value());
    v8::Isolate* isolate = info.GetIsolate();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    // The registry is looked up before it is used, as the page's script may keep the class longer
    // than the registry lives.
    if (!LiveRegistries().count(self) || self->shut_down_ || info.Length() < 4 ||
        !info[3]->IsFunction())
      return Throw(isolate, kWorkerStartError);
    const std::string text = ToUtf8(isolate, info[0]);
    const base::Url base = self->host_->WorkerBaseUrl();
    base::Url url = base.Resolve(text);
    if (!url.is_valid()) return ThrowTyped(isolate, kSyntaxErrorName, kWorkerBadUrlError);
    // A blob: URL the document may read is its own (a file page's too);
    // any other URL must be of the document's origin.
    std::optional<std::string> blob_source;
    // Reading the blob is also the permission test. If it cannot be read, the URL falls back to
    // the origin test below, like any other.
    if (url.SchemeIs("blob")) blob_source = self->host_->ReadWorkerBlob(url);
    if (!blob_source && !SameOrigin(url, base))
      return ThrowTyped(isolate, kSecurityErrorName, kWorkerOriginError);

    DedicatedWorker::Params params;
    params.script_url = url;
    params.name = ToUtf8(isolate, info[1]);
    params.module = info[2]->BooleanValue(isolate);
    params.client = self->host_->WorkerClient();
    params.loader_factory = self->host_->CloneWorkerLoaderFactory();
    params.script_source = std::move(blob_source);
    params.origin = self->host_->WorkerOrigin();
    params.opaque_id = self->host_->WorkerOpaqueId();
    params.indexed_db = self->host_->WorkerIndexedDBHost() != nullptr;
    auto record = std::make_unique<Record>();
    record->owner = self;
    // Made only when the host has a road, in step with `params.indexed_db`: the worker gets its
    // natives exactly when there is something here to answer them.
    if (params.indexed_db) record->indexed_db = std::make_unique<TrackedIndexedDB>(self->host_);
    record->id = g_next_worker_id++;
    record->on_event.Reset(isolate, info[3].As<v8::Function>());
    // The record is not in the map yet, which does no harm: whatever the worker sends arrives as a
    // task on this thread, after this call is over. A return before the record is stored destroys
    // it and so ends the worker.
    record->worker = DedicatedWorker::Start(std::move(params), record.get());
    if (!record->worker) return Throw(isolate, kWorkerStartError);

    v8::Local<v8::Object> handle = v8::Object::New(isolate);
    // The handle's functions carry the registry and the worker's id, not the record, since script
    // may keep the handle long after the worker has ended. Find turns the two back into a record,
    // or into null.
    v8::Local<v8::Array> data = v8::Array::New(isolate, 2);
    data->Set(context, 0, v8::External::New(isolate, self)).Check();
    data->Set(context, 1, v8::Integer::New(isolate, record->id)).Check();
    v8::Local<v8::Function> post, terminate;
    if (!v8::Function::New(context, &PostCallback, data, 2).ToLocal(&post) ||
        !v8::Function::New(context, &TerminateCallback, data, 0).ToLocal(&terminate) ||
        !handle->Set(context, StringToV8(isolate, "post"), post).FromMaybe(false) ||
        !handle->Set(context, StringToV8(isolate, "terminate"), terminate).FromMaybe(false))
      return;
    self->records_[record->id] = std::move(record);
    info.GetReturnValue().Set(handle);
  }

  // The registry and record a handle's function names, or null.
  static Record* Find(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
    v8::Local<v8::Array> data = info.Data().As<v8::Array>();
    v8::Local<v8::Value> owner, id;
    if (!data->Get(context, 0).ToLocal(&owner) || !data->Get(context, 1).ToLocal(&id)) return nullptr;
    auto* self = static_cast<PageWorkersImpl*>(owner.As<v8::External>()->Value());
    // The pointer is only compared until it is known to be live. A registry that is gone, or an id
    // no longer in the map, both mean that the worker has ended.
    if (!LiveRegistries().count(self)) return nullptr;
    auto it = self->records_.find(id.As<v8::Integer>()->Value());
    return it == self->records_.end() ? nullptr : it->second.get();
  }

  static void PostCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    ipc::CloneableMessage message;
    // A message for a worker that is gone is still checked, and dropped.
    if (!SerializePageValue(isolate, info[0], info.Length() > 1 ? info[1] : v8::Array::New(isolate).As<v8::Value>(),
                            &message))
      return;
    if (Record* record = Find(info)) record->worker->PostMessage(std::move(message));
  }

  static void TerminateCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
    Record* record = Find(info);
    if (!record) return;
    // Owner and id are copied out because Erase deletes the record. The record's destructor calls
    // Terminate again, which then does nothing.
    PageWorkersImpl* self = record->owner;
    const int id = record->id;
    record->worker->Terminate();
    self->Erase(id);
  }

  // Drops a worker's record, and with it the channels only it held.
  void Erase(int id) {
    // An unknown id is normal: a worker that closes itself and is terminated by the page in the
    // same moment is erased by whichever comes first.
    auto it = records_.find(id);
    if (it == records_.end()) return;
    // The names are saved before the record goes, and recounted after, so that the ended worker no
    // longer counts. With two workers on `a`, ending one leaves it held and the host hears
    // nothing; ending the second tells it false.
    const std::set<std::u16string> channels = std::move(it->second->channels);
    records_.erase(it);
    for (const std::u16string& name : channels) RecountChannel(name);
  }

  // Tells the host when its workers' hold of channels `name` begins or ends.
  void RecountChannel(const std::u16string& name) {
    bool held = false;
    for (const auto& [id, record] : records_) held = held || record->channels.count(name);
    // Tells the host only when the answer has changed since it was last told. Nothing is sent once
    // the registry is shut down.
    if (held == static_cast<bool>(held_channels_.count(name)) || shut_down_) return;
    if (held)
      held_channels_.insert(name);
    else
      held_channels_.erase(name);
    host_->WorkersBroadcastHeld(name, held);
  }

  v8::Isolate* const isolate_;
  v8::Global<v8::Context> context_;
  PageNatives* const natives_;
  PageWorkersHost* const host_;
  std::map<int, std::unique_ptr<Record>> records_;
  std::set<std::u16string> held_channels_;
  bool shut_down_ = false;
};

}  // namespace

std::unique_ptr<PageWorkers> PageWorkers::Install(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                                  PageNatives* natives, PageWorkersHost* host) {
  auto workers = std::make_unique<PageWorkersImpl>(isolate, context, natives, host);
  // When the script cannot be set up, the registry is destroyed on return, which also takes it off
  // the live list, so a `create` function that survives finds nothing.
  if (!workers->Install()) return nullptr;
  return workers;
}

}  // namespace platform::content
