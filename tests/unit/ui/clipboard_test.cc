// The in-memory clipboard's formats: names other processes may carry, the
// names raw formats go to other programs under and come back from, and
// images kept as PNG and read from PNG or JPEG.
#include "platform/ui/clipboard/clipboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/clipboard/clipboard_names.h"
#include "platform/ui/image_file.h"

namespace platform::ui {
namespace {

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override { Clipboard::SetForTesting(nullptr); }
  void TearDown() override { Clipboard::SetForTesting(nullptr); }
};

Bitmap TwoPixels() {
  const uint8_t rgba[] = {10, 20, 30, 255, 40, 50, 60, 255};
  return *Bitmap::FromRgba(2, 1, rgba);
}

TEST_F(ClipboardTest, FormatNamesAChildMayCarry) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"text/plain", true},
      {"com.example.mine", true},
      {"\xc3\xa9t\xc3\xa9", true},
      {std::string(kMaxClipboardFormatNameLength, 'x'), true},
      {"", false},
      {std::string(kMaxClipboardFormatNameLength + 1, 'x'), false},
      {"a\tb", false},
      {"a\x7f", false},
      {std::string("a\0b", 3), false},
      {"\xff\xfe", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidClipboardFormatName(c.name), c.valid) << c.name;
}

TEST_F(ClipboardTest, RawFormatsWithoutAMimeTypeAreRenamedForOtherProgramsAndBack) {
  const std::string prefixed = std::string(kCustomFormatPrefix) + "com.example.mine";
  EXPECT_EQ(PlatformFormatName("com.example.mine"), prefixed);
  EXPECT_EQ(PlatformFormatName("application/x-mine"), "application/x-mine");
  EXPECT_EQ(ScriptFormatName(prefixed), "com.example.mine");
  EXPECT_EQ(ScriptFormatName("application/x-mine"), "application/x-mine");
  // The prefix alone names no format of a script.
  EXPECT_EQ(ScriptFormatName(kCustomFormatPrefix), std::string(kCustomFormatPrefix));

  // Another program's renamed format (here written under its platform
  // name) is mapped from the script's name; formats under their own names
  // are not.
  {
    ScopedClipboardWriter writer(ClipboardBuffer::kCopyPaste);
    writer.WriteData(prefixed, "theirs");
    writer.WriteData("application/x-mine", "mine");
  }
  EXPECT_EQ(Clipboard::Get()->CustomFormatNames(),
            (std::map<std::string, std::string>{{"com.example.mine", prefixed}}));
}

TEST_F(ClipboardTest, ImagesAreKeptAsPngAndReadFromPngOrJpeg) {
  Clipboard* clipboard = Clipboard::Get();
  EXPECT_FALSE(clipboard->ReadImage(ClipboardBuffer::kCopyPaste));
  {
    ScopedClipboardWriter writer(ClipboardBuffer::kSelection);
    EXPECT_TRUE(writer.WriteImage(TwoPixels()));
  }
  EXPECT_EQ(clipboard->ReadAvailableFormatNames(ClipboardBuffer::kSelection),
            std::vector<std::string>{std::string(kMimeTypePng)});
  std::optional<Bitmap> read = clipboard->ReadImage(ClipboardBuffer::kSelection);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, TwoPixels());
  EXPECT_FALSE(clipboard->ReadImage(ClipboardBuffer::kCopyPaste));

  // An empty bitmap writes nothing.
  {
    ScopedClipboardWriter writer(ClipboardBuffer::kSelection);
    EXPECT_FALSE(writer.WriteImage(Bitmap()));
  }
  EXPECT_TRUE(clipboard->ReadImage(ClipboardBuffer::kSelection));

  // Only a JPEG, as another program may offer it.
  const std::vector<uint8_t> jpeg = EncodeJpeg(TwoPixels(), 90);
  {
    ScopedClipboardWriter writer(ClipboardBuffer::kCopyPaste);
    writer.WriteData(std::string(kMimeTypeJpeg), std::string(jpeg.begin(), jpeg.end()));
  }
  read = clipboard->ReadImage(ClipboardBuffer::kCopyPaste);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width(), 2u);
  EXPECT_EQ(read->height(), 1u);

  // Bytes under the PNG type that are no PNG: no image (the JPEG is not
  // tried when a PNG is there).
  {
    ScopedClipboardWriter writer(ClipboardBuffer::kCopyPaste);
    writer.WriteData(std::string(kMimeTypePng), "not a png");
    writer.WriteData(std::string(kMimeTypeJpeg), std::string(jpeg.begin(), jpeg.end()));
  }
  EXPECT_FALSE(clipboard->ReadImage(ClipboardBuffer::kCopyPaste));
}

}  // namespace
}  // namespace platform::ui
