// One renderer isolate for the whole binary, as a renderer process has.
#include <gtest/gtest.h>

#include "platform/content/renderer/renderer_isolate.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  platform::content::RendererIsolate isolate;
  return RUN_ALL_TESTS();
}
