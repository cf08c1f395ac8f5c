// The host window's Windows tests run on one isolate host for the whole
// binary: window options are script objects.
#include <gtest/gtest.h>

#include "tests/unit/bindings/script_test_environment.h"

int main(int argc, char** argv) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::testing::InitGoogleTest(&argc, argv);
  brivanel::test::ScriptTestEnvironment::Install(argc, argv);
  return RUN_ALL_TESTS();
}
