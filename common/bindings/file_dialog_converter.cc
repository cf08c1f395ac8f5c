/*
 * Converts file-dialog settings and file-type filters in both directions. Options are read key by
 * key into a copy of the caller's record, while a filter is built from nothing and must be
 * complete. Filter lists go through the generic vector conversion, which comes back to
 * V8ToFileFilter and FileFilterToV8 for the elements by way of the Converter specialisation in the
 * header.
 */
#include "common/bindings/file_dialog_converter.h"

#include <v8.h>

#include <string>

#include "common/bindings/container_converters.h"
#include "common/bindings/names.h"
#include "common/bindings/option_reader.h"
#include "common/bindings/parent_window.h"
#include "common/bindings/script_dictionary.h"

namespace brivanel {

// The empty handle must be ruled out first, because IsNull may not be called on it. Null is the
// one value that clears *out.
void ReadParentWindow(v8::Isolate* isolate, v8::Local<v8::Value> value, HostWindow** out) {
  if (value.IsEmpty()) return;
  if (value->IsNull()) {
    *out = nullptr;
    return;
  }
  // A failed lookup gives a null pointer, which must not be stored: it would clear a parent the
  // caller had already set.
  if (HostWindow* window = NativeWindowFromScript(isolate, value)) *out = window;
}

bool V8ToFileDialogOptions(v8::Isolate* isolate, v8::Local<v8::Value> value,
                           FileDialogOptions* out) {
  ScriptDictionary dict;
  if (!ScriptValueToDictionary(isolate, value, &dict)) return false;
  // Filled apart and written only whole.
  FileDialogOptions options = *out;
  OptionReader reader(dict);
  v8::Local<v8::Value> parent;
  // Read as a raw value so that null reaches ReadParentWindow, where it differs from an absent
  // key: null clears the parent, absence keeps it.
  if (reader.ReadDirect(kParentWindowKey, &parent))
    ReadParentWindow(isolate, parent, &options.parent_window);
  reader.ReadDirect(kTitleKey, &options.title);
  reader.ReadDirect(kMessageKey, &options.message);
  reader.ReadDirect(kButtonLabelKey, &options.button_label);
  reader.ReadDirect(kNameFieldLabelKey, &options.name_field_label);
  reader.ReadDirect(kDefaultPathKey, &options.default_path);
  reader.ReadDirect(kFiltersKey, &options.filters);
  reader.ReadDirect(kPropertiesKey, &options.properties);
  // Truthiness: an absent key is false.
  options.shows_tag_field = false;
  reader.ReadDirect(kShowsTagFieldKey, &options.shows_tag_field);
  // Cleared for the same reason as the flag above: a record holding true, read from an object
  // without this key, ends with false, while its title, for instance, would be kept.
  options.security_scoped_bookmarks = false;
  reader.ReadDirect(kSecurityScopedBookmarksKey, &options.security_scoped_bookmarks);
  // Leaves *out untouched when a read threw, even if earlier keys had converted.
  if (reader.threw()) return false;
  *out = std::move(options);
  return true;
}

// Since the properties are left out, reading the result back keeps whatever properties the
// receiving record already holds.
v8::Local<v8::Value> FileDialogOptionsToV8(v8::Isolate* isolate, const FileDialogOptions& options) {
  return ScriptObjectBuilder(isolate)
      .SetValue(kParentWindowKey,
                NativeWindowToScript(isolate, options.parent_window))
      .Set(kTitleKey, options.title)
      .Set(kMessageKey, options.message)
      .Set(kButtonLabelKey, options.button_label)
      .Set(kNameFieldLabelKey, options.name_field_label)
      .Set(kDefaultPathKey, options.default_path)
      .SetValue(kFiltersKey, FileFilterListToV8(isolate, options.filters))
      .Set(kShowsTagFieldKey, options.shows_tag_field)
      .Set(kSecurityScopedBookmarksKey, options.security_scoped_bookmarks)
      .Build();
}

// Works on a fresh local, so a filter with a name but no usable extensions, such as {name:
// "Images"}, returns false and never leaves a half-filled record in *out. The extensions are
// fetched as a raw value first and then converted by ScriptArrayToStringList.
bool V8ToFileFilter(v8::Isolate* isolate, v8::Local<v8::Value> value, FileFilter* out) {
  ScriptDictionary dict;
  if (!ScriptValueToDictionary(isolate, value, &dict)) return false;
  FileFilter filter;
  v8::Local<v8::Value> extensions;
  if (!dict.GetDirect(kNameKey, &filter.name) || !dict.GetDirect(kExtensionsKey, &extensions) ||
      !ScriptArrayToStringList(isolate, extensions, &filter.extensions))
    return false;
  *out = std::move(filter);
  return true;
}

v8::Local<v8::Value> FileFilterToV8(v8::Isolate* isolate, const FileFilter& filter) {
  return ScriptObjectBuilder(isolate)
      .Set(kNameKey, filter.name)
      .Set(kExtensionsKey, filter.extensions)
      .Build();
}

bool V8ToFileFilterList(v8::Isolate* isolate, v8::Local<v8::Value> value,
                        std::vector<FileFilter>* out) {
  return platform::binding::ConvertFromV8(isolate, value, out);
}

v8::Local<v8::Value> FileFilterListToV8(v8::Isolate* isolate,
                                        const std::vector<FileFilter>& filters) {
  return platform::binding::ConvertToV8(isolate, filters);
}

}  // namespace brivanel
