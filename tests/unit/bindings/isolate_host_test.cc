// The isolate host, the microtask pump, the scopes around calls into script
// and the process-kind policies behind them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/bindings/exception_raiser.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/names.h"
#include "common/bindings/script_scopes.h"
#include "common/node/process_kind.h"
#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/binding/converter.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

using test::RunInChildProcess;
using test::ScriptTest;

// The expected counts are half the processors, rounded up and then held between 3 and 8: 13 gives
// 7, 1 gives 3 and not 1, and 128 gives 8 and not 64.
TEST(IsolateHostTest, WorkerCountStaysWithinThreeToEight) {
  struct {
    int processors, workers;
  } cases[] = {{1, 3}, {2, 3}, {6, 3}, {8, 4}, {13, 7}, {16, 8}, {128, 8}};
  for (const auto& c : cases)
    EXPECT_EQ(IsolateHost::WorkerThreadCount(c.processors), c.workers) << c.processors;
}

TEST(IsolateHostTest, CurrentIsolateIsTheHostsIsolate) {
  EXPECT_EQ(IsolateHost::CurrentIsolate(), test::ScriptTestEnvironment::Get()->isolate());
  // Holds only while the test program itself is started without the switch; the child test below
  // covers the other case.
  EXPECT_EQ(IsolateHost::V8FlagsText(), kV8FlagsPrefix) << "no JavaScript-flags switch here";
}

// Run in a child started with the JavaScript-flags switch.
TEST(IsolateHostChild, DISABLED_FlagsFollowThePrefix) {
  // The switch's value follows the prefix directly, so any separator between the two has to be
  // part of the prefix.
  EXPECT_EQ(IsolateHost::V8FlagsText(), std::string(kV8FlagsPrefix) + "--stack-size=900");
}

// The switch belongs to a process's command line, so it is tested in a child started with it. The
// DISABLED_ prefix keeps the child's test out of ordinary runs, where the switch is absent and it
// would fail.
TEST(IsolateHostTest, JavaScriptFlagsSwitchIsAppended) {
  std::string output;
  // An exit code of 0 means the child's expectations held; its output is shown only on failure.
  EXPECT_EQ(RunInChildProcess("IsolateHostChild.DISABLED_FlagsFollowThePrefix",
                              {"--" + std::string(kJsFlagsSwitch) + "=--stack-size=900"}, &output),
            0)
      << output;
}

TEST_F(ScriptTest, ExceptionRaiserThrowsErrorsOfBothKinds) {
  // The lambda captures nothing because V8 takes a plain function pointer; the isolate comes from
  // the call information.
  v8::Local<v8::FunctionTemplate> templ = v8::FunctionTemplate::New(
      isolate(), [](const v8::FunctionCallbackInfo<v8::Value>& info) {
        ExceptionRaiser raiser(info.GetIsolate());
        // The script's argument picks the kind of error. The exception is pending on the isolate
        // and reaches script when this callback returns.
        if (info[0]->IsTrue())
          raiser.ThrowTypeError("bad type");
        else
          raiser.ThrowError("plain failure");
      });
  SetGlobal("raise", templ->GetFunction(context()).ToLocalChecked());
  EXPECT_EQ(RunExpectingError("raise(true)"), "TypeError: bad type");
  EXPECT_EQ(RunExpectingError("raise(false)"), "Error: plain failure");
}

TEST_F(ScriptTest, ExceptionRaiserThrowsNothingWhileTerminating) {
  v8::Local<v8::FunctionTemplate> templ = v8::FunctionTemplate::New(
      isolate(), [](const v8::FunctionCallbackInfo<v8::Value>& info) {
        v8::Isolate* isolate = info.GetIsolate();
        // This only requests termination; V8 acts on it when script next runs, hence the call that
        // follows.
        isolate->TerminateExecution();
        // Script called now is stopped at once, which makes the termination
        // the pending exception.
        v8::Local<v8::Function> spin = info[0].As<v8::Function>();
        // The function loops for ever, so this call returns at all only because of the
        // termination, and it returns empty.
        EXPECT_TRUE(spin->Call(isolate->GetCurrentContext(), spin, 0, nullptr).IsEmpty());
        EXPECT_TRUE(isolate->IsExecutionTerminating());
        // Throwing now could put an ordinary, catchable error in place of the termination, so the
        // raiser has to do nothing.
        ExceptionRaiser(isolate).ThrowTypeError("must not replace the termination");
      });
  SetGlobal("terminate", templ->GetFunction(context()).ToLocalChecked());
  {
    // Keeps the termination observable here: V8 reports it through HasTerminated, with null as the
    // exception.
    v8::TryCatch try_catch(isolate());
    v8::Local<v8::Script> script =
        v8::Script::Compile(context(), platform::binding::StringToV8(
                                           isolate(), "terminate(function () { for (;;) {} })"))
            .ToLocalChecked();
    EXPECT_TRUE(script->Run(context()).IsEmpty());
    EXPECT_TRUE(try_catch.HasTerminated());
    EXPECT_TRUE(try_catch.Exception()->IsNull()) << "no TypeError may stand in its place";
  }
  // Lets the isolate run script again; the small sum below proves that it does.
  isolate()->CancelTerminateExecution();
  EXPECT_EQ(Run("1 + 1")->Int32Value(context()).FromJust(), 2);
}

TEST_F(ScriptTest, BrowserMicrotaskScopeRunsACheckpointUnlessSkipped) {
  // Outside the browser process the scope behaves differently, so the rest would test the wrong
  // policy.
  ASSERT_TRUE(IsBrowserProcess());
  // The promise is already resolved, so its reaction is queued at once and waits for a checkpoint.
  Run("globalThis.ran = false; Promise.resolve().then(() => { ran = true; });");
  {
    // A skipped scope neither opens a V8 scope nor runs the queue, on entry or on exit.
    MicrotaskScope scope(isolate(), context()->GetMicrotaskQueue(), /*skip=*/true,
                         v8::MicrotasksScope::kRunMicrotasks);
    EXPECT_FALSE(scope.has_v8_scope());
  }
  EXPECT_FALSE(Run("ran")->BooleanValue(isolate())) << "skipped: still queued";
  // The check below runs while this scope is still alive, so the checkpoint must happen in its
  // constructor, not its destructor.
  MicrotaskScope scope(isolate(), context()->GetMicrotaskQueue(), /*skip=*/false,
                       v8::MicrotasksScope::kRunMicrotasks);
  EXPECT_TRUE(Run("ran")->BooleanValue(isolate()));
}

TEST(ScopesTest, BrowserIsolateLockIsReentrant) {
  v8::Isolate* isolate = test::ScriptTestEnvironment::Get()->isolate();
  IsolateLockScope outer(isolate);
  IsolateLockScope inner(isolate);  // Would hang if the lock were not re-entrant.
  EXPECT_TRUE(outer.holds_lock());
  EXPECT_TRUE(inner.holds_lock());
}

// Run in children started with a process-type switch.
TEST(ProcessKindChild, DISABLED_Renderer) {
  EXPECT_EQ(GetProcessTypeSwitch(), kRendererProcessType);
  EXPECT_FALSE(IsBrowserProcess());
  EXPECT_TRUE(IsRendererProcess());
  EXPECT_FALSE(IsUtilityProcess());
  v8::Isolate* isolate = test::ScriptTestEnvironment::Get()->isolate();
  // Needed because fetching the current context creates a local handle, and this plain test has no
  // fixture to provide a scope.
  v8::HandleScope handle_scope(isolate);
  MicrotaskScope scope(isolate, isolate->GetCurrentContext()->GetMicrotaskQueue(), false,
                       v8::MicrotasksScope::kDoNotRunMicrotasks);
  EXPECT_TRUE(scope.has_v8_scope()) << "V8's own scope outside the browser";
  EXPECT_FALSE(IsolateLockScope(isolate).holds_lock()) << "no lock outside the browser";
}

// The GPU process has a type of its own but counts as none of the three kinds, so "not the
// browser" does not imply renderer or utility.
TEST(ProcessKindChild, DISABLED_Gpu) {
  EXPECT_EQ(GetProcessTypeSwitch(), kGpuProcessType);
  EXPECT_FALSE(IsBrowserProcess());
  EXPECT_FALSE(IsRendererProcess());
  EXPECT_FALSE(IsUtilityProcess());
}

TEST(ProcessKindChild, DISABLED_Utility) {
  EXPECT_TRUE(IsUtilityProcess());
  EXPECT_FALSE(IsBrowserProcess());
}

// A process without the type switch is the browser. The other kinds need a child each, started
// with its own switch value.
TEST(ProcessKindTest, PoliciesFollowTheProcessTypeSwitch) {
  EXPECT_TRUE(IsBrowserProcess());
  EXPECT_TRUE(GetProcessTypeSwitch().empty());
  struct {
    const char* test;
    std::string_view type;
  } children[] = {{"ProcessKindChild.DISABLED_Renderer", kRendererProcessType},
                  {"ProcessKindChild.DISABLED_Gpu", kGpuProcessType},
                  {"ProcessKindChild.DISABLED_Utility", kUtilityProcessType}};
  for (const auto& child : children) {
    std::string output;
    EXPECT_EQ(RunInChildProcess(child.test,
                                {"--" + std::string(kProcessTypeSwitch) + "=" +
                                 std::string(child.type)},
                                &output),
              0)
        << output;
  }
}

// A promise settled by native code inside a task, with no script call
// around it, has its reactions run right after that task by the pump.
TEST_F(ScriptTest, MicrotaskPumpRunsReactionsAfterEachTask) {
  IsolateHost* host = test::ScriptTestEnvironment::Get()->host();
  Run("globalThis.settled = [];");
  // Queues a task that resolves a new promise. The reaction is attached from script beforehand, so
  // when the task runs only native code is involved.
  auto post_resolution = [this](int value) {
    v8::Local<v8::Promise::Resolver> resolver =
        v8::Promise::Resolver::New(context()).ToLocalChecked();
    SetGlobal("pending", resolver->GetPromise());
    Run("pending.then((v) => settled.push(v));");
    // A local handle would not outlive its scope, and the task runs later, so the resolver is held
    // by a global handle on the heap that the task owns.
    auto* kept = new v8::Global<v8::Promise::Resolver>(isolate(), resolver);
    platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        platform::base::BindOnce(
            [](v8::Isolate* isolate, v8::Global<v8::Promise::Resolver>* kept, int value) {
              // A task has no handle scope around it, and the handles created below need one.
              v8::HandleScope scope(isolate);
              // Resolving only queues the reaction; something else has to run a checkpoint before
              // the value is pushed.
              EXPECT_TRUE(kept->Get(isolate)
                              ->Resolve(isolate->GetCurrentContext(),
                                        v8::Integer::New(isolate, value))
                              .FromMaybe(false));
              // The task runs once and is the only owner, so it frees the handle here.
              delete kept;
            },
            isolate(), kept, value));
  };

  // Started before the task is posted, so that the pump is in place when the task ends.
  host->StartMicrotaskRunner();
  post_resolution(1);
  RunUntilIdle();
  EXPECT_EQ(platform::binding::V8ToString(isolate(), Run("JSON.stringify(settled)")), "[1]");

  // With the pump stopped the second promise is still resolved, but its reaction stays in the
  // queue.
  host->StopMicrotaskRunner();
  post_resolution(2);
  RunUntilIdle();
  EXPECT_EQ(platform::binding::V8ToString(isolate(), Run("JSON.stringify(settled)")), "[1]")
      << "no checkpoint after tasks once the pump is stopped";
  // A checkpoint by hand delivers the waiting reaction, which shows that it was delayed and not
  // lost.
  isolate()->PerformMicrotaskCheckpoint();
  EXPECT_EQ(platform::binding::V8ToString(isolate(), Run("JSON.stringify(settled)")), "[1,2]");
}

}  // namespace
}  // namespace brivanel
