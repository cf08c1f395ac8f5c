// Dedicated workers of a page. Each worker runs on a thread of its own with
// an isolate of its own on Node.js's platform (the renderer's), and a
// second small thread that loads its scripts through a clone of its frame's
// sub-resource loader factory, so that importScripts can block the worker
// without the worker's loop running anything meanwhile.
//
// The worker's global has the page natives (timers, console, crypto,
// structuredClone, message ports, atob/btoa), the worker scope: self,
// name, location, postMessage, close, importScripts, onmessage,
// onmessageerror, onerror, add/removeEventListener, dispatchEvent; URL,
// URLSearchParams, TextEncoder, TextDecoder; Blob, File and blob: URLs of
// its page's origin; fetch with Headers, Request and Response, and
// EventSource, through the worker's loader; BroadcastChannel through its
// page; and `Worker`, whose workers are the worker's own and end with it. Messages both ways are structured
// clones; console calls go to the parent, which logs them as its own
// document's.
//
// A module worker's script is a module: its static imports load (through
// the same loader, blocking the worker's thread as importScripts does)
// before it runs; a specifier must be a URL or relative ("/", "./",
// "../"), and every module must be of the worker script's origin. import()
// works in both kinds of worker, with the same rules; import.meta.url is
// the module's URL. An import that fails is the worker's error.
//
// An exception a worker's script leaves uncaught is an error event in the
// worker first; unless that is cancelled, an error event on the Worker
// object in the page; unless that one is cancelled too, "Uncaught ..." in
// the page's console. A rejected promise that has no handler once its task
// ended is "Uncaught (in promise) ..." in the page's console (no error
// event).
//
// The renderer client hears WorkerContextReady before the worker's script
// runs and WorkerContextDestroying before its context goes, both on the
// worker's thread with the dedicated kind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <v8.h>

#include "platform/base/url.h"
#include "platform/base/callback.h"
#include "platform/content/content_client.h"
#include "platform/content/renderer/document_engine.h"
#include "platform/content/renderer/document_engine_urls.h"
#include "platform/ipc/cloneable_message.h"
#include "platform/ipc/interface_pipe.h"

namespace node {
class MultiIsolatePlatform;
}
namespace platform::net {
class URLLoaderFactory;
}

namespace platform::content {

class ContentRendererClient;
class PageNatives;

// The platform worker isolates are registered with: the renderer's
// (RendererIsolate sets it), or a test's. Without one no worker starts.
void SetWorkerPlatform(node::MultiIsolatePlatform* platform);
node::MultiIsolatePlatform* GetWorkerPlatform();

// What a worker reports to its parent, on the parent's thread.
struct WorkerError {
  std::string message;
  std::string filename;
  int32_t line = 0;
  int32_t column = 0;
};
class WorkerParentClient {
 public:
  virtual ~WorkerParentClient() = default;
  virtual void OnWorkerMessage(ipc::CloneableMessage message) = 0;
  // A message the parent's side could not read (the worker wrote it).
  virtual void OnWorkerMessageError() {}
  // Uncaught in the worker and not cancelled there; also a script that
  // failed to load (line 0).
  virtual void OnWorkerError(WorkerError error) = 0;
  virtual void OnWorkerConsoleMessage(ConsoleLevel level, const std::string& text, int32_t line,
                                      const std::string& source) = 0;
  // The worker called close(): nothing more comes from it.
  virtual void OnWorkerClosed() {}
  // The worker (with the workers it made) now holds a broadcast channel
  // `name`, or no longer holds any; a message it posted to one (serialised).
  virtual void OnWorkerBroadcastHeld(const std::u16string& name, bool held) {}
  virtual void OnWorkerBroadcastPost(const std::u16string& name, const std::vector<uint8_t>& message) {}
  // The worker (or one of its workers) made a blob: URL of its origin
  // (`made`, with the blob), or revoked one.
  virtual void OnWorkerBlobUrl(const std::string& url, const std::string& type, const std::string& bytes,
                               bool made) {}
  // The worker asks for a blob: URL its renderer does not have (another
  // renderer's of its origin); the answer goes back with `id`.
  virtual void OnWorkerReadBlob(const std::string& url, int id) {}
  // Where the worker's IndexedDB goes (its page's); null: it has none.
  virtual IndexedDBHost* IndexedDBRoad() { return nullptr; }
};

// The embedder's own hooks of one worker's context, beside the renderer
// client's: both run on the worker's thread, ready right after the
// client's ready hook (before the worker's script), destroying right
// before the client's destroying hook. An embedder that starts a worker
// for its own ends (an extension's background worker) gives its script
// what it needs here.
class WorkerContextHooks {
 public:
  virtual ~WorkerContextHooks() = default;
  virtual void WorkerContextReady(v8::Local<v8::Context> context) = 0;
  virtual void WorkerContextDestroying(v8::Local<v8::Context> context) = 0;
};

// The parent's handle of one worker. Parent's thread.
class DedicatedWorker {
 public:
  struct Params {
    base::Url script_url;
    std::string name;
    // The script is a module (`type: 'module'`).
    bool module = false;
    // A clone of the frame's factory; the worker's loads go through it.
    ipc::PendingRemote<net::URLLoaderFactory> loader_factory;
    // Hears the worker hooks; may be null.
    ContentRendererClient* client = nullptr;
    // The script's text when the parent already has it (a blob: URL's,
    // read when the worker is made, as a revoke after that does not undo
    // it); loaded from `script_url` otherwise.
    std::optional<std::string> script_source;
    // The origin the worker's blob: URLs are of: its page's (its script's
    // URL may be a blob: URL, or a file page's, which says nothing of it);
    // an opaque one is the instance `opaque_id` names (the page).
    std::string origin = "null";
    const void* opaque_id = nullptr;
    // The parent client's IndexedDBRoad() serves the worker's indexedDB.
    bool indexed_db = false;
    // What the client's hooks hear the worker is (an embedder's background
    // worker runs as this kind of worker but is told as another).
    WorkerScopeKind kind = WorkerScopeKind::kDedicated;
    // Kept by the worker until its context is gone; may be null.
    std::shared_ptr<WorkerContextHooks> context_hooks;
  };

  // Null when no worker platform is set or the threads did not start.
  static std::unique_ptr<DedicatedWorker> Start(Params params, WorkerParentClient* parent);
  // Terminates the worker (when not yet done) and waits for its threads.
  ~DedicatedWorker();
  DedicatedWorker(const DedicatedWorker&) = delete;
  DedicatedWorker& operator=(const DedicatedWorker&) = delete;

  // Queued for the worker's message event (in order); dropped once it is
  // terminated or closed.
  void PostMessage(ipc::CloneableMessage message);
  // A message from elsewhere for the worker's broadcast channels `name`
  // (and its own workers'), serialised.
  void DeliverBroadcast(const std::u16string& name, std::vector<uint8_t> message);
  // The answer to the worker's OnWorkerReadBlob `id`.
  void DeliverBlobRead(int id, std::optional<engine_urls::BlobUrlEntry> blob);
  // What the browser tells the worker's IndexedDB (as DocumentEngine's
  // DispatchIndexedDBEvent); dropped once it is terminated.
  void DispatchIndexedDBEvent(DocumentEngine::IndexedDBEvent event, int64_t id, int64_t a, int64_t b);
  // Stops the worker's script wherever it is (a blocked importScripts too),
  // lets the client hear the destroying hook, and joins its threads. Nothing
  // more reaches the parent client afterwards. Idempotent.
  void Terminate();
  bool terminated() const { return terminated_; }

  // The worker thread's side, and what both sides share.
  class Scope;
  struct Shared;

 private:
  DedicatedWorker();

  std::shared_ptr<Shared> shared_;
  bool terminated_ = false;
};

// Ends the dedicated worker running on the calling thread as its close()
// does: the running task ends as usual, nothing reaches the worker after it
// and the parent hears that it closed. False when the thread runs none.
bool CloseCurrentWorker();

// Calls `function` as a task of the dedicated worker running on the
// calling thread would (its microtasks after it, what it throws the
// worker's uncaught error). False when the thread runs none, or it is
// closing.
bool CallAsCurrentWorkerEntry(v8::Local<v8::Function> function, int argc, v8::Local<v8::Value>* argv);

// ---- The page side -----------------------------------------------------------

class PageWorkersHost {
 public:
  virtual ~PageWorkersHost() = default;
  // The document's URL (worker URLs resolve against it, and must be of its
  // origin) and its sub-resource loader factory (null: none).
  virtual base::Url WorkerBaseUrl() = 0;
  virtual net::URLLoaderFactory* WorkerLoaderFactory() = 0;
  // A clone of that factory for a new worker (invalid: none). By default
  // cloned from WorkerLoaderFactory() on the calling thread.
  virtual ipc::PendingRemote<net::URLLoaderFactory> CloneWorkerLoaderFactory();
  virtual ContentRendererClient* WorkerClient() { return nullptr; }
  // The bytes of a blob: URL the document may read; nothing otherwise.
  virtual std::optional<std::string> ReadWorkerBlob(const base::Url& url) { return std::nullopt; }
  // The origin a new worker's blob: URLs are of, and the instance of it
  // when it is opaque.
  virtual std::string WorkerOrigin() { return "null"; }
  virtual const void* WorkerOpaqueId() { return nullptr; }
  // The host's workers (together) now hold a broadcast channel `name`, or
  // no longer hold any; one of them posted to one. The host carries the
  // message on to its own channels of the name and beyond (the browser);
  // the registry has given it to its other workers already.
  virtual void WorkersBroadcastHeld(const std::u16string& name, bool held) {}
  virtual void WorkersBroadcastPost(const std::u16string& name, const std::vector<uint8_t>& message) {}
  // One of the host's workers made (`made`) or revoked a blob: URL of the
  // host's origin; the host shares it with the session as its own. A URL
  // made by a worker that ended is revoked here too.
  virtual void WorkersBlobUrl(const std::string& url, const std::string& type, const std::string& bytes,
                              bool made) {}
  // Another renderer's blob: URL of the host's origin, for one of its
  // workers (nothing: none, or not of that origin); `done` may run later.
  virtual void ReadOtherRendererBlob(const std::string& url,
                                     base::OnceCallback<void(std::optional<engine_urls::BlobUrlEntry>)> done) {
    std::move(done).Run(std::nullopt);
  }
  // A worker's console line, or its uncaught error nobody cancelled.
  virtual void WorkerConsoleMessage(ConsoleLevel level, const std::string& text, int32_t line,
                                    const std::string& source) = 0;
  // The document's IndexedDB road, for its workers (null: they have none;
  // a worker's own workers have none).
  virtual IndexedDBHost* WorkerIndexedDBHost() { return nullptr; }
};

// The `Worker` constructor of one page context and the workers it made.
class PageWorkers {
 public:
  // Defines `Worker` on the global of `context`, whose page natives must be
  // installed (`natives`); both must outlive this object.
  static std::unique_ptr<PageWorkers> Install(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                              PageNatives* natives, PageWorkersHost* host);
  // Terminates every worker.
  virtual ~PageWorkers() = default;
  // Terminates every worker; `new Worker` throws afterwards.
  virtual void Shutdown() = 0;
  // A message for the broadcast channels `name` of every worker holding
  // one (and of their own workers).
  virtual void DeliverBroadcast(const std::u16string& name, const std::vector<uint8_t>& message) = 0;
  virtual size_t running_count() const = 0;
  // To every worker (each takes what is its own).
  virtual void DispatchIndexedDBEvent(DocumentEngine::IndexedDBEvent event, int64_t id, int64_t a,
                                      int64_t b) {}
};

}  // namespace platform::content
