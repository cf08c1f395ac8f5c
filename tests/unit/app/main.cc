// The app tests' main. Started with the relauncher's type argument, the
// binary plays the runtime's executable as the relauncher instead, so that
// the relaunch front end can be tested against the real relauncher main.
#include <gtest/gtest.h>

#include <cstring>

#include "browser/names.h"
#include "browser/relauncher.h"
#include "common/crash_keys.h"
#include "platform/base/command_line.h"
#include "platform/content/content_main.h"

int main(int argc, char** argv) {
  if (argc > 1 && argv[1] == brivanel::kRelauncherTypeArgument) {
    platform::base::CommandLine::Init(argc, argv);
    brivanel::StoreProcessArguments(argc, argv);
    return brivanel::RunRelauncherProcess(platform::content::MainFunctionParams());
  }
  testing::InitGoogleTest(&argc, argv);
  platform::base::CommandLine::Init(argc, argv);
  return RUN_ALL_TESTS();
}
