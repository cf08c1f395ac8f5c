#include "common/api/image_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <v8.h>

#include "common/api/script_image.h"
#include "common/bindings/module_function.h"
#include "common/bindings/names.h"
#include "platform/binding/arguments.h"

namespace brivanel {
namespace {

// imageFromPath(path) -> an image object of the PNG file at `path` (an
// image object passes through); raises the image Error, quoting the value,
// for anything else.
void ImageFromPath(platform::binding::ScriptArguments* args) {
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value)) value = v8::Undefined(args->isolate());
  ScriptImage::Created image;
  if (ScriptImage::FromScriptValue(args->isolate(), value, &image,
                                   kImageErrorThrow))
    args->Return(image.wrapper);
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kImageFromPathHook, &ImageFromPath);
}

}  // namespace

void InstallImageTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallImageTestHooks() {}
}  // namespace brivanel

#endif
