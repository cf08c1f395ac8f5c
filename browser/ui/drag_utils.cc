#include "browser/ui/drag_utils.h"

#include "platform/views/drag_drop.h"

namespace brivanel {

int DragFileItems(const std::vector<platform::base::FilePath>& files,
                  const platform::ui::Image& icon) {
  uint32_t width = 0;
  uint32_t height = 0;
  if (const platform::ui::ImageRepresentation* rep = icon.AsMultiScaleImage().GetNearest(1.0f)) {
    width = rep->bitmap.width();
    height = rep->bitmap.height();
  }
  return platform::views::RunFileDrag(
      files, width, height,
      platform::views::kDragOperationCopy | platform::views::kDragOperationLink);
}

}  // namespace brivanel
