/*
 * Gives tests script functions that make image objects, copy them and inspect their icons and
 * scales. InstallImageTestHooks only registers InstallHooks, which puts the functions on an
 * exports object when it is run. With the hooks compiled out, the same function remains with an
 * empty body, so callers need no condition of their own.
 */
#include "common/api/image_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <v8.h>

#include "common/api/script_image.h"
#include "common/bindings/module_function.h"
#include "common/bindings/names.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/win/gdi.h"

namespace brivanel {
namespace {

// imageFromPath(path) -> an image object of the PNG file at `path` (an
// image object passes through); raises the image Error, quoting the value,
// for anything else.
void ImageFromPath(platform::binding::ScriptArguments* args) {
  v8::Local<v8::Value> value;
  // A missing argument is treated as undefined, so it goes through FromScriptValue's own error
  // path like any other unusable value.
  if (!args->TakeNext(&value)) value = v8::Undefined(args->isolate());
  ScriptImage::Created image;
  if (ScriptImage::FromScriptValue(args->isolate(), value, &image,
                                   kImageErrorThrow))
    args->Return(image.wrapper);
}

// Returns null once the TypeError has been raised, for a missing argument and a wrong one alike.
// Callers must then return without raising anything more.
ScriptImage* ImageArgument(platform::binding::ScriptArguments* args) {
  v8::Local<v8::Value> value;
  ScriptImage* image = args->TakeNext(&value) ? ScriptImage::FromWrapper(value) : nullptr;
  if (!image) args->ThrowTypeError(kScriptImageTypeName);
  return image;
}

// imageShareCopy(image) -> a new image object over the same storage.
void ImageShareCopy(platform::binding::ScriptArguments* args) {
  if (ScriptImage* image = ImageArgument(args))
    args->Return(ScriptImage::Create(args->isolate(), image->image()).wrapper);
}

// imageIcons(image, [sizes]) -> [[[width, handle id] per size], cached sizes]
void ImageIcons(platform::binding::ScriptArguments* args) {
  ScriptImage* image = ImageArgument(args);
  if (!image) return;
  std::vector<int32_t> sizes;
  if (!args->GetNext(&sizes)) return args->ThrowError();
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> icons = v8::Array::New(isolate);
  for (uint32_t i = 0; i < sizes.size(); ++i) {
    platform::win::HICON icon = image->GetHIcon(sizes[i]);
    platform::win::IconBits bits;
    // A null icon, or one whose bits cannot be read, reports width 0. The && keeps a null handle
    // from being queried.
    const int32_t width = icon && platform::win::GetIconBitsForTesting(icon, &bits) ? bits.width : 0;
    v8::Local<v8::Array> pair = v8::Array::New(isolate);
    (void)pair->Set(context, 0, v8::Integer::New(isolate, width));
    (void)pair->Set(context, 1, v8::Number::New(isolate, static_cast<double>(
                                                   reinterpret_cast<uintptr_t>(icon))));
    (void)icons->Set(context, i, pair);
  }
  // The cached sizes are read after the loop, so they show what the GetHIcon calls above left in
  // the cache.
  v8::Local<v8::Array> result = v8::Array::New(isolate);
  (void)result->Set(context, 0, icons);
  (void)result->Set(context, 1,
                    platform::binding::ConvertToV8(isolate, image->CachedIconSizesForTesting()));
  args->ReturnValue(result);
}

// Reports the platform's list of supported scales, not those of one image, and so takes no
// argument.
void ImageScaleFactors(platform::binding::ScriptArguments* args) {
  args->Return(platform::ui::GetSupportedScaleFactors());
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kImageFromPathHook, &ImageFromPath);
  SetModuleFunction(exports, kImageShareCopyHook, &ImageShareCopy);
  SetModuleFunction(exports, kImageIconsHook, &ImageIcons);
  SetModuleFunction(exports, kImageScaleFactorsHook, &ImageScaleFactors);
}

}  // namespace

void InstallImageTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallImageTestHooks() {}
}  // namespace brivanel

#endif
