/*
 * Gives tests an empty script image and reports the bitmap size an image view currently shows, or
 * null when its image is empty.
 */
#include "browser/test_hooks/image_view_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <v8.h>

#include "browser/api/view/image_view.h"
#include "browser/api/view/image_view_names.h"
#include "common/api/script_image.h"
#include "common/bindings/module_function.h"
#include "common/bindings/names.h"
#include "common/bindings/script_object_base.h"
#include "common/bindings/value_converter.h"
#include "platform/binding/arguments.h"

namespace brivanel {
namespace {

using platform::binding::ScriptArguments;

void EmptyImage(ScriptArguments* args) {
  args->Return(ScriptImage::Create(args->isolate(), platform::ui::Image()).wrapper);
}

void ShownImage(ScriptArguments* args) {
  v8::Local<v8::Value> value;
  ImageView* view = args->TakeNext(&value) ? UnwrapNativeObject<ImageView>(args->isolate(), value)
                                           : nullptr;
  // A missing argument, a value that is not an ImageView and a view without its inner image view
  // all end in this one TypeError.
  if (!view || !view->image_view()) return args->ThrowTypeError(kImageViewClassName);
  const platform::ui::Image& image = view->image_view()->GetImage();
  // Must come before front() below, which needs at least one representation.
  if (image.IsEmpty()) return args->Return(v8::Null(args->isolate()));
  // Measures the first representation's bitmap without dividing by a scale: a bitmap 32 pixels
  // wide meant for scale 2 reports 32, not 16.
  const platform::ui::Bitmap& bitmap = image.AsMultiScaleImage().representations().front().bitmap;
  platform::base::Value::Dict size;
  size.Set(kWidthKey, static_cast<int>(bitmap.width()));
  size.Set(kHeightKey, static_cast<int>(bitmap.height()));
  args->Return(size);
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kEmptyImageFunction, &EmptyImage);
  SetModuleFunction(exports, kShownImageFunction, &ShownImage);
}

}  // namespace

void InstallImageViewTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallImageViewTestHooks() {}
}  // namespace brivanel

#endif
