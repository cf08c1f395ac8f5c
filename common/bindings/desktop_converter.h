// Desktop records across the script boundary: colours, images, message-box
// settings, login-item settings and their launch entries, window edges.
// Conversions from script never throw; a key that is absent or does not
// convert leaves its field at the record's value.
#pragma once

#include <v8-forward.h>

#include <cstdint>
#include <vector>

#include "common/records/message_box_options.h"
#include "common/records/startup_entry_settings.h"
#include "common/records/window_edge.h"
#include "platform/binding/converter.h"
#include "platform/ui/image.h"

namespace brivanel {

// Any string: a text that is no colour gives opaque white.
bool V8ToColor(v8::Isolate* isolate, v8::Local<v8::Value> value, uint32_t* out);

// Null (the image is left as it was), a path to an image file, or a native
// image object.
bool V8ToImage(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::Image* out);
// As V8ToImage, stored as the image's bitmaps at their scales.
bool V8ToScaledImage(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     platform::ui::MultiScaleImage* out);
// A new native image object; empty when it cannot be made.
v8::Local<v8::Value> ImageToV8(v8::Isolate* isolate, const platform::ui::Image& image);

// False only for a value that is not an object. The box type is always
// written (0 when absent or not an integer).
bool V8ToMessageBoxSettings(v8::Isolate* isolate, v8::Local<v8::Value> value,
                            MessageBoxOptions* out);

// False only for a value that is not an object.
bool V8ToStartupEntrySettings(v8::Isolate* isolate, v8::Local<v8::Value> value,
                              StartupEntrySettings* out);
v8::Local<v8::Value> LaunchItemToV8(v8::Isolate* isolate, StartupEntrySettings settings);
v8::Local<v8::Value> LaunchEntryListToV8(v8::Isolate* isolate,
                                         const std::vector<StartupLaunchEntry>& entries);
v8::Local<v8::Value> LaunchEntryToV8(v8::Isolate* isolate, StartupLaunchEntry entry);

v8::Local<v8::Value> TopLevelWindowEnumToV8(v8::Isolate* isolate, WindowEdge edge);

}  // namespace brivanel

namespace platform::binding {

template <>
struct Converter<platform::ui::Image> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, const platform::ui::Image& image) {
    return brivanel::ImageToV8(isolate, image);
  }
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::Image* out) {
    return brivanel::V8ToImage(isolate, value, out);
  }
};

template <>
struct Converter<platform::ui::MultiScaleImage> {
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     platform::ui::MultiScaleImage* out) {
    return brivanel::V8ToScaledImage(isolate, value, out);
  }
};

template <>
struct Converter<brivanel::MessageBoxOptions> {
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     brivanel::MessageBoxOptions* out) {
    return brivanel::V8ToMessageBoxSettings(isolate, value, out);
  }
};

template <>
struct Converter<brivanel::StartupEntrySettings> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate,
                                   const brivanel::StartupEntrySettings& settings) {
    return brivanel::LaunchItemToV8(isolate, settings);
  }
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     brivanel::StartupEntrySettings* out) {
    return brivanel::V8ToStartupEntrySettings(isolate, value, out);
  }
};

template <>
struct Converter<brivanel::StartupLaunchEntry> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate,
                                   const brivanel::StartupLaunchEntry& entry) {
    return brivanel::LaunchEntryToV8(isolate, entry);
  }
};

template <>
struct Converter<brivanel::WindowEdge> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, brivanel::WindowEdge edge) {
    return brivanel::TopLevelWindowEnumToV8(isolate, edge);
  }
};

}  // namespace platform::binding
