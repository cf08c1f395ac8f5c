// File-dialog settings and their file-type filters across the script
// boundary.
#pragma once

#include <v8-forward.h>

#include <vector>

#include "common/records/file_dialog_options.h"
#include "platform/binding/converter.h"

namespace brivanel {

// Fails only for a value that is not an object; keys that do not convert
// leave their fields as they were (the two flags become false when absent).
// The parent window is taken only from a live top-level window object (as
// the browser lends the lookup: common/bindings/parent_window.h), and
// null clears it.
bool V8ToFileDialogOptions(v8::Isolate* isolate, v8::Local<v8::Value> value,
                           FileDialogOptions* out);
// The properties bits are not written back.
v8::Local<v8::Value> FileDialogOptionsToV8(v8::Isolate* isolate, const FileDialogOptions& options);

// {name: string, extensions: string[]}, both required.
bool V8ToFileFilter(v8::Isolate* isolate, v8::Local<v8::Value> value, FileFilter* out);
v8::Local<v8::Value> FileFilterToV8(v8::Isolate* isolate, const FileFilter& filter);
// All or nothing.
bool V8ToFileFilterList(v8::Isolate* isolate, v8::Local<v8::Value> value,
                        std::vector<FileFilter>* out);
v8::Local<v8::Value> FileFilterListToV8(v8::Isolate* isolate,
                                        const std::vector<FileFilter>& filters);

// The parent-window key shared by file dialogs and message boxes: null
// gives no parent, a live top-level window object its native window;
// anything else (a plain object, another class, a destroyed window) leaves
// *out as it was.
void ReadParentWindow(v8::Isolate* isolate, v8::Local<v8::Value> value, HostWindow** out);

}  // namespace brivanel

namespace platform::binding {

template <>
struct Converter<brivanel::FileFilter> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, const brivanel::FileFilter& filter) {
    return brivanel::FileFilterToV8(isolate, filter);
  }
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value, brivanel::FileFilter* out) {
    return brivanel::V8ToFileFilter(isolate, value, out);
  }
};

template <>
struct Converter<brivanel::FileDialogOptions> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate,
                                   const brivanel::FileDialogOptions& options) {
    return brivanel::FileDialogOptionsToV8(isolate, options);
  }
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     brivanel::FileDialogOptions* out) {
    return brivanel::V8ToFileDialogOptions(isolate, value, out);
  }
};

}  // namespace platform::binding
