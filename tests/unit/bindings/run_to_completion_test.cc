// Run to completion: no microtask checkpoint of the runtime's runs while
// script is on the stack — not when a native method called from script
// settles a promise or serialises a value, not after the tasks of a nested
// loop inside such a method — while native code outside script still gets
// its checkpoint at once.
#include <string>

#include <gtest/gtest.h>
#include <v8.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/clone_serializer.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/script_scopes.h"
#include "platform/base/run_loop.h"
#include "platform/ipc/cloneable_message.h"
#include "platform/base/task_runner.h"
#include "platform/binding/converter.h"
#include "platform/binding/per_isolate_data.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

using platform::binding::V8ToString;

// Every checkpoint the runtime runs, and those that found script on the
// stack.
int g_checkpoints = 0;
int g_checkpoints_with_script = 0;

void CountCheckpoint(v8::Isolate* isolate) {
  ++g_checkpoints;
  if (v8::StackTrace::CurrentStackTrace(isolate, 1)->GetFrameCount() != 0)
    ++g_checkpoints_with_script;
}

// A promise settled from a task, outside script.
void PostSettlement(v8::Isolate* isolate) {
  PendingPromise promise(isolate);
  platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(platform::base::BindOnce(
      [](PendingPromise promise) { promise.Resolve(); }, std::move(promise)));
}

class RunToCompletionTest : public test::ScriptTest {
 protected:
  RunToCompletionTest() {
    g_checkpoints = g_checkpoints_with_script = 0;
    SetMicrotaskCheckpointHookForTesting(&CountCheckpoint);
    Bind("settle", +[](v8::Isolate* isolate) {
      PendingPromise promise(isolate);
      promise.RejectWithErrorMessage("settled under script");
      return promise.GetPromise();
    });
    Bind("serialize", +[](v8::Isolate* isolate, v8::Local<v8::Value> value) {
      platform::ipc::CloneableMessage message;
      return SerializeValue(isolate, value, &message);
    });
    // A nested loop inside a native call: its tasks settle promises, and the
    // pump is told after each of them.
    Bind("nested", +[](v8::Isolate* isolate) {
      PostSettlement(isolate);
      PostSettlement(isolate);
      platform::base::RunLoop().RunUntilIdle();
    });
  }
  ~RunToCompletionTest() override { SetMicrotaskCheckpointHookForTesting(nullptr); }

  template <typename F>
  void Bind(std::string_view name, F function) {
    SetGlobal(name, CreateMethodTemplateFor(isolate(), function, BoundMethodOptions{false, nullptr})
                        ->GetFunction(context())
                        .ToLocalChecked());
  }
};

TEST_F(RunToCompletionTest, NoCheckpointWhileScriptIsOnTheStack) {
  IsolateHost* host = test::ScriptTestEnvironment::Get()->host();
  host->StartMicrotaskRunner();
  struct Case {
    const char* name;
    const char* call;
  };
  const Case cases[] = {
      {"settling a promise", "settle().catch(() => {})"},
      {"serialising a value", "serialize({ nested: [1, 'two'] })"},
      {"a nested loop with settlements", "nested()"},
      {"a native call inside a getter read by a native call",
       "serialize({ get value() { settle().catch(() => {}); nested(); return 1; } })"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_checkpoints = 0;
    const std::string source = std::string("(() => { let x = 0; Promise.resolve().then(() => x = 1); ") +
                               c.call + "; return String(x); })()";
    std::string error;
    EXPECT_EQ(V8ToString(isolate(), Run(source, &error)), "0") << error;
    EXPECT_EQ(g_checkpoints, 0);
    EXPECT_FALSE(platform::binding::IsInScriptCall(isolate())) << "the count is back at 0";
  }

  // Outside script a settlement checks at once, and the pump after a task.
  Run("globalThis.later = false; Promise.resolve().then(() => later = true);");
  PendingPromise promise(isolate());
  promise.Resolve();
  EXPECT_EQ(V8ToString(isolate(), Run("String(later)")), "true");
  EXPECT_GE(g_checkpoints, 1);
  Run("globalThis.afterTask = false; Promise.resolve().then(() => afterTask = true);");
  platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      platform::base::BindOnce([] {}));
  RunUntilIdle();
  EXPECT_EQ(V8ToString(isolate(), Run("String(afterTask)")), "true");
  host->StopMicrotaskRunner();

  EXPECT_GT(g_checkpoints, 1);
  EXPECT_EQ(g_checkpoints_with_script, 0) << "a checkpoint ran with script on the stack";
}

}  // namespace
}  // namespace brivanel
