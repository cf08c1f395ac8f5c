// The one V8 isolate of the content tests that run page script, set up as
// a renderer's: on Node's platform, with scoped microtasks, entered.
#pragma once

#include <v8.h>

namespace platform::content::test {

// Set (to anything): the isolate starts from V8's own blob and documents
// from the bundle, as a renderer started with the fallback switch.
inline constexpr char kNoPageSnapshotEnvVar[] = "BRIVANEL_TEST_NO_PAGE_SNAPSHOT";

// Made on first use and kept for the binary; from the built-in start-up
// snapshot unless the variable above is set.
v8::Isolate* RendererTestIsolate();

}  // namespace platform::content::test
