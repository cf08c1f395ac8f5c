// The icon of a page notification as the browser decodes the bytes a
// renderer sent: only a PNG or JPEG within the side limit is kept.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/content/page_notifications.h"
#include "platform/ui/image_file.h"

namespace platform::content {
namespace {

std::vector<uint8_t> Png(uint32_t width, uint32_t height) {
  std::vector<uint8_t> rgba(size_t{width} * height * 4, 0xFF);
  return ui::EncodePng(*ui::Bitmap::FromRgba(width, height, rgba));
}

TEST(PageNotificationIconTest, OnlyImagesWithinTheLimitAreKept) {
  std::vector<uint8_t> rgba(16 * 8 * 4, 0x80);
  const std::vector<uint8_t> jpeg = ui::EncodeJpeg(*ui::Bitmap::FromRgba(16, 8, rgba), 90);
  std::vector<uint8_t> damaged = Png(4, 4);
  damaged.resize(damaged.size() / 2);
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t width;
  };
  const Case cases[] = {
      {Png(3, 2), 3},
      {jpeg, 16},
      {Png(kMaxNotificationIconSide, 1), kMaxNotificationIconSide},
      {Png(kMaxNotificationIconSide + 1, 1), 0},
      {Png(1, kMaxNotificationIconSide + 1), 0},
      {damaged, 0},
      {{'G', 'I', 'F', '8', '9', 'a'}, 0},
      {{}, 0},
  };
  for (const Case& c : cases) {
    const ui::Bitmap icon = DecodeNotificationIcon(c.bytes);
    EXPECT_EQ(icon.width(), c.width) << c.bytes.size();
    EXPECT_EQ(icon.empty(), c.width == 0);
  }
}

}  // namespace
}  // namespace platform::content
