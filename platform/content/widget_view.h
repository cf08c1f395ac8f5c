// A widget's drawing view, and the page's contents view that makes one for
// each widget. A page given a contents view has its main frame's widget
// drawn by the view that contents view makes; the view lives until the
// widget goes (WidgetView::Destroy). UI thread.
#pragma once

#include "platform/base/callback.h"
#include "platform/content/compositor.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/input_event.h"

namespace platform::content {

class RenderWidgetHost;

class WidgetView {
 public:
  // DIP; a popup's lies in its parent.
  virtual ui::Rect GetViewBounds() const = 0;
  virtual float GetDeviceScaleFactor() const = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool IsShowing() const = 0;
  // ARGB behind the document (straight alpha).
  virtual void SetBackgroundColor(uint32_t argb) = 0;
  // The widget's document changed (a mutation, animation-frame callbacks,
  // a finished load): a frame is due.
  virtual void OnDocumentChanged() = 0;
  // The page's pointer over the widget, before it goes to the renderer:
  // a view that draws other things over the document (popups, toolkit
  // views) may take it; true when it did, and the renderer gets nothing.
  virtual bool RouteMouseEvent(const ui::MouseEvent& event) { return false; }
  virtual bool RouteWheelEvent(const ui::MouseWheelEvent& event) { return false; }
  // The compositor drawing the widget's frames; null when there is none.
  virtual Compositor* GetCompositor() = 0;
  // The widget goes: the view ends itself.
  virtual void Destroy() = 0;

  // Whether a copy of the surface can be made (a frame was drawn).
  bool IsSurfaceAvailableForCopy();
  // The part `source` (pixels, clipped to the frame) of the last frame,
  // scaled to `output` (empty: the source's size); an empty bitmap when
  // there is nothing to copy. Runs `done` before it returns.
  void CopyFromSurface(const ui::Rect& source, const ui::Size& output,
                       base::OnceCallback<void(ui::Bitmap)> done);

 protected:
  virtual ~WidgetView() = default;
};

// The view of a page's widget when the page has no contents view of its
// own (a windowed page): nothing is drawn for a window here, so its
// compositor draws only for captures, on demand or while a capturer reads,
// at the page view's size and scale.
class DefaultWidgetView final : public WidgetView {
 public:
  DefaultWidgetView();
  // The page view's size (DIP) and scale.
  void SetGeometry(const ui::Size& size, float scale);

  ui::Rect GetViewBounds() const override { return ui::Rect(0, 0, size_.width(), size_.height()); }
  float GetDeviceScaleFactor() const override { return scale_; }
  void Show() override;
  void Hide() override;
  bool IsShowing() const override { return showing_; }
  void SetBackgroundColor(uint32_t argb) override;
  void OnDocumentChanged() override;
  Compositor* GetCompositor() override { return &compositor_; }
  void Destroy() override { delete this; }

 private:
  ~DefaultWidgetView() override = default;

  Compositor compositor_;
  ui::Size size_;
  float scale_ = 1.0f;
  bool showing_ = false;
};

class ContentsView {
 public:
  // The view for the page's main widget; it stays the contents' (and ends
  // when the widget does). Null: the widget has no view.
  virtual WidgetView* CreateViewForWidget(RenderWidgetHost* host) = 0;
  virtual void OnRenderViewReady() {}

 protected:
  virtual ~ContentsView() = default;
};

}  // namespace platform::content
