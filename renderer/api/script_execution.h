// Script that a frame's own scripts run in the frame's main world or in an
// isolated world, and the set-up of isolated worlds: the work behind three
// members of the renderer frame object, which calls these with its script
// arguments (still unread) and its frame (null once the frame is gone).
//
//   RunScriptInMainWorld(code, [userGesture], [callback]) -> promise
//   RunScriptsInIsolatedWorld(worldId, [{code, url}...], [userGesture],
//                             [mode], [callback]) -> promise
//   ConfigureIsolatedWorld(worldId, {securityOrigin, csp, name})
//
// The leading arguments convert strictly (a TypeError, nothing runs); the
// optional ones are taken by type, in order, each only when the next
// argument has its type. The callback runs exactly once, with (result,
// undefined) or (undefined, Error), always before the promise settles --
// also when the frame is gone or the world id is refused. A result made in
// another context than the caller's comes back as the world bridge's copy.
// Promises the script returns are awaited. Renderer main thread.
#pragma once

#include <string_view>

#include <v8.h>

namespace platform::binding {
class ScriptArguments;
}
namespace platform::content {
class RenderFrame;
}

namespace brivanel {

// `frame_gone_text`: what the promise is rejected with when `frame` is null.
v8::Local<v8::Promise> RunScriptInMainWorld(platform::content::RenderFrame* frame,
                                            platform::binding::ScriptArguments* args,
                                            std::string_view frame_gone_text);
v8::Local<v8::Promise> RunScriptsInIsolatedWorld(platform::content::RenderFrame* frame,
                                                 platform::binding::ScriptArguments* args,
                                                 std::string_view frame_gone_text);
// Raises on a bad argument, a gone frame (`frame_gone_text`, before the
// information is read), a refused world id, or a policy without an
// origin; the world's information is then unchanged.
void ConfigureIsolatedWorld(platform::content::RenderFrame* frame,
                            platform::binding::ScriptArguments* args,
                            std::string_view frame_gone_text);

// How a cross-world result is copied into the caller's context: the world
// bridge's copy unless a copier is set (tests). On failure the copier
// leaves its exception pending in a TryCatch the caller holds.
using CrossWorldCopier = v8::MaybeLocal<v8::Value> (*)(v8::Local<v8::Context> source,
                                                       v8::Local<v8::Context> destination,
                                                       v8::Local<v8::Value> value);
void SetCrossWorldCopier(CrossWorldCopier copier);
// The copy of `value` (the world bridge's, or the set copier's).
v8::MaybeLocal<v8::Value> CopyAcrossWorlds(v8::Local<v8::Context> source,
                                           v8::Local<v8::Context> destination,
                                           v8::Local<v8::Value> value);

}  // namespace brivanel
