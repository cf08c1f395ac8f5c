// The extra parameters of crash reports as script reaches them: one set of
// three native functions (add, remove, list), shared by every module that
// offers them (the browser's and the renderer's crash-reporter modules and
// run-as-Node's `process.crashReporter`). They keep nothing of their own;
// the process's crash-key store (common/crash_keys.h) holds the keys and
// applies its limits (long names refused with a warning, values cut).
#pragma once

#include <v8-forward.h>

namespace brivanel {

// Sets the three functions on `target` under their fixed names; false when
// a property could not be set.
bool SetCrashParameterFunctions(v8::Local<v8::Object> target);

}  // namespace brivanel
