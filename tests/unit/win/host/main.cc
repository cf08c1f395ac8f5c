// The host window's Windows tests run on one isolate host for the whole
// binary: window options are script objects.
#include <gtest/gtest.h>

#include "platform/win/shim.h"
#include "tests/unit/bindings/script_test_environment.h"

int main(int argc, char** argv) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::testing::InitGoogleTest(&argc, argv);
  brivanel::test::ScriptTestEnvironment::Install(argc, argv);
  // These tests read which Windows calls the window made.
  platform::win::SetCallLogEnabled(true);
  return RUN_ALL_TESTS();
}
