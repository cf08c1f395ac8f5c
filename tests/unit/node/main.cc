// The node test binary owns one isolate host and Node.js for its whole
// life; each test makes its own context and environment.
#include <gtest/gtest.h>

#include "tests/unit/node/node_test_environment.h"

int main(int argc, char** argv) {
  // Death tests start the binary afresh: forking a process that has V8's
  // worker threads running is not safe.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::testing::InitGoogleTest(&argc, argv);
  brivanel::test::NodeTestEnvironment::Install(argc, argv);
  return RUN_ALL_TESTS();
}
