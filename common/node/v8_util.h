// The full garbage collection the V8-utility module offers, without the
// process-ending check V8 applies to it.
#pragma once

#include <string_view>

#include <v8-forward.h>

namespace brivanel {

// Whether a V8 flags text (the JavaScript-flags switch) exposes the
// garbage-collection extension; the last spelling wins, as in V8.
bool V8FlagsExposeGc(std::string_view flags);

// A full collection: V8's collection for testing when the JavaScript-flags
// switch exposes the extension, else the low-memory notification, which
// collects fully too and never ends the process.
void RequestFullGarbageCollectionSafely(v8::Isolate* isolate);

}  // namespace brivanel
