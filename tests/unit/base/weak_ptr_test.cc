#include "platform/base/weak_ptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace platform::base {
namespace {

struct Base {
  virtual ~Base() = default;
  int value = 1;
};

struct Derived : Base {
  Derived() { value = 2; }
  WeakPtrFactory<Derived> weak_factory{this};
};

TEST(WeakPtrTest, NullAfterDestructionOrInvalidation) {
  WeakPtr<Derived> early;
  WeakPtr<Base> as_base;
  {
    Derived object;
    early = object.weak_factory.GetWeakPtr();
    as_base = early;  // converts to a pointer to the base
    EXPECT_EQ(&object, early.get());
    EXPECT_EQ(2, as_base->value);
    EXPECT_TRUE(object.weak_factory.HasWeakPtrs());

    object.weak_factory.InvalidateWeakPtrs();
    EXPECT_EQ(nullptr, early.get());
    EXPECT_EQ(nullptr, as_base.get());
    EXPECT_TRUE(early.WasInvalidated());
    EXPECT_FALSE(object.weak_factory.HasWeakPtrs());

    early = object.weak_factory.GetWeakPtr();
    EXPECT_TRUE(early);
    EXPECT_FALSE(early.WasInvalidated());
  }
  EXPECT_FALSE(early);
  EXPECT_TRUE(early == nullptr);
  EXPECT_TRUE(early.WasInvalidated());

  WeakPtr<Derived> never;
  EXPECT_FALSE(never);
  EXPECT_FALSE(never.WasInvalidated());
}

TEST(WeakPtrTest, HasWeakPtrsTracksLivePointers) {
  Derived object;
  EXPECT_FALSE(object.weak_factory.HasWeakPtrs());
  {
    WeakPtr<Derived> a = object.weak_factory.GetWeakPtr();
    WeakPtr<Derived> b = a;
    EXPECT_TRUE(object.weak_factory.HasWeakPtrs());
    a.reset();
    EXPECT_TRUE(object.weak_factory.HasWeakPtrs());
  }
  EXPECT_FALSE(object.weak_factory.HasWeakPtrs());
}

// The flag is published with release/acquire: a thread that sees the
// invalidation also sees everything written before it.
TEST(WeakPtrTest, InvalidationIsSeenOnOtherThreads) {
  auto object = std::make_unique<Derived>();
  WeakPtr<Derived> weak = object->weak_factory.GetWeakPtr();
  std::atomic<bool> saw_invalid{false};
  std::thread reader([weak, &saw_invalid] {
    while (weak.get() != nullptr) std::this_thread::yield();
    saw_invalid = true;
  });
  object->weak_factory.InvalidateWeakPtrs();
  reader.join();
  EXPECT_TRUE(saw_invalid);
}

}  // namespace
}  // namespace platform::base
