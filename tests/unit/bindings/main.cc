// The bindings test binary owns one isolate host for its whole life, with
// one Node.js environment in the host's context.
#include <gtest/gtest.h>

#include "browser/api/window/top_level_window.h"
#include "tests/unit/bindings/script_test_environment.h"

int main(int argc, char** argv) {
  // Death tests start the binary afresh: forking a process that has V8's
  // worker threads running is not safe.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::testing::InitGoogleTest(&argc, argv);
  // The window objects the dialog-settings tests hand in are the browser's.
  brivanel::InstallTopLevelWindowLookup();
  brivanel::test::ScriptTestEnvironment::Install(argc, argv);
  return RUN_ALL_TESTS();
}
