// Functions across the boundary: one-time native callbacks offered to
// script, kept script functions released on their isolate's thread, and the
// callback adapters.
#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/bindings/names.h"
#include "common/bindings/script_function.h"
#include "platform/base/thread_pool.h"
#include "platform/base/waitable_event.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

using test::ScriptTest;

class ScriptFunctionTest : public ScriptTest {};

// The bound integer is owned by the callback alone once it is moved in, so the weak pointer
// expires exactly when the callback's state is freed. No garbage collection is asked for: the call
// itself must free it.
TEST_F(ScriptFunctionTest, OneTimeFunctionRunsOnceAndFreesItsStateRightAway) {
  auto bound = std::make_shared<int>(0);
  std::weak_ptr<int> watch = bound;
  SetGlobal("once", NativeCallbackToFunction(
                        isolate(),
                        platform::base::BindRepeating(
                            [](const std::shared_ptr<int>& calls,
                               platform::binding::ScriptArguments* args) {
                              ++*calls;
                              // The first call raises the count from 0 to 1 and returns 10.
                              args->Return(*calls * 10);
                            },
                            std::move(bound)),
                        /*one_time=*/true));
  EXPECT_EQ(Run("once()")->Int32Value(context()).FromJust(), 10);
  EXPECT_TRUE(watch.expired()) << "what is bound into a one-time callback goes after its call";
  // The function object is still reachable as a global after its state has gone, so a second call
  // has to fail with a script error and not run anything.
  EXPECT_EQ(RunExpectingError("once()"), "TypeError: " + std::string(kOneTimeCallbackError));
}

TEST_F(ScriptFunctionTest, PatchedBindCannotReachTheHolder) {
  // The function does not rely on Function.prototype.bind, so replacing it
  // neither breaks making functions nor lets script reuse a spent one.
  Run("globalThis.savedBind = Function.prototype.bind;"
      "Function.prototype.bind = function () { throw new Error('patched'); };");
  int calls = 0;
  // The one_time argument is left out, and the refused second call below relies on its default
  // being one-time.
  SetGlobal("once", NativeCallbackToFunction(
                        isolate(),
                        platform::base::BindRepeating(
                            [](int* calls, platform::binding::ScriptArguments*) { ++*calls; },
                            &calls)));
  Run("once();");
  // Calling with another receiver makes no difference: being spent belongs to the function, not to
  // its this value.
  EXPECT_EQ(RunExpectingError("once.call({})"), "TypeError: " + std::string(kOneTimeCallbackError));
  // All tests share one context, so the built-in has to be put back before the next test runs.
  Run("Function.prototype.bind = savedBind;");
  EXPECT_EQ(calls, 1);
}

// The function must count as spent before its callback starts, not after it returns. Otherwise the
// nested call would enter the callback again and calls would pass 1.
TEST_F(ScriptFunctionTest, ReentrantCallOfAOneTimeFunctionIsRefused) {
  int calls = 0;
  SetGlobal("once", NativeCallbackToFunction(
                        isolate(), platform::base::BindRepeating(
                                       [](int* calls, platform::binding::ScriptArguments* args) {
                                         ++*calls;
                                         v8::Isolate* isolate = args->isolate();
                                         v8::Local<v8::Context> context = isolate->GetCurrentContext();
                                         // Catches the error of the refused nested call here, so
                                         // that the outer call still finishes normally.
                                         v8::TryCatch try_catch(isolate);
                                         v8::Local<v8::Value> self = context->Global()
                                             ->Get(context, platform::binding::StringToV8(isolate, "once"))
                                             .ToLocalChecked();
                                         EXPECT_TRUE(self.As<v8::Function>()
                                                         ->Call(context, self, 0, nullptr)
                                                         .IsEmpty());
                                       },
                                       &calls)));
  Run("once()");
  EXPECT_EQ(calls, 1);
}

TEST_F(ScriptFunctionTest, RepeatableFunctionIsFreedByGarbageCollection) {
  auto bound = std::make_shared<int>(0);
  std::weak_ptr<int> watch = bound;
  {
    // The local handle to the function ends with this scope, leaving the global as what keeps it
    // alive. Without the scope the collection below could not free it.
    v8::HandleScope scope(isolate());
    SetGlobal("many", NativeCallbackToFunction(
                          isolate(),
                          platform::base::BindRepeating(
                              [](const std::shared_ptr<int>& calls,
                                 platform::binding::ScriptArguments*) { ++*calls; },
                              std::move(bound)),
                          /*one_time=*/false));
  }
  Run("many(); many(); many();");
  // Unlike the one-time case, the bound state survives its calls: three calls leave the count at 3
  // and the pointer still locks.
  EXPECT_EQ(*watch.lock(), 3);
  Run("delete globalThis.many;");
  CollectGarbage();
  EXPECT_TRUE(watch.expired());
}

// A once callback that script never calls must still release what is bound into it. The returned
// function is dropped at once, so the collection takes it and the callback with it, and ran stays
// false.
TEST_F(ScriptFunctionTest, UncalledOnceCallbackIsDestroyedUnrunWithItsFunction) {
  auto bound = std::make_shared<int>(0);
  std::weak_ptr<int> watch = bound;
  bool ran = false;
  {
    v8::HandleScope scope(isolate());
    WrapOnceCallbackAsFunction(
        isolate(), platform::base::BindOnce(
                       [](bool* ran, std::shared_ptr<int>) { *ran = true; }, &ran, std::move(bound)));
  }
  CollectGarbage();
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(ran);
}

// The callback takes a single value, so the first script argument is passed on and the extra one
// is ignored. The refused second call leaves seen as it was.
TEST_F(ScriptFunctionTest, OnceCallbackWithAValueRunsOnce) {
  std::string seen;
  SetGlobal("done", WrapOnceCallbackAsFunction(
                        isolate(), platform::base::BindOnce(
                                       [](std::string* seen, v8::Local<v8::Value> value) {
                                         *seen = platform::binding::V8ToString(
                                             v8::Isolate::GetCurrent(), value);
                                       },
                                       &seen)));
  Run("done('first', 'ignored')");
  EXPECT_EQ(seen, "first");
  EXPECT_EQ(RunExpectingError("done('second')"), "TypeError: " + std::string(kOneTimeCallbackError));
  EXPECT_EQ(seen, "first");
}

TEST_F(ScriptFunctionTest, SharedFunctionAliveness) {
  // A default-made function and one made from an empty handle both count as not alive, so callers
  // can test IsAlive without knowing which they hold.
  EXPECT_FALSE(SharedScriptFunction().IsAlive());
  EXPECT_FALSE(SharedScriptFunction(isolate(), v8::Local<v8::Value>()).IsAlive());
  SharedScriptFunction function(isolate(), Run("(function () { return 1; })"));
  SharedScriptFunction copy = function;
  EXPECT_TRUE(copy.IsAlive());
  EXPECT_TRUE(copy.NewHandle(isolate())->IsFunction());
}

TEST_F(ScriptFunctionTest, LastCopyDroppedOnAPoolThreadIsFreedOnTheIsolatesThread) {
  // Runs releases still queued by earlier tests, so that the count taken next does not fall later
  // for reasons unrelated to this test.
  RunUntilIdle();
  const int before = SharedScriptFunction::LiveRecordsForTesting();
  // Held by pointer so that ownership can move into the pool task and the last copy be dropped at
  // a chosen moment there.
  auto function = std::make_unique<SharedScriptFunction>(isolate(), Run("(function () {})"));
  platform::base::ThreadPool pool(2, "BindingsTest");
  platform::base::WaitableEvent dropped;
  // Starts at a value no count can have, which tells a task that never stored its result from one
  // that did.
  std::atomic<int> live_after_drop{-1};
  pool.PostTask(platform::base::BindOnce(
      [](std::unique_ptr<SharedScriptFunction> function, platform::base::WaitableEvent* dropped,
         std::atomic<int>* live_after_drop) {
        function.reset();
        live_after_drop->store(SharedScriptFunction::LiveRecordsForTesting());
        dropped->Signal();
      },
      std::move(function), &dropped, &live_after_drop));
  // Blocks this thread, so it cannot run the queued release before the pool thread has read the
  // count. With before at 0, the pool reads 1 and the count returns to 0 only when this thread's
  // loop runs. The wait also keeps the locals that the task points to alive while it uses them.
  dropped.Wait();
  EXPECT_EQ(live_after_drop.load(), before + 1) << "the record must not be freed on the pool thread";
  RunUntilIdle();
  EXPECT_EQ(SharedScriptFunction::LiveRecordsForTesting(), before);
}

TEST_F(ScriptFunctionTest, ScriptFunctionToCallbackCallsWithItselfAsReceiver) {
  platform::base::RepeatingClosure callback;
  // A value that is not a function is refused by the return value, with no exception needed.
  EXPECT_FALSE(ScriptFunctionToCallback(isolate(), Run("42"), &callback));
  ASSERT_TRUE(ScriptFunctionToCallback(
      isolate(),
      Run("globalThis.seen = []; (function handler() { seen.push(this === handler, arguments.length);"
          " throw new Error('handler failed'); })"),
      &callback));
  {
    v8::TryCatch try_catch(isolate());  // The engine's to report; tests keep it quiet.
    // The handler throws on both runs, and the second still reaches it, so one failure does not
    // use up the callback. Each run pushes true for the receiver and 0 for the argument count.
    callback.Run();
    callback.Run();
  }
  EXPECT_EQ(platform::binding::V8ToString(isolate(), Run("JSON.stringify(seen)")),
            "[true,0,true,0]");
}

}  // namespace
}  // namespace brivanel
