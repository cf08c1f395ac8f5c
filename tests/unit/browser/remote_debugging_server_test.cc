/*
 * Checks the three input filters of the remote debugging server: the port switch, the Host header
 * and the Origin header. Each test walks a table of strings through one function and prints the
 * failing input.
 */
#include "browser/devtools/remote_debugging_server.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/content/names.h"

namespace brivanel {
namespace {

// Zero stands both for an explicit "0" and for anything rejected. The whole text must be digits,
// and 65534 is the highest port accepted. 4294967297 is 2^32 + 1, which would turn into port 1 if
// it wrapped at 32 bits.
TEST(RemoteDebuggingServerTest, PortFromSwitchValue) {
  const struct {
    const char* value;
    uint16_t port;
  } cases[] = {
      {"9222", 9222}, {"0", 0}, {"1", 1}, {"65534", 65534},
      // Not accepted: the system chooses.
      {"65535", 0}, {"65536", 0}, {"-1", 0}, {"", 0}, {"abc", 0}, {"12ab", 0}, {"+80", 0},
      {" 80", 0}, {"80 ", 0}, {"0x50", 0}, {"99999999999999999999999", 0}, {"4294967297", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoteDebuggingPortFromSwitch(c.value), c.port) << c.value;
}

// The whole header must match: a loopback name in any letter case, then optionally a colon and a
// port of at most 65535. A bare colon, a suffix or a trailing space fails.
TEST(RemoteDebuggingServerTest, OnlyLoopbackHostHeaders) {
  const struct {
    const char* host;
    bool allowed;
  } cases[] = {
      {"127.0.0.1", true}, {"127.0.0.1:9222", true}, {"localhost", true}, {"LocalHost:1", true},
      {"[::1]", true}, {"[::1]:65535", true},
      {"", false}, {"evil.example", false}, {"127.0.0.1.evil.example", false},
      {"localhost.evil.example:9222", false}, {"127.0.0.2", false}, {"127.0.0.1:", false},
      {"127.0.0.1:65536", false}, {"127.0.0.1:9222x", false}, {"127.0.0.1:-1", false},
      {"[::1].evil.example", false}, {"[::2]", false}, {"[::1", false}, {"0.0.0.0", false},
      {"127.0.0.1 ", false}, {"xlocalhost", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLoopbackHostHeader(c.host), c.allowed) << c.host;
}

// An exact comparison, so even a port or a slash after the right origin is refused.
TEST(RemoteDebuggingServerTest, OnlyTheFrontEndOrigin) {
  const std::string front_end = std::string(platform::content::kDevToolsScheme) + "://" +
                                std::string(platform::content::kDevToolsHost);
  EXPECT_TRUE(IsAllowedOriginHeader(front_end));
  const std::string others[] = {"", "null", "http://127.0.0.1:9222", "http://localhost",
                                std::string(platform::content::kDevToolsScheme) + "://evil",
                                front_end + ".evil", front_end + ":1", front_end + "/", "file://"};
  for (const std::string& origin : others) {
    EXPECT_FALSE(IsAllowedOriginHeader(origin)) << origin;
  }
}

}  // namespace
}  // namespace brivanel
