/*
 * Fits a window's frame around its contents, for layout, hit tests and size limits. Sizes start at
 * the contents view, pass through the client view and grow by what the frame view adds; layout
 * goes the other way, from the window's size to the frame and then to the client area. Frame and
 * client views find each other through their shared parent, the non-client view, so a frame
 * without a parent falls back to empty limits.
 */
#include "platform/views/non_client_view.h"

#include "platform/views/hit_test.h"
#include "platform/views/layout_manager.h"
#include "platform/views/widget.h"
#include "platform/views/widget_delegate.h"

namespace platform::views {

namespace {

// Right and bottom edges are outside: a rect at 0 with width 10 holds x from 0 to 9, and an empty
// one holds nothing.
bool RectContains(const ui::Rect& r, const ui::Point& p) {
  return p.x >= r.x() && p.y >= r.y() && p.x < r.right() && p.y < r.bottom();
}

}  // namespace

ClientView::ClientView(Widget* widget, View* contents_view) : widget_(widget) {
  // Set before the contents, because SetContentsView ends with a layout.
  SetLayoutManager(std::make_unique<FillLayout>());
  SetContentsView(contents_view);
}

void ClientView::SetContentsView(View* view) {
  // Setting the same view again must stop here, or the code below could delete it and then add it
  // back.
  if (view == contents_view_) return;
  if (contents_view_) {
    View* old = contents_view_;
    // Cleared before the removal, so that code run by it does not find the outgoing view as the
    // contents. The old view is deleted here unless its client owns it.
    contents_view_ = nullptr;
    RemoveChildView(old);
    if (!old->owned_by_client()) delete old;
  }
  contents_view_ = view;
  if (view) AddChildView(view);
  Layout();
}

int32_t ClientView::NonClientHitTest(const ui::Point& point) {
  // Tests bounds(), not the local bounds: the point is in the frame's coordinates, which match the
  // parent's because the frame is laid out at its origin.
  return RectContains(bounds(), point) ? HTCLIENT : HTNOWHERE;
}

ui::Size ClientView::GetMinimumSize() const {
  return contents_view_ ? contents_view_->GetMinimumSize() : ui::Size();
}

ui::Size ClientView::GetMaximumSize() const {
  return contents_view_ ? contents_view_->GetMaximumSize() : ui::Size();
}

ui::Size ClientView::CalculatePreferredSize(const SizeBounds& available) const {
  return contents_view_ ? contents_view_->GetPreferredSize(available) : ui::Size();
}

int32_t NonClientFrameView::NonClientHitTest(const ui::Point& point) {
  auto* non_client = static_cast<NonClientView*>(parent());
  if (!RectContains(GetLocalBounds(), point)) return HTNOWHERE;
  if (non_client && non_client->client_view()) {
    return non_client->client_view()->NonClientHitTest(point);
  }
  return HTCLIENT;
}

// Frame view filling the non-client view, the client view where the frame
// puts it, the client view above.
class NonClientView::Layout : public LayoutManager {
 public:
  ProposedLayout CalculateProposedLayout(const SizeBounds& bounds) const override {
    auto* view = static_cast<const NonClientView*>(host());
    ProposedLayout layout;
    // With either dimension open there is nothing to divide up, so only a preferred size is
    // reported and no child is placed.
    if (!bounds.width || !bounds.height) {
      layout.host_size = view->CalculatePreferredSize(bounds);
      return layout;
    }
    layout.host_size = ui::Size(*bounds.width, *bounds.height);
    const ui::Rect all(0, 0, *bounds.width, *bounds.height);
    layout.child_layouts.push_back({view->frame_view_, true, all});
    // The frame computes the client bounds from its own size: give it that
    // size first (setting bounds is how the frame learns it).
    view->frame_view_->SetBoundsRect(all);
    layout.child_layouts.push_back(
        {view->client_view_, true, view->frame_view_->GetBoundsForClientView()});
    return layout;
  }
};

NonClientView::NonClientView(std::unique_ptr<NonClientFrameView> frame_view,
                             std::unique_ptr<ClientView> client_view) {
  // The default frame adds nothing, so the client view then covers the whole window. The client
  // view has no such fallback and must not be null.
  if (!frame_view) frame_view = std::make_unique<NonClientFrameView>();
  frame_view_ = AddChildView(std::move(frame_view));
  client_view_ = AddChildView(std::move(client_view));
  // Installed last, since the layout reads both child pointers.
  SetLayoutManager(std::make_unique<Layout>());
}

// The client rect is put at the origin because only the resulting size is used.
static ui::Size WindowSizeFor(const NonClientFrameView* frame, const ui::Size& client) {
  return frame->GetWindowBoundsForClientBounds(ui::Rect(ui::Point{}, client)).size();
}

const ClientView* NonClientFrameView::GetClientView() const {
  // A frame view's parent is the non-client view that made it.
  const auto* non_client = static_cast<const NonClientView*>(parent());
  return non_client ? non_client->client_view() : nullptr;
}

ui::Size NonClientFrameView::GetMinimumSize() const {
  const ClientView* client = GetClientView();
  return client ? WindowSizeFor(this, client->GetMinimumSize()) : ui::Size();
}

ui::Size NonClientFrameView::GetMaximumSize() const {
  const ClientView* client_view = GetClientView();
  if (!client_view) return ui::Size();
  // 0 stays "no limit" in that dimension.
  const ui::Size client = client_view->GetMaximumSize();
  const ui::Size window = WindowSizeFor(this, client);
  // The frame's share would turn an open dimension into a limit. If a frame adds 16 by 38, a
  // client maximum of 800 by 0 gives 816 by 38, and the height goes back to 0.
  return ui::Size(client.width() ? window.width() : 0, client.height() ? window.height() : 0);
}

ui::Size NonClientView::GetMinimumSize() const { return frame_view_->GetMinimumSize(); }

ui::Size NonClientView::GetMaximumSize() const { return frame_view_->GetMaximumSize(); }

// Ignores the space on offer: the result is the client's own preferred size with the frame added.
ui::Size NonClientView::CalculatePreferredSize(const SizeBounds&) const {
  return WindowSizeFor(frame_view_, client_view_->GetPreferredSize());
}

std::unique_ptr<ClientView> WidgetDelegate::CreateClientView(Widget* widget) {
  return std::make_unique<ClientView>(widget, widget->GetContentsView());
}

void WidgetDelegate::DeleteDelegate() {
  widget_ = nullptr;
  // The flag and the callbacks move to locals first, so a delegate its widget does not own may be
  // destroyed by a callback: nothing after the loop reads a member. The callbacks already find
  // widget_ null.
  const bool owned = owned_by_widget_;
  auto callbacks = std::move(delete_callbacks_);
  for (auto& callback : callbacks) callback();
  if (owned) delete this;
}

}  // namespace platform::views
