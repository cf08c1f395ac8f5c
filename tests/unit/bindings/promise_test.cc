// Promises made by native code and settled later: the ways to settle, the
// browser process's order (checkpoint, then settle), and settlements and
// releases from other threads, which happen on the isolate's thread.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/bindings/container_converters.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/thread_pool.h"
#include "platform/binding/converter.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

using platform::binding::StringToV8;
using platform::binding::V8ToString;

// Fixture for promises that native code settles and script observes. A test keeps the V8 handle to
// read the state, while the PendingPromise does the settling and may be moved away or emptied in
// between. Both helpers pass values to script through fixed globals, so each call overwrites the
// one before.
class PromiseTest : public test::ScriptTest {
 protected:
  // A promise of the test's context whose rejection counts as handled, so
  // that Node.js does not treat it as an unhandled one.
  PendingPromise MakeHandled(v8::Local<v8::Promise>* handle) {
    // The handle is taken before the PendingPromise leaves, so the caller can still look at the
    // promise after handing its owner to another thread.
    PendingPromise promise(isolate());
    *handle = promise.GetPromise();
    SetGlobal("promise", *handle);
    // The handler hangs on a derived promise. The original still ends up rejected, so State() and
    // Result() show what native code did.
    Run("promise.catch(() => {});");
    return promise;
  }

  // What script sees of a settled promise.
  std::string Describe(v8::Local<v8::Promise> promise) {
    // V8 allows Result() only on a settled promise, so callers check the state or run the loop
    // first.
    SetGlobal("settled", promise->Result());
    // JSON.stringify shows an Error as {} and gives undefined for undefined, hence the two special
    // cases. The number 7 reads as 7, while the text done keeps its quotes.
    return V8ToString(isolate(), Run(R"(
      settled instanceof Error ? 'Error: ' + settled.message : JSON.stringify(settled) ?? 'undefined'
    )"));
  }
};

TEST_F(PromiseTest, WaysToSettle) {
  struct Case {
    const char* name;
    std::function<void(PendingPromise&, v8::Isolate*)> settle;
    v8::Promise::PromiseState state;
    std::string result;
  };
  const Case cases[] = {
      {"resolve", [](PendingPromise& p, v8::Isolate*) { p.Resolve(); },
       v8::Promise::kFulfilled, "undefined"},
      {"reject with a value",
       [](PendingPromise& p, v8::Isolate* isolate) { p.Reject(v8::Number::New(isolate, 7)); },
       v8::Promise::kRejected, "7"},
      {"reject with a text", [](PendingPromise& p, v8::Isolate*) { p.RejectWithErrorMessage("nope"); },
       v8::Promise::kRejected, "Error: nope"},
      {"resolve with a text",
       [](PendingPromise& p, v8::Isolate*) { p.ResolveWithConverted(std::string("done")); },
       v8::Promise::kFulfilled, R"("done")"},
      {"resolve with a list",
       [](PendingPromise& p, v8::Isolate*) {
         p.ResolveWithConverted(std::vector<std::string>{"a", "b"});
       },
       v8::Promise::kFulfilled, R"(["a","b"])"},
      {"resolve with an empty set",
       [](PendingPromise& p, v8::Isolate*) { p.ResolveWithConverted(std::set<std::string>()); },
       v8::Promise::kFulfilled, "[]"},
      {"resolve with a script value",
       [](PendingPromise& p, v8::Isolate* isolate) {
         ResolvePromiseWithValue(p, v8::Boolean::New(isolate, true));
       },
       v8::Promise::kFulfilled, "true"},
      {"the first settlement holds",
       [](PendingPromise& p, v8::Isolate*) {
         // Later settlements are harmless no-ops: neither the 2 nor the rejection replaces the 1.
         p.ResolveWithConverted(1);
         p.ResolveWithConverted(2);
         p.RejectWithErrorMessage("late");
       },
       v8::Promise::kFulfilled, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v8::Local<v8::Promise> handle;
    PendingPromise promise = MakeHandled(&handle);
    EXPECT_EQ(handle->State(), v8::Promise::kPending);
    c.settle(promise, isolate());
    // No loop runs between settling and this check, so on the isolate's own thread the promise
    // must be settled when the call returns. The assertion also keeps Describe away from a pending
    // promise.
    ASSERT_EQ(handle->State(), c.state);
    EXPECT_EQ(Describe(handle), c.result);
  }
}

TEST_F(PromiseTest, ResolvingWithADictionaryGivesItsVeryObject) {
  v8::Local<v8::Promise> handle;
  PendingPromise promise = MakeHandled(&handle);
  ScriptDictionary details = ScriptDictionary::CreateEmpty(isolate());
  promise.ResolveWithConverted(details);
  // StrictEquals compares identity, so a copy with the same members would fail here.
  EXPECT_TRUE(handle->Result()->StrictEquals(details.GetHandle()));
}

TEST_F(PromiseTest, MovedFromPromiseIsEmpty) {
  PendingPromise original(isolate());
  v8::Local<v8::Promise> handle = original.GetPromise();
  PendingPromise moved = std::move(original);
  EXPECT_TRUE(original.IsEmpty());
  // Settling an empty promise reports Nothing instead of touching a resolver that is gone.
  EXPECT_TRUE(original.Resolve().IsNothing());
  EXPECT_TRUE(moved.GetPromise()->StrictEquals(handle));
  // A move assignment that cleared its source without checking for itself would lose the promise
  // here.
  moved = std::move(moved);
  EXPECT_FALSE(moved.IsEmpty()) << "moving onto itself keeps the promise";
}

TEST_F(PromiseTest, BrowserProcessRunsACheckpointThenSettles) {
  Run("globalThis.order = []; Promise.resolve().then(() => order.push('queued'));");
  PendingPromise promise(isolate());
  SetGlobal("promise", promise.GetPromise());
  Run("promise.then(() => order.push('settled'));");
  // Still empty: the reaction queued above waits for an explicit checkpoint, and Run does not
  // perform one. The steps below depend on that.
  EXPECT_EQ(V8ToString(isolate(), Run("order.join()")), "");
  // Resolve first drains the microtasks already queued, which pushes 'queued', and then settles.
  // The 'settled' reaction is queued after that drain and waits for the next checkpoint.
  promise.Resolve();
  // Had the settlement come first, its reaction would have run in the same
  // checkpoint.
  EXPECT_EQ(V8ToString(isolate(), Run("order.join()")), "queued");
  isolate()->PerformMicrotaskCheckpoint();
  EXPECT_EQ(V8ToString(isolate(), Run("order.join()")), "queued,settled");

  // Already fulfilled, with undefined, when script gets it; its reaction still takes a checkpoint
  // to run.
  SetGlobal("ready", PendingPromise::CreateResolved(isolate()));
  Run("ready.then((value) => order.push(String(value)));");
  EXPECT_EQ(V8ToString(isolate(), Run("order.join()")), "queued,settled");
  isolate()->PerformMicrotaskCheckpoint();
  EXPECT_EQ(V8ToString(isolate(), Run("order.join()")), "queued,settled,undefined");
}

TEST_F(PromiseTest, OtherThreadsHandTheWorkToTheIsolatesThread) {
  // The PendingPromises move into the pool task, so these handles are what is left here to watch
  // the promises with.
  v8::Local<v8::Promise> on_ui, rejected, converted, released;
  PendingPromise a = MakeHandled(&on_ui);
  PendingPromise b = MakeHandled(&rejected);
  PendingPromise c = MakeHandled(&converted);
  PendingPromise d = MakeHandled(&released);

  platform::base::ThreadPool pool(1);
  pool.PostTask(platform::base::BindOnce(
      [](PendingPromise a, PendingPromise b, PendingPromise c, PendingPromise d) {
        PendingPromise::ResolveOnUiThread(std::move(a));
        // True here means the work was handed over, not that the promise is rejected yet: the
        // state is still pending after the pool has shut down.
        EXPECT_TRUE(b.RejectWithErrorMessage("from the pool").FromJust());
        EXPECT_TRUE(c.ResolveWithConverted(std::string("converted")).FromJust());
        // Handing the work over takes the promise out of the object, so it cannot be settled a
        // second time from the pool.
        EXPECT_TRUE(b.IsEmpty() && c.IsEmpty());
        // Destroyed at the end of the task, on the pool's thread, without being settled. Its V8
        // handles still have to be released on the isolate's thread.
        PendingPromise dropped = std::move(d);
      },
      std::move(a), std::move(b), std::move(c), std::move(d)));
  pool.Shutdown();

  // Nothing was touched from the pool: it all waits for this thread.
  for (v8::Local<v8::Promise> promise : {on_ui, rejected, converted, released})
    EXPECT_EQ(promise->State(), v8::Promise::kPending);
  // Runs the tasks posted from the pool; the three settlements happen here.
  RunUntilIdle();
  EXPECT_EQ(on_ui->State(), v8::Promise::kFulfilled);
  EXPECT_EQ(Describe(rejected), "Error: from the pool");
  EXPECT_EQ(Describe(converted), R"("converted")");
  EXPECT_EQ(released->State(), v8::Promise::kPending) << "released unsettled";
}

}  // namespace
}  // namespace brivanel
