/*
 * Lets script show an image in a view tree: a module exports a constructor, and each object it
 * makes wraps one toolkit image view. The setter never sees a raw script value, because the
 * converter first turns the argument into an optional image or refuses it. What is shown therefore
 * changes only for a value that converted to an actual image.
 */
#include "browser/api/view/image_view.h"

#include <v8.h>

#include "browser/api/view/image_view_names.h"
#include "common/api/script_image.h"
#include "common/bindings/desktop_converter.h"
#include "common/bindings/names.h"
#include "common/bindings/script_class.h"
#include "common/node/linked_module.h"
#include "platform/binding/converter.h"

namespace platform::binding {

bool Converter<brivanel::ImageViewImage>::FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                                 brivanel::ImageViewImage* out) {
  if (value.IsEmpty()) return false;
  if (value->IsNull()) {
    out->image.reset();
    return true;
  }
  // An image object without pixels would show nothing in place of the
  // image: refused, as an image file that does not decode is.
  if (brivanel::ScriptImage* image = brivanel::ScriptImage::FromWrapper(value))
    if (image->image().IsEmpty()) return false;
  // Converts into a local, so a refused value leaves `out` as it was.
  platform::ui::Image image;
  if (!brivanel::V8ToImage(isolate, value, &image)) return false;
  out->image = image;
  return true;
}

}  // namespace platform::binding

namespace brivanel {

const platform::binding::WrapperInfo ImageView::kWrapperInfo{kImageViewClassName.data(),
                                                             &View::kWrapperInfo};

ImageView::ImageView() : View(new platform::views::ImageView()) {
  // The object made the toolkit view and deletes it; no parent view may.
  image_view()->set_owned_by_client(true);
}

ImageView::~ImageView() = default;

void ImageView::New(ScriptArguments* args) { (new ImageView())->InitWithArgs(args); }

void ImageView::SetImage(ImageViewImage image) {
  platform::views::ImageView* shown = image_view();
  // Null from script arrives here as an empty optional and so ends the call, as does having no
  // toolkit view.
  if (!shown || !image.image) return;
  shown->SetImage(*image.image);
}

v8::Local<v8::Function> ImageView::CreateConstructor(v8::Isolate* isolate) {
  v8::Local<v8::FunctionTemplate> constructor =
      v8::FunctionTemplate::New(isolate, &ConstructCallback<&ImageView::New>);
  // V8 fixes the number of internal fields when an instance is created, so the fields for the
  // native object's wrapper data must be reserved on the template beforehand.
  constructor->InstanceTemplate()->SetInternalFieldCount(platform::binding::kNumberOfWrapperFields);
  BuildPrototype(isolate, constructor->PrototypeTemplate());
  constructor->SetClassName(platform::binding::StringToSymbol(isolate, kImageViewClassName));
  // If V8 cannot instantiate the template, the caller gets an empty handle instead of a crash.
  return constructor->GetFunction(isolate->GetCurrentContext())
      .FromMaybe(v8::Local<v8::Function>());
}

void ImageView::BuildPrototype(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> prototype) {
  PrototypeBuilder(isolate, prototype).SetMethod(kSetImageMember, &ImageView::SetImage).Build();
}

namespace {

void InitializeImageViewModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                               v8::Local<v8::Context> context, void*) {
  ExportClass(exports, context, kImageViewExportKey,
              ImageView::CreateConstructor(context->GetIsolate()));
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterImageViewModule, kImageViewModule, InitializeImageViewModule)

}  // namespace brivanel
