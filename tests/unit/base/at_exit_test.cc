/*
 * Exercises the at-exit manager through its static entry points: work goes to whichever manager is
 * current and runs when that manager is destroyed or when ProcessCallbacksNow is called. Tests
 * that check destruction put a ShadowingAtExitManager in an inner scope and look at the result
 * after it. The log or counter is declared before the manager, because callbacks still write to it
 * while the manager goes away.
 */
#include "platform/base/at_exit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace platform::base {
namespace {

void Record(void* log) { static_cast<std::string*>(log)->append("C"); }

TEST(AtExitManagerTest, RunsNewestFirstAtDestruction) {
  std::string log;
  {
    ShadowingAtExitManager manager;
    AtExitManager::RegisterTask([&log] { log += "1"; });
    AtExitManager::RegisterCallback(&Record, &log);
    AtExitManager::RegisterTask([&log] { log += "3"; });
    EXPECT_EQ(log, "");
  }
  // The function pointer and the tasks share one order, so C lands between 3 and 1.
  EXPECT_EQ(log, "3C1");
}

TEST(AtExitManagerTest, ProcessNowRunsEachCallbackOnce) {
  std::string log;
  ShadowingAtExitManager manager;
  AtExitManager::RegisterTask([&log] { log += "a"; });
  AtExitManager::RegisterTask([&log] { log += "b"; });
  AtExitManager::ProcessCallbacksNow();
  EXPECT_EQ(log, "ba");
  AtExitManager::RegisterTask([&log] { log += "c"; });
  AtExitManager::ProcessCallbacksNow();
  // Nothing is left for this call; a callback that ran again would add to "bac".
  AtExitManager::ProcessCallbacksNow();
  EXPECT_EQ(log, "bac");
}

TEST(AtExitManagerTest, CallbacksMayRegisterMore) {
  std::string log;
  {
    ShadowingAtExitManager manager;
    AtExitManager::RegisterTask([&log] { log += "old"; });
    AtExitManager::RegisterTask([&log] {
      log += "outer,";
      // Registered while the manager is already running its callbacks, yet it runs next, ahead of
      // the older "old".
      AtExitManager::RegisterTask([&log] { log += "inner,"; });
    });
  }
  EXPECT_EQ(log, "outer,inner,old");
}

TEST(AtExitManagerTest, ShadowingManagerKeepsItsOwnCallbacks) {
  std::string log;
  {
    ShadowingAtExitManager outer;
    AtExitManager::RegisterTask([&log] { log += "outer,"; });
    {
      ShadowingAtExitManager inner;
      AtExitManager::RegisterTask([&log] { log += "inner,"; });
    }
    EXPECT_EQ(log, "inner,");
    // With the inner manager gone, registration reaches the outer one again.
    AtExitManager::RegisterTask([&log] { log += "after,"; });
  }
  EXPECT_EQ(log, "inner,after,outer,");
}

TEST(AtExitManagerTest, RegistersFromManyThreads) {
  std::atomic<int> ran{0};
  {
    ShadowingAtExitManager manager;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&ran] {
        for (int i = 0; i < 500; ++i) AtExitManager::RegisterTask([&ran] { ++ran; });
      });
    }
    // All 4000 registrations must be finished before the scope destroys the manager.
    for (std::thread& thread : threads) thread.join();
  }
  EXPECT_EQ(ran, 8 * 500);
}

TEST(AtExitManagerDeathTest, MisuseFailsChecks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // If the process already has a manager, registering succeeds and nothing would die.
  if (!AtExitManager::HasManager()) {
    EXPECT_DEATH(AtExitManager::RegisterTask([] {}), "without an AtExitManager");
  }
  EXPECT_DEATH(
      {
        ShadowingAtExitManager shadow;
        AtExitManager second;
      },
      "exists already");
}

}  // namespace
}  // namespace platform::base
