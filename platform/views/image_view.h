// A view that shows one image. It keeps the image it is given (copies of a
// platform image share their pixels) and prefers the size of the image's
// scale-1 representation, in DIP. Nothing is painted.
#pragma once

#include <string_view>

#include "platform/ui/image.h"
#include "platform/views/view.h"

namespace platform::views {

class ImageView : public View {
 public:
  static constexpr std::string_view kViewClassName = "ImageView";
  static_assert(kViewClassName.size() == 9);

  ImageView();
  ~ImageView() override;

  std::string_view GetClassName() const override { return kViewClassName; }

  // Replaces the image shown (an empty image shows nothing) and lays the
  // parent out again when the preferred size changed.
  void SetImage(const ui::Image& image);
  const ui::Image& GetImage() const { return image_; }

 protected:
  ui::Size CalculatePreferredSize(const SizeBounds& available) const override;

 private:
  ui::Image image_;
};

}  // namespace platform::views
