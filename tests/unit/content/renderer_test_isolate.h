// The one V8 isolate of the content tests that run page script, set up as
// a renderer's: on Node's platform, with scoped microtasks, entered.
#pragma once

#include <v8.h>

namespace platform::content::test {

// Made on first use and kept for the binary.
v8::Isolate* RendererTestIsolate();

}  // namespace platform::content::test
