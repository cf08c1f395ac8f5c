#include "browser/ui/root_view.h"

#include <memory>

#include "browser/ui/host_window.h"
#include "platform/views/layout_manager.h"

namespace brivanel {

RootView::RootView(HostWindow* window) : window_(window) {
  set_owned_by_client(true);
  auto* layout = SetLayoutManager(
      std::make_unique<platform::views::BoxLayout>(platform::views::LayoutOrientation::kVertical));
  main_container_ = AddChildView(std::make_unique<platform::views::View>());
  main_container_->SetLayoutManager(std::make_unique<platform::views::FillLayout>());
  layout->SetFlexForView(main_container_, 1);
}

// The main container goes with the view's children.
RootView::~RootView() = default;

platform::ui::Size RootView::GetMinimumSize() const { return window_->GetContentMinimumSize(); }

platform::ui::Size RootView::GetMaximumSize() const { return window_->GetContentMaximumSize(); }

}  // namespace brivanel
