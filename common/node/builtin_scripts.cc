/*
 * Looks up built-in scripts by id, compiles them as V8 functions and runs them as cached modules.
 * A script's call to requireBuiltin enters RequireBuiltin, which passes the id to
 * RequireBuiltinModule; that answers from the context's cache or goes through CompileBuiltinScript
 * and FindBuiltinScript to the test scripts, then the embedded table. Compiled scripts in a
 * context share one internals object, which carries their extra variables and, under a private
 * key, the module cache. Its table of names is filled once, so AddScriptNames has to run before
 * the first script is compiled in a context. SetBuiltinRequire extends the same object later.
 */
#include "common/node/builtin_scripts.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include <v8.h>

#include "common/api/guest_page_request_names.h"
#include "common/api/image_names.h"
#include "common/api/message_port_names.h"
#include "common/archive/names.h"
#include "common/bindings/names.h"
#include "common/node/names.h"
#include "common/node/node_embedder.h"
#include "platform/base/logging.h"
#include "platform/binding/converter.h"

namespace brivanel {
namespace {

using platform::binding::StringToSymbol;
using platform::binding::StringToV8;

// Guards the map of test scripts. FindBuiltinScript lets go of it before its caller uses the
// returned record, which works only because entries stay in place.
std::mutex& TestScriptsLock() {
  static std::mutex lock;
  return lock;
}
// The record's views point into the id and source of the same object, so a TestScript must not be
// moved or copied once its record is set: a short string keeps its characters inside the string
// object itself. The map therefore holds it through a unique_ptr.
struct TestScript {
  std::string id;
  std::string source;
  BuiltinScript record;
};
// Entries are never removed or replaced, so records stay valid.
std::map<std::string, std::unique_ptr<TestScript>, std::less<>>& TestScripts() {
  // Allocated and never deleted, so no destructor runs at process exit while a record may still be
  // in use. The transparent std::less<> lets a string_view be looked up without building a
  // std::string.
  static auto* scripts = new std::map<std::string, std::unique_ptr<TestScript>, std::less<>>();
  return *scripts;
}

// The fixed texts of every process kind.
constexpr ScriptName kScriptNames[] = {
    {"guestRequestAttach", kGuestRequestAttach},
    {"guestRequestEvents", kGuestRequestEvents},
    {"guestRequestCall", kGuestRequestCall},
    {"guestRequestUpdate", kGuestRequestUpdate},
    {"guestRequestMove", kGuestRequestMove},
    {"guestRequestDetach", kGuestRequestDetach},
    {"guestSourceAttribute", kGuestSourceAttribute},
    {"guestPartitionAttribute", kGuestPartitionAttribute},
    {"guestPreloadAttribute", kGuestPreloadAttribute},
    {"guestPopupsAttribute", kGuestPopupsAttribute},
    {"guestWidthAttribute", kGuestWidthAttribute},
    {"guestHeightAttribute", kGuestHeightAttribute},
    {"guestCallableMembers", kGuestCallableMembers},
    {"guestSendMember", kGuestSendMember},
    {"guestNotAttachedError", kGuestNotAttachedError},
    {"appArchiveLocation", kAppArchiveLocation},
    {"appCodeLoadedMethod", kAppCodeLoadedMethod},
    {"appFolderLocation", kAppFolderLocation},
    {"appIdentityKey", kAppIdentityKey},
    {"appLookupPathsKey", kAppLookupPathsKey},
    {"commandLineModule", kCommandLineModule},
    {"createPairFunction", kCreatePairFunction},
    {"defaultAppLocation", kDefaultAppLocation},
    {"emptyCommonModule", kEmptyCommonModule},
    {"environmentModule", kEnvironmentModule},
    {"eventEmitterModule", kEventEmitterModuleName},
    {"exposeInternalsOption", kExposeInternalsOption},
    {"forkWithoutRunAsNodeError", kForkWithoutRunAsNodeError},
    {"getHiddenValueFunction", kGetHiddenValueFunction},
    {"imageModule", kImageModuleName},
    {"imageModuleExportKey", kImageModuleExportKey},
    {"inheritedExecArgvFunction", kInheritedExecArgvFunction},
    {"runsAsNodeFunction", kRunsAsNodeFunction},
    {"initScriptPrefix", kInitScriptPrefix},
    {"initScriptSuffix", kInitScriptSuffix},
    {"insertedArgumentKey", kInsertedArgumentKey},
    {"messageChannelPublicName", kMessageChannelPublicName},
    {"nodeOptionsVariable", kNodeOptionsVariable},
    {"nodeProgramName", kNodeProgramName},
    {"nodeOptionsVariableWorksKey", kNodeOptionsVariableWorksKey},
    {"traceDeprecationOption", kTraceDeprecationOption},
    {"traceDeprecationProperty", kTraceDeprecationProperty},
    {"traceWarningsOption", kTraceWarningsOption},
    {"traceWarningsProperty", kTraceWarningsProperty},
    {"warningHintEnd", kWarningHintEnd},
    {"warningHintSet", kWarningHintSet},
    {"warningHintSetValue", kWarningHintSetValue},
    {"warningHintUse", kWarningHintUse},
    {"messagePortModule", kMessagePortModule},
    {"onlyArchiveFuseKey", kOnlyArchiveFuseKey},
    {"portMessageEvent", kPortMessageEvent},
    {"publicApiKey", kPublicApiKey},
    {"publicModuleName", kPublicModuleName},
    {"resourcesPathProperty", kResourcesPathProperty},
    {"runAsNodeFuseKey", kRunAsNodeFuseKey},
    {"runAsNodeVariable", kRunAsNodeEnvVar},
    {"setEventEmitterPrototypeFunction", kSetEventEmitterPrototypeName},
    {"setHiddenValueFunction", kSetHiddenValueFunction},
    {"setNameMethod", kSetNameMethod},
    {"setUpWorkerThreadFunction", kSetUpWorkerThreadFunction},
    {"setVersionMethod", kSetVersionMethod},
    {"v8UtilModule", kV8UtilModule},
    {"veskModule", vesk::kModuleName},
    {"veskNamesExport", vesk::kNamesExportName},
    {"veskOpenErrorFunction", vesk::kOpenErrorName},
    {"workerThreadModule", kWorkerThreadModule},
};

// Written only before Node.js initialises, so that every context sees the
// same names; read without a lock after that.
struct AddedScriptNames {
  // The address of each added table's first element, by which AddScriptNames recognises a table it
  // has already taken.
  std::vector<const ScriptName*> tables;
  // Copies of the key and value views, not of their characters, hence the demand that the texts
  // outlive the process.
  std::vector<ScriptName> names;
};
AddedScriptNames& AddedNames() {
  static auto* added = new AddedScriptNames();
  return *added;
}

// Searches the fixed names and the added ones, so a layer can neither redefine a common name nor
// one from another layer.
bool HasScriptName(std::string_view key) {
  auto same = [key](const ScriptName& name) { return name.key == key; };
  return std::any_of(std::begin(kScriptNames), std::end(kScriptNames), same) ||
         std::any_of(AddedNames().names.begin(), AddedNames().names.end(), same);
}

// Private keys of the per-context state of built-in scripts.
constexpr std::string_view kInternalsKey = "brivanel::builtinInternals";
// This key sits on the internals object, not on the global object. The cache maps an id to its
// `module` object and not to the exports, so a later assignment to module.exports is seen by the
// next lookup.
constexpr std::string_view kModuleCacheKey = "brivanel::builtinModules";
constexpr std::string_view kNamesVariable = "names";
constexpr std::string_view kRequireBuiltinVariable = "requireBuiltin";
constexpr std::string_view kRequireVariable = "require";

// ForApi returns the same private symbol for the same text throughout the isolate. Private::New
// would make a fresh one on each call, and stored values would never be found again.
v8::Local<v8::Private> PrivateKey(v8::Isolate* isolate, std::string_view key) {
  return v8::Private::ForApi(isolate, StringToSymbol(isolate, key));
}

// Declared ahead because the two depend on each other: GetInternals wraps this function, which
// reaches GetInternals again through RequireBuiltinModule.
void RequireBuiltin(const v8::FunctionCallbackInfo<v8::Value>& info);

// The object whose properties every built-in script sees as variables:
// made once per context and kept on its global object.
v8::MaybeLocal<v8::Object> GetInternals(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Object> global = context->Global();
  v8::Local<v8::Private> key = PrivateKey(isolate, kInternalsKey);
  v8::Local<v8::Value> existing;
  // An absent private property reads as undefined and not as a failure, so the object check is
  // what tells a first call from a later one.
  if (global->GetPrivate(context, key).ToLocal(&existing) && existing->IsObject())
    return existing.As<v8::Object>();

  v8::Local<v8::Object> names = v8::Object::New(isolate);
  // Takes the names as they stand now; a name added after this point would not appear in this
  // context.
  for (const ScriptName& name : ScriptNames()) {
    if (names->Set(context, StringToSymbol(isolate, name.key), StringToV8(isolate, name.value))
            .IsNothing())
      return {};
  }
  // Frozen only after it is filled, since a frozen object takes no more properties. The scripts of
  // the context share this object, and none can alter what the others read.
  if (names->SetIntegrityLevel(context, v8::IntegrityLevel::kFrozen).IsNothing()) return {};

  v8::Local<v8::Function> require;
  if (!v8::Function::New(context, RequireBuiltin).ToLocal(&require)) return {};
  v8::Local<v8::Object> internals = v8::Object::New(isolate);
  // Storing on the global object comes last, so a failure in an earlier step leaves nothing
  // half-built behind and the next call starts again. The internals object itself stays unfrozen
  // because SetBuiltinRequire adds to it.
  if (internals->Set(context, StringToSymbol(isolate, kNamesVariable), names).IsNothing() ||
      internals->Set(context, StringToSymbol(isolate, kRequireBuiltinVariable), require)
          .IsNothing() ||
      internals->SetPrivate(context, PrivateKey(isolate, kModuleCacheKey), v8::Object::New(isolate))
          .IsNothing() ||
      global->SetPrivate(context, key, internals).IsNothing())
    return {};
  return internals;
}

// The native side of requireBuiltin(id). When the module cannot be delivered it sets no return
// value, and the pending exception surfaces in the calling script.
void RequireBuiltin(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  std::string id;
  if (info.Length() < 1 ||
      !platform::binding::ConvertFromV8(isolate, info[0], &id)) {
    isolate->ThrowException(v8::Exception::TypeError(
        StringToV8(isolate, "requireBuiltin expects an identifier")));
    return;
  }
  v8::Local<v8::Value> exports;
  if (RequireBuiltinModule(isolate->GetCurrentContext(), id).ToLocal(&exports))
    info.GetReturnValue().Set(exports);
}

}  // namespace

// A cached module is answered without running anything. Otherwise the script is compiled, entered
// in the cache, run once, and its exports are read back. The handle scope drops the temporary
// handles; only the escaped result survives for the caller.
v8::MaybeLocal<v8::Value> RequireBuiltinModule(v8::Local<v8::Context> context,
                                               std::string_view id) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Object> internals;
  v8::Local<v8::Value> cache_value;
  if (!GetInternals(context).ToLocal(&internals) ||
      !internals->GetPrivate(context, PrivateKey(isolate, kModuleCacheKey)).ToLocal(&cache_value) ||
      !cache_value->IsObject())
    return {};
  v8::Local<v8::Object> cache = cache_value.As<v8::Object>();
  v8::Local<v8::String> id_key = StringToV8(isolate, id);
  v8::Local<v8::Value> cached;
  if (!cache->Get(context, id_key).ToLocal(&cached)) return {};
  v8::Local<v8::String> exports_key = StringToSymbol(isolate, "exports");
  // The module may still be running here. If script a requires b and b requires a, the inner
  // request for a lands in this branch and gets whatever a has exported up to then.
  if (cached->IsObject()) {
    v8::Local<v8::Value> exports;
    if (!cached.As<v8::Object>()->Get(context, exports_key).ToLocal(&exports)) return {};
    return scope.Escape(exports);
  }

  static constexpr std::string_view kModuleParameters[] = {"exports", "module"};
  v8::Local<v8::Function> function;
  if (!CompileBuiltinScript(context, id, kModuleParameters).ToLocal(&function)) return {};
  v8::Local<v8::Object> module = v8::Object::New(isolate);
  v8::Local<v8::Object> exports = v8::Object::New(isolate);
  // Cached before it runs, so that modules that require each other see
  // the exports made so far instead of recursing.
  if (module->Set(context, exports_key, exports).IsNothing() ||
      cache->Set(context, id_key, module).IsNothing())
    return {};
  // Same order as kModuleParameters. `exports` and `module.exports` start out as one object.
  v8::Local<v8::Value> arguments[] = {exports, module};
  if (function->Call(context, v8::Undefined(isolate), 2, arguments).IsEmpty()) {
    // Without this, the next request would find the entry and return the incomplete exports of a
    // script that threw. With it, the next request compiles and runs the script again.
    v8::Maybe<bool> deleted = cache->Delete(context, id_key);
    (void)deleted;
    return {};
  }
  // Read from the module instead of reusing `exports`, because the script may have assigned a new
  // value to module.exports.
  v8::Local<v8::Value> result;
  if (!module->Get(context, exports_key).ToLocal(&result)) return {};
  return scope.Escape(result);
}

const BuiltinScript* FindBuiltinScript(std::string_view id) {
  {
    std::lock_guard<std::mutex> hold(TestScriptsLock());
    auto& scripts = TestScripts();
    auto it = scripts.find(id);
    if (it != scripts.end()) return &it->second->record;
  }
  // The binary search relies on the table being sorted by id. It stops at the first id not below
  // the wanted one, which need not be equal: with only "common/child_spawn" and "common/node_init"
  // present, "common/init" stops at the second, and the comparison below turns that into null.
  std::span<const BuiltinScript> scripts = EmbeddedBuiltinScripts();
  auto it = std::lower_bound(scripts.begin(), scripts.end(), id,
                             [](const BuiltinScript& s, std::string_view v) { return s.id < v; });
  if (it == scripts.end() || it->id != id) return nullptr;
  return &*it;
}

void AddBuiltinScriptForTesting(std::string id, std::string source) {
  std::lock_guard<std::mutex> hold(TestScriptsLock());
  auto script = std::make_unique<TestScript>();
  script->id = std::move(id);
  script->source = std::move(source);
  // Set only once both strings are in their final place, as the views would otherwise point at the
  // moved-from arguments.
  script->record = {script->id, script->source};
  // The map gets a key of its own; script->id has to keep its text because the record refers to
  // it.
  std::string key = script->id;
  CHECK(TestScripts().emplace(std::move(key), std::move(script)).second)
      << "a test script is added once";
}

// Only compiles; running the function is up to the caller, who must pass arguments in the order of
// `parameters`.
v8::MaybeLocal<v8::Function> CompileBuiltinScript(v8::Local<v8::Context> context,
                                                  std::string_view id,
                                                  std::span<const std::string_view> parameters) {
  v8::Isolate* isolate = context->GetIsolate();
  const BuiltinScript* script = FindBuiltinScript(id);
  if (!script) {
    std::string message = "No built-in script ";
    message += id;
    isolate->ThrowException(v8::Exception::Error(StringToV8(isolate, message)));
    return {};
  }
  v8::Local<v8::String> source_text;
  // The length is passed explicitly because a string_view need not end in a null character.
  if (!v8::String::NewFromUtf8(isolate, script->source.data(), v8::NewStringType::kNormal,
                               static_cast<int>(script->source.size()))
           .ToLocal(&source_text))
    return {};
  // The name that stack traces show: "common/node_init" becomes
  // "brivanel:lib/common/node_init.js".
  std::string resource = "brivanel:lib/";
  resource += id;
  resource += ".js";
  v8::ScriptOrigin origin(isolate, StringToV8(isolate, resource));
  v8::ScriptCompiler::Source source(source_text, origin);

  std::vector<v8::Local<v8::String>> names;
  names.reserve(parameters.size());
  for (std::string_view parameter : parameters) names.push_back(StringToSymbol(isolate, parameter));
  v8::Local<v8::Object> internals;
  if (!GetInternals(context).ToLocal(&internals)) return {};
  // The internals object is passed as a context extension: its properties resolve like variables
  // in a scope around the function. The parameters are nearer, so a parameter called `require`
  // hides the property of that name.
  return v8::ScriptCompiler::CompileFunction(context, &source, names.size(), names.data(), 1,
                                             &internals);
}

// Names are looked up in the internals object as a script runs, so functions compiled before this
// call see `require` as well. A second call replaces the earlier function.
void SetBuiltinRequire(v8::Local<v8::Context> context, v8::Local<v8::Function> require) {
  v8::Local<v8::Object> internals;
  if (!GetInternals(context).ToLocal(&internals)) return;
  v8::Maybe<bool> set =
      internals->Set(context, StringToSymbol(context->GetIsolate(), kRequireVariable), require);
  (void)set;
}

std::vector<ScriptName> ScriptNames() {
  std::vector<ScriptName> names(std::begin(kScriptNames), std::end(kScriptNames));
  names.insert(names.end(), AddedNames().names.begin(), AddedNames().names.end());
  return names;
}

// A table is recognised by its address, not its contents: an equal table stored elsewhere fails at
// its first key. The early return precedes the check on Node.js, so repeating a known table is
// harmless even after initialisation.
void AddScriptNames(std::span<const ScriptName> names) {
  AddedScriptNames& added = AddedNames();
  if (names.empty() ||
      std::find(added.tables.begin(), added.tables.end(), names.data()) != added.tables.end())
    return;
  CHECK(!IsNodeInitialized()) << "script names must be added before Node.js initialises";
  for (const ScriptName& name : names) {
    // Each name is appended right after its check, so a key that occurs twice within one table is
    // caught too.
    CHECK(!HasScriptName(name.key)) << "the script name " << name.key << " is added twice";
    added.names.push_back(name);
  }
  added.tables.push_back(names.data());
}

}  // namespace brivanel
