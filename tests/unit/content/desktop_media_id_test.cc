/*
 * Checks how a desktop media source is named in text and how a stream id made for it is redeemed.
 * The first test parses strings into ids and turns them back, where refused text gives the null
 * id. The second registers a source with the process-wide registry, tries to redeem the id as
 * various strangers, then as its rightful requester, and once more after that. The steps of the
 * second depend on their order, since a successful request uses the id up.
 */
#include "platform/content/desktop_media_id.h"
#include "platform/content/desktop_streams_registry.h"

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
  // 9223372036854775807 is the largest id that fits; one more is refused, not wrapped or clamped.
  // The type is matched in lower case, and each number must be plain decimal with nothing around
  // it.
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
    // Accepted text has one spelling, so it comes back unchanged; the null id gives an empty
    // string.
    EXPECT_EQ(id.ToString(), c.type == Type::kNone ? "" : c.text);
  }
}

}  // namespace
}  // namespace platform::content

namespace platform::content {
namespace {

// Only the frame, origin and kind a stream was made for redeem its id,
// and only once.
TEST(DesktopStreamsRegistryTest, AnIdIsRedeemedOnceByWhomItWasMadeFor) {
  DesktopStreamsRegistry* registry = DesktopStreamsRegistry::GetInstance();
  DesktopMediaId page;
  page.type = DesktopMediaId::Type::kWebContents;
  page.render_process_id = 7;
  page.render_frame_id = 3;
  // Process 8, frame 2 is the requester the id is bound to; 7 and 3 inside `page` name the source
  // to be captured.
  const std::string id = registry->RegisterStream(8, 2, "app://a", page, DesktopStreamType::kTab);
  EXPECT_NE(id, registry->RegisterStream(8, 2, "app://a", page, DesktopStreamType::kTab));
  // Each entry differs from the rightful requester in exactly one field, so each check is tested
  // by itself.
  const struct {
    int32_t process, frame;
    const char* origin;
    DesktopStreamType type;
  } strangers[] = {{9, 2, "app://a", DesktopStreamType::kTab},
                   {8, 3, "app://a", DesktopStreamType::kTab},
                   {8, 2, "app://b", DesktopStreamType::kTab},
                   {8, 2, "app://a", DesktopStreamType::kDesktop}};
  for (const auto& s : strangers)
    EXPECT_TRUE(registry->RequestMediaForStreamId(id, s.process, s.frame, s.origin, s.type).is_null());
  // Succeeds after four refusals: a failed request must leave the id in place.
  EXPECT_EQ(registry->RequestMediaForStreamId(id, 8, 2, "app://a", DesktopStreamType::kTab), page);
  EXPECT_TRUE(registry->RequestMediaForStreamId(id, 8, 2, "app://a", DesktopStreamType::kTab).is_null());
  EXPECT_FALSE(registry->PeekStream(id));
  EXPECT_TRUE(registry->RequestMediaForStreamId("", 8, 2, "app://a", DesktopStreamType::kTab).is_null());
}

}  // namespace
}  // namespace platform::content
