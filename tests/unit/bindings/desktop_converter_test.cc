// Colours, images, message-box settings, login items and window edges
// across the boundary.
#include "common/bindings/desktop_converter.h"

#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "common/api/script_image.h"
#include "common/bindings/color_util.h"
#include "common/bindings/names.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/file_util.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/strings.h"
#include "tests/unit/bindings/converter_test_util.h"
#include "tests/unit/bindings/script_test_environment.h"
#include "tests/unit/bindings/window_test_util.h"

namespace brivanel {
namespace {

using platform::binding::V8ToString;
using platform::ui::Bitmap;
using platform::ui::Image;
using platform::ui::MultiScaleImage;
using test::ObjectSource;
using test::Quoted;

// A square image with four bytes per pixel, so a side of 2 takes 16 bytes. The size is computed as
// size_t to avoid overflow in 32 bits. EXPECT is used because ASSERT cannot return from a function
// that has a result.
Image MakeImage(uint32_t side, float scale) {
  MultiScaleImage multi;
  EXPECT_TRUE(multi.AddRepresentation(
      *Bitmap::Create(side, side, std::vector<uint8_t>(size_t{side} * side * 4, 0x40)), scale));
  return Image(std::move(multi));
}

std::string OnePixelPng() {
  const uint8_t pixel[] = {1, 2, 3, 255};
  png_image png{};
  // libpng's simplified interface checks this field and refuses an image struct without it.
  png.version = PNG_IMAGE_VERSION;
  png.width = 1;
  png.height = 1;
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> bytes(1024);
  // Holds the buffer's capacity going in and the number of bytes written coming out, so the result
  // is cut to it and the unused rest of the 1024 bytes is dropped.
  png_alloc_size_t size = bytes.size();
  EXPECT_TRUE(png_image_write_to_memory(&png, bytes.data(), &size, 0, pixel, 0, nullptr));
  return std::string(bytes.begin(), bytes.begin() + size);
}

class DesktopConverterTest : public test::ScriptTest {
 protected:
  // The value stays behind in the global "converted", which the login item test reads again after
  // calling this.
  std::string Keys(v8::Local<v8::Value> value) {
    SetGlobal("converted", value);
    return V8ToString(isolate(), Run("Object.keys(converted).join()"));
  }
  ScriptDictionary View(v8::Local<v8::Value> value) {
    ScriptDictionary dict;
    EXPECT_TRUE(ScriptValueToDictionary(isolate(), value, &dict));
    return dict;
  }
};

TEST(ColorTextTest, AlphaFirstHexFormsAndTheOthers) {
  // Hex forms carry alpha in front, unlike CSS, where it comes last. In "#8123" each digit is
  // doubled, giving alpha 0x88 and the colour 0x112233; without alpha the colour is opaque. For
  // rgba, 0.5 of 255 is 127.5, which rounds up to 0x80. An alpha of 0 keeps the other channels, so
  // the hsla row gives 0x00FF0000 and not plain zero.
  struct Case {
    const char* text;
    uint32_t color;
  } cases[] = {
      {"#80112233", 0x80112233},
      {"#112233", 0xFF112233},
      {"#8123", 0x88112233},
      {"#123", 0xFF112233},
      {"#F0a0B0c0", 0xF0A0B0C0},
      {"rgb(17, 34, 51)", 0xFF112233},
      {"rgba(17, 34, 51, 0.5)", 0x80112233},
      {"hsl(120, 100%, 50%)", 0xFF00FF00},
      {"hsla(0, 100%, 50%, 0)", 0x00FF0000},
      {"navy", 0xFF000080},
      {"transparent", 0x00000000},
      // Not colours: opaque white. A 5-character form with a non-hex digit
      // is not reordered but handed on as it is.
      {"#8x23", 0xFFFFFFFF},
      {"", 0xFFFFFFFF},
      {"#11223", 0xFFFFFFFF},
      {"blurple", 0xFFFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseColorString(c.text), c.color) << c.text;

  // The alpha byte 0x80 is dropped here and moves to the end in the next form, where the flag
  // decides whether "#" is written.
  EXPECT_EQ(ColorToHexRgb(0x80A1B2C3), "#A1B2C3");
  EXPECT_EQ(ColorToHexRgba(0x80A1B2C3, true), "#A1B2C380");
  // Each channel is padded to two digits: blue 0x0F becomes "0F" and the zero alpha follows as
  // "00".
  EXPECT_EQ(ColorToHexRgba(0x0000000F, false), "00000F00");
  // Alpha goes last in the output but first in the input, so the output
  // read back is another colour.
  EXPECT_EQ(ParseColorString("#" + ColorToHexRgba(0x12345678, false)), 0x34567812u);
}

TEST_F(DesktopConverterTest, ColorsFromStringsOnly) {
  uint32_t color = 7;
  EXPECT_TRUE(V8ToColor(isolate(), Run("'#80112233'"), &color));
  EXPECT_EQ(color, 0x80112233u);
  // A string that names no colour still succeeds and gives opaque white, so the return value
  // cannot be used to tell whether a colour text was valid.
  EXPECT_TRUE(V8ToColor(isolate(), Run("'no colour'"), &color));
  EXPECT_EQ(color, kOpaqueWhite);
  // Set to a value that none of the conversions gives, so that the check after the loop shows that
  // no refused value wrote to it. A String object is not a string primitive and is refused too.
  color = 7;
  for (const char* source : {"0xFF0000", "null", "({})", "new String('red')"})
    EXPECT_FALSE(V8ToColor(isolate(), Run(source), &color)) << source;
  EXPECT_EQ(color, 7u);
}

TEST_F(DesktopConverterTest, ImagesFromNullPathsAndImageObjects) {
  platform::base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  platform::base::FilePath png = dir.GetPath().Append("icon.png");
  ASSERT_TRUE(platform::base::WriteFile(png, OnePixelPng()));
  // A file with an image's name but a text inside: the name alone must not be enough to load it.
  platform::base::FilePath text = dir.GetPath().Append("notes.png");
  ASSERT_TRUE(platform::base::WriteFile(text, "not an image"));

  const Image kept = MakeImage(2, 1);
  // Copies of an Image share one MultiScaleImage, so comparing addresses shows whether the image
  // was replaced, even by one with equal pixels.
  Image image = kept;
  EXPECT_TRUE(V8ToImage(isolate(), Run("null"), &image));
  EXPECT_EQ(&image.AsMultiScaleImage(), &kept.AsMultiScaleImage()) << "left as it was";

  // An empty text is refused here, although it converts as a file path, and so is undefined,
  // although null succeeds. After each failure the image must still be the one kept.
  for (const std::string& source :
       {Quoted(dir.GetPath().Append("missing.png").value()), Quoted(text.value()),
        std::string("''"), std::string("5"), std::string("({})"), std::string("undefined")}) {
    EXPECT_FALSE(V8ToImage(isolate(), Run(source), &image)) << source;
    EXPECT_EQ(&image.AsMultiScaleImage(), &kept.AsMultiScaleImage()) << source;
  }

  // The only source here that is read from disk. The four bytes compared below are the pixel that
  // OnePixelPng wrote.
  ASSERT_TRUE(V8ToImage(isolate(), Run(Quoted(png.value())), &image));
  ASSERT_EQ(image.AsMultiScaleImage().representations().size(), 1u);
  EXPECT_EQ(image.AsMultiScaleImage().representations()[0].bitmap.ToRgba(),
            (std::vector<uint8_t>{1, 2, 3, 255}));

  const Image two_x = MakeImage(4, 2);
  SetGlobal("image", ImageToV8(isolate(), two_x));
  ScriptImage* object = ScriptImage::FromWrapper(Run("image"));
  ASSERT_TRUE(object);
  // The script object shares the image it was made from and holds no copy, and converting it back
  // gives the same one again.
  EXPECT_EQ(&object->image().AsMultiScaleImage(), &two_x.AsMultiScaleImage());
  ASSERT_TRUE(V8ToImage(isolate(), Run("image"), &image));
  EXPECT_EQ(&image.AsMultiScaleImage(), &two_x.AsMultiScaleImage());

  MultiScaleImage scaled;
  // The scaled form carries the scale of each representation along, here the 2 given to MakeImage.
  ASSERT_TRUE(V8ToScaledImage(isolate(), Run("image"), &scaled));
  ASSERT_EQ(scaled.representations().size(), 1u);
  EXPECT_EQ(scaled.representations()[0].scale, 2.0f);
  // A refused value must leave the representation from the call before in place.
  EXPECT_FALSE(V8ToScaledImage(isolate(), Run("7"), &scaled));
  EXPECT_EQ(scaled.representations().size(), 1u);
}

TEST_F(DesktopConverterTest, MessageBoxDefaultsAndEveryKey) {
  MessageBoxOptions options;
  // Given a value other than the default, to show that an absent type is written as 0 and not
  // skipped like the other keys.
  options.type = 3;
  ASSERT_TRUE(V8ToMessageBoxSettings(isolate(), Run("({})"), &options));
  EXPECT_EQ(options.type, 0) << "always written";
  EXPECT_EQ(options.parent_window, nullptr);
  EXPECT_FALSE(options.id);
  EXPECT_EQ(options.default_id, -1);
  EXPECT_EQ(options.cancel_id, 0);
  EXPECT_TRUE(options.buttons.empty());
  EXPECT_FALSE(options.no_link);
  EXPECT_FALSE(options.checkbox_checked);
  EXPECT_TRUE(options.icon.empty());
  EXPECT_EQ(options.text_width, 0);

  // The options source below refers to the icon by this global's name, so it must be set before
  // Run.
  SetGlobal("icon", ImageToV8(isolate(), MakeImage(2, 1)));
  ASSERT_TRUE(V8ToMessageBoxSettings(isolate(),
                                     Run(ObjectSource({{kMessageBoxTypeKey, "2"},
                                                       {kButtonsKey, "['Yes', 'No', 'Maybe']"},
                                                       {kIdKey, "9"},
                                                       {kDefaultIdKey, "1"},
                                                       {kCancelIdKey, "2"},
                                                       {kTitleKey, "'T'"},
                                                       {kMessageKey, "'M'"},
                                                       {kDetailKey, "'D'"},
                                                       {kCheckboxLabelKey, "'C'"},
                                                       {kNoLinkKey, "'yes'"},
                                                       {kCheckboxCheckedKey, "1"},
                                                       {kIconKey, "icon"},
                                                       {kTextWidthKey, "300"}})),
                                     &options));
  EXPECT_EQ(options.type, 2);
  EXPECT_EQ(options.buttons, (std::vector<std::string>{"Yes", "No", "Maybe"}));
  EXPECT_EQ(options.id, 9);
  EXPECT_EQ(options.default_id, 1);
  EXPECT_EQ(options.cancel_id, 2);
  EXPECT_EQ(options.title + options.message + options.detail + options.checkbox_label, "TMDC");
  // The two flags are given as 'yes' and 1: they go by truthiness, while the number and text keys
  // need a value of their own type.
  EXPECT_TRUE(options.no_link);
  EXPECT_TRUE(options.checkbox_checked);
  EXPECT_EQ(options.icon.representations().size(), 1u);
  EXPECT_EQ(options.text_width, 300);

  // Wrong types: skipped, except the box type, which falls back to 0.
  ASSERT_TRUE(V8ToMessageBoxSettings(isolate(),
                                     Run(ObjectSource({{kMessageBoxTypeKey, "'warning'"},
                                                       {kButtonsKey, "['Yes', 2]"},
                                                       {kIdKey, "'9'"},
                                                       {kDefaultIdKey, "0.5"},
                                                       {kTitleKey, "5"},
                                                       {kIconKey, "'/no/such/icon.png'"}})),
                                     &options));
  // The options still hold the values of the previous call, which shows what was skipped. 0.5 is
  // not an integer, so default_id stays 1, and one wrong button rejects the whole list, so the
  // three earlier ones stay.
  EXPECT_EQ(options.type, 0);
  EXPECT_EQ(options.buttons.size(), 3u);
  EXPECT_EQ(options.id, 9);
  EXPECT_EQ(options.default_id, 1);
  EXPECT_EQ(options.title, "T");
  EXPECT_EQ(options.icon.representations().size(), 1u);

  // A value that is no object fails before the type is written, so even the field that is
  // otherwise reset keeps its 4.
  MessageBoxOptions untouched;
  untouched.type = 4;
  EXPECT_FALSE(V8ToMessageBoxSettings(isolate(), Run("'box'"), &untouched));
  EXPECT_EQ(untouched.type, 4);
}

TEST_F(DesktopConverterTest, MessageBoxParentWindow) {
  v8::Local<v8::Object> live_wrapper, destroyed_wrapper;
  TopLevelWindow* live = test::NewWindow(isolate(), &live_wrapper);
  TopLevelWindow* destroyed = test::NewWindow(isolate(), &destroyed_wrapper);
  // The wrapper outlives the window it stood for, so script can still pass it.
  destroyed->Destroy();
  SetGlobal("liveWindow", live_wrapper);
  SetGlobal("destroyedWindow", destroyed_wrapper);
  SetGlobal("image", ImageToV8(isolate(), MakeImage(1, 1)));

  // A parent that is neither null nor the live window, so that three outcomes can be told apart:
  // set, cleared and left alone.
  HostWindow other;
  struct Case {
    const char* value;
    HostWindow* parent;
  } cases[] = {
      {"liveWindow", live->host_window()}, {"null", nullptr}, {"({})", &other},
      {"destroyedWindow", &other},         {"image", &other}, {"'window'", &other},
  };
  // The live window sets the parent and null clears it. A destroyed window, a wrapper of another
  // kind, a plain object and a text leave it alone, and the call as a whole still succeeds.
  for (const Case& c : cases) {
    MessageBoxOptions options;
    options.parent_window = &other;
    ASSERT_TRUE(V8ToMessageBoxSettings(isolate(), Run(ObjectSource({{kParentWindowKey, c.value}})),
                                       &options));
    EXPECT_EQ(options.parent_window, c.parent) << c.value;
  }
  MessageBoxOptions options;
  options.parent_window = &other;
  ASSERT_TRUE(V8ToMessageBoxSettings(isolate(), Run("({})"), &options));
  EXPECT_EQ(options.parent_window, &other) << "absent: unchanged";
  live->Destroy();
}

TEST_F(DesktopConverterTest, LoginItemsBothWays) {
  StartupEntrySettings settings;
  ASSERT_TRUE(V8ToStartupEntrySettings(isolate(),
                                       Run(ObjectSource({{kOpenAtLoginKey, "1"},
                                                         {kOpenAsHiddenKey, "true"},
                                                         {kPathKey, "'/opt/app/run'"},
                                                         {kArgsKey, "['--hidden', '\u00e9']"},
                                                         {kNameKey, "'App'"},
                                                         {kEnabledKey, "0"}})),
                                       &settings));
  // Open at login was given as 1 and enabled as 0: these flags go by truthiness as well.
  EXPECT_TRUE(settings.open_at_login);
  EXPECT_TRUE(settings.open_as_hidden);
  EXPECT_EQ(settings.path, u"/opt/app/run");
  EXPECT_EQ(settings.args, (std::vector<std::u16string>{u"--hidden", u"\u00e9"}));
  EXPECT_EQ(settings.name, u"App");
  EXPECT_FALSE(settings.enabled);

  StartupEntrySettings defaults;
  // Values of the wrong type are skipped without failing the call. The arguments are read whole or
  // not at all, so 'a' is not kept when 1 follows it.
  ASSERT_TRUE(V8ToStartupEntrySettings(
      isolate(), Run(ObjectSource({{kPathKey, "5"}, {kArgsKey, "['a', 1]"}})), &defaults));
  EXPECT_TRUE(defaults.path.empty());
  EXPECT_TRUE(defaults.args.empty());
  // An absent key leaves the default, which is true here, unlike the other flags.
  EXPECT_TRUE(defaults.enabled);
  EXPECT_FALSE(V8ToStartupEntrySettings(isolate(), Run("true"), &defaults));

  // To script: the launch entries first, then the flags.
  StartupEntrySettings found;
  found.executable_will_launch_at_login = true;
  found.was_opened_as_hidden = true;
  EXPECT_EQ(Keys(LaunchItemToV8(isolate(), found)),
            platform::base::JoinString(
                {kLaunchItemsKey, kExecutableWillLaunchAtLoginKey, kOpenAtLoginKey,
                 kOpenAsHiddenKey, kRestoreStateKey, kWasOpenedAtLoginKey, kWasOpenedAsHiddenKey},
                ","));
  // Reads the dictionary that Keys left in the global just above.
  ScriptDictionary dict = View(Run("converted"));
  // Starts with one element, so that an empty result can only come from the conversion having
  // written it.
  std::vector<v8::Local<v8::Value>> items = {v8::Null(isolate())};
  bool flag = false;
  EXPECT_TRUE(dict.Get(kLaunchItemsKey, &items) && items.empty());
  EXPECT_TRUE(dict.Get(kExecutableWillLaunchAtLoginKey, &flag) && flag);
  EXPECT_TRUE(dict.Get(kWasOpenedAsHiddenKey, &flag) && flag);
  // The reads before left flag true, so finding it false shows that the key is present and holds
  // false.
  EXPECT_TRUE(dict.Get(kOpenAtLoginKey, &flag) && !flag);

  // By position: name, path, scope, arguments and enabled. The script keys checked below have the
  // arguments before the scope.
  found.launch_items = {{u"App", u"/opt/app/run", u"user", {u"--a"}, false},
                        {u"Other", u"/opt/app/run", u"machine", {}, true}};
  dict = View(LaunchItemToV8(isolate(), found));
  ASSERT_TRUE(dict.Get(kLaunchItemsKey, &items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(Keys(items[0]), platform::base::JoinString(
                                {kNameKey, kPathKey, kArgsKey, kScopeKey, kEnabledKey}, ","));
  ScriptDictionary entry = View(items[0]);
  std::u16string text;
  std::vector<std::u16string> args;
  EXPECT_TRUE(entry.Get(kScopeKey, &text) && text == u"user");
  EXPECT_TRUE(entry.Get(kArgsKey, &args) && args == std::vector<std::u16string>{u"--a"});
  EXPECT_TRUE(entry.Get(kEnabledKey, &flag) && !flag);
  EXPECT_TRUE(View(items[1]).Get(kNameKey, &text) && text == u"Other");
}

TEST_F(DesktopConverterTest, WindowEdges) {
  // Covers the eight edges and one number past each end, so the text for an edge is at its number
  // plus one.
  std::vector<std::string> texts;
  for (int32_t value = -1; value <= 8; ++value)
    texts.push_back(
        V8ToString(isolate(), TopLevelWindowEnumToV8(isolate(), static_cast<WindowEdge>(value))));
  for (int32_t value = 0; value < 8; ++value) EXPECT_EQ(texts[value + 1], kWindowEdgeNames[value]);
  EXPECT_EQ(texts.front(), kWindowEdgeUnknown);
  EXPECT_EQ(texts.back(), kWindowEdgeUnknown);
  // Skips the text for -1, which equals the one for 8. That leaves the eight names and one unknown
  // text; std::unique finds only neighbours, hence the sort, and returns the end if nothing
  // repeats.
  std::vector<std::string> sorted(texts.begin() + 1, texts.end());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "nine distinct texts";
}

}  // namespace
}  // namespace brivanel
