// The context-menu dictionary: its keys and their order, the hidden frame
// key, and the flag, media and form-control names.
#include "common/bindings/context_menu_converter.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <set>
#include <vector>
#include <string>

#include <v8.h>

#include "common/bindings/names.h"
#include "platform/binding/converter.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

namespace content = platform::content;
using platform::binding::V8ToString;

// The one frame the test's resolver knows, while it lives.
bool g_frame_alive = false;
// Points at the fixture's frame_ from SetUp to TearDown. The resolver is a plain function without
// captures, so it reaches the frame through file-level state.
v8::Global<v8::Object>* g_frame_object = nullptr;

v8::Local<v8::Value> ResolveTestFrame(v8::Isolate* isolate, int32_t process_id,
                                      int32_t routing_id) {
  // The checks come before the handle is read. A dead frame or any id pair other than 7 and 3
  // gives an empty handle, which the tests expect script to see as undefined.
  if (!g_frame_alive || process_id != 7 || routing_id != 3) return {};
  return g_frame_object->Get(isolate);
}

class ContextMenuConverterTest : public test::ScriptTest {
 protected:
  void SetUp() override {
    test::ScriptTest::SetUp();
    // The base SetUp has to come first, because creating a script object needs a running isolate
    // and a context.
    frame_.Reset(isolate(), v8::Object::New(isolate()));
    g_frame_object = &frame_;
    g_frame_alive = true;
    SetFrameScriptObjectResolver(&ResolveTestFrame);
  }
  void TearDown() override {
    // Undone in reverse: the resolver goes first so that nothing can call it once the pointer is
    // null, and the Global is dropped before the base fixture shuts down.
    SetFrameScriptObjectResolver(nullptr);
    g_frame_object = nullptr;
    frame_.Reset();
    test::ScriptTest::TearDown();
  }
  // The value is visible to the expression as the global "menu", even when it is a flags
  // dictionary, and each call replaces the one before. Results are compared as text, so
  // expressions wrap booleans and numbers in String().
  std::string Eval(v8::Local<v8::Value> menu, std::string_view expression) {
    SetGlobal("menu", menu);
    return V8ToString(isolate(), Run(expression));
  }

  v8::Global<v8::Object> frame_;
};

TEST_F(ContextMenuConverterTest, KeysComeInOrderAndTheFrameKeyIsHidden) {
  content::ContextMenuParams params;
  params.x = -4;
  params.link_url = platform::base::Url("https://a.test/x");
  params.selection_text = u"sel";
  params.dictionary_suggestions = {u"one", u"two"};
  params.referrer_policy = content::ReferrerPolicy::kOrigin;
  params.source_type = 2;
  // The ids match the single pair that ResolveTestFrame accepts.
  v8::Local<v8::Value> menu = ContextMenuParamsToV8(isolate(), params, FrameIds{7, 3}, nullptr);
  const std::string_view order[] = {
      kXKey, kYKey, kLinkUrlKey, kLinkTextKey, kPageUrlKey, kFrameUrlKey, kSrcUrlKey,
      kMediaTypeKey, kMediaFlagsKey, kHasImageContentsKey, kIsEditableKey, kEditFlagsKey,
      kSelectionTextKey, kTitleTextKey, kAltTextKey, kSuggestedFilenameKey, kMisspelledWordKey,
      kSelectionRectKey, kDictionarySuggestionsKey, kSpellcheckEnabledKey, kFrameCharsetKey,
      kReferrerPolicyKey, kFormControlTypeKey, kMenuSourceTypeKey,
  };
  std::string keys;
  for (std::string_view key : order) keys += std::string(keys.empty() ? "" : ",") + std::string(key);
  // Object.keys lists own enumerable keys in the order they were added, so one comparison checks
  // the order and also that the frame key is not enumerable.
  EXPECT_EQ(Eval(menu, "Object.keys(menu).join()"), keys);
  const std::string frame_key(kContextMenuFrameKey);
  // The in operator also sees properties that are not enumerable, which shows that the frame key
  // is hidden but present.
  EXPECT_EQ(Eval(menu, "String('" + frame_key + "' in menu)"), "true");
  EXPECT_EQ(Eval(menu, "menu.x + ' ' + menu." + std::string(kLinkUrlKey) + " + ' ' + menu." +
                           std::string(kSelectionTextKey) + " + ' ' + menu." +
                           std::string(kDictionarySuggestionsKey) + ".join('|')"),
            "-4 https://a.test/x sel one|two");
  EXPECT_EQ(Eval(menu, "menu." + std::string(kReferrerPolicyKey)), "origin");
  // source_type was set to 2, and that number is the index into the table of names.
  EXPECT_EQ(Eval(menu, "menu." + std::string(kMenuSourceTypeKey)), kMenuSourceNames[2]);
}

TEST_F(ContextMenuConverterTest, FrameKeyReadsTheLiveFrameElseUndefined) {
  content::ContextMenuParams params;
  const std::string read = "menu." + std::string(kContextMenuFrameKey);
  v8::Local<v8::Value> menu = ContextMenuParamsToV8(isolate(), params, FrameIds{7, 3}, nullptr);
  SetGlobal("frameObject", frame_.Get(isolate()));
  // Two reads must give the very same object, so reading the key does not use it up or build a new
  // wrapper.
  EXPECT_EQ(Eval(menu, "String(" + read + " === frameObject && " + read + " === frameObject)"), "true");
  // The menu was built while the frame was alive, yet the next read gives undefined. The frame is
  // therefore looked up at each read and not stored when the menu is made.
  g_frame_alive = false;
  EXPECT_EQ(Eval(menu, "typeof " + read), "undefined");
  // Alive again, so that the menus below read undefined because of their ids and not because the
  // frame is gone.
  g_frame_alive = true;
  // A menu without a frame, and one for a frame the resolver does not know.
  for (std::optional<FrameIds> frame : {std::optional<FrameIds>(), std::optional(FrameIds{7, 4})}) {
    v8::Local<v8::Value> other = ContextMenuParamsToV8(isolate(), params, frame, nullptr);
    EXPECT_EQ(Eval(other, "typeof " + read), "undefined");
  }
}

TEST_F(ContextMenuConverterTest, ImageContentsOnlyForImages) {
  // The stored flag counts only together with the image type: a video with the flag set still
  // reads false.
  struct Case {
    int32_t media_type;
    bool flag;
    const char* expected;
  } cases[] = {
      {content::kContextMenuMediaImage, true, "true"},
      {content::kContextMenuMediaImage, false, "false"},
      {content::kContextMenuMediaVideo, true, "false"},
  };
  for (const Case& c : cases) {
    content::ContextMenuParams params;
    params.media_type = c.media_type;
    params.has_image_contents = c.flag;
    v8::Local<v8::Value> menu = ContextMenuParamsToV8(isolate(), params, std::nullopt, nullptr);
    // String() tells a key that holds false from a missing key, which would read "undefined".
    EXPECT_EQ(Eval(menu, "String(menu." + std::string(kHasImageContentsKey) + ")"), c.expected)
        << c.media_type;
  }
}

TEST_F(ContextMenuConverterTest, FlagBitsSetTheirOwnKey) {
  struct Case {
    bool edit;
    uint32_t bit;
    std::string_view key;  // empty: no key is set
  } cases[] = {
      {false, content::kMediaInError, kMediaFlagKeys[0]},
      {false, content::kMediaLoop, kMediaFlagKeys[5]},
      {false, content::kMediaCanSave, kMediaFlagKeys[3]},
      {false, content::kMediaControls, kMediaFlagKeys[6]},
      {false, content::kMediaCanToggleControls, kMediaFlagKeys[7]},
      {false, content::kMediaPictureInPicture, kMediaFlagKeys[11]},
      {false, content::kMediaCanLoop, kMediaFlagKeys[12]},
      {true, content::kCanSelectAll, kEditFlagKeys[6]},
      {true, content::kCanTranslate, {}},
      {true, content::kCanEditRichly, kEditFlagKeys[7]},
  };
  for (const Case& c : cases) {
    // The expectations below do not print the bit, so the trace adds it to a failure.
    SCOPED_TRACE(c.bit);
    v8::Local<v8::Value> flags =
        c.edit ? EditFlagsToV8(isolate(), c.bit, nullptr) : MediaFlagsToV8(isolate(), c.bit);
    const size_t count = c.edit ? std::size(kEditFlagKeys) : std::size(kMediaFlagKeys);
    // The full set of keys is there whichever bit is given; a clear bit is stored as a false value
    // and its key is not left out.
    EXPECT_EQ(Eval(flags, "String(Object.keys(menu).length)"), std::to_string(count));
    // The filter keeps the keys with a true value. For kCanTranslate nothing is left, and joining
    // an empty list gives the empty text that its row expects.
    EXPECT_EQ(Eval(flags, "Object.keys(menu).filter(k => menu[k]).join()"), c.key);
  }
}

TEST_F(ContextMenuConverterTest, PasteNeedsTheFlagAndSomethingOnTheClipboard) {
  // Paste needs both the flag and at least one clipboard type. The reads column shows that the
  // clipboard is not asked at all when the flag is clear.
  struct Case {
    uint32_t flags;
    std::vector<std::u16string> types;
    const char* can_paste;
    int reads;
  } cases[] = {
      {content::kCanPaste, {}, "false", 1},
      {content::kCanPaste, {u"text/plain"}, "true", 1},
      {content::kCanCopy, {u"text/plain"}, "false", 0},
  };
  for (const Case& c : cases) {
    int reads = 0;
    ClipboardTypesReader reader = [&] {
      ++reads;
      return c.types;
    };
    v8::Local<v8::Value> flags = EditFlagsToV8(isolate(), c.flags, reader);
    // The script read comes before the count is checked, so the count also includes a clipboard
    // read made while script fetches the key.
    EXPECT_EQ(Eval(flags, "String(menu." + std::string(kEditFlagKeys[4]) + ")"), c.can_paste);
    EXPECT_EQ(reads, c.reads);
  }
}

TEST_F(ContextMenuConverterTest, MediaAndFormControlNames) {
  struct MediaCase {
    int32_t type;
    std::string_view name;
  } media[] = {
      {-1, kMediaTypeNames[0]}, {0, kMediaTypeNames[0]}, {1, kMediaTypeNames[1]},
      {6, kMediaTypeNames[6]},  {7, kMediaTypeNames[0]},
  };
  // Types 1 and 6 give their own names, while -1 and 7 lie just outside the table and fall back to
  // the name at index 0.
  for (const MediaCase& c : media) EXPECT_EQ(MediaTypeText(c.type), c.name) << c.type;
  struct FormCase {
    std::optional<int32_t> type;
    std::string_view name;
  } forms[] = {
      {std::nullopt, kFormControlNoneName}, {0, kFormControlNoneName},
      {1, kFormControlTypeNames[1]},        {32, kFormControlTypeNames[32]},
      {33, kFormControlNoneName},           {-1, kFormControlNoneName},
  };
  // No type, 0 and both out-of-range numbers give the same "none" name; 32 is the last index with
  // its own text.
  for (const FormCase& c : forms) EXPECT_EQ(FormControlTypeText(c.type), c.name);
  // 32 distinct texts besides "none".
  std::set<std::string_view> texts(std::begin(kFormControlTypeNames),
                                   std::end(kFormControlTypeNames));
  // A set drops duplicates, so two types sharing a text would make it smaller than 33.
  EXPECT_EQ(texts.size(), 33u);
}

}  // namespace
}  // namespace brivanel
