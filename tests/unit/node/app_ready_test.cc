// The lifecycle's ready promise: one promise, settled once launch has
// finished, already settled when asked for afterwards.
#include <gtest/gtest.h>

#include "browser/app_lifecycle.h"
#include "tests/unit/node/node_test_environment.h"

namespace brivanel {
namespace {

class AppReadyTest : public test::NodeTest {};

TEST_F(AppReadyTest, WhenReadyResolvesOnceLaunchHasFinished) {
  AppLifecycle lifecycle([](int) { return true; });
  v8::Local<v8::Promise> promise = lifecycle.WhenReady(isolate());
  EXPECT_TRUE(promise->StrictEquals(lifecycle.WhenReady(isolate())));
  EXPECT_EQ(promise->State(), v8::Promise::kPending);
  lifecycle.NotifyLaunchFinished(platform::base::Value::Dict());
  EXPECT_TRUE(lifecycle.is_ready());
  EXPECT_EQ(promise->State(), v8::Promise::kFulfilled);

  AppLifecycle late([](int) { return true; });
  late.NotifyLaunchFinished(platform::base::Value::Dict());
  EXPECT_EQ(late.WhenReady(isolate())->State(), v8::Promise::kFulfilled);
}

}  // namespace
}  // namespace brivanel
