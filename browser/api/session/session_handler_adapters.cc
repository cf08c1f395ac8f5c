/*
 * Turns script functions into the native callbacks that decide permission, device, USB class,
 * Bluetooth pairing and certificate questions. Each converter binds the isolate and the function
 * to a runner, which builds the arguments and calls the function when a question comes. Some
 * runners take the function's return value as the answer, while others pass it an answer function
 * and may be answered later. For these the pending native callback is shared between the answer
 * function and the runner, so that a throw can refuse the question immediately. With no usable
 * answer, the permission, device and pairing runners refuse.
 */
#include "browser/api/session/session_handler_adapters.h"

#include <v8.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "browser/api/page/web_page.h"
#include "browser/page/permission_names.h"
#include "common/bindings/call_script.h"
#include "common/bindings/page_converter.h"
#include "common/bindings/value_converter.h"
#include "common/bindings/certificate_converter.h"
#include "common/bindings/script_function.h"
#include "common/bindings/script_scopes.h"
#include "platform/binding/arguments.h"
#include "platform/binding/function_template.h"

namespace brivanel {

namespace base = platform::base;
using platform::binding::ScriptArguments;

namespace {

using Completion = base::OnceCallback<void(int32_t)>;

// The body of the answer function given to a certificate procedure. The first call settles the
// question, whether its argument is good or bad, because both paths empty the shared completion.
void Answer(const std::shared_ptr<Completion>& completion, ScriptArguments* args) {
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value) || !value->IsNumber()) {
    platform::binding::ThrowArgumentConversionError(args, {}, 0);
    // Unanswerable now: dropped, so the certificate is refused at once.
    Completion dropped = std::move(*completion);
    return;
  }
  // Already answered or dropped: a later call with a number is ignored, while a later call without
  // one still throws above.
  if (!*completion) return;
  const double number = value.As<v8::Number>()->Value();
  // A fraction or a number out of range is no code: a failure code that
  // names nothing.
  int32_t code = std::numeric_limits<int32_t>::min();
  // -3 passes as -3, while 2.5 and 3000000000 both leave the code at -2147483648. NaN fails the
  // first comparison, since it never equals itself. The range test must come before the cast,
  // which is undefined for values outside int32_t.
  if (std::trunc(number) == number && number >= std::numeric_limits<int32_t>::min() &&
      number <= std::numeric_limits<int32_t>::max())
    code = static_cast<int32_t>(number);
  std::move(*completion).Run(code);
}

// Owns `done`: returning early destroys it unrun. It enters the function's own context before it
// creates the request object and the answer function, so both belong to that context.
void RunProcedure(v8::Isolate* isolate, const SharedScriptFunction& function,
                  const CertVerifyRequestInfo& request, Completion done) {
  IsolateLockScope lock(isolate);
  v8::HandleScope handle_scope(isolate);
  // The procedure is gone: `done` drops unrun and the question fails.
  if (!function.IsAlive()) return;
  v8::Local<v8::Function> handle = function.NewHandle(isolate);
  v8::Local<v8::Context> context;
  if (!handle->GetCreationContext().ToLocal(&context)) return;
  v8::Context::Scope context_scope(context);
  // Shared between the answer function, which may be called long after this returns, and the throw
  // path at the end, which empties it early.
  auto completion = std::make_shared<Completion>(std::move(done));
  v8::Local<v8::Value> request_object = CertVerifyRequestToV8(isolate, request);
  v8::Local<v8::Function> answer =
      NativeCallbackToFunction(isolate, base::BindRepeating(&Answer, completion));
  // Through Node.js's callback machinery: what it throws reaches the
  // process's uncaught-exception listeners, and refuses the certificate
  // now rather than when its answer function is collected.
  if (CallFunction(isolate, handle, {request_object, answer}).IsEmpty())
    Completion dropped = std::move(*completion);
}

using Kind = platform::content::PermissionType;
using Status = platform::content::PermissionStatus;
using StatusOnce = AnswerOnce<Status>;
using PairingOnce = AnswerOnce<base::Value::Dict>;

// Gives null when the question has no contents, when they have no page object, or when that
// object's wrapper can't be had, so handlers must expect null as the page.
v8::Local<v8::Value> PageToV8(v8::Isolate* isolate, platform::content::WebContents* contents) {
  WebPage* page = contents ? WebPage::FromContents(contents) : nullptr;
  v8::Local<v8::Object> wrapper;
  if (page && page->GetWrapper(isolate).ToLocal(&wrapper)) return wrapper;
  return v8::Null(isolate);
}

// Any value: its truthiness. No value at all is no answer.
bool ConvertStatus(ScriptArguments* args, StatusOnce* once) {
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value)) return false;
  // Truthiness runs no script and can't throw. 0, null and an empty string deny; the string "no"
  // grants.
  once->Run(value->BooleanValue(args->isolate()) ? Status::kGranted : Status::kDenied);
  return true;
}

// Requires an object that converts to a dictionary. On false the question has not been answered by
// this call, and the caller decides what a bad answer means.
bool ConvertPairing(ScriptArguments* args, PairingOnce* once) {
  v8::Local<v8::Value> value;
  base::Value::Dict answer;
  if (!args->TakeNext(&value) || !value->IsObject() ||
      !V8ToBaseDictionary(args->isolate(), value, &answer))
    return false;
  once->Run(std::move(answer));
  return true;
}

// Asks script for a permission and takes the answer through a function, now or later. If the
// handler returns without answering, the question stays open for as long as the answer function
// can still be called.
void RunRequestHandler(v8::Isolate* isolate, const SharedScriptFunction& function,
                       platform::content::WebContents* contents, Kind kind,
                       PermissionManager::StatusCallback done, const base::Value& details) {
  // Holds the one-time reply and its fallback, a denial. It is shared because the answer function
  // can outlive this call, while the code below still needs it to refuse after a throw.
  auto once = std::make_shared<StatusOnce>(
      std::move(done), base::BindOnce([](StatusOnce::Completion completion) {
        std::move(completion).Run(Status::kDenied);
      }));
  CallHandlerFunction(
      isolate, function,
      [&](v8::Isolate* isolate) -> std::vector<v8::Local<v8::Value>> {
        // The details come last, after the answer function; moving them would break handlers that
        // take (page, permission, answer).
        return {PageToV8(isolate, contents), PermissionKindToV8(isolate, kind),
                AnswerFunction(isolate, once, &ConvertStatus), BaseValueToV8(isolate, details)};
      },
      [&](v8::Isolate*, v8::Local<v8::Value> result) {
        // A throw before the answer is a refusal, now.
        if (result.IsEmpty()) once->RunFallback();
      });
  // Not called at all (the function is gone): the same.
  if (!once->ran() && !function.IsAlive()) once->RunFallback();
}

// The synchronous counterpart of RunRequestHandler: the function's return value is the answer, and
// there is no way to answer later.
bool RunCheckHandler(v8::Isolate* isolate, const SharedScriptFunction& function,
                     platform::content::WebContents* contents, Kind kind, const base::Url& url,
                     const base::Value& details) {
  // Starts as a refusal, so a handler that is gone and never called leaves it false, just as one
  // that throws does.
  bool granted = false;
  CallHandlerFunction(
      isolate, function,
      [&](v8::Isolate* isolate) -> std::vector<v8::Local<v8::Value>> {
        return {PageToV8(isolate, contents), PermissionKindToV8(isolate, kind),
                platform::binding::StringToV8(isolate, url.possibly_invalid_spec()),
                BaseValueToV8(isolate, details)};
      },
      [&](v8::Isolate* isolate, v8::Local<v8::Value> result) {
        // An empty result means a throw. Any object is truthy, a promise included, so an async
        // handler would grant whatever it later resolves to.
        granted = !result.IsEmpty() && result->BooleanValue(isolate);
      });
  return granted;
}

// Follows the same rules as RunCheckHandler, but passes only the details, without page or
// permission.
bool RunDeviceHandler(v8::Isolate* isolate, const SharedScriptFunction& function,
                      const base::Value::Dict& details) {
  bool granted = false;
  CallHandlerFunction(
      isolate, function,
      [&](v8::Isolate* isolate) -> std::vector<v8::Local<v8::Value>> {
        return {BaseValueToV8(isolate, details)};
      },
      [&](v8::Isolate* isolate, v8::Local<v8::Value> result) {
        granted = !result.IsEmpty() && result->BooleanValue(isolate);
      });
  return granted;
}

// Asks script for a list of USB class names and returns their codes. nullopt means no usable
// answer (handler gone, a throw, not an array, a non-string element), while an empty vector is a
// real answer that names no known class. Callers must keep the two apart.
std::optional<std::vector<uint8_t>> RunUsbClassesHandler(v8::Isolate* isolate,
                                                         const SharedScriptFunction& function,
                                                         const base::Value::Dict& details) {
  std::optional<std::vector<uint8_t>> codes;
  CallHandlerFunction(
      isolate, function,
      [&](v8::Isolate* isolate) -> std::vector<v8::Local<v8::Value>> {
        return {BaseValueToV8(isolate, details)};
      },
      [&](v8::Isolate* isolate, v8::Local<v8::Value> result) {
        if (result.IsEmpty() || !result->IsArray()) return;
        v8::Local<v8::Array> array = result.As<v8::Array>();
        v8::Local<v8::Context> context = isolate->GetCurrentContext();
        // Filled on the side, so that a return from the middle of the loop leaves `codes` unset
        // rather than half full.
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < array->Length(); ++i) {
          v8::Local<v8::Value> entry;
          if (!array->Get(context, i).ToLocal(&entry) || !entry->IsString()) return;
          std::string name;
          platform::binding::ConvertFromV8(isolate, entry, &name);
          // A name that matches no table entry adds nothing and is no error; a name given twice
          // adds its code twice.
          for (const ProtectedUsbClass& known : kProtectedUsbClasses)
            if (known.name == name) out.push_back(known.code);
        }
        codes = std::move(out);
      });
  return codes;
}

// Works as RunRequestHandler does, but the answer is a dictionary and there is no page argument.
void RunPairingHandler(v8::Isolate* isolate, const SharedScriptFunction& function,
                       const base::Value::Dict& details, PermissionManager::PairingCallback done) {
  auto once = std::make_shared<PairingOnce>(
      std::move(done), base::BindOnce([](PairingOnce::Completion completion) {
        // The fallback still gives the native side a complete answer, one that says the pairing
        // isn't confirmed, instead of leaving it waiting.
        base::Value::Dict answer;
        answer.Set(kPairingConfirmedKey, false);
        std::move(completion).Run(std::move(answer));
      }));
  CallHandlerFunction(
      isolate, function,
      [&](v8::Isolate* isolate) -> std::vector<v8::Local<v8::Value>> {
        return {BaseValueToV8(isolate, details), AnswerFunction(isolate, once, &ConvertPairing)};
      },
      [&](v8::Isolate*, v8::Local<v8::Value> result) {
        if (result.IsEmpty()) once->RunFallback();
      });
  if (!once->ran() && !function.IsAlive()) once->RunFallback();
}

}  // namespace

namespace internal {

// Wraps `answer`, which returns false when it can't use its arguments, as a script function. Each
// bad call throws an argument error to script, but `on_bad_answer` runs for the first one only. It
// is a once callback inside a repeating one, hence the shared holder.
v8::Local<v8::Function> MakeAnswerFunction(
    v8::Isolate* isolate, base::RepeatingCallback<bool(ScriptArguments*)> answer,
    base::OnceClosure on_bad_answer) {
  auto bad = std::make_shared<base::OnceClosure>(std::move(on_bad_answer));
  return NativeCallbackToFunction(
      isolate, base::BindRepeating(
                   [](const base::RepeatingCallback<bool(ScriptArguments*)>& answer,
                      const std::shared_ptr<base::OnceClosure>& bad, ScriptArguments* args) {
                     if (answer.Run(args)) return;
                     // The exception is raised before the closure runs, so `on_bad_answer`
                     // executes with one pending and shouldn't call into script.
                     platform::binding::ThrowArgumentConversionError(args, {}, 0);
                     if (*bad) std::move(*bad).Run();
                   },
                   std::move(answer), bad));
}

}  // namespace internal

// False leaves `out` untouched, and null counts as not a function, so clearing a handler is up to
// the caller. The other converters below follow the same rule. Nothing is called here; the
// function first runs when a question arrives.
bool V8ToPermissionRequestHandler(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                  PermissionManager::RequestHandler* out) {
  if (value.IsEmpty() || !value->IsFunction()) return false;
  *out = base::BindRepeating(&RunRequestHandler, isolate, SharedScriptFunction(isolate, value));
  return true;
}

bool V8ToPermissionCheckHandler(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                PermissionManager::CheckHandler* out) {
  if (value.IsEmpty() || !value->IsFunction()) return false;
  *out = base::BindRepeating(&RunCheckHandler, isolate, SharedScriptFunction(isolate, value));
  return true;
}

bool V8ToDevicePermissionHandler(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                 PermissionManager::DeviceHandler* out) {
  if (value.IsEmpty() || !value->IsFunction()) return false;
  *out = base::BindRepeating(&RunDeviceHandler, isolate, SharedScriptFunction(isolate, value));
  return true;
}

bool V8ToProtectedUsbClassesHandler(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                    PermissionManager::UsbClassesHandler* out) {
  if (value.IsEmpty() || !value->IsFunction()) return false;
  *out = base::BindRepeating(&RunUsbClassesHandler, isolate, SharedScriptFunction(isolate, value));
  return true;
}

bool V8ToBluetoothPairingHandler(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                 PermissionManager::PairingHandler* out) {
  if (value.IsEmpty() || !value->IsFunction()) return false;
  *out = base::BindRepeating(&RunPairingHandler, isolate, SharedScriptFunction(isolate, value));
  return true;
}

// Unlike the permission handlers, this one has no fallback answer to run: refusal comes from
// destroying the completion unrun, so its owner must treat a dropped callback as a failure.
bool V8ToCertVerifyProc(v8::Isolate* isolate, v8::Local<v8::Value> value, CertVerifyProc* out) {
  if (value.IsEmpty() || !value->IsFunction()) return false;
  *out = base::BindRepeating(&RunProcedure, isolate, SharedScriptFunction(isolate, value));
  return true;
}

}  // namespace brivanel
