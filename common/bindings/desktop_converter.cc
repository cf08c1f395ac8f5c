/*
 * Translates desktop settings and values between script values and native records. The two
 * settings readers copy the caller's record, let an OptionReader overwrite fields from the script
 * object, and assign the copy back only at the end, so a failed call leaves *out alone. The
 * writers build plain script objects. The Converter specialisations in the header route typed
 * conversions to these functions, which is how a list of launch entries reaches LaunchEntryToV8.
 * Parent windows are resolved by ReadParentWindow, which the file dialogs use too.
 */
#include "common/bindings/desktop_converter.h"

#include <v8.h>

#include <string>
#include <utility>

#include "common/api/script_image.h"
#include "common/bindings/color_util.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/file_dialog_converter.h"
#include "common/bindings/names.h"
#include "common/bindings/option_reader.h"
#include "common/bindings/script_dictionary.h"
#include "platform/ui/image_file.h"

namespace brivanel {

// False means only that the value did not convert to a string. Text that names no colour still
// returns true, so a caller cannot detect a misspelt colour from the result.
bool V8ToColor(v8::Isolate* isolate, v8::Local<v8::Value> value, uint32_t* out) {
  std::string text;
  if (!platform::binding::ConvertFromV8(isolate, value, &text)) return false;
  *out = ParseColorString(text);
  return true;
}

// The order of the attempts matters: null, then path, then native image object. A value that
// converts to a path is settled there, so a file that fails to load gives false without the
// wrapper being tried.
bool V8ToImage(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::Image* out) {
  if (value.IsEmpty()) return false;
  if (value->IsNull()) return true;
  platform::base::FilePath path;
  if (ConvertToFilePath(isolate, value, &path)) {
    // Loaded as the image module loads paths: scale variants, JPEG, icon
    // files and archives included.
    ScriptImage::Created loaded = ScriptImage::LoadFromPath(isolate, path);
    if (!loaded.image || loaded.image->image().IsEmpty()) return false;
    *out = loaded.image->image();
    return true;
  }
  // An image object is taken as it is, with no check for emptiness, whereas a path that loads as
  // an empty image is refused above.
  if (ScriptImage* image = ScriptImage::FromWrapper(value)) {
    *out = image->image();
    return true;
  }
  return false;
}

// The local image starts default-constructed and null leaves it so; for null, *out therefore
// receives the scaled form of that image instead of keeping its old value.
bool V8ToScaledImage(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     platform::ui::MultiScaleImage* out) {
  platform::ui::Image image;
  if (!V8ToImage(isolate, value, &image)) return false;
  *out = image.AsMultiScaleImage();
  return true;
}

v8::Local<v8::Value> ImageToV8(v8::Isolate* isolate, const platform::ui::Image& image) {
  return ScriptImage::Create(isolate, image).wrapper;
}

bool V8ToMessageBoxSettings(v8::Isolate* isolate, v8::Local<v8::Value> value,
                            MessageBoxOptions* out) {
  ScriptDictionary dict;
  if (!ScriptValueToDictionary(isolate, value, &dict)) return false;
  // Filled apart and written only whole.
  MessageBoxOptions options = *out;
  OptionReader reader(dict);
  v8::Local<v8::Value> parent;
  if (reader.Read(kParentWindowKey, &parent))
    ReadParentWindow(isolate, parent, &options.parent_window);
  // Reset before the read, so a type already in the caller's record does not survive: a record
  // holding 2, read from an object without the key, ends with 0. The other fields keep their value
  // in that case.
  options.type = 0;
  reader.Read(kMessageBoxTypeKey, &options.type);
  reader.Read(kButtonsKey, &options.buttons);
  // Uninitialised until Read succeeds, so it may be used only inside the condition; otherwise
  // options.id stays as copied.
  int32_t id;
  if (reader.Read(kIdKey, &id)) options.id = id;
  reader.Read(kDefaultIdKey, &options.default_id);
  reader.Read(kCancelIdKey, &options.cancel_id);
  reader.Read(kTitleKey, &options.title);
  reader.Read(kMessageKey, &options.message);
  reader.Read(kDetailKey, &options.detail);
  reader.Read(kCheckboxLabelKey, &options.checkbox_label);
  reader.Read(kNoLinkKey, &options.no_link);
  reader.Read(kCheckboxCheckedKey, &options.checkbox_checked);
  reader.Read(kIconKey, &options.icon);
  reader.Read(kTextWidthKey, &options.text_width);
  // Checked once after the last key; when a read threw, the partly filled copy is dropped.
  if (reader.threw()) return false;
  *out = std::move(options);
  return true;
}

// Reads only the six keys below. The launch items, the restore state and the was-opened flags are
// not taken from script and pass through the copy unchanged.
bool V8ToStartupEntrySettings(v8::Isolate* isolate, v8::Local<v8::Value> value,
                              StartupEntrySettings* out) {
  ScriptDictionary dict;
  if (!ScriptValueToDictionary(isolate, value, &dict)) return false;
  StartupEntrySettings settings = *out;
  OptionReader reader(dict);
  reader.Read(kOpenAtLoginKey, &settings.open_at_login);
  reader.Read(kOpenAsHiddenKey, &settings.open_as_hidden);
  reader.Read(kPathKey, &settings.path);
  reader.Read(kArgsKey, &settings.args);
  reader.Read(kNameKey, &settings.name);
  reader.Read(kEnabledKey, &settings.enabled);
  if (reader.threw()) return false;
  *out = std::move(settings);
  return true;
}

// Not the mirror of the reader: path, args, name and enabled appear only inside the launch items.
// That list is already a script value, hence SetValue instead of Set.
v8::Local<v8::Value> LaunchItemToV8(v8::Isolate* isolate, StartupEntrySettings settings) {
  return ScriptObjectBuilder(isolate)
      .SetValue(kLaunchItemsKey, LaunchEntryListToV8(isolate, settings.launch_items))
      .Set(kExecutableWillLaunchAtLoginKey, settings.executable_will_launch_at_login)
      .Set(kOpenAtLoginKey, settings.open_at_login)
      .Set(kOpenAsHiddenKey, settings.open_as_hidden)
      .Set(kRestoreStateKey, settings.restore_state)
      .Set(kWasOpenedAtLoginKey, settings.was_opened_at_login)
      .Set(kWasOpenedAsHiddenKey, settings.was_opened_as_hidden)
      .Build();
}

v8::Local<v8::Value> LaunchEntryListToV8(v8::Isolate* isolate,
                                         const std::vector<StartupLaunchEntry>& entries) {
  return platform::binding::ConvertToV8(isolate, entries);
}

v8::Local<v8::Value> LaunchEntryToV8(v8::Isolate* isolate, StartupLaunchEntry entry) {
  return ScriptObjectBuilder(isolate)
      .Set(kNameKey, entry.name)
      .Set(kPathKey, entry.path)
      .Set(kArgsKey, entry.args)
      .Set(kScopeKey, entry.scope)
      .Set(kEnabledKey, entry.enabled)
      .Build();
}

// The edge's number is the index into kWindowEdgeNames, so the table's order must follow the
// enum's values. With n names, 0 to n - 1 are looked up; a negative number, or n and above, gives
// kWindowEdgeUnknown instead of reading outside the table.
v8::Local<v8::Value> TopLevelWindowEnumToV8(v8::Isolate* isolate, WindowEdge edge) {
  auto index = static_cast<int32_t>(edge);
  bool known = index >= 0 && index < static_cast<int32_t>(std::size(kWindowEdgeNames));
  return platform::binding::StringToV8(isolate,
                                       known ? kWindowEdgeNames[index] : kWindowEdgeUnknown);
}

}  // namespace brivanel
