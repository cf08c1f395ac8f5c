// The sandboxed renderer's binding object and preload runner, and the
// renderer's crash-keys module, on plain contexts of the renderer isolate.
#include "renderer/sandboxed_renderer_client.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../script_test_util.h"
#include "common/bindings/names.h"
#include "common/crash_keys.h"
#include "common/node/builtin_modules.h"
#include "common/node/linked_module.h"
#include "common/node/names.h"
#include "common/node/node_util.h"
#include "common/node/process_kind.h"
#include "common/bindings/script_dictionary.h"
#include "platform/binding/converter.h"
#include "platform/content/renderer/renderer_isolate.h"
#include "renderer/api/crash_reporter_module.h"
#include "renderer/names.h"

namespace brivanel {
namespace {

constexpr std::string_view kCountingModule = "sandbox_test_counting";
// Counts over the whole process and is not reset, so a test compares it with the value it read at
// its start.
int g_counting_inits = 0;

// A module whose initialisation can be observed: it counts its runs and exports whether the
// `module` argument was null.
void InitCountingModule(v8::Local<v8::Object> exports, v8::Local<v8::Value> module,
                        v8::Local<v8::Context> context, void*) {
  ++g_counting_inits;
  v8::Isolate* isolate = context->GetIsolate();
  exports
      ->Set(context, platform::binding::StringToV8(isolate, "moduleIsNull"),
            v8::Boolean::New(isolate, module->IsNull()))
      .Check();
}

// Defines the function that SetUpTestSuite calls to make the module known by name.
BRIVANEL_LINKED_MODULE(RegisterCountingModule, kCountingModule, InitCountingModule)

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Builds the expected error text by putting the name in place of the format's two characters "%s".
// The format must contain them, or replace throws.
std::string NoModule(std::string_view name) {
  std::string text(kSandboxNoModuleFormat);
  return text.replace(text.find("%s"), 2, name);
}

// Gives each test a fresh context with its own binding object, visible to script as `binding`,
// while one client serves the whole suite. What the client keeps per context therefore has to stay
// apart between tests.
class SandboxedClientTest : public ::testing::Test {
 protected:
  // The counting module is registered before the client is made. The client is held by a
  // function-local static and is not deleted, so the pointer stays valid for the whole suite.
  static void SetUpTestSuite() {
    RegisterCountingModule();
    static SandboxedRendererClient* client = new SandboxedRendererClient();
    client_ = client;
  }

  // The scopes must stay open from here to TearDown, so they sit in optionals rather than on the
  // stack. The handle scope comes first because the context and the binding are local handles
  // inside it.
  void SetUp() override {
    isolate_ = platform::content::RendererIsolate::Get()->isolate();
    handle_scope_.emplace(isolate_);
    context_ = v8::Context::New(isolate_);
    context_scope_.emplace(context_);
    binding_ = v8::Object::New(isolate_);
    client_->InitializeBindings(binding_, context_, nullptr);
    Global("binding", binding_);
  }
  // Leaves the scopes in reverse: the context is exited before the handle scope that holds it
  // closes.
  void TearDown() override {
    context_scope_.reset();
    handle_scope_.reset();
  }

  void Global(std::string_view name, v8::Local<v8::Value> value) {
    context_->Global()
        ->Set(context_, platform::binding::StringToV8(isolate_, name), value)
        .Check();
  }
  // A script that throws gives "(threw)", so an unexpected exception shows up as a failed
  // comparison. Tests that expect an error use Throws.
  std::string Run(std::string_view source) {
    v8::Local<v8::Value> result = test::RunScript(isolate_, context_, source, nullptr);
    if (result.IsEmpty()) return "(threw)";
    return platform::binding::V8ToString(isolate_, result->ToString(context_).ToLocalChecked());
  }
  std::string Throws(std::string_view source) {
    return test::RunScriptExpectingError(isolate_, context_, source);
  }

  static SandboxedRendererClient* client_;
  v8::Isolate* isolate_ = nullptr;
  std::optional<v8::HandleScope> handle_scope_;
  v8::Local<v8::Context> context_;
  std::optional<v8::Context::Scope> context_scope_;
  v8::Local<v8::Object> binding_;
};

SandboxedRendererClient* SandboxedClientTest::client_ = nullptr;

// Covers the module cache: one initialisation per context, the same exports object on each later
// call, and an error for a name that is not a module's, even where a property lookup would find
// something.
TEST_F(SandboxedClientTest, GetterInitialisesOncePerContextAndGivesOnlyModules) {
  const std::string get = "binding." + std::string(kSandboxGetModule);
  const int before = g_counting_inits;
  // The strict comparison shows that both calls give one object, and the count below that the
  // initialiser ran once for them.
  EXPECT_EQ(Run(get + "(" + Quoted(kCountingModule) + ") === " + get + "(" +
                Quoted(kCountingModule) + ")"),
            "true");
  EXPECT_EQ(g_counting_inits, before + 1);
  EXPECT_EQ(Run(get + "(" + Quoted(kCountingModule) + ").moduleIsNull"), "true");

  // Names that an ordinary cache would answer through its prototype, and
  // a module forged by the page on Object.prototype.
  Run("Object.prototype.forged = { fake: true }; 0");
  // The first three names are found on an ordinary object's prototype and "forged" was just put
  // there, so a cache that looked beyond its own properties would answer them. "fs" is on no
  // prototype; it is a Node module that the sandbox does not give.
  for (std::string_view name : {"constructor", "toString", "__proto__", "forged", "fs"}) {
    EXPECT_EQ(Throws(get + "(" + Quoted(name) + ")"), "Error: " + NoModule(name)) << name;
  }
  // Another context has its own cache: the initialiser runs again there.
  v8::Local<v8::Context> other = v8::Context::New(isolate_);
  {
    v8::Context::Scope scope(other);
    v8::Local<v8::Object> binding = v8::Object::New(isolate_);
    // The same client fills a second binding, so a cache kept for the client as a whole would
    // leave the count at one.
    client_->InitializeBindings(binding, other, nullptr);
    other->Global()->Set(other, platform::binding::StringToV8(isolate_, "binding"), binding).Check();
    test::RunScript(isolate_, other, get + "(" + Quoted(kCountingModule) + ")", nullptr);
  }
  EXPECT_EQ(g_counting_inits, before + 2);
}

TEST_F(SandboxedClientTest, PreloadCompilerAndProcessObject) {
  const std::string compile = "binding." + std::string(kSandboxCreatePreloadScript);
  struct Case {
    std::string source;
    std::string expected;
  };
  // The compiler has three outcomes: a source that runs gives its last value, so '6 * 7' gives 42;
  // one that does not parse gives undefined without an exception; and an exception thrown while
  // running reaches the caller. The sandboxed flag is read back as true after false is assigned to
  // it.
  const Case cases[] = {
      {compile + "('6 * 7')", "42"},
      {"String(" + compile + "('this is not script'))", "undefined"},
      {"try { " + compile + "('throw new Error(\"ran\")') } catch (e) { e.message }", "ran"},
      {"binding.process." + std::string(kProcessTypeProperty), std::string(kRendererProcessType)},
      {"binding.process." + std::string(kSandboxedProcessKey), "true"},
      {"binding.process." + std::string(kSandboxedProcessKey) + " = false; binding.process." +
           std::string(kSandboxedProcessKey),
       "true"},
      {"Number.isInteger(binding.process." + std::string(kSandboxPidKey) + ")", "true"},
      {"Array.isArray(binding.process." + std::string(kSandboxArgvKey) + ")", "true"},
      {"const u = binding.process." + std::string(kSandboxUptimeMethod) + "(); u >= 0 && u < 1e6",
       "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.source), c.expected) << c.source;
}

// Runs the bundle with the IPC module replaced, then fires the process events by hand. What
// happens is written to one log, so a single comparison checks both content and order.
TEST_F(SandboxedClientTest, BundleRunsPreloadsWithRestrictedRequireAndHearsEvents) {
  // The main process's answer to the preloads message, through a stand-in
  // of the IPC module.
  const std::string setup = R"(
    globalThis.log = [];
    const realGet = binding.get;
    binding.get = (name) => name === )" + Quoted(kRendererIpcModule) + R"( ? { )" +
                            std::string(kRendererIpcExport) + R"(: { sendSync(internal, channel) {
      log.push('asked:' + internal + ':' + (channel === )" + Quoted(kPreloadPathsChannel) + R"());
      return [
        { path: '/a.js', source: `
            process.on('loaded', () => log.push('loaded'));
            process.on('document-start', () => log.push('start'));
            process.on('exit', () => log.push('exit'));
            try { require('fs') } catch (e) { log.push(e.message) }
            log.push(typeof require('events'), typeof require('timers'));
            log.push(String(process.sandboxed), typeof process.uptime);
            const api = require()" + Quoted(kPublicModuleName) + R"();
            log.push(typeof api.)" + std::string(kWorldBridgeExportKey) + "." +
                            std::string(kPublishIntoWorld) + R"(,
                     Object.keys(api.)" + std::string(kPageIpcExportKey) + R"().join(),
                     api === require()" + Quoted(kPublicModuleName) + R"(), Object.isFrozen(api));` },
        { path: '/broken.js', source: 'this is not script' },
        { path: '/missing.js', error: 'ENOENT' },
        { path: '/b.js', source: 'log.push("second")' },
      ];
    } } } : realGet(name);
    0)";
  Run(setup);
  // The bundle is compiled as a function with these parameter names, so names and arguments must
  // match in number and order.
  const std::string_view parameters[] = {kSandboxBindingParameter};
  v8::Local<v8::Value> arguments[] = {binding_};
  std::string error;
  ASSERT_FALSE(CompileAndCallBuiltin(context_, kSandboxBundleId, parameters, arguments, &error)
                   .IsEmpty())
      << error;
  // The preload registered its listeners while the bundle ran, so the events can be sent now, and
  // each adds one entry to the log.
  InvokeProcessEventCallback(context_, kProcessLoadedEvent);
  InvokeProcessEventCallback(context_, kDocumentStartEvent);
  InvokeProcessEventCallback(context_, kProcessExitEvent);
  // "second" follows straight after the first preload's entries: the broken and the missing
  // preload log nothing and do not stop the one behind them. The event entries come last, in the
  // order they were fired.
  EXPECT_EQ(Run("log.join('|')"), "asked:true:true|" + NoModule("fs") +
                                      "|function|object|true|function|function|"
                                      "send,sendSync,invoke,postMessage,sendToHost,on,once,off,"
                                      "removeAllListeners|true|true|second|loaded|start|exit");
  // Nothing the page can see names the callback.
  EXPECT_EQ(Run("Object.getOwnPropertyNames(globalThis).filter(k => /sandbox|process/.test(k)).length"),
            "0");
}

// The API object is empty, so this checks that the bundle compiles and runs without needing
// members of it at load.
TEST_F(SandboxedClientTest, IsolatedBundleRunsWithItsParameter) {
  const std::string_view parameters[] = {kIsolatedApiParameter};
  v8::Local<v8::Value> arguments[] = {v8::Object::New(isolate_)};
  std::string error;
  EXPECT_FALSE(
      CompileAndCallBuiltin(context_, kIsolatedBundleId, parameters, arguments, &error).IsEmpty())
      << error;
}

// Three states of the hidden slot on the global: nothing stored, a number, and a function that
// throws. The first two calls pass by returning without a crash.
TEST_F(SandboxedClientTest, EventCallbackMissingOrNotAFunctionIsIgnored) {
  InvokeProcessEventCallback(context_, kProcessExitEvent);
  v8::Local<v8::Private> key = HiddenValueKey(isolate_, kSandboxEventCallbackKey);
  context_->Global()->SetPrivate(context_, key, v8::Number::New(isolate_, 1)).Check();
  InvokeProcessEventCallback(context_, kProcessExitEvent);
  context_->Global()
      ->SetPrivate(context_, key,
                   v8::Function::New(context_, [](const v8::FunctionCallbackInfo<v8::Value>& info) {
                     info.GetIsolate()->ThrowException(v8::Number::New(info.GetIsolate(), 1));
                   }).ToLocalChecked())
      .Check();
  // A throwing callback leaves nothing pending.
  v8::TryCatch try_catch(isolate_);
  InvokeProcessEventCallback(context_, kProcessExitEvent);
  EXPECT_FALSE(try_catch.HasCaught());
}

// Drives the module through script and compares its whole list after each step.
TEST_F(SandboxedClientTest, CrashKeysModule) {
  v8::Local<v8::Object> exports = v8::Object::New(isolate_);
  InitRendererCrashReporterModule(exports, v8::Null(isolate_), context_, nullptr);
  Global("keys", exports);
  const std::string set = "keys." + std::string(kCrashKeysSetMethod);
  const std::string clear = "keys." + std::string(kCrashKeysClearMethod);
  const std::string list = "JSON.stringify(keys." + std::string(kCrashKeysListMethod) + "())";
  // A name as long as the limit is refused and one character less is accepted, so the two names
  // test both sides of the boundary.
  const std::string long_name(kCrashKeyNameLimit, 'n');
  const std::string longest_name(kCrashKeyNameLimit - 1, 'n');
  struct Case {
    std::string script;
    std::string listed;
  };
  // The cases build on one another: each list is the state after all the steps so far. Setting 'a'
  // to an empty text removes it from the list, and a later set brings it back. In the last case
  // "__proto__" is set after "a" but listed before it, and it shows as an own property, so it did
  // not change the list's prototype.
  const Case cases[] = {
      {set + "('a', 'one'); " + set + "('b', 'two')", R"({"a":"one","b":"two"})"},
      {set + "('a', '')", R"({"b":"two"})"},           // empty: left out
      {clear + "('b')", "{}"},                           // cleared
      {clear + "('never-set')", "{}"},                   // unknown: nothing
      {set + "('a', 'back')", R"({"a":"back"})"},       // still registered
      {set + "('" + long_name + "', 'x')", R"({"a":"back"})"},  // refused
      {set + "('__proto__', 'own'); " + set + "('" + longest_name + "', 'y')",
       R"({"__proto__":"own","a":"back",")" + longest_name + R"(":"y"})"},
  };
  for (const Case& c : cases) {
    Run(c.script);
    EXPECT_EQ(Run(list), c.listed) << c.script;
  }
  // A value 100 characters over the capacity is cut to the capacity and not refused, unlike a name
  // that is too long.
  Run(set + "('big', 'x'.repeat(" + std::to_string(kCrashKeyValueCapacity + 100) + "))");
  EXPECT_EQ(Run("keys." + std::string(kCrashKeysListMethod) + "().big.length"),
            std::to_string(kCrashKeyValueCapacity));
  // A non-string argument is the binding layer's conversion error; nothing
  // is stored.
  for (std::string_view call : {"(1, 'v')", "('n1')", "('n2', {})"}) {
    EXPECT_NE(Throws(set + std::string(call)).find("TypeError"), std::string::npos) << call;
  }
  EXPECT_EQ(Run("'n1' in keys." + std::string(kCrashKeysListMethod) + "()"), "false");
  EXPECT_NE(Throws(clear + "()").find("TypeError"), std::string::npos);
}

}  // namespace
}  // namespace brivanel
