/*
 * Gives script the register, intercept, remove and query calls of a session's scheme handler
 * table, and runs the script handlers stored there when a load needs one. A script call takes its
 * scheme and function off the argument list, wraps the function with MakeProtocolHandler, runs its
 * table operation and reports the outcome both as the return value and to an optional completion
 * function. For a load, InvokeHandler enters the handler's context, passes it the request and an
 * answer function, and hands the first answer, or a throw, to the load's callback. A process-wide
 * map keeps the wrapper made for each session context.
 */
#include "browser/api/protocol/protocol.h"

#include <map>
#include <memory>

#include <node.h>
#include <node_buffer.h>
#include <v8.h>

#include "browser/net/protocol_loader.h"
#include "browser/net/protocol_names.h"
#include "browser/session_context.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/request_body_converter.h"
#include "common/bindings/script_function.h"
#include "common/bindings/script_scopes.h"
#include "common/bindings/value_converter.h"
#include "common/node/node_util.h"
#include "platform/base/strings.h"
#include "platform/binding/converter.h"

namespace brivanel {

namespace base = platform::base;
namespace binding = platform::binding;

binding::WrapperInfo Protocol::kWrapperInfo{kProtocolTypeName.data()};

namespace {

// The length is passed because a string_view need not end in a null character. ToLocalChecked ends
// the process if V8 cannot make the string, so this is for short texts such as the fixed error
// messages.
v8::Local<v8::String> Text(v8::Isolate* isolate, std::string_view text) {
  return v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()))
      .ToLocalChecked();
}

// The answer callback moves into a slot shared by the answer function and the throw path, and
// whichever comes first empties it, so it runs at most once. The returns before that point leave
// it unrun, and it is destroyed with the parameter.
void InvokeHandler(v8::Isolate* isolate, const SharedScriptFunction& function,
                   const platform::net::ResourceRequest& request,
                   ProtocolAnswerCallback answer) {
  // A load may call this with no script on the stack, so the isolate is locked and a handle scope
  // opened before the first handle is made.
  IsolateLockScope lock(isolate);
  v8::HandleScope handle_scope(isolate);
  // A released handler drops the answer unrun.
  if (!function.IsAlive()) return;
  v8::Local<v8::Function> handler = function.NewHandle(isolate);
  v8::Local<v8::Context> context;
  if (!handler->GetCreationContext().ToLocal(&context)) return;
  node::Environment* environment = node::GetCurrentEnvironment(context);
  if (!environment) return;
  // The objects made below belong to the handler's own context, whichever context was current
  // before.
  v8::Context::Scope context_scope(context);

  auto slot = std::make_shared<ProtocolAnswerCallback>(std::move(answer));
  v8::Local<v8::Function> answer_function = NativeCallbackToFunction(
      isolate,
      base::BindRepeating(
          [](std::shared_ptr<ProtocolAnswerCallback> slot, binding::ScriptArguments* args) {
            // After a throw the load has ended: a late answer does nothing.
            if (!*slot) return;
            // The slot is emptied before the callback runs, so anything that callback sets off
            // already finds the answer given.
            ProtocolAnswerCallback callback = std::move(*slot);
            *slot = {};
            ProtocolAnswer answer;
            answer.isolate = args->isolate();
            // A call with no argument leaves has_value false, while an explicit undefined sets it
            // and is carried as the value, so the load can tell the two apart.
            if (args->Length() > 0) {
              answer.has_value = true;
              answer.value.Reset(args->isolate(), args->info()[0]);
            }
            std::move(callback).Run(std::move(answer));
          },
          slot),
      /*one_time=*/true);
  v8::Local<v8::Value> request_value = ProtocolRequestToV8(isolate, request);
  if (request_value.IsEmpty()) return;
  v8::Local<v8::Value> argv[] = {request_value, answer_function};
  bool threw;
  {
    // The block closes these scopes before the throw is looked at. Node.js runs its tick queue and
    // the microtasks as they close, so an answer given there still counts.
    node::CallbackScope callback_scope(environment, v8::Object::New(isolate), {0, 0});
    MicrotaskScope microtasks(isolate, context->GetMicrotaskQueue(),
                              /*skip_browser_checkpoint=*/true,
                              v8::MicrotasksScope::kRunMicrotasks);
    // A throw goes to Node.js's uncaught-exception path, as any callback's.
    threw = node::MakeCallback(isolate, handler, handler, 2, argv, {0, 0}).IsEmpty();
  }
  // A handler that answered and then threw keeps its answer, because the slot is empty by now.
  if (threw && *slot) {
    ProtocolAnswerCallback callback = std::move(*slot);
    *slot = {};
    ProtocolAnswer failed;
    failed.isolate = isolate;
    failed.handler_threw = true;
    std::move(callback).Run(std::move(failed));
  }
}

// Calls the optional completion function with null or the code's Error,
// after one deprecation warning.
void ReportProtocolResult(ScriptArguments* args, int code) {
  // The completion function is whatever follows the arguments already taken: the third for
  // Register and Intercept, the second for Unregister and Unintercept.
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value) || !value->IsFunction()) return;
  v8::Isolate* isolate = args->isolate();
  EmitProcessWarningInCurrentEnvironment(kProtocolCallbackDeprecation,
                                         kProtocolCallbackWarningType);
  v8::Local<v8::Function> function = value.As<v8::Function>();
  v8::Local<v8::Context> context;
  if (!function->GetCreationContext().ToLocal(&context)) return;
  v8::Context::Scope context_scope(context);
  // Indexed by `code`, so the order must match the numbers the callers pass: Unregister passes 2
  // for a scheme that was not there and gets kSchemeNotRegisteredError. Code 0 gives null and
  // never reads the empty first entry.
  static constexpr std::string_view kMessages[] = {
      {}, kSchemeRegisteredError, kSchemeNotRegisteredError, kSchemeInterceptedError,
      kSchemeNotInterceptedError};
  v8::Local<v8::Value> argument =
      code == 0 ? v8::Null(isolate).As<v8::Value>()
                : v8::Exception::Error(Text(isolate, kMessages[code]));
  // This call happens inside the script's own call to the protocol object, so microtasks are left
  // for later rather than run in the middle of it.
  MicrotaskScope microtasks(isolate, context->GetMicrotaskQueue(), true,
                            v8::MicrotasksScope::kDoNotRunMicrotasks);
  (void)function->Call(context, function, 1, &argument);
}

// Takes two arguments off the list, leaving any completion function next in line. On false a
// TypeError has been raised and the caller must return without touching the table; `scheme` may
// already be filled by then.
bool TakeSchemeAndHandler(ScriptArguments* args, std::string* scheme,
                          v8::Local<v8::Function>* handler) {
  v8::Local<v8::Value> value;
  if (!args->GetNext(scheme)) {
    args->ThrowTypeError("Argument 1 must be a string");
    return false;
  }
  if (!args->TakeNext(&value) || !value->IsFunction()) {
    args->ThrowTypeError("Argument 2 must be a function");
    return false;
  }
  *handler = value.As<v8::Function>();
  return true;
}

void RefuseConstruction(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ExceptionRaiser(info.GetIsolate()).ThrowError(kProtocolConstructorError);
}

// Allocated once and never destroyed, so no handle is reset while statics are torn down, when the
// isolate may be gone. The handles are strong, which keeps a stored wrapper alive and the same for
// each later lookup.
std::map<SessionContext*, v8::Global<v8::Object>>& Objects() {
  static auto* objects = new std::map<SessionContext*, v8::Global<v8::Object>>();
  return *objects;
}

}  // namespace

// Binds the isolate and the function as the first arguments of InvokeHandler; each load supplies
// the other two, its request and its answer callback.
ProtocolHandler MakeProtocolHandler(v8::Isolate* isolate, v8::Local<v8::Function> function) {
  return base::BindRepeating(&InvokeHandler, isolate, SharedScriptFunction(isolate, function));
}

v8::MaybeLocal<v8::Object> Protocol::GetOrCreate(v8::Isolate* isolate, SessionContext* context) {
  auto& objects = Objects();
  if (auto it = objects.find(context); it != objects.end()) return it->second.Get(isolate);
  auto* protocol = new Protocol(context->scheme_handlers());
  v8::Local<v8::Object> wrapper;
  if (!protocol->GetWrapper(isolate).ToLocal(&wrapper)) return {};
  // Stored only once the wrapper exists, so after a failure the map has no entry and the next call
  // tries again.
  objects[context].Reset(isolate, wrapper);
  return wrapper;
}

const char* Protocol::GetTypeName() { return kProtocolTypeName.data(); }

Protocol::Builder Protocol::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  v8::Local<v8::FunctionTemplate> templ =
      binding::GetClassTemplate(isolate, &kWrapperInfo, kProtocolTypeName.data());
  templ->SetCallHandler(&RefuseConstruction);
  Builder builder(isolate, GetTypeName(), templ);
// Each lambda captures nothing, so the plus sign can turn it into a plain function pointer with
// the kind fixed inside. That is how the string, buffer, file, HTTP, stream and free-form members
// share one Register and one Intercept.
#define BRIVANEL_PROTOCOL_KIND(member, method, kind)                                          \
  builder.SetMethod(member, +[](Protocol* p, ScriptArguments* args) {                          \
    return p->method(HandlerKind::kind, args);                                               \
  })
  BRIVANEL_PROTOCOL_KIND(kRegisterStringProtocolMember, Register, kString);
  BRIVANEL_PROTOCOL_KIND(kRegisterBufferProtocolMember, Register, kBuffer);
  BRIVANEL_PROTOCOL_KIND(kRegisterFileProtocolMember, Register, kFile);
  BRIVANEL_PROTOCOL_KIND(kRegisterHttpProtocolMember, Register, kHttp);
  BRIVANEL_PROTOCOL_KIND(kRegisterStreamProtocolMember, Register, kStream);
  BRIVANEL_PROTOCOL_KIND(kRegisterProtocolMember, Register, kFreeForm);
  builder.SetMethod(kUnregisterProtocolMember, &Protocol::Unregister)
      .SetMethod(kIsProtocolRegisteredMember, &Protocol::IsRegistered)
      .SetMethod(kIsProtocolHandledMember, &Protocol::IsHandled);
  BRIVANEL_PROTOCOL_KIND(kInterceptStringProtocolMember, Intercept, kString);
  BRIVANEL_PROTOCOL_KIND(kInterceptBufferProtocolMember, Intercept, kBuffer);
  BRIVANEL_PROTOCOL_KIND(kInterceptFileProtocolMember, Intercept, kFile);
  BRIVANEL_PROTOCOL_KIND(kInterceptHttpProtocolMember, Intercept, kHttp);
  BRIVANEL_PROTOCOL_KIND(kInterceptStreamProtocolMember, Intercept, kStream);
  BRIVANEL_PROTOCOL_KIND(kInterceptProtocolMember, Intercept, kFreeForm);
#undef BRIVANEL_PROTOCOL_KIND
  builder.SetMethod(kUninterceptProtocolMember, &Protocol::Unintercept)
      .SetMethod(kIsProtocolInterceptedMember, &Protocol::IsIntercepted);
  return builder;
}

bool Protocol::Register(HandlerKind kind, ScriptArguments* args) {
  std::string scheme;
  v8::Local<v8::Function> handler;
  if (!TakeSchemeAndHandler(args, &scheme, &handler)) return false;
  bool added =
      table_->RegisterProtocol(kind, scheme, MakeProtocolHandler(args->isolate(), handler));
  // Script learns of a refused scheme from the false return value and the completion's Error;
  // nothing is thrown for it, unlike for a wrong argument type.
  ReportProtocolResult(args, added ? 0 : 1);
  return added;
}

bool Protocol::Intercept(HandlerKind kind, ScriptArguments* args) {
  std::string scheme;
  v8::Local<v8::Function> handler;
  if (!TakeSchemeAndHandler(args, &scheme, &handler)) return false;
  bool added =
      table_->InterceptProtocol(kind, scheme, MakeProtocolHandler(args->isolate(), handler));
  ReportProtocolResult(args, added ? 0 : 3);
  return added;
}

bool Protocol::Unregister(ScriptArguments* args) {
  std::string scheme;
  if (!args->GetNext(&scheme)) {
    args->ThrowTypeError("Argument 1 must be a string");
    return false;
  }
  bool removed = table_->UnregisterProtocol(scheme);
  ReportProtocolResult(args, removed ? 0 : 2);
  return removed;
}

bool Protocol::Unintercept(ScriptArguments* args) {
  std::string scheme;
  if (!args->GetNext(&scheme)) {
    args->ThrowTypeError("Argument 1 must be a string");
    return false;
  }
  bool removed = table_->UninterceptProtocol(scheme);
  ReportProtocolResult(args, removed ? 0 : 4);
  return removed;
}

bool Protocol::IsRegistered(const std::string& scheme) {
  return table_->IsProtocolRegistered(scheme);
}

bool Protocol::IsIntercepted(const std::string& scheme) {
  return table_->IsProtocolIntercepted(scheme);
}

v8::Local<v8::Promise> Protocol::IsHandled(v8::Isolate* isolate, const std::string& scheme) {
  EmitProcessWarningInCurrentEnvironment(kIsProtocolHandledDeprecation,
                                         kIsProtocolHandledWarningType);
  // Lowered before the lookups and the comparison with the built-in names, so "FILE" is asked for
  // as "file".
  std::string lower = base::ToLowerASCII(scheme);
  bool handled = table_->IsProtocolRegistered(lower) || table_->IsProtocolIntercepted(lower);
  for (std::string_view builtin : kBuiltInHandledSchemes) handled = handled || lower == builtin;
  v8::Local<v8::Promise::Resolver> resolver =
      v8::Promise::Resolver::New(isolate->GetCurrentContext()).ToLocalChecked();
  // The promise is already resolved when script receives it, since the answer comes from tables at
  // hand.
  resolver->Resolve(isolate->GetCurrentContext(), v8::Boolean::New(isolate, handled)).Check();
  return resolver->GetPromise();
}

}  // namespace brivanel
