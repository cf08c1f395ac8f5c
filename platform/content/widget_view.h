// A widget's drawing view, and the page's contents view that makes one for
// each widget. A page given a contents view has its main frame's widget
// drawn by the view that contents view makes; the view lives until the
// widget goes (WidgetView::Destroy). UI thread.
#pragma once

#include "platform/base/callback.h"
#include "platform/content/compositor.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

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
