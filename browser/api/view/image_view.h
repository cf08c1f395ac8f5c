// The script object that shows one image in a window's view tree: a view
// whose toolkit view is an image view it makes itself (and deletes with
// itself). Wherever a view object is accepted, an image view is too. UI
// thread only.
#pragma once

#include <optional>

#include <v8-forward.h>

#include "browser/api/view/view.h"
#include "platform/ui/image.h"
#include "platform/views/image_view.h"

namespace brivanel {

// The image argument of the image view: null keeps what is shown, a path
// to an image file or a native image object gives its image; an empty
// native image does not convert.
struct ImageViewImage {
  std::optional<platform::ui::Image> image;
};

class ImageView : public View {
 public:
  static const platform::binding::WrapperInfo kWrapperInfo;

  // A new constructor function in the current context each time; its
  // prototype holds only the image member.
  static v8::Local<v8::Function> CreateConstructor(v8::Isolate* isolate);
  static void BuildPrototype(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> prototype);

  const platform::binding::WrapperInfo* GetWrapperInfo() const override { return &kWrapperInfo; }

  void SetImage(ImageViewImage image);

  platform::views::ImageView* image_view() const {
    return static_cast<platform::views::ImageView*>(view());
  }

 private:
  ImageView();
  ~ImageView() override;

  static void New(ScriptArguments* args);
};

void RegisterImageViewModule();

}  // namespace brivanel

namespace platform::binding {

template <>
struct Converter<brivanel::ImageViewImage> {
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     brivanel::ImageViewImage* out);
};

}  // namespace platform::binding
