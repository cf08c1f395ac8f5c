// The non-client view fills a widget's root: a frame view (the window's
// frame: borders, caption, hit tests, limits) and the client view above it
// holding the contents.
#pragma once

#include <memory>
#include <string_view>

#include "platform/views/view.h"

namespace platform::views {

class Widget;

// The client area: holds the contents view and decides whether the widget
// may close.
class ClientView : public View {
 public:
  static constexpr std::string_view kViewClassName = "ClientView";
  enum class CloseRequestResult : int32_t { kCanClose, kCannotClose };

  ClientView(Widget* widget, View* contents_view);
  std::string_view GetClassName() const override { return kViewClassName; }

  View* contents_view() const { return contents_view_; }
  void SetContentsView(View* view);
  Widget* widget() const { return widget_; }

  // Asked by Widget::Close.
  virtual CloseRequestResult OnWindowCloseRequested() { return CloseRequestResult::kCanClose; }
  virtual int32_t NonClientHitTest(const ui::Point& point);

  ui::Size GetMinimumSize() const override;
  ui::Size GetMaximumSize() const override;

 protected:
  ui::Size CalculatePreferredSize(const SizeBounds& available) const override;

 private:
  Widget* widget_;
  View* contents_view_ = nullptr;
};

class NonClientFrameView : public View {
 public:
  static constexpr std::string_view kViewClassName = "NonClientFrameView";
  std::string_view GetClassName() const override { return kViewClassName; }

  // Where the client view goes inside this view.
  virtual ui::Rect GetBoundsForClientView() const { return GetLocalBounds(); }
  // The window bounds that give these client bounds.
  virtual ui::Rect GetWindowBoundsForClientBounds(const ui::Rect& client_bounds) const {
    return client_bounds;
  }
  // A hit code (hit_test.h) for a point in this view's coordinates.
  virtual int32_t NonClientHitTest(const ui::Point& point);

  // The window's limits: by default the client view's, with the frame
  // added (a maximum dimension of 0 stays no limit).
  ui::Size GetMinimumSize() const override;
  ui::Size GetMaximumSize() const override;

 private:
  const ClientView* GetClientView() const;
};

class NonClientView : public View {
 public:
  static constexpr std::string_view kViewClassName = "NonClientView";

  NonClientView(std::unique_ptr<NonClientFrameView> frame_view,
                std::unique_ptr<ClientView> client_view);
  std::string_view GetClassName() const override { return kViewClassName; }

  NonClientFrameView* frame_view() const { return frame_view_; }
  ClientView* client_view() const { return client_view_; }

  ClientView::CloseRequestResult OnWindowCloseRequested() {
    return client_view_->OnWindowCloseRequested();
  }
  ui::Rect GetWindowBoundsForClientBounds(const ui::Rect& client_bounds) const {
    return frame_view_->GetWindowBoundsForClientBounds(client_bounds);
  }
  int32_t NonClientHitTest(const ui::Point& point) { return frame_view_->NonClientHitTest(point); }

  // The frame view's limits.
  ui::Size GetMinimumSize() const override;
  ui::Size GetMaximumSize() const override;

 protected:
  ui::Size CalculatePreferredSize(const SizeBounds& available) const override;

 private:
  class Layout;
  NonClientFrameView* frame_view_;
  ClientView* client_view_;
};

}  // namespace platform::views
