// The Worker-thread module: sets the built-in layer up in the environment
// of a worker_threads Worker. Node.js starts those environments itself,
// without the start-execution callback that sets the layer up in the
// runtime's own environments, so the Worker's first script (made by
// lib/common/worker_threads.js) asks for it here. Linked modules are
// registered once for the whole process, so a Worker reaches this one, and
// every other, as the main thread does.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <node.h>
#include <v8.h>

#include "common/node/builtin_modules.h"
#include "common/node/builtin_scripts.h"
#include "common/node/linked_module.h"
#include "common/node/names.h"
#include "common/node/node_embedder.h"
#include "common/node/node_environment.h"
#include "common/node/process_kind.h"
#include "platform/binding/converter.h"

namespace brivanel {
namespace {

using platform::binding::StringToSymbol;
using platform::binding::StringToV8;

constexpr std::string_view kSetUpKey = "brivanel::workerThreadSetUp";

void Throw(v8::Isolate* isolate, v8::Local<v8::Value> (*make)(v8::Local<v8::String>),
           std::string_view message) {
  isolate->ThrowException(make(StringToV8(isolate, message)));
}

// setUpWorkerThread(process, require): runs the built-in layer's common
// preload with the Worker's `process` and the `require` it was given, as
// the runtime's own environments run it with Node.js's internal require.
// True when it ran; false when this context already had it. Exceptions of
// the preload reach the caller, so that the Worker fails as with any other
// error of its start.
void SetUpWorkerThread(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  node::Environment* environment = node::GetCurrentEnvironment(context);
  // The runtime's own environments (and those of its page workers) had the
  // layer set up when they started.
  if (!environment || NodeEnvironmentHandle::FromEnvironment(environment)) {
    Throw(isolate, &v8::Exception::Error, kWorkerThreadOnlyError);
    return;
  }
  if (info.Length() < 2 || !info[0]->IsObject() || !info[1]->IsFunction()) {
    Throw(isolate, &v8::Exception::TypeError, kWorkerSetUpArgumentsError);
    return;
  }
  v8::Local<v8::Object> global = context->Global();
  v8::Local<v8::Private> key = v8::Private::ForApi(isolate, StringToSymbol(isolate, kSetUpKey));
  if (global->HasPrivate(context, key).FromMaybe(true)) {
    info.GetReturnValue().Set(false);
    return;
  }
  if (global->SetPrivate(context, key, v8::True(isolate)).IsNothing()) return;

  v8::Local<v8::Object> process = info[0].As<v8::Object>();
  v8::Local<v8::Function> require = info[1].As<v8::Function>();
  SetBuiltinRequire(context, require);
  DefineRuntimeProcessProperties(context, process);
  static constexpr std::string_view kParameters[] = {kProcessParameter, kRequireParameter};
  v8::Local<v8::Function> preload;
  if (!CompileBuiltinScript(context, kPreloadScriptId, kParameters).ToLocal(&preload)) return;
  v8::Local<v8::Value> arguments[] = {process, require};
  if (preload->Call(context, v8::Undefined(isolate), 2, arguments).IsEmpty()) return;
  info.GetReturnValue().Set(true);
}

// The Node.js options a Worker would inherit from the process: those it was
// initialised with, less the program name and the options that hold for
// the whole process (which a Worker refuses when they are given to it).
void InheritedExecArgv(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  const std::vector<std::string>& all = NodeInitializationArguments();
  std::vector<v8::Local<v8::Value>> kept;
  for (size_t i = 1; i < all.size(); ++i) {
    std::string_view argument = all[i];
    std::string_view key = argument.substr(0, argument.find('='));
    if (std::find(kProcessWideNodeOptions.begin(), kProcessWideNodeOptions.end(), key) !=
        kProcessWideNodeOptions.end())
      continue;
    kept.push_back(StringToV8(isolate, argument));
  }
  info.GetReturnValue().Set(v8::Array::New(isolate, kept.data(), kept.size()));
}

// Whether this process is the plain Node.js interpreter.
void RunsAsNode(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().Set(IsRunAsNodeProcess());
}

void SetFunction(v8::Local<v8::Context> context, v8::Local<v8::Object> exports,
                 std::string_view name, v8::FunctionCallback callback) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Function> function;
  if (!v8::Function::New(context, callback).ToLocal(&function)) return;
  v8::Local<v8::String> key = StringToSymbol(isolate, name);
  function->SetName(key);
  v8::Maybe<bool> set = exports->Set(context, key, function);
  (void)set;
}

void InitWorkerThreadModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                            v8::Local<v8::Context> context, void*) {
  SetFunction(context, exports, kSetUpWorkerThreadFunction, &SetUpWorkerThread);
  SetFunction(context, exports, kInheritedExecArgvFunction, &InheritedExecArgv);
  SetFunction(context, exports, kRunsAsNodeFunction, &RunsAsNode);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterWorkerThreadModule, kWorkerThreadModule, InitWorkerThreadModule)

}  // namespace brivanel
