// One renderer isolate for the whole binary, as a renderer process has, and
// the renderer's process type on its command line.
#include <gtest/gtest.h>

#include "platform/base/command_line.h"
#include "platform/content/names.h"
#include "platform/content/renderer/renderer_isolate.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  platform::base::CommandLine::Init(argc, argv);
  platform::base::CommandLine::ForCurrentProcess()->AppendSwitchASCII(
      platform::content::kProcessTypeSwitch, platform::content::kRendererProcess);
  platform::content::RendererIsolate isolate;
  return RUN_ALL_TESTS();
}
