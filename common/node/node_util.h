// Small Node.js-side services: a process warning raised from native code,
// and the compilation and call of a built-in script by identifier.
#pragma once

#include <span>
#include <string_view>

#include <v8-forward.h>

namespace node {
class Environment;
}

namespace brivanel {

// Calls process.emitWarning(message, type, "") in the environment, on its
// thread. Nothing happens when the environment is not one of the runtime's
// or `process.emitWarning` is not a function.
void EmitProcessWarning(node::Environment* environment, std::string_view message,
                        std::string_view type);

// The same in the Node.js environment of the context entered on the calling
// thread. False, with nothing emitted, when the thread has no isolate, no
// entered context, or that context belongs to no environment of the
// runtime's.
bool EmitProcessWarningInCurrentEnvironment(std::string_view message, std::string_view type);

// Compiles the built-in script `id` as a function of `parameters`, calls it
// with `arguments` and an undefined receiver, and answers its result. On
// failure (no such script, a compile error, a throw) answers nothing and
// logs one error line naming `id`; no exception is left pending for the
// caller. `error`, when given, receives the failure's message.
v8::MaybeLocal<v8::Value> CompileAndCallBuiltin(v8::Local<v8::Context> context,
                                                std::string_view id,
                                                std::span<const std::string_view> parameters,
                                                std::span<v8::Local<v8::Value>> arguments,
                                                std::string* error = nullptr);

}  // namespace brivanel
