/*
 * Turns arguments from script into image objects. InitScriptImageModule collects the creators on
 * one object and sets it on the module's exports. The creators that take bytes fill a local
 * ui::Image, through the loading helpers or from a copy of the pixels, and pass it to ScriptImage
 * for a wrapper. Arguments of the wrong kind raise an exception, while bytes that cannot be
 * decoded yield an image object without a representation. The functions keep no state between
 * calls.
 */
#include "common/api/image_module.h"

#include <node_buffer.h>
#include <v8.h>

#include "common/api/image_loading.h"
#include "common/api/image_names.h"
#include "common/api/script_image.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/module_function.h"
#include "common/bindings/geometry_converter.h"
#include "common/node/linked_module.h"
#include "common/win/shell_operations.h"
#include "platform/binding/converter.h"
#include "platform/net/data_url.h"

namespace brivanel {
namespace {

namespace ui = platform::ui;

// Reads one option by name. A read that fails, for instance in a getter that throws, comes back as
// undefined, just like a missing key, so the converters never receive an empty handle.
v8::Local<v8::Value> GetKey(v8::Isolate* isolate, v8::Local<v8::Object> options,
                            std::string_view key) {
  v8::Local<v8::Value> value;
  if (!options->Get(isolate->GetCurrentContext(), platform::binding::StringToSymbol(isolate, key))
           .ToLocal(&value))
    return v8::Undefined(isolate);
  return value;
}

v8::Local<v8::Object> CreatedOrEmpty(ScriptImage::Created created) { return created.wrapper; }

// The loader's answer is not checked: bytes that are no PNG add no representation, and script gets
// an image object without pixels, not an exception.
ScriptImage::Created CreateFromPngBytes(v8::Isolate* isolate, const std::string& bytes) {
  ui::Image image;
  AddImageRepFromPng(&image, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1.0);
  return ScriptImage::Create(isolate, image);
}

// No other format is tried here, as the data URL's media type has already chosen JPEG.
ScriptImage::Created CreateFromJpegBytes(v8::Isolate* isolate, const std::string& bytes) {
  ui::Image image;
  AddImageRepFromJpeg(&image, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1.0);
  return ScriptImage::Create(isolate, image);
}

void CreateEmpty(ScriptArguments* args) {
  args->ReturnValue(CreatedOrEmpty(ScriptImage::CreateEmpty(args->isolate())));
}

void LoadFromPath(ScriptArguments* args) {
  v8::Local<v8::Value> value;
  platform::base::FilePath path;
  if (!args->TakeNext(&value) || !ConvertToFilePath(args->isolate(), value, &path))
    return args->ThrowError();
  args->ReturnValue(CreatedOrEmpty(ScriptImage::LoadFromPath(args->isolate(), path)));
}

// The strict creator for raw pixels: the options object, both sides and an exact byte length are
// required, and each failure has its own error. CreateFromBuffer is the lenient counterpart.
void CreateFromPixels(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> buffer;
  if (!args->TakeNext(&buffer)) return args->ThrowError();
  v8::Local<v8::Value> second;
  if (!args->TakeNext(&second) || !second->IsObject()) return args->ThrowError();
  ExceptionRaiser raiser(isolate);
  if (!node::Buffer::HasInstance(buffer)) return raiser.ThrowError(kImageNotBufferError);
  v8::Local<v8::Object> options = second.As<v8::Object>();
  // Left unset because each is read only after its conversion succeeded: the || below stops at a
  // failed one.
  int32_t width, height;
  // A negative side is as unusable as a missing one.
  if (!platform::binding::ConvertFromV8(isolate, GetKey(isolate, options, kImageWidthKey), &width) ||
      width < 0)
    return raiser.ThrowError(kImageWidthMissingError);
  if (!platform::binding::ConvertFromV8(isolate, GetKey(isolate, options, kImageHeightKey),
                                        &height) ||
      height < 0)
    return raiser.ThrowError(kImageHeightMissingError);
  const size_t length = node::Buffer::Length(buffer);
  // The byte size in checked 64 bits; a size past the bitmap limits has
  // none, so no buffer matches it and nothing is allocated.
  std::optional<size_t> expected =
      width == 0 || height == 0 ? std::optional<size_t>(0) : ui::BitmapByteSize(width, height);
  // The match is exact, neither shorter nor longer. With width 0 and height 5 the expected length
  // is 0, so an empty buffer goes on and one of 4 bytes raises the error.
  if (!expected || length != *expected) return raiser.ThrowError(kImageBufferLengthError);
  // The scale is optional: the conversion's result is ignored, and 1 is the starting value.
  float scale = 1.0f;
  platform::binding::ConvertFromV8(isolate, GetKey(isolate, options, kImageScaleKey), &scale);
  // This comes after the length check, so a zero-sized image that was given bytes has already been
  // refused.
  if (width == 0 || height == 0)
    return args->ReturnValue(CreatedOrEmpty(ScriptImage::CreateEmpty(isolate)));
  const auto* bytes = reinterpret_cast<const uint8_t*>(node::Buffer::Data(buffer));
  // The vector copies the Buffer's bytes, so script may change the Buffer later without touching
  // the image. The casts to unsigned keep their value because negative sides were refused above.
  std::optional<ui::Bitmap> bitmap = ui::Bitmap::Create(
      static_cast<uint32_t>(width), static_cast<uint32_t>(height),
      std::vector<uint8_t>(bytes, bytes + length));
  ui::Image image;
  if (bitmap) image.AddRepresentation(std::move(*bitmap), scale);
  args->ReturnValue(CreatedOrEmpty(ScriptImage::Create(isolate, image)));
}

// Only the Buffer is required. Missing options, or a second argument that is no object, leave the
// defaults below, and no size raises an error here.
void CreateFromBuffer(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> buffer;
  if (!args->TakeNext(&buffer)) return args->ThrowError();
  if (!node::Buffer::HasInstance(buffer))
    return ExceptionRaiser(isolate).ThrowError(kImageNotBufferError);
  int32_t width = 0, height = 0;
  float scale = 1.0f;
  v8::Local<v8::Value> second;
  if (args->TakeNext(&second) && second->IsObject()) {
    v8::Local<v8::Object> options = second.As<v8::Object>();
    platform::binding::ConvertFromV8(isolate, GetKey(isolate, options, kImageWidthKey), &width);
    platform::binding::ConvertFromV8(isolate, GetKey(isolate, options, kImageHeightKey), &height);
    platform::binding::ConvertFromV8(isolate, GetKey(isolate, options, kImageScaleKey), &scale);
  }
  ui::Image image;
  AddImageRepFromBuffer(&image, reinterpret_cast<const uint8_t*>(node::Buffer::Data(buffer)),
                        node::Buffer::Length(buffer), width, height, scale);
  args->ReturnValue(CreatedOrEmpty(ScriptImage::Create(isolate, image)));
}

void CreateFromDataUrl(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> value;
  std::string url;
  if (!args->TakeNext(&value) || !value->IsString() ||
      !platform::binding::ConvertFromV8(isolate, value, &url))
    return args->ThrowError();
  // The declared media type alone picks the decoder: PNG bytes labelled image/jpeg are tried as
  // JPEG only. A URL that does not parse, or another type such as image/gif, falls through to the
  // empty image.
  if (std::optional<platform::net::DataUrl> data = platform::net::ParseDataUrl(url)) {
    if (data->mime_type == kJpegMediaType)
      return args->ReturnValue(CreatedOrEmpty(CreateFromJpegBytes(isolate, data->data)));
    if (data->mime_type == kPngMediaType)
      return args->ReturnValue(CreatedOrEmpty(CreateFromPngBytes(isolate, data->data)));
  }
  args->ReturnValue(CreatedOrEmpty(ScriptImage::CreateEmpty(isolate)));
}

// Named system images do not exist here: always an empty image.
void CreateFromString(ScriptArguments* args) {
  // The name is not used, but a missing or non-string argument still raises an error.
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value) || !value->IsString()) return args->ThrowError();
  args->ReturnValue(CreatedOrEmpty(ScriptImage::CreateEmpty(args->isolate())));
}

// The promise of the system's thumbnail of a file at a size.
void CreateThumbnail(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> value;
  platform::base::FilePath path;
  if (!args->TakeNext(&value) || !ConvertToFilePath(isolate, value, &path))
    return args->ThrowError();
  // The size is read after the path because arguments are taken in order. A bad argument raises at
  // once, before there is a promise to reject.
  platform::ui::Size size;
  if (!args->GetNext(&size)) return args->ThrowError();
  args->ReturnValue(CreateThumbnailFromPath(isolate, path, size));
}

void InitScriptImageModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                           v8::Local<v8::Context> context, void*) {
  v8::Isolate* isolate = context->GetIsolate();
  // The creators sit on an object of their own, so the exports gain a single key.
  v8::Local<v8::Object> creators = v8::Object::New(isolate);
  SetModuleFunction(creators, kCreateEmptyFunction, &CreateEmpty);
  SetModuleFunction(creators, kCreateFromPathFunction, &LoadFromPath);
  SetModuleFunction(creators, kCreateFromPixelsFunction, &CreateFromPixels);
  SetModuleFunction(creators, kCreateFromBufferFunction, &CreateFromBuffer);
  SetModuleFunction(creators, kCreateFromDataUrlFunction, &CreateFromDataUrl);
  SetModuleFunction(creators, kCreateFromStringFunction, &CreateFromString);
  SetModuleFunction(creators, kCreateThumbnailFunction, &CreateThumbnail);
  (void)exports->Set(context, platform::binding::StringToSymbol(isolate, kImageModuleExportKey),
                     creators);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterScriptImageModule, kImageModuleName, InitScriptImageModule)

}  // namespace brivanel
