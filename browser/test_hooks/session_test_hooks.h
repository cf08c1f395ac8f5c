// The test hooks of sessions (built with test hooks only): end-to-end tests
// reach session contexts by partition text or {path} and read or change
// their zoom levels and salts, replace the capture-device lists and record
// the order in which contexts are torn down.
#pragma once

#include <v8-forward.h>

namespace brivanel {

class SessionContext;

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallSessionTestHooks();

// The context a hook's session argument names: a session object, a partition text (the
// empty text the default session, the persistent prefix on disk, any other
// text in memory) or an object whose `path` is an absolute path. `options`
// (undefined or an object) is read only when the context is created. Null,
// with a TypeError thrown, for anything else. Test-hook builds only.
SessionContext* SessionFromHookArgument(v8::Isolate* isolate, v8::Local<v8::Value> session,
                                        v8::Local<v8::Value> options);

}  // namespace brivanel
