/*
 * Matches script commands with the replies of a page's agent host. SendCommand numbers a command,
 * files its promise under that number and passes the JSON to the host; DispatchProtocolMessage
 * receives what comes back and either settles the promise with that number or emits an event. The
 * host pointer doubles as the attached state: it is set only after a successful attach, and both
 * host callbacks ignore a host that is not the current one. Detach and AgentHostClosed end in the
 * same cleanup.
 */
#include "browser/api/devtools/debugger.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <v8.h>

#include "browser/api/devtools/debugger_names.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/script_scopes.h"
#include "common/bindings/value_converter.h"
#include "platform/base/json.h"
#include "platform/base/task_runner.h"
#include "platform/base/values.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/content/web_contents.h"

namespace brivanel {

namespace binding = platform::binding;
namespace content = platform::content;
using platform::base::Value;

binding::WrapperInfo Debugger::kWrapperInfo{kDebuggerClassName.data()};

namespace {

void RefuseConstruction(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ExceptionRaiser(info.GetIsolate()).ThrowTypeError(kDebuggerConstructionError);
}

// The next argument as a string; nullopt when it is absent or not one.
std::optional<std::string> TakeString(binding::ScriptArguments* args) {
  // Absent and wrongly typed arguments look the same to the caller, which decides what that means:
  // Attach goes on without a version, SendCommand rejects a missing method.
  if (args->next_index() >= args->Length()) return std::nullopt;
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value) || !value->IsString()) return std::nullopt;
  std::string text;
  if (!binding::ConvertFromV8(args->isolate(), value, &text)) return std::nullopt;
  return text;
}

}  // namespace

v8::MaybeLocal<v8::Object> Debugger::Create(v8::Isolate* isolate, content::WebContents* contents) {
  return (new Debugger(contents))->GetWrapper(isolate);
}

// Held weakly because the page can end before this object does. Attach then passes a null page on,
// just as for an object created without one.
Debugger::Debugger(content::WebContents* contents) {
  if (contents) contents_ = contents->GetWeakPtr();
}

// Destroyed while attached (its page object went): it leaves the host, and
// the commands still waiting are rejected from a task of their own, outside
// the collection that destroys it.
Debugger::~Debugger() {
  // Moving the pointer out first leaves the member null, so a callback made by the host during
  // DetachClient returns early instead of working on an object being destroyed.
  if (agent_host_) {
    std::shared_ptr<content::DevToolsAgentHost> host = std::move(agent_host_);
    host->DetachClient(this);
  }
  if (pending_.empty()) return;
  // The task owns the promises, because the map they came from is gone when it runs. No detach
  // event is emitted on this path.
  auto task = platform::base::BindOnce(
      [](std::map<int32_t, PendingPromise> pending) {
        for (auto& [id, promise] : pending) promise.RejectWithErrorMessage(kDebuggerDetachedPendingError);
      },
      std::move(pending_));
  platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(std::move(task));
}

const char* Debugger::GetTypeName() { return kDebuggerClassName.data(); }

Debugger::Builder Debugger::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  v8::Local<v8::FunctionTemplate> templ =
      GetEventEmitterClassTemplate(isolate, &kWrapperInfo, kDebuggerClassName);
  templ->SetCallHandler(&RefuseConstruction);
  Builder builder(isolate, kDebuggerClassName.data(), templ);
  builder.SetMethod(kDebuggerAttachMethod, &Debugger::Attach)
      .SetMethod(kDebuggerIsAttachedMethod, &Debugger::IsAttached)
      .SetMethod(kDebuggerDetachMethod, &Debugger::Detach)
      .SetMethod(kDebuggerSendCommandMethod, &Debugger::SendCommand);
  return builder;
}

// An existing attachment is checked before the version, so a second attach reports that one even
// if its version is bad too. A missing, empty or non-string version skips the version check.
void Debugger::Attach(binding::ScriptArguments* args) {
  const std::string version = TakeString(args).value_or(std::string());
  ExceptionRaiser raiser(args->isolate());
  if (agent_host_) return raiser.ThrowTypeError(kDebuggerAlreadyAttachedError);
  if (!version.empty() && !content::DevToolsAgentHost::IsSupportedProtocolVersion(version))
    return raiser.ThrowTypeError(kDebuggerVersionError);
  std::shared_ptr<content::DevToolsAgentHost> host =
      content::DevToolsAgentHost::GetOrCreateFor(contents_.get());
  if (!host || !host->AttachClient(this)) return raiser.ThrowTypeError(kDebuggerNoTargetError);
  // Stored only once the host has accepted this client, so a failed attach leaves the object
  // detached and free to try again.
  agent_host_ = std::move(host);
}

bool Debugger::IsAttached() { return agent_host_ && agent_host_->IsAttached(); }

void Debugger::Detach() {
  if (!agent_host_) return;
  agent_host_->DetachClient(this);
  HandleAgentHostGone();
}

// Every failure found here rejects the returned promise instead of throwing, so callers have one
// place to handle errors.
v8::Local<v8::Promise> Debugger::SendCommand(binding::ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  if (!agent_host_) {
    promise.RejectWithErrorMessage(kDebuggerNoTargetError);
    return handle;
  }
  std::optional<std::string> method = TakeString(args);
  if (!method) {
    promise.RejectWithErrorMessage(kDebuggerMethodError);
    return handle;
  }
  Value::Dict params;
  // Params that are not an object, or that fail to convert, count as none. Conversion goes into a
  // separate dictionary so that a partial result is not sent.
  if (args->next_index() < args->Length()) {
    v8::Local<v8::Value> value;
    Value::Dict read;
    if (args->TakeNext(&value) && value->IsObject() && V8ToBaseDictionary(isolate, value, &read))
      params = std::move(read);
  }
  std::optional<std::string> session_id;
  if (args->next_index() < args->Length()) {
    // A session id that is not a string is treated as absent, and the command goes out without
    // one. Only an empty string is refused.
    session_id = TakeString(args);
    if (session_id && session_id->empty()) {
      promise.RejectWithErrorMessage(kDebuggerEmptySessionError);
      return handle;
    }
  }

  // Ids start at 1 and are not reset by a detach, so a late reply from an earlier attachment
  // cannot match a newer command. A first sendCommand("Page.enable") goes out with id 1 and its
  // method only; passing {} as params gives the same message.
  const int32_t id = ++last_id_;
  Value::Dict command;
  command.Set(kDebuggerIdKey, id);
  command.Set(kDebuggerMethodKey, std::move(*method));
  if (!params.empty()) command.Set(kDebuggerParamsKey, std::move(params));
  if (session_id) command.Set(kDebuggerSessionIdKey, std::move(*session_id));
  std::string json = platform::base::WriteJson(command).value_or(std::string());
  pending_.emplace(id, std::move(promise));
  // The host may answer (or close) later only: the promise is in place.
  std::shared_ptr<content::DevToolsAgentHost> host = agent_host_;
  // Sent through a local reference, which keeps the host alive for the whole call even if the
  // member is cleared meanwhile.
  host->DispatchProtocolMessage(this, json);
  return handle;
}

void Debugger::DispatchProtocolMessage(content::DevToolsAgentHost* host, std::string_view message) {
  if (!agent_host_ || host != agent_host_.get()) return;
  std::optional<Value> parsed = platform::base::JSONReader::ReadValue(message);
  if (!parsed || !parsed->is_dict()) return;
  const Value::Dict& dict = parsed->GetDict();

  // A message with an id is a reply and never becomes an event: if no command waits under that id,
  // it is dropped.
  if (std::optional<int> id = dict.FindInt(kDebuggerIdKey)) {
    auto it = pending_.find(*id);
    if (it == pending_.end()) return;
    // Taken out of the map before it is settled, so a repeated reply with the same id finds
    // nothing.
    PendingPromise promise = std::move(it->second);
    pending_.erase(it);
    if (const Value::Dict* error = dict.FindDict(kDebuggerErrorKey)) {
      const std::string* text = error->FindString(kDebuggerMessageEvent);
      promise.RejectWithErrorMessage(text ? *text : std::string());
      return;
    }
    const Value::Dict* result = dict.FindDict(kDebuggerResultKey);
    // A reply without a result object still counts as success: {"id": 3} resolves command 3 with
    // an empty object.
    promise.ResolveWithConverted(result ? result->Clone() : Value::Dict());
    return;
  }

  const std::string* method = dict.FindString(kDebuggerMethodKey);
  if (!method) return;
  const std::string* session_id = dict.FindString(kDebuggerSessionIdKey);
  const Value::Dict* params = dict.FindDict(kDebuggerParamsKey);
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  // The host calls in from native code, so the lock, the handle scope and the wrapper's context
  // are set up in this order before any V8 value is made.
  IsolateLockScope lock(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetWrapper(isolate).ToLocal(&wrapper) || !wrapper->GetCreationContext().ToLocal(&context))
    return;
  v8::Context::Scope context_scope(context);
  // Listeners can rely on the argument types: params that are missing or cannot be converted
  // arrive as an empty object, and a missing session id as an empty string.
  v8::Local<v8::Value> params_value =
      params ? BaseValueToV8(isolate, *params) : BaseValueToV8(isolate, Value::Dict());
  if (params_value.IsEmpty()) params_value = v8::Object::New(isolate);
  Emit(kDebuggerMessageEvent, *method, params_value, session_id ? *session_id : std::string());
}

void Debugger::AgentHostClosed(content::DevToolsAgentHost* host) {
  if (!agent_host_ || host != agent_host_.get()) return;
  HandleAgentHostGone();
}

void Debugger::HandleAgentHostGone() {
  // The host may be on its way out: this reference goes first.
  std::shared_ptr<content::DevToolsAgentHost> host = std::move(agent_host_);
  agent_host_.reset();
  // The waiting promises move to a local map before any is rejected, so by the time script reacts
  // this object is fully detached and can attach and send again. The clear is needed because a
  // moved-from map is not guaranteed to be empty.
  std::map<int32_t, PendingPromise> pending = std::move(pending_);
  pending_.clear();
  for (auto& [id, promise] : pending) promise.RejectWithErrorMessage(kDebuggerDetachedPendingError);
  EmitFromNative(kDebuggerDetachEvent, std::string(kDebuggerDetachReason));
}

}  // namespace brivanel
