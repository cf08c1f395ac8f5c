// File-dialog settings and their filters across the boundary.
#include "common/bindings/file_dialog_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/api/script_image.h"
#include "common/bindings/names.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/strings.h"
#include "tests/unit/bindings/converter_test_util.h"
#include "tests/unit/bindings/script_test_environment.h"
#include "tests/unit/bindings/window_test_util.h"

namespace brivanel {
namespace {

using platform::base::FilePath;
using platform::binding::V8ToString;
using test::ObjectSource;

// Checks how file-dialog settings and filter lists cross between script values and native structs,
// in both directions. A test writes an object literal with ObjectSource, evaluates it with Run,
// passes the value to a converter and compares the fields. The way back is judged by a dictionary,
// by the key list or by JSON text. Filled supplies a baseline of recognisable values, so a field
// that a conversion left alone can be told from one it overwrote.
class FileDialogConverterTest : public test::ScriptTest {
 protected:
  // The value is parked in a global because the stringify call is script source and can only refer
  // to it by name. Each call overwrites the same global. The text includes key order, so two
  // objects match only if their keys come in the same order too.
  std::string Json(v8::Local<v8::Value> value) {
    SetGlobal("converted", value);
    return V8ToString(isolate(), Run("JSON.stringify(converted)"));
  }
};

// Both flags are true here, so a read that turns them false shows up. The parent window is left at
// its default and has its own test.
FileDialogOptions Filled() {
  FileDialogOptions options;
  options.title = "kept title";
  options.message = "kept message";
  options.button_label = "kept button";
  options.name_field_label = "kept label";
  options.default_path = FilePath("/kept");
  options.filters = {{"kept", {"k"}}};
  options.properties = 5;
  options.shows_tag_field = true;
  options.security_scoped_bookmarks = true;
  return options;
}

TEST_F(FileDialogConverterTest, EveryKeyIsRead) {
  FileDialogOptions options;
  // The flags are sent as 1 and 'yes' rather than booleans: any truthy value is expected to set
  // them. The properties number is hexadecimal in the script, so it arrives as plain 17.
  ASSERT_TRUE(V8ToFileDialogOptions(
      isolate(),
      Run(ObjectSource(
          {{kTitleKey, "'Open \u00e9'"},
           {kMessageKey, "'Pick one'"},
           {kButtonLabelKey, "'Go'"},
           {kNameFieldLabelKey, "'Name:'"},
           {kDefaultPathKey, "'/home/u/a.txt'"},
           {kFiltersKey,
            "[" + ObjectSource({{kNameKey, "'Text'"}, {kExtensionsKey, "['txt', 'md']"}}) + ", " +
                ObjectSource({{kNameKey, "'All'"}, {kExtensionsKey, "['*']"}}) + "]"},
           {kPropertiesKey, "0x11"},
           {kShowsTagFieldKey, "1"},
           {kSecurityScopedBookmarksKey, "'yes'"}})),
      &options));
  // C3 A9 is the UTF-8 form of U+00E9, so this also checks that text beyond ASCII survives the
  // crossing.
  EXPECT_EQ(options.title, "Open \xC3\xA9");
  EXPECT_EQ(options.message, "Pick one");
  EXPECT_EQ(options.button_label, "Go");
  EXPECT_EQ(options.name_field_label, "Name:");
  EXPECT_EQ(options.default_path.value(), "/home/u/a.txt");
  // Stops the test on a wrong count, since the next lines index into the list.
  ASSERT_EQ(options.filters.size(), 2u);
  EXPECT_EQ(options.filters[0].name, "Text");
  EXPECT_EQ(options.filters[0].extensions, (std::vector<std::string>{"txt", "md"}));
  EXPECT_EQ(options.filters[1].extensions, std::vector<std::string>{"*"});
  EXPECT_EQ(options.properties, 0x11);
  EXPECT_TRUE(options.shows_tag_field);
  EXPECT_TRUE(options.security_scoped_bookmarks);
}

TEST_F(FileDialogConverterTest, AbsentAndMalformedKeysKeepFieldsButFlagsTurnFalse) {
  // The first entry is well formed and the second lacks its extensions. One bad entry must discard
  // the whole list, not just itself.
  const std::string bad_filters =
      "[" + ObjectSource({{kNameKey, "'Text'"}, {kExtensionsKey, "['txt']"}}) + ", " +
      ObjectSource({{kNameKey, "'No extensions'"}}) + "]";
  for (const std::string& source :
       {std::string("({})"),
        ObjectSource({{kTitleKey, "5"},
                      {kMessageKey, "null"},
                      {kButtonLabelKey, "{}"},
                      {kDefaultPathKey, "null"},
                      {kFiltersKey, bad_filters},
                      {kPropertiesKey, "1.5"},
                      {kShowsTagFieldKey, "0"}}),
        ObjectSource({{kDefaultPathKey, "7"}, {kFiltersKey, "'txt'"}, {kPropertiesKey, "'1'"}})}) {
    // Filled anew for each source, so that one round's writes cannot hide in the next.
    FileDialogOptions options = Filled();
    ASSERT_TRUE(V8ToFileDialogOptions(isolate(), Run(source), &options)) << source;
    const FileDialogOptions kept = Filled();
    EXPECT_EQ(options.title, kept.title) << source;
    EXPECT_EQ(options.message, kept.message) << source;
    EXPECT_EQ(options.button_label, kept.button_label) << source;
    EXPECT_EQ(options.name_field_label, kept.name_field_label) << source;
    EXPECT_EQ(options.default_path, kept.default_path) << source;
    ASSERT_EQ(options.filters.size(), 1u) << source;
    // The count alone would not catch a partial read: keeping only the good entry of bad_filters
    // would also give one filter, but named "Text".
    EXPECT_EQ(options.filters[0].name, "kept") << source;
    EXPECT_EQ(options.properties, kept.properties) << source;
    // Flags differ from the other fields: a missing key reads as false, so even an empty object
    // switches off a flag that was true.
    EXPECT_FALSE(options.shows_tag_field) << source;
    EXPECT_FALSE(options.security_scoped_bookmarks) << source;
  }
  // An empty string is a valid path and replaces "/kept", whereas the null and 7 used above left
  // it alone.
  FileDialogOptions options = Filled();
  ASSERT_TRUE(
      V8ToFileDialogOptions(isolate(), Run(ObjectSource({{kDefaultPathKey, "''"}})), &options));
  EXPECT_TRUE(options.default_path.empty());

  // A value that is not an object fails the whole conversion. The flag still being true shows that
  // the failure comes before the step that would turn missing flags false.
  for (const char* source : {"null", "undefined", "'title'", "3"}) {
    FileDialogOptions untouched = Filled();
    EXPECT_FALSE(V8ToFileDialogOptions(isolate(), Run(source), &untouched)) << source;
    EXPECT_TRUE(untouched.shows_tag_field) << source;
  }
}

TEST_F(FileDialogConverterTest, ParentWindowIsTakenOnlyFromALiveWindow) {
  v8::Local<v8::Object> live_wrapper, destroyed_wrapper;
  TopLevelWindow* live = test::NewWindow(isolate(), &live_wrapper);
  TopLevelWindow* destroyed = test::NewWindow(isolate(), &destroyed_wrapper);
  // The wrapper stays reachable from script after this, which is how a script can still pass a
  // window that is gone.
  destroyed->Destroy();
  SetGlobal("liveWindow", live_wrapper);
  SetGlobal("destroyedWindow", destroyed_wrapper);
  // These three are objects but not windows, so the converter has to check what kind of object it
  // was given, not merely that it is one.
  SetGlobal("image", ScriptImage::Create(isolate(), platform::ui::Image()).wrapper);
  SetGlobal("oneField", test::NewObjectWithFields(isolate(), 1));
  SetGlobal("twoFields", test::NewObjectWithFields(isolate(), 2));

  // Serves only as an address to compare with: a parent still equal to &other was not written.
  HostWindow other;
  struct Case {
    const char* value;
    HostWindow* parent;  // starts as &other
  } cases[] = {
      {"liveWindow", live->host_window()},
      {"null", nullptr},
      {"({})", &other},
      {"destroyedWindow", &other},
      {"image", &other},
      {"oneField", &other},
      {"twoFields", &other},
      {"undefined", &other},
      {"42", &other},
  };
  // Only null clears the parent and only a live window replaces it. The remaining values leave it
  // as it was, and the conversion still succeeds as a whole.
  for (const Case& c : cases) {
    FileDialogOptions options;
    options.parent_window = &other;
    ASSERT_TRUE(V8ToFileDialogOptions(isolate(), Run(ObjectSource({{kParentWindowKey, c.value}})),
                                      &options))
        << c.value;
    EXPECT_EQ(options.parent_window, c.parent) << c.value;
  }

  // Back to script: the window's own object, or null.
  FileDialogOptions options;
  options.parent_window = live->host_window();
  ScriptDictionary dict;
  ASSERT_TRUE(ScriptValueToDictionary(isolate(), FileDialogOptionsToV8(isolate(), options), &dict));
  v8::Local<v8::Value> parent;
  ASSERT_TRUE(dict.Get(kParentWindowKey, &parent));
  // Strict equality on objects is identity, so script must get the very wrapper it already holds,
  // not a new object for the same window.
  EXPECT_TRUE(parent->StrictEquals(live_wrapper));
  // A host window that belongs to no scripted window has no object to give, so it comes out as
  // null just like a missing parent.
  for (HostWindow* window : {static_cast<HostWindow*>(nullptr), &other}) {
    options.parent_window = window;
    ASSERT_TRUE(
        ScriptValueToDictionary(isolate(), FileDialogOptionsToV8(isolate(), options), &dict));
    ASSERT_TRUE(dict.Get(kParentWindowKey, &parent));
    EXPECT_TRUE(parent->IsNull());
  }
  // Left to the end because live's host window is used as an expected value and as a parent above.
  live->Destroy();
}

TEST_F(FileDialogConverterTest, RoundTripLosesOnlyTheProperties) {
  FileDialogOptions options = Filled();
  v8::Local<v8::Value> converted = FileDialogOptionsToV8(isolate(), options);
  SetGlobal("converted", converted);
  // Object.keys lists string keys in the order they were added, so this fixes the order as well as
  // the set. The parent key is present although no parent was set, and the properties key is
  // absent.
  EXPECT_EQ(V8ToString(isolate(), Run("Object.keys(converted).join()")),
            platform::base::JoinString(
                {kParentWindowKey, kTitleKey, kMessageKey, kButtonLabelKey, kNameFieldLabelKey,
                 kDefaultPathKey, kFiltersKey, kShowsTagFieldKey, kSecurityScopedBookmarksKey},
                ","));
  // Starts from defaults, so the kept values found below can only have come from the converted
  // object.
  FileDialogOptions back;
  ASSERT_TRUE(V8ToFileDialogOptions(isolate(), converted, &back));
  EXPECT_EQ(back.title, options.title);
  EXPECT_EQ(back.default_path, options.default_path);
  ASSERT_EQ(back.filters.size(), 1u);
  EXPECT_EQ(back.filters[0].extensions, options.filters[0].extensions);
  EXPECT_TRUE(back.shows_tag_field);
  EXPECT_TRUE(back.security_scoped_bookmarks);
  // 5 went in, but no key carried it out, so the default remains.
  EXPECT_EQ(back.properties, 0);
}

TEST_F(FileDialogConverterTest, FilterLists) {
  // The second filter has no extensions, which must stay an empty array instead of dropping the
  // filter.
  std::vector<FileFilter> filters = {{"Images", {"png", "jpg"}}, {"Empty", {}}};
  v8::Local<v8::Value> array = FileFilterListToV8(isolate(), filters);
  EXPECT_EQ(
      Json(array),
      Json(Run("[" + ObjectSource({{kNameKey, "'Images'"}, {kExtensionsKey, "['png','jpg']"}}) +
               "," + ObjectSource({{kNameKey, "'Empty'"}, {kExtensionsKey, "[]"}}) + "]")));
  std::vector<FileFilter> back;
  ASSERT_TRUE(V8ToFileFilterList(isolate(), array, &back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].extensions, filters[0].extensions);
  // back still holds two filters here, so success with an empty array must also clear the old
  // contents.
  EXPECT_TRUE(V8ToFileFilterList(isolate(), Run("[]"), &back));
  EXPECT_TRUE(back.empty());

  // Refilled so that the failures below have something to spoil. A list that was cleared or partly
  // written before the error would no longer have two entries.
  back = filters;
  // In turn: not an array, an entry that is no object, a name that is no string, and one number
  // among the extensions. Each is enough to refuse the list.
  for (const std::string& source :
       {std::string("({})"), std::string("[1]"),
        "[" + ObjectSource({{kNameKey, "5"}, {kExtensionsKey, "[]"}}) + "]",
        "[" + ObjectSource({{kNameKey, "'x'"}, {kExtensionsKey, "['a', 5]"}}) + "]"}) {
    EXPECT_FALSE(V8ToFileFilterList(isolate(), Run(source), &back)) << source;
    EXPECT_EQ(back.size(), 2u) << source;
  }
}

}  // namespace
}  // namespace brivanel
