/*
 * Checks how bound callbacks store their arguments, run, become cancelled and release what they
 * hold. Counter is the target of method binds through raw, Unretained, shared and weak pointers,
 * while Tracked shows when bound state is destroyed. The tests move from argument binding and
 * move-only values, through null and copied handles, to lifetime: a callback that destroys its own
 * holder, cancellation through weak pointers, and copies released on several threads.
 */
#include "platform/base/callback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/weak_ptr.h"

namespace platform::base {
namespace {

// Gives each argument its own decimal digit, so a swapped or misplaced argument changes the
// result: 1, 2, 3 gives 123.
int Sum3(int a, int b, int c) { return 100 * a + 10 * b + c; }

class Counter {
 public:
  void Add(int n) { total_ += n; }
  int AddAndGet(int n) {
    total_ += n;
    return total_;
  }
  int total() const { return total_; }
  WeakPtr<Counter> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }
  void InvalidateWeakPtrs() { weak_factory_.InvalidateWeakPtrs(); }

 private:
  int total_ = 0;
  // Declared last so that it is destroyed first, which invalidates the weak pointers before the
  // other members go.
  WeakPtrFactory<Counter> weak_factory_{this};
};

// Counts its own destructions, to prove a bind state is freed exactly once.
struct Tracked {
  explicit Tracked(std::atomic<int>* destroyed) : destroyed(destroyed) {}
  // A copy would add a destruction of its own and spoil the count.
  Tracked(const Tracked&) = delete;
  ~Tracked() { destroyed->fetch_add(1); }
  std::atomic<int>* destroyed;
};

TEST(CallbackTest, BindsLeadingArgumentsOfEveryKindOfFunction) {
  EXPECT_EQ(123, BindOnce(&Sum3, 1, 2).Run(3));
  EXPECT_EQ(123, BindOnce(&Sum3).Run(1, 2, 3));
  EXPECT_EQ(123, BindOnce(&Sum3, 1, 2, 3).Run());

  int captured = 4;
  // The captured 4, the bound 5 and the 6 passed to Run give 4 * 100 + 5 * 10 + 6 = 456.
  auto lambda = BindRepeating([captured](int a, int b) { return captured * 100 + a * 10 + b; }, 5);
  EXPECT_EQ(456, lambda.Run(6));
  EXPECT_EQ(457, lambda.Run(7));  // runs again: a repeating callback is not consumed

  Counter counter;
  BindOnce(&Counter::Add, &counter, 2).Run();
  BindOnce(&Counter::Add, Unretained(&counter)).Run(3);
  // The raw and Unretained binds above brought the total to 2 + 3 = 5, so adding 3 returns 8.
  EXPECT_EQ(8, BindOnce(&Counter::AddAndGet, &counter, 3).Run());
  EXPECT_EQ(8, BindOnce(&Counter::total, &counter).Run());

  auto shared = std::make_shared<Counter>();
  auto add = BindRepeating(&Counter::Add, shared);
  // Watches without owning: after shared.reset() the callback holds the last reference, so expiry
  // after add.Reset() proves that it let go.
  std::weak_ptr<Counter> watch = shared;
  shared.reset();
  add.Run(5);  // the callback keeps the object alive
  EXPECT_EQ(5, watch.lock()->total());
  add.Reset();
  EXPECT_TRUE(watch.expired());

  // A callback can itself be bound, with more arguments.
  auto inner = BindRepeating(&Sum3, 9);
  // The inner callback supplies 9, the outer one 8, and Run the final 7.
  EXPECT_EQ(987, BindOnce(inner, 8).Run(7));

  std::string out;
  // std::ref makes the lambda assign to `out` itself rather than to a value stored in the
  // callback.
  BindOnce([](std::string& s, const char* t) { s = t; }, std::ref(out), "by reference").Run();
  EXPECT_EQ("by reference", out);
}

TEST(CallbackTest, OnceCallbackMovesBoundAndUnboundArgumentsThrough) {
  auto bound = BindOnce([](std::unique_ptr<int> p, int k) { return *p + k; },
                        std::make_unique<int>(40));
  EXPECT_EQ(42, std::move(bound).Run(2));
  EXPECT_TRUE(bound.is_null());  // running consumed it

  OnceCallback<int(std::unique_ptr<int>)> unbound =
      BindOnce([](std::unique_ptr<int> p) { return *p; });
  EXPECT_EQ(7, std::move(unbound).Run(std::make_unique<int>(7)));
}

TEST(CallbackTest, NullResetAndConversion) {
  OnceClosure once;
  EXPECT_TRUE(once.is_null());
  EXPECT_FALSE(once);
  // A null callback counts as cancelled too.
  EXPECT_TRUE(once.IsCancelled());

  int runs = 0;
  RepeatingClosure repeating = BindRepeating([](int* n) { ++*n; }, &runs);
  EXPECT_TRUE(repeating);
  RepeatingClosure copy = repeating;
  EXPECT_TRUE(copy == repeating);
  // The source stays usable after the conversion, so the three handles each add one to `runs`.
  once = repeating;  // a repeating callback converts to a once one
  std::move(once).Run();
  repeating.Run();
  copy.Run();
  EXPECT_EQ(3, runs);
  repeating.Reset();
  EXPECT_TRUE(repeating.is_null());
  EXPECT_FALSE(copy.is_null());  // copies are independent handles
}

TEST(CallbackTest, RunSurvivesTheCallbackDestroyingItsHolder) {
  std::atomic<int> destroyed{0};
  auto holder = std::make_unique<RepeatingClosure>();
  *holder = BindRepeating(
      [](std::unique_ptr<RepeatingClosure>* h, const std::unique_ptr<Tracked>& t) {
        h->reset();  // destroys the callback object that is running
        // The running call must keep its bound state alive although the holder is gone; the
        // destruction is counted only once Run has returned.
        EXPECT_EQ(0, t->destroyed->load());
      },
      &holder, std::make_unique<Tracked>(&destroyed));
  holder->Run();
  EXPECT_FALSE(holder);
  EXPECT_EQ(1, destroyed.load());
}

TEST(CallbackTest, WeakBoundMethodIsCancelledOnceTheObjectIsGone) {
  auto counter = std::make_unique<Counter>();
  RepeatingCallback<void(int)> add = BindRepeating(&Counter::Add, counter->GetWeakPtr());
  OnceClosure add_once = BindOnce(&Counter::Add, counter->GetWeakPtr(), 10);
  add.Run(1);
  EXPECT_EQ(1, counter->total());
  EXPECT_FALSE(add.IsCancelled());

  counter->InvalidateWeakPtrs();
  EXPECT_TRUE(add.IsCancelled());
  EXPECT_TRUE(add_once.IsCancelled());
  // Running a cancelled callback does nothing, so the total stays 1 instead of reaching 101, or
  // 111 with the bound 10.
  add.Run(100);
  std::move(add_once).Run();
  EXPECT_EQ(1, counter->total());

  // Pointers handed out after an invalidation work again...
  auto add_again = BindRepeating(&Counter::Add, counter->GetWeakPtr());
  add_again.Run(2);
  EXPECT_EQ(3, counter->total());
  // ...until the object is destroyed.
  counter.reset();
  EXPECT_TRUE(add_again.IsCancelled());
  add_again.Run(5);  // must not touch the freed object (ASan would tell)
}

TEST(CallbackTest, SharedStateIsFreedOnceWhenCopiesDieOnManyThreads) {
  std::atomic<int> destroyed{0};
  std::atomic<int> runs{0};
  // The unique_ptr cannot be copied, so the copies made below have to share one bound state.
  auto cb = BindRepeating(
      [](std::atomic<int>* runs, const std::unique_ptr<Tracked>&) { runs->fetch_add(1); }, &runs,
      std::make_unique<Tracked>(&destroyed));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Each thread owns a copy; the lambda is mutable because Reset() changes that copy.
    threads.emplace_back([copy = cb]() mutable {
      for (int i = 0; i < 1000; ++i) {
        // One more copy per round makes the threads take and drop references to the shared state
        // at the same time.
        RepeatingClosure local = copy;
        local.Run();
      }
      copy.Reset();
    });
  }
  // Dropped while threads may still be running, so any of them, or this one, may release the last
  // reference.
  cb.Reset();
  for (auto& t : threads) t.join();
  EXPECT_EQ(8000, runs.load());
  EXPECT_EQ(1, destroyed.load());
}

}  // namespace
}  // namespace platform::base
