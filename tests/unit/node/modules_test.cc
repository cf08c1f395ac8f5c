// The built-in modules: which kinds of process can reach which, and the
// command-line, environment, empty and V8-utility modules from script.
#include <gtest/gtest.h>

#include "common/bindings/names.h"
#include "common/bindings/script_dictionary.h"
#include "common/node/names.h"
#include "common/node/process_kind.h"
#include "common/node/v8_util.h"
#include "platform/base/command_line.h"
#include "platform/base/environment.h"
#include "platform/base/run_loop.h"
#include "platform/base/strings.h"
#include "platform/binding/converter.h"
#include "tests/unit/node/node_test_environment.h"

namespace brivanel {
namespace {

using test::NodeTest;

// Reaches the runtime's built-in modules from script through process._linkedBinding and checks
// their effects, comparing with native state where C++ can see it too. The fixture starts an
// environment for each of its tests, which then assemble calls as script text and run them. Two
// tests are disabled because they serve as the body of a child process: a parent test starts them
// by name and examines their output and exit code. The parser for the garbage-collection flag is
// tested on its own, without an environment.
std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Gives the expression that loads a module, ready for ".method(...)" to be appended. The load
// happens anew whenever the text is evaluated, and it throws where the process cannot reach the
// module.
std::string Binding(std::string_view module) {
  return "process._linkedBinding(" + Quoted(module) + ")";
}

class ModulesTest : public NodeTest {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests can rely on a running
  // environment.
  void SetUp() override { ASSERT_TRUE(StartEnvironment()); }

  // Which of the runtime's modules this process can reach, as "name=0|1,".
  std::string Reachable() {
    std::string list;
    // The order of this list fixes the order in the resulting string, so the expected strings must
    // follow it.
    for (std::string_view name : {kEventEmitterModuleName, kCommandLineModule,
                                  kEnvironmentModule, kEmptyCommonModule, kBuildFeaturesModule,
                                  kV8UtilModule}) {
      // The catch turns a refused load into 0, so one unreachable module does not stop the others
      // from being tried.
      list += std::string(name) + "=" +
              RunToString("(() => { try { " + Binding(name) +
                          "; return 1; } catch { return 0; } })()") +
              ",";
    }
    return list;
  }
};

// Run in a child process of another type; prints what it can reach.
TEST_F(ModulesTest, DISABLED_PrintReachableModules) {
  // The marker lets the parent find this line among gtest's own output in the child.
  std::printf("reachable:%s\n", Reachable().c_str());
}

TEST_F(ModulesTest, EachProcessKindReachesItsOwnModules) {
  const std::string all_common = std::string(kCommandLineModule) + "=1," +
                                 std::string(kEnvironmentModule) + "=1," +
                                 std::string(kEmptyCommonModule) + "=1," +
                                 std::string(kBuildFeaturesModule) + "=1," +
                                 std::string(kV8UtilModule) + "=1,";
  const std::string emitter = std::string(kEventEmitterModuleName);
  // This process itself is the browser case; the other kinds need child processes.
  EXPECT_EQ(Reachable(), emitter + "=1," + all_common);

  struct Case {
    std::string type;
    std::string expected;
  };
  // Only the event emitter differs: the utility process reaches it, while the renderer and GPU
  // processes do not.
  const Case cases[] = {
      {"utility", emitter + "=1," + all_common},
      {"renderer", emitter + "=0," + all_common},
      {"gpu-process", emitter + "=0," + all_common},
  };
  for (const Case& c : cases) {
    std::string output;
    // The type is passed on the command line, so each kind gets a fresh process. Exit code 0 means
    // the child's environment started and its test passed.
    EXPECT_EQ(test::RunInChildProcess("ModulesTest.DISABLED_PrintReachableModules",
                                      {"--type=" + c.type}, &output),
              0)
        << output;
    EXPECT_NE(output.find("reachable:" + c.expected), std::string::npos) << c.type << output;
  }
}

TEST_F(ModulesTest, TheEmptyModuleHasNoProperties) {
  // Reflect.ownKeys also counts symbols and non-enumerable properties, so 0 means truly empty.
  EXPECT_EQ(RunToString("Reflect.ownKeys(" + Binding(kEmptyCommonModule) + ").length"), "0");
}

TEST_F(ModulesTest, CommandLineChangesFromScriptAreSeenByNativeCode) {
  platform::base::CommandLine* command_line = platform::base::CommandLine::ForCurrentProcess();
  const std::string module = Binding(kCommandLineModule);
  // The arguments are pasted in as script text, so callers quote strings themselves and can pass
  // null or several values.
  auto call = [&](std::string_view method, std::string_view arguments) {
    return RunToString(module + "." + std::string(method) + "(" + std::string(arguments) + ")");
  };

  EXPECT_EQ(call(kHasSwitchMethod, "'test-absent'"), "false");
  EXPECT_EQ(call(kGetSwitchValueMethod, "'test-absent'"), "");

  call(kAppendSwitchMethod, "'test-valued', 'v 1'");
  EXPECT_EQ(command_line->GetSwitchValue("test-valued"), "v 1");
  call(kAppendSwitchMethod, "'test-bare'");
  EXPECT_TRUE(command_line->HasSwitch("test-bare"));
  EXPECT_EQ(call(kHasSwitchMethod, "'test-bare'"), "true");
  // A bare switch and an absent one both read as "", so only the has-switch method tells them
  // apart.
  EXPECT_EQ(call(kGetSwitchValueMethod, "'test-bare'"), "");

  // A path switch takes a path, null for none, whatever its suffix's case.
  std::string suffix = platform::base::ToUpperASCII(kPathSwitchSuffix);
  call(kAppendSwitchMethod, "'test" + suffix + "', '/tmp/x'");
  EXPECT_EQ(command_line->GetSwitchValuePath("test" + suffix).value(), "/tmp/x");
  call(kAppendSwitchMethod, "'test-null" + std::string(kPathSwitchSuffix) + "', null");
  // Null still adds the switch, only with an empty value.
  EXPECT_TRUE(command_line->HasSwitch("test-null" + std::string(kPathSwitchSuffix)));
  EXPECT_EQ(command_line->GetSwitchValue("test-null" + std::string(kPathSwitchSuffix)), "");

  call(kAppendArgumentMethod, "'test-argument'");
  EXPECT_EQ(command_line->GetArgs().back(), "test-argument");
  call(kRemoveSwitchMethod, "'test-valued'");
  EXPECT_FALSE(command_line->HasSwitch("test-valued"));

  // A number is rejected with a TypeError instead of being converted to the string "1".
  EXPECT_NE(RunExpectingError(module + "." + std::string(kHasSwitchMethod) + "(1)")
                .find("TypeError"),
            std::string::npos);
}

TEST_F(ModulesTest, EnvironmentVariablesAreReadAfresh) {
  const std::string module = Binding(kEnvironmentModule);
  const std::string name = "BRIVANEL_MODULES_TEST_VARIABLE";
  // Removes a value that may have been inherited, so the first read really meets an unset
  // variable; that reads as null, not as an empty string.
  platform::base::UnsetEnvVar(name);
  EXPECT_EQ(RunToString(module + "." + std::string(kGetVariableMethod) + "('" + name +
                        "') === null"),
            "true");
  EXPECT_EQ(RunToString(module + "." + std::string(kHasVariableMethod) + "('" + name + "')"),
            "false");
  EXPECT_EQ(RunToString(module + "." + std::string(kSetVariableMethod) + "('" + name + "', 'a=b')"),
            "true");
  EXPECT_EQ(platform::base::GetEnvVar(name), "a=b");
  // Changed from C++ between two script reads, so a module that kept the earlier "a=b" would fail
  // the next check.
  platform::base::SetEnvVar(name, "changed");
  EXPECT_EQ(RunToString(module + "." + std::string(kGetVariableMethod) + "('" + name + "')"),
            "changed");
  // Leaves nothing behind for later tests or for child processes, which normally inherit the
  // environment.
  platform::base::UnsetEnvVar(name);
}

TEST_F(ModulesTest, HiddenValuesAreSharedWithNativeCodeAndInvisibleToScript) {
  const std::string module = Binding(kV8UtilModule);
  const std::string get = module + "." + std::string(kGetHiddenValueFunction);
  const std::string set = module + "." + std::string(kSetHiddenValueFunction);
  Run("globalThis.target = {};" + set + "(target, 'key', 42);");
  EXPECT_EQ(RunToString(get + "(target, 'key')"), "42");
  EXPECT_EQ(RunToString("typeof " + get + "(target, 'other')"), "undefined");
  // Not even Reflect.ownKeys, which lists symbols and non-enumerable properties, may show the
  // hidden value.
  EXPECT_EQ(RunToString("Reflect.ownKeys(target).length"), "0");

  // The other direction: C++ stores the value on the same object and script reads it back.
  v8::Local<v8::Object> target = Run("target").As<v8::Object>();
  ASSERT_TRUE(ScriptDictionary(isolate(), target)
                  .SetHidden("native", platform::binding::StringToV8(isolate(), "from C++")));
  EXPECT_EQ(RunToString(get + "(target, 'native')"), "from C++");

  EXPECT_NE(RunExpectingError(get + "(target, 1)").find("TypeError"), std::string::npos);
}

TEST_F(ModulesTest, ObjectHashIsStable) {
  const std::string hash = Binding(kV8UtilModule) + "." + std::string(kGetObjectHashFunction);
  // The constant keeps one object alive across the calls, so equal results mean the hash belongs
  // to the object.
  EXPECT_EQ(RunToString("(() => { const o = {}; return " + hash + "(o) === " + hash +
                        "(o) && Number.isInteger(" + hash + "(o)); })()"),
            "true");
}

TEST_F(ModulesTest, RunUntilIdleRunsWhatIsReadyAndReturns) {
  bool ran = false;
  // Posting only queues the task. It writes through a pointer to a local, so it has to run before
  // the test returns.
  platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, platform::base::BindOnce([](bool* ran) { *ran = true; }, &ran));
  Run(Binding(kV8UtilModule) + "." + std::string(kRunUntilIdleFunction) + "()");
  EXPECT_TRUE(ran);
  // With nothing queued it returns at once.
  Run(Binding(kV8UtilModule) + "." + std::string(kRunUntilIdleFunction) + "()");
}

TEST_F(ModulesTest, FullCollectionWithoutTheFlagKeepsTheProcess) {
  // The last check needs a process started without the flag, since V8 would otherwise define `gc`
  // itself.
  ASSERT_FALSE(V8FlagsExposeGc(platform::base::CommandLine::ForCurrentProcess()->GetSwitchValue(
      kJsFlagsSwitch)));
  Run(Binding(kV8UtilModule) + "." + std::string(kRequestGarbageCollectionFunction) + "()");
  EXPECT_EQ(RunToString("typeof gc"), "undefined");
}

TEST(V8FlagsTest, TheLastSpellingOfTheGcFlagWins) {
  struct Case {
    const char* flags;
    bool exposed;
  };
  // Dashes and underscores are interchangeable, and "no" or "no-" negates. The flags are read in
  // order, so "--expose-gc --no-expose-gc" ends as false and "--noexpose_gc --expose-gc" as true.
  // Exposing under another name counts as well, but "--expose-gcx" must not match merely because
  // it begins the same way.
  const Case cases[] = {
      {"", false},
      {"--expose-gc", true},
      {"--max-old-space-size=64 --expose_gc", true},
      {"--expose-gc-as=collect", true},
      {"--expose-gc --no-expose-gc", false},
      {"--noexpose_gc --expose-gc", true},
      {"--expose-gcx", false},
  };
  for (const Case& c : cases) EXPECT_EQ(V8FlagsExposeGc(c.flags), c.exposed) << c.flags;
}

// Disabled because it ends the process it runs in; the next test starts it in a child.
TEST_F(ModulesTest, DISABLED_TriggerFatalError) {
  Run(Binding(kV8UtilModule) + "." + std::string(kTriggerFatalErrorFunction) + "()");
}

TEST_F(ModulesTest, TheDeliberateFatalErrorEndsTheProcessThroughTheRuntime) {
  std::string output;
  int code = test::RunInChildProcess("ModulesTest.DISABLED_TriggerFatalError", {}, &output);
  // By the usual convention, death by a signal is reported as 128 plus its number, so an abort (6)
  // gives 134, while an ordinary failed test exits with 1.
  EXPECT_GE(code, 128) << output;
  // The prefix shows that the runtime's own fatal-error report was printed, which an unrelated
  // crash would not do.
  EXPECT_NE(output.find(kFatalErrorPrefix), std::string::npos) << output;
}

}  // namespace
}  // namespace brivanel
