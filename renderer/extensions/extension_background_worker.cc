/*
 * Hosts an extension's background script in a dedicated worker and links its API to the browser
 * through the hosting frame. Start builds the parent client, the optional link and the worker, in
 * that order. Calls from the worker's script hop to the main thread, where the frame sends them
 * on; answers and delivered messages hop back and run as worker tasks. The link is shared by the
 * tasks in flight, so it outlives them on either thread, while the frame is held weakly and may
 * vanish at any time. Console lines and errors take a separate path, through the parent client.
 */
#include "renderer/extensions/extension_background_worker.h"

#include <map>
#include <mutex>
#include <utility>

#include <v8.h>

#include "common/extensions/extension_wire_names.h"
#include "common/node/builtin_scripts.h"
#include "platform/base/task_runner.h"
#include "platform/binding/converter.h"
#include "platform/content/renderer/dedicated_worker.h"
#include "platform/content/renderer/document_engine_urls.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/url_loader_interfaces.h"
#include "platform/content/renderer/render_frame.h"
#include "platform/content/renderer/render_thread.h"
#include "renderer/extensions/extension_names.h"

namespace brivanel {

namespace base = platform::base;
namespace content = platform::content;
using platform::binding::StringToSymbol;
using platform::binding::StringToV8;

namespace {

// Gives an empty string for a value that is not a string or cannot be converted. The length is
// passed on, so text with embedded zero characters is kept whole.
std::string ArgText(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  if (!value->IsString()) return {};
  v8::String::Utf8Value utf8(isolate, value);
  return *utf8 ? std::string(*utf8, utf8.length()) : std::string();
}

}  // namespace

// Both threads' ends of one worker's API road. The main thread's part (the
// frame) is touched only on the main thread, the worker's (handles) only on
// the worker's; the worker's task runner, which either side posts to, is
// held under the lock and cleared before the worker's context goes.
class BackgroundWorkerLink : public content::WorkerContextHooks,
                             public std::enable_shared_from_this<BackgroundWorkerLink> {
 public:
  // Must run on the main thread: the current task runner is captured here as the way back to the
  // frame.
  BackgroundWorkerLink(content::RenderFrame* frame, std::string info)
      : main_runner_(base::SingleThreadTaskRunner::GetCurrentDefault()),
        frame_(frame->GetWeakPtr()),
        info_(std::move(info)) {}

  // Main thread.
  void Deliver(std::string message) {
    // The task holds a shared reference, so the link stays alive until the message is handled or
    // the task is discarded.
    PostToWorker(base::BindOnce(
        [](std::shared_ptr<BackgroundWorkerLink> self, std::string message) {
          self->CallHandler(message);
        },
        shared_from_this(), std::move(message)));
  }

  // WorkerContextHooks (the worker's thread):
  void WorkerContextReady(v8::Local<v8::Context> context) override {
    // Without API info or the built-in script nothing is set up: context_ stays empty and no
    // worker runner is stored, so later deliveries are dropped.
    if (info_.empty() || !FindBuiltinScript(kExtensionApiScriptId)) return;
    v8::Isolate* isolate = context->GetIsolate();
    isolate_ = isolate;
    context_.Reset(isolate, context);
    {
      // Stored before the API script runs, because that script may already make requests and their
      // answers need a runner to come back on.
      std::lock_guard<std::mutex> lock(mutex_);
      worker_runner_ = base::SingleThreadTaskRunner::GetCurrentDefault();
    }
    v8::HandleScope handles(isolate);
    // Keeps an exception from the setup inside this method. A script that fails to compile ends
    // the setup without the hello message; one that throws while running does not stop it.
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Object> natives = v8::Object::New(isolate);
    v8::Local<v8::External> data = v8::External::New(isolate, this);
    const auto add = [&](std::string_view name, v8::FunctionCallback callback) {
      v8::Local<v8::Function> function;
      if (v8::Function::New(context, callback, data).ToLocal(&function))
        (void)natives->Set(context, StringToSymbol(isolate, name), function);
    };
    add("request", &Request);
    add("send", &Send);
    add("setHandler", &SetHandler);
    (void)natives->Set(context, StringToSymbol(isolate, "info"), StringToV8(isolate, info_));
    // The script is compiled as a function with one named parameter, through which it receives the
    // natives object; they are not put on the worker's global.
    const std::string_view parameters[] = {kExtensionNativesParameter};
    v8::Local<v8::Function> script;
    if (!CompileBuiltinScript(context, kExtensionApiScriptId, parameters).ToLocal(&script)) return;
    v8::Local<v8::Value> argv[] = {natives};
    (void)script->Call(context, v8::Undefined(isolate), 1, argv);
    // The browser learns of the worker's context (it decides whose it is
    // from the hosting frame).
    std::string hello = "{\"";
    // Builds a JSON object with one member, the type key paired with the context message's name.
    // The pieces are joined without escaping, so neither constant may contain a quote or a
    // backslash.
    hello += kWireTypeKey;
    hello += "\":\"";
    hello += kWireContextMessage;
    hello += "\"}";
    SendToBrowser(std::move(hello));
  }

  void WorkerContextDestroying(v8::Local<v8::Context>) override {
    {
      // Once this lock is released no new task can be posted to the worker. Tasks already queued
      // find context_ empty and do nothing.
      std::lock_guard<std::mutex> lock(mutex_);
      worker_runner_.reset();
    }
    // These handles belong to the worker's isolate and have to be released on its thread while it
    // still exists; the link itself may be destroyed later, on the main thread.
    handler_.Reset();
    pending_.clear();
    context_.Reset();
  }

 private:
  // Gives null once the context has been released, which turns each of the native functions into a
  // no-op.
  static BackgroundWorkerLink* From(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!info.Data()->IsExternal()) return nullptr;
    auto* self = static_cast<BackgroundWorkerLink*>(info.Data().As<v8::External>()->Value());
    return self && !self->context_.IsEmpty() ? self : nullptr;
  }

  // Takes a name, an arguments string and a callback; a call of any other shape is ignored. The
  // callback stays in pending_ on the worker's thread and only its id travels. The first request
  // gets id 1, goes to the main thread and on to the browser, and its answer comes back to Answer
  // with 1. When the frame is gone, the same road carries outcome 0 with two empty strings.
  static void Request(const v8::FunctionCallbackInfo<v8::Value>& info) {
    BackgroundWorkerLink* self = From(info);
    v8::Isolate* isolate = info.GetIsolate();
    if (!self || info.Length() < 3 || !info[0]->IsString() || !info[1]->IsString() ||
        !info[2]->IsFunction())
      return;
    const int id = self->next_request_++;
    // Stored before the task is posted, so an answer always finds its entry unless the context has
    // been released.
    self->pending_[id].Reset(isolate, info[2].As<v8::Function>());
    self->main_runner_->PostTask(base::BindOnce(
        [](std::shared_ptr<BackgroundWorkerLink> self, int id, std::string name, std::string arguments) {
          content::RenderFrame* frame = self->frame_.get();
          auto answer = [](std::shared_ptr<BackgroundWorkerLink> self, int id, uint32_t outcome,
                           std::string results, std::string error) {
            // This runs on the main thread, where the callback's handle must not be touched; the
            // values are therefore posted on to the worker.
            self->PostToWorker(base::BindOnce(
                [](std::shared_ptr<BackgroundWorkerLink> self, int id, uint32_t outcome,
                   std::string results, std::string error) {
                  self->Answer(id, outcome, results, error);
                },
                self, id, outcome, std::move(results), std::move(error)));
          };
          // The hosting frame gone: the call is dropped unanswered.
          if (!frame) return answer(self, id, 0, {}, {});
          frame->SendExtensionRequest(kWireServiceWorkerWorldId, std::move(name), std::move(arguments),
                                      base::BindOnce(answer, self, id));
        },
        self->shared_from_this(), id, ArgText(isolate, info[0]), ArgText(isolate, info[1])));
  }

  static void Send(const v8::FunctionCallbackInfo<v8::Value>& info) {
    BackgroundWorkerLink* self = From(info);
    if (!self || info.Length() < 1 || !info[0]->IsString()) return;
    self->SendToBrowser(ArgText(info.GetIsolate(), info[0]));
  }

  // Keeps one handler: a later call replaces the earlier one. Messages that arrive while none is
  // set are dropped, not queued.
  static void SetHandler(const v8::FunctionCallbackInfo<v8::Value>& info) {
    BackgroundWorkerLink* self = From(info);
    if (!self || info.Length() < 1 || !info[0]->IsFunction()) return;
    self->handler_.Reset(info.GetIsolate(), info[0].As<v8::Function>());
  }

  // The worker's thread.
  void SendToBrowser(std::string message) {
    main_runner_->PostTask(base::BindOnce(
        [](std::shared_ptr<BackgroundWorkerLink> self, std::string message) {
          if (content::RenderFrame* frame = self->frame_.get())
            frame->SendExtensionMessage(kWireServiceWorkerWorldId, std::move(message));
        },
        shared_from_this(), std::move(message)));
  }

  // Callable from either thread. The lock is held across the post, so WorkerContextDestroying
  // cannot clear the runner between the test and its use. Before the context is ready and after it
  // is released, the task is dropped.
  void PostToWorker(base::OnceClosure task) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (worker_runner_) worker_runner_->PostTask(std::move(task));
  }

  // The worker's thread: run as the worker's own tasks.
  void Answer(int id, uint32_t outcome, const std::string& results, const std::string& error) {
    auto it = pending_.find(id);
    if (it == pending_.end() || context_.IsEmpty()) return;
    // Taken out of the map before the call, since the callback may make new requests that change
    // pending_. A second answer with the same id finds nothing and is ignored.
    v8::Global<v8::Function> done = std::move(it->second);
    pending_.erase(it);
    v8::HandleScope handles(isolate_);
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Context::Scope context_scope(context);
    v8::Local<v8::Value> argv[] = {v8::Integer::NewFromUnsigned(isolate_, outcome),
                                   StringToV8(isolate_, results), StringToV8(isolate_, error)};
    content::CallAsCurrentWorkerEntry(done.Get(isolate_), 3, argv);
  }

  void CallHandler(const std::string& message) {
    if (context_.IsEmpty() || handler_.IsEmpty()) return;
    v8::HandleScope handles(isolate_);
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Context::Scope context_scope(context);
    v8::Local<v8::Value> argv[] = {StringToV8(isolate_, message)};
    content::CallAsCurrentWorkerEntry(handler_.Get(isolate_), 1, argv);
  }

  const base::SingleThreadTaskRunnerPtr main_runner_;
  const base::WeakPtr<content::RenderFrame> frame_;
  const std::string info_;

  // Guards worker_runner_ alone; the members below it are used without a lock because only the
  // worker's thread touches them.
  std::mutex mutex_;
  base::SingleThreadTaskRunnerPtr worker_runner_;

  v8::Isolate* isolate_ = nullptr;
  v8::Global<v8::Context> context_;
  v8::Global<v8::Function> handler_;
  std::map<int, v8::Global<v8::Function>> pending_;
  int next_request_ = 1;
};

// What the worker reports to its host: its console lines and uncaught
// errors are the background page's console's.
class BackgroundWorkerParent : public content::WorkerParentClient {
 public:
  // The frame is held weakly, so reports that arrive after it has gone are discarded.
  explicit BackgroundWorkerParent(content::RenderFrame* frame) : frame_(frame->GetWeakPtr()) {}

  void OnWorkerMessage(platform::ipc::CloneableMessage) override {}
  void OnWorkerError(content::WorkerError error) override {
    if (content::RenderFrame* frame = frame_.get())
      frame->ConsoleMessage(content::ConsoleLevel::kError, error.message, error.line, error.filename);
  }
  void OnWorkerConsoleMessage(content::ConsoleLevel level, const std::string& text, int32_t line,
                              const std::string& source) override {
    if (content::RenderFrame* frame = frame_.get()) frame->ConsoleMessage(level, text, line, source);
  }

 private:
  const base::WeakPtr<content::RenderFrame> frame_;
};

ExtensionBackgroundWorker::ExtensionBackgroundWorker() = default;

ExtensionBackgroundWorker::~ExtensionBackgroundWorker() {
  // The threads are joined here, before the parent client goes.
  worker_.reset();
}

// Returns null for a null frame or when the worker does not start; what was built up to then is
// freed. The caller owns the result, and destroying it ends the worker.
std::unique_ptr<ExtensionBackgroundWorker> ExtensionBackgroundWorker::Start(
    content::RenderFrame* frame, const std::string& script_url, bool module, std::string api_info) {
  if (!frame) return nullptr;
  std::unique_ptr<ExtensionBackgroundWorker> worker(new ExtensionBackgroundWorker());
  worker->parent_ = std::make_unique<BackgroundWorkerParent>(frame);
  content::DedicatedWorker::Params params;
  params.script_url = base::Url(script_url);
  params.module = module;
  if (platform::net::URLLoaderFactory* factory = frame->GetSubresourceLoaderFactory()) {
    // The worker gets its own connection to the frame's loader factory: the receiving end goes to
    // the factory's clone, the remote end to the worker. If either the factory or the pipe is
    // lacking, loader_factory is left at its default.
    auto [remote, receiver] = platform::ipc::CreateInterfacePipe<platform::net::URLLoaderFactory>();
    if (remote.is_valid()) {
      factory->Clone(std::move(receiver));
      params.loader_factory = std::move(remote);
    }
  }
  params.client = content::RenderThread::Get() ? content::RenderThread::Get()->client() : nullptr;
  params.origin = content::engine_urls::OriginOf(params.script_url);
  // Told to the client as what it stands for: no Node.js starts in it.
  params.kind = content::WorkerScopeKind::kService;
  if (!api_info.empty()) {
    worker->link_ = std::make_shared<BackgroundWorkerLink>(frame, std::move(api_info));
    params.context_hooks = worker->link_;
  }
  // The worker gets a bare pointer to the parent client, which must therefore outlive it.
  worker->worker_ = content::DedicatedWorker::Start(std::move(params), worker->parent_.get());
  if (!worker->worker_) return nullptr;
  return worker;
}

void ExtensionBackgroundWorker::DeliverMessage(const std::string& message) {
  // A worker started with empty API info has no link, and messages to it are dropped.
  if (link_) link_->Deliver(message);
}

}  // namespace brivanel
