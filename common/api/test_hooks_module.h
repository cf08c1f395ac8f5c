// The test-hook module, built with BRIVANEL_TEST_HOOKS only: end-to-end
// tests reach the platform stand-ins through it.
#pragma once

#include <v8-forward.h>

namespace brivanel {

void RegisterTestHooksModule();

// Higher layers add their hooks to the module's exports: each installer runs
// when the module is loaded. Does nothing without test hooks.
using TestHookInstaller = void (*)(v8::Local<v8::Object> exports);
void AddTestHookInstaller(TestHookInstaller installer);

}  // namespace brivanel
