/*
 * Routes log output through a handler into a vector owned by the fixture, so tests can inspect
 * severity, file, line and text. The handler gets no context argument, hence the global pointer
 * that SetUp aims at the running test's vector. The death tests use no fixture.
 */
#include "platform/base/logging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::base {
namespace {

struct Seen {
  int severity;
  std::string file;
  int line;
  std::string message;
};
std::vector<Seen>* g_seen = nullptr;

bool Capture(int severity, const char* file, int line, std::string_view message) {
  g_seen->push_back({severity, file, line, std::string(message)});
  return true;
}

class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = &seen_;
    SetLogMessageHandler(&Capture);
  }
  // The handler goes first because Capture dereferences g_seen unchecked. Levels are global and
  // would otherwise carry over into later tests.
  void TearDown() override {
    SetLogMessageHandler(nullptr);
    SetMinLogLevel(LOG_INFO);
    SetVlogLevel(0);
    g_seen = nullptr;
  }
  std::vector<Seen> seen_;
};

TEST_F(LoggingTest, SeverityFilterAndFileLine) {
  SetMinLogLevel(LOG_WARNING);
  int evaluated = 0;
  LOG(INFO) << "dropped " << ++evaluated;
  // The LOG(ERROR) statement must stay on the very next line; anything put between them breaks the
  // line check.
  int line = __LINE__ + 1;
  LOG(ERROR) << "kept " << 42;
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(evaluated, 0) << "a filtered message must not evaluate its stream";
  EXPECT_EQ(seen_[0].severity, LOG_ERROR);
  EXPECT_EQ(seen_[0].line, line);
  EXPECT_NE(seen_[0].file.find("logging_test.cc"), std::string::npos);
  EXPECT_EQ(seen_[0].message, "kept 42");
}

TEST_F(LoggingTest, VerboseLevels) {
  SetVlogLevel(2);
  VLOG(1) << "one";
  VLOG(2) << "two";
  VLOG(3) << "three";
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[1].message, "two");
  // Verbose messages carry their level negated as severity.
  EXPECT_EQ(seen_[1].severity, -2);
}

TEST(LoggingDeathTest, FatalAndFailedChecksAbort) {
  EXPECT_DEATH(LOG(FATAL) << "boom", "FATAL.*boom");
  int x = 1;
  EXPECT_DEATH(CHECK_EQ(x, 2) << "context", "Check failed: .*x.*context");
  CHECK(x == 1) << "never printed";
}

}  // namespace
}  // namespace platform::base
