#include "platform/content/desktop_media_id.h"

#include <gtest/gtest.h>

namespace platform::content {
namespace {

using Type = DesktopMediaId::Type;

TEST(DesktopMediaIdTest, TextFormRoundTripsAndRefusesEverythingElse) {
  struct Case {
    const char* text;
    Type type;
    int64_t id;
    int64_t window_id;
  };
  const Case cases[] = {
      {"window:4242:0", Type::kWindow, 4242, 0},
      {"screen:-1:0", Type::kScreen, -1, 0},
      {"window:9223372036854775807:7", Type::kWindow, INT64_MAX, 7},
      {"", Type::kNone, 0, 0},
      {"window", Type::kNone, 0, 0},
      {"window:12", Type::kNone, 0, 0},
      {"window::0", Type::kNone, 0, 0},
      {"window:12:", Type::kNone, 0, 0},
      {"window:12:0:1", Type::kNone, 0, 0},
      {"window:0x10:0", Type::kNone, 0, 0},
      {"window: 12:0", Type::kNone, 0, 0},
      {"window:9223372036854775808:0", Type::kNone, 0, 0},
      {"Window:12:0", Type::kNone, 0, 0},
      {"web-contents-media-stream://1:2", Type::kNone, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const DesktopMediaId id = DesktopMediaId::Parse(c.text);
    EXPECT_EQ(id.type, c.type);
    EXPECT_EQ(id.id, c.id);
    EXPECT_EQ(id.window_id, c.window_id);
    EXPECT_EQ(id.ToString(), c.type == Type::kNone ? "" : c.text);
  }
}

}  // namespace
}  // namespace platform::content
