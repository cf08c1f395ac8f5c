/*
 * Holds an image and derives the view's preferred size from it, so a new image makes the parent
 * lay out again only when that size changes.
 */
#include "platform/views/image_view.h"

#include <cmath>

namespace platform::views {

ImageView::ImageView() = default;
ImageView::~ImageView() = default;

void ImageView::SetImage(const ui::Image& image) {
  // Measured before image_ is replaced, since the size follows from it.
  const ui::Size before = GetPreferredSize();
  image_ = image;
  if (GetPreferredSize() == before) return;
  InvalidateLayout();
  if (parent()) parent()->Layout();
}

ui::Size ImageView::CalculatePreferredSize(const SizeBounds&) const {
  const ui::ImageRepresentation* rep = image_.AsMultiScaleImage().GetNearest(1.0f);
  if (!rep) return ui::Size();
  return ui::Size(ui::ClampRound(static_cast<float>(rep->bitmap.width()) / rep->scale),
                  ui::ClampRound(static_cast<float>(rep->bitmap.height()) / rep->scale));
}

}  // namespace platform::views
