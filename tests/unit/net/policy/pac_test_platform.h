// The platform the test binary set V8 up with (main.cc).
#pragma once

namespace node {
class MultiIsolatePlatform;
}

namespace platform::net::policy {
extern node::MultiIsolatePlatform* g_test_platform;
}
