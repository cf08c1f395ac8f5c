// V8 on Node.js's platform, set up once as the browser process has it, so
// that the PAC runner's isolates register with a multi-isolate platform as
// they do there.
#include <gtest/gtest.h>

#include <memory>

#include <node.h>
#include <v8.h>

#include "tests/unit/net/policy/pac_test_platform.h"

namespace platform::net::policy {
node::MultiIsolatePlatform* g_test_platform = nullptr;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<node::MultiIsolatePlatform> platform = node::MultiIsolatePlatform::Create(2, nullptr, nullptr);
  v8::V8::InitializePlatform(platform.get());
  v8::V8::Initialize();
  platform::net::policy::g_test_platform = platform.get();
  int result = RUN_ALL_TESTS();
  v8::V8::Dispose();
  v8::V8::DisposePlatform();
  return result;
}
