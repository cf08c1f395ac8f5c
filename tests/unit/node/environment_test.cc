// Environments of each kind: what `process` carries, the argument list,
// the private values of the browser kind, loading and joining the app code,
// built-in scripts, warnings and the exit handler.
#include <gtest/gtest.h>
#include <node.h>

#include "common/bindings/isolate_host.h"
#include "common/bindings/names.h"
#include "common/crash_keys.h"
#include "common/node/builtin_scripts.h"
#include "common/node/names.h"
#include "common/node/node_embedder.h"
#include "common/node/node_util.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/binding/converter.h"
#include "tests/unit/node/node_test_environment.h"

namespace brivanel {
namespace {

using test::NodeTest;

// Starts real Node.js environments from C++ and checks them largely by evaluating script and
// comparing the result as a string. Most tests use the fixture's StartEnvironment and then
// RunToString; two create environments directly from a NodeEmbedder, for other kinds or for a load
// that must fail, and stop them themselves. Names shared with the runtime are spliced into the
// script text from its constants. Script results are often left as globals in the context, so a
// later RunToString can read them.
std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

class EnvironmentTest : public NodeTest {};

TEST_F(EnvironmentTest, ArgumentsKeepTheirOrderWithTheInitScriptSecond) {
  ASSERT_TRUE(StartEnvironment(nullptr, {"/opt/brivanel", "app", "--flag=1"}));
  // The kind's name stands between the prefix and the suffix, so a browser environment gets its
  // own script path. That path lands at index 1 and pushes the caller's "app" to index 2.
  std::string init = std::string(kInitScriptPrefix) + "browser" + std::string(kInitScriptSuffix);
  // (Node.js itself makes the first element the executable's path.)
  EXPECT_EQ(RunToString("JSON.stringify(process.argv.slice(1))"),
            "[\"" + init + "\",\"app\",\"--flag=1\"]");
}

TEST_F(EnvironmentTest, ProcessCarriesTheRuntimesProperties) {
  ASSERT_TRUE(StartEnvironment());
  const std::string process_type = "process." + std::string(kProcessTypeProperty);
  EXPECT_EQ(RunToString(process_type), "browser");
  // Script tries to overwrite the type; the second read must still give "browser".
  Run(process_type + " = 'renderer'");
  EXPECT_EQ(RunToString(process_type), "browser");

  // The expected path is computed from the running binary's own directory, so the test doesn't
  // depend on where it was built.
  platform::base::FilePath exe_dir;
  ASSERT_TRUE(platform::base::PathService::Get(platform::base::DIR_EXE, &exe_dir));
  EXPECT_EQ(RunToString("process." + std::string(kResourcesPathProperty)),
            exe_dir.Append(kResourcesFolderName).value());
  EXPECT_EQ(RunToString("process.versions." + std::string(kRuntimeVersionKey)), kRuntimeVersion);
  EXPECT_EQ(RunToString("process.versions." + std::string(kPlatformVersionKey)),
            kPlatformVersion);
  // Read-only, yet still enumerable.
  EXPECT_EQ(RunToString("Object.keys(process).includes(" + Quoted(kResourcesPathProperty) + ")"),
            "true");
  // The initialisation script ran with `process`, and the loaded event
  // followed it.
  EXPECT_EQ(RunToString("initScriptArgs.process === process"), "true");
  EXPECT_EQ(RunToString("emitted.includes(" + Quoted(kLoadedEvent) + ")"), "true");
}

TEST_F(EnvironmentTest, BrowserKindHandsTheInitScriptTheApplicationLocations) {
  ASSERT_TRUE(StartEnvironment());
  // The locations are hidden values on the global object, which ordinary property access does not
  // show, so the utility module's getter fetches them. The text stops before the argument list,
  // which each use below adds.
  const std::string util = "process._linkedBinding(" + Quoted(kV8UtilModule) + ")." +
                           std::string(kGetHiddenValueFunction);
  // Comparing the whole JSON text checks the order as well as the content: archive, then folder,
  // then default application.
  EXPECT_EQ(RunToString("JSON.stringify(" + util + "(globalThis, " + Quoted(kAppLookupPathsKey) +
                        "))"),
            "[\"" + std::string(kAppArchiveLocation) + "\",\"" + std::string(kAppFolderLocation) +
                "\",\"" + std::string(kDefaultAppLocation) + "\"]");
  EXPECT_EQ(RunToString(util + "(globalThis, " + Quoted(kOnlyArchiveFuseKey) + ")"), "false");
}

TEST_F(EnvironmentTest, EachKindHasItsTypeAndOnlyPageKindsTheAppCodeLoadedMethod) {
  struct Case {
    EmbedderKind kind;
    const char* type;
    // Whether `process` must hold a function under kAppCodeLoadedMethod.
    bool has_app_code_loaded;
  };
  const Case cases[] = {
      {EmbedderKind::kBrowser, "browser", true},
      {EmbedderKind::kRenderer, "renderer", true},
      {EmbedderKind::kUtility, "utility", false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<NodeEmbedder> embedder = NodeEmbedder::Create(c.kind);
    v8::HandleScope scope(isolate());
    v8::Local<v8::Context> context = node::NewContext(isolate());
    v8::Context::Scope context_scope(context);
    // Declared after the embedder and both scopes, so it is destroyed before them. The environment
    // is created but not loaded: the properties checked below must be there before any init script
    // runs.
    NodeEnvironmentPtr environment = embedder->CreateEnvironment(
        context, test::NodeTestEnvironment::Get()->host()->platform(), {"x"}, {});
    ASSERT_TRUE(environment) << c.type;
    v8::Local<v8::Object> process = environment->process_object();
    // A missing key reads as undefined, not as an empty result, so ToLocalChecked also holds for
    // the utility kind, where IsFunction is then false.
    auto get = [&](std::string_view key) {
      return process->Get(context, platform::binding::StringToV8(isolate(), key)).ToLocalChecked();
    };
    EXPECT_EQ(platform::binding::V8ToString(isolate(), get(kProcessTypeProperty)), c.type);
    EXPECT_EQ(get(kAppCodeLoadedMethod)->IsFunction(), c.has_app_code_loaded) << c.type;
    environment->Stop(false);
  }
}

TEST_F(EnvironmentTest, JoinAppCodeRunsTheLoopUntilItIsEmptyOrShutdownStarts) {
  std::unique_ptr<NodeEmbedder> embedder = NodeEmbedder::Create(EmbedderKind::kBrowser);
  // The initialisation script's report is held back until the test says.
  bool armed = false;
  // The lambda holds `armed` by reference, so a report made during the start is dropped, while one
  // made after `armed` turns true reaches the embedder.
  ASSERT_TRUE(StartEnvironment(embedder.get(), {"x"}, [&] {
    if (armed) embedder->SetAppCodeLoaded();
  }));
  // This embedder belongs to the test, so it has to be told which environment's loop JoinAppCode
  // should run.
  embedder->set_environment(environment());
  armed = true;

  Run("globalThis.ran = false; setTimeout(() => { ran = true; }, 10);");
  // The pending 10 ms timer keeps the loop alive. A predicate that is true from the start ends the
  // join before the timer fires; the next call passes false, so the loop runs until the timer has
  // fired and nothing is left.
  embedder->JoinAppCode([] { return true; });
  EXPECT_EQ(RunToString("ran"), "false");
  embedder->JoinAppCode([] { return false; });
  EXPECT_EQ(RunToString("ran"), "true");

  // The report comes while the timer is still pending, so the join ends because the code is
  // loaded, not because the loop is empty, and `later` stays undefined.
  Run("setTimeout(() => { globalThis.later = true; }, 10); process.appCodeLoaded();");
  embedder->JoinAppCode([] { return false; });
  EXPECT_TRUE(embedder->app_code_loaded());
  EXPECT_EQ(RunToString("typeof later"), "undefined");
  // Cleared before the environment stops, so the embedder keeps no pointer to an environment that
  // is gone.
  embedder->set_environment(nullptr);
  StopEnvironment();
}

TEST_F(EnvironmentTest, AnInitScriptThatThrowsFailsTheLoad) {
  NodeEmbedder* embedder = test::NodeTestEnvironment::Get()->embedder();
  NodeEnvironmentPtr environment = embedder->CreateEnvironment(
      context(), test::NodeTestEnvironment::Get()->host()->platform(), {"x", "--init-throws"}, {});
  ASSERT_TRUE(environment);
  std::string error;
  // Creation succeeds even with the throwing script; the exception shows only here, as a false
  // result with its message in `error`.
  EXPECT_FALSE(embedder->LoadEnvironment(environment.get(), &error));
  EXPECT_NE(error.find("the init script gave up"), std::string::npos) << error;
  environment->Stop(false);
}

TEST_F(EnvironmentTest, AThrowingBuiltinScriptYieldsNothingAndOneLogLine) {
  ASSERT_TRUE(StartEnvironment());
  AddBuiltinScriptForTesting("test/throws", "throw new Error('deliberate');");
  // The log handler below captures nothing, so it can only reach the lines through a static.
  // Clearing them keeps a repeated run in one process from counting old lines.
  static std::vector<std::string>* lines = new std::vector<std::string>();
  lines->clear();
  platform::base::LogMessageHandler previous = platform::base::GetLogMessageHandler();
  platform::base::SetLogMessageHandler([](int severity, const char*, int, std::string_view text) {
    if (severity == platform::base::LOG_ERROR) lines->emplace_back(text);
    return true;
  });
  // Would catch the exception if the built-in call let it through; it must stay empty, since the
  // failure is reported through `error` and the log.
  v8::TryCatch try_catch(isolate());
  std::string error;
  EXPECT_TRUE(CompileAndCallBuiltin(context(), "test/throws", {}, {}, &error).IsEmpty());
  // Restored before the checks, because the ASSERT below can leave the test early and would
  // otherwise leave this handler installed for later tests.
  platform::base::SetLogMessageHandler(previous);
  EXPECT_FALSE(try_catch.HasCaught());
  EXPECT_NE(error.find("deliberate"), std::string::npos);
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_NE((*lines)[0].find(kBuiltinScriptError), std::string::npos);
  EXPECT_NE((*lines)[0].find("test/throws"), std::string::npos);
}

TEST_F(EnvironmentTest, BuiltinModulesRunOncePerContext) {
  ASSERT_TRUE(StartEnvironment());
  // Each run of the module body raises `loads` by one, so a second run would leave 2.
  AddBuiltinScriptForTesting("test/counter", "globalThis.loads = (globalThis.loads || 0) + 1; exports.value = loads;");
  AddBuiltinScriptForTesting("test/uses_counter", "return [requireBuiltin('test/counter'), requireBuiltin('test/counter')];");
  v8::Local<v8::Value> result;
  ASSERT_TRUE(CompileAndCallBuiltin(context(), "test/uses_counter", {}, {}).ToLocal(&result));
  EXPECT_EQ(RunToString("loads"), "1");
  v8::Local<v8::Array> pair = result.As<v8::Array>();
  // Strict equality on objects compares identity: both calls must return the very same exports
  // object, not two that look alike.
  EXPECT_TRUE(pair->Get(context(), 0).ToLocalChecked()->StrictEquals(
      pair->Get(context(), 1).ToLocalChecked()));
}

TEST_F(EnvironmentTest, NativeWarningsReachEmitWarningWithAnEmptyThirdArgument) {
  ASSERT_TRUE(StartEnvironment());
  // Replacing the function records the raw arguments. JSON keeps an empty third string visible,
  // whereas a missing one would give a two-element array.
  Run("process.emitWarning = (...args) => { globalThis.warning = JSON.stringify(args); };");
  EmitProcessWarning(environment()->environment(), "careful", "TestWarning");
  EXPECT_EQ(RunToString("warning"), "[\"careful\",\"TestWarning\",\"\"]");
}

TEST_F(EnvironmentTest, ATooLongCrashKeyNameReachesAWarningListener) {
  ASSERT_TRUE(StartEnvironment());
  Run("globalThis.warnings = []; process.on('warning', (w) => warnings.push([w.name, w.message]));");
  // A name of exactly the limit's length already counts as too long.
  const std::string name(kCrashKeyNameLimit, 'k');
  SetCrashKeyValue(name, "refused");
  // Node.js emits the event on the next tick.
  { node::CallbackScope ticks(isolate(), v8::Object::New(isolate()), {0, 0}); }
  EXPECT_EQ(RunToString("String(warnings.length)"), "1");
  EXPECT_EQ(RunToString("warnings[0][0]"), kCrashKeyWarningType);
  EXPECT_EQ(RunToString("warnings[0][1]"), FormatCrashKeyNameWarning(name));
  std::map<std::string, std::string> values;
  CollectCrashKeyValues(&values);
  // The refused key must not be stored either, besides causing the warning.
  EXPECT_FALSE(values.contains(name));
}

TEST_F(EnvironmentTest, ProcessExitGoesToTheHandlerAndNothingAfterItRuns) {
  ASSERT_TRUE(StartEnvironment());
  int code = -1;
  environment()->SetProcessExitHandler([&code](int exit_code) { code = exit_code; });
  std::string error;
  // The handler only records the code and returns, so `after` would become true if the script
  // simply carried on after process.exit.
  Run("globalThis.after = false; process.exit(5); globalThis.after = true;", &error);
  EXPECT_EQ(code, 5);
  EXPECT_EQ(RunToString("after"), "false");
}

}  // namespace
}  // namespace brivanel
