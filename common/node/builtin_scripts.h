// The runtime's built-in JavaScript (lib/), carried in the executable as
// data generated at build time by tools/script_embedder.
//
// A built-in script is compiled as the body of a function. Besides its
// parameters it sees two names of its own: `names`, an object of the fixed
// texts that scripts share with native code (module names, private keys,
// process properties), and `requireBuiltin(id)`, which runs another
// built-in script as a module with the parameters (exports, module) and
// returns its `module.exports`, once per context. Once the environment has
// bootstrapped, every built-in script also sees `require`: Node.js's
// internal require (SetBuiltinRequire).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <v8-forward.h>

namespace brivanel {

struct BuiltinScript {
  std::string_view id;      // its path under lib/ without ".js"
  std::string_view source;
};

// The generated table, sorted by id.
std::span<const BuiltinScript> EmbeddedBuiltinScripts();

// The script with that id (scripts added for testing first), or null.
const BuiltinScript* FindBuiltinScript(std::string_view id);

// Makes `id` resolve to `source` for the rest of the process, ahead of
// the embedded scripts; once per id (tests).
void AddBuiltinScriptForTesting(std::string id, std::string source);

// Compiles the built-in script `id` as a function of `parameters` in
// `context`. Empty (with the exception pending in the caller's TryCatch)
// when there is no such script or it does not compile.
v8::MaybeLocal<v8::Function> CompileBuiltinScript(v8::Local<v8::Context> context,
                                                  std::string_view id,
                                                  std::span<const std::string_view> parameters);

// What requireBuiltin(id) answers in `context`: the module's exports, run
// once per context. Empty, with the exception pending in the caller's
// TryCatch, when the script is missing, does not compile or throws.
v8::MaybeLocal<v8::Value> RequireBuiltinModule(v8::Local<v8::Context> context,
                                               std::string_view id);

// Makes `require` visible to the built-in scripts of `context`.
void SetBuiltinRequire(v8::Local<v8::Context> context, v8::Local<v8::Function> require);

// The fixed texts as `names` shows them to scripts: key and value pairs.
struct ScriptName {
  std::string_view key;
  std::string_view value;
};
// Those of every process, then those added by the process kind's layer.
std::vector<ScriptName> ScriptNames();

// A layer above this one adds the fixed texts its own scripts read (the
// browser's and the utility process's: browser/browser_modules.cc,
// utility/utility_modules.cc), before Node.js initialises. The values must
// outlive the process; a key is added once (adding the same table again
// does nothing).
void AddScriptNames(std::span<const ScriptName> names);

}  // namespace brivanel
