// The view of one widget of an offscreen page (its main widget, a popup or
// a child): a compositor without a window draws its frames, a frame source
// hands them here, and each is composed with the popup's and the view
// proxies' last images and handed with its damage to the paint callback.
// The view also fixes the widget's size, scale, screen and frame rate, and
// whether frames are made at all. UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "browser/page/offscreen_frame_sources.h"
#include "platform/base/callback.h"
#include "platform/base/time.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/compositor.h"
#include "platform/content/widget_view.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/input_event.h"

namespace platform::content {
class RenderWidgetHost;
}

namespace brivanel {

class OffscreenWidgetView;

// A mouse or wheel event as a views-toolkit view gets it: a kind, the
// toolkit's button flags (0x800 left, 0x1000 middle, 0x2000 right) both
// as the event's flags and as the buttons that changed, whole-pixel
// locations in the view, the time it was made and, for a wheel, its
// whole-pixel offsets. Keyboard modifiers are not carried.
struct ViewMouseEvent {
  enum class Kind : int32_t { kNone = 0, kPressed, kReleased, kMoved, kEntered, kExited, kWheel };
  // The toolkit's pointer kind of a mouse, and "no particular pointer".
  static constexpr int32_t kMousePointerType = 1;
  static constexpr int32_t kAnyPointerId = 0x7FFFFFFF;

  Kind kind = Kind::kNone;
  int32_t flags = 0;
  int32_t changed_button_flags = 0;
  platform::ui::Point location;
  platform::ui::Point root_location;
  platform::base::TimeTicks time_stamp;
  int32_t pointer_type = kMousePointerType;
  int32_t pointer_id = kAnyPointerId;
  int32_t click_count = 0;
  int32_t wheel_x = 0;
  int32_t wheel_y = 0;
};

// What a proxy stands for: the views-toolkit view that gets the events
// the offscreen page receives over the proxy's bounds.
class OffscreenProxiedView {
 public:
  virtual void OnProxyEvent(const ViewMouseEvent& event) = 0;

 protected:
  virtual ~OffscreenProxiedView() = default;
};

// A views-toolkit view drawn into an offscreen page; owned by that view.
class OffscreenViewProxy {
 public:
  explicit OffscreenViewProxy(OffscreenProxiedView* view = nullptr);
  ~OffscreenViewProxy();
  OffscreenViewProxy(const OffscreenViewProxy&) = delete;
  OffscreenViewProxy& operator=(const OffscreenViewProxy&) = delete;

  // DIP, in the page.
  void SetBounds(const platform::ui::Rect& bounds) { bounds_ = bounds; }
  const platform::ui::Rect& bounds() const { return bounds_; }
  // Kept (and the observer told) only when it has the bounds' size and
  // there is an observer; any other bitmap is dropped.
  void SetBitmap(const platform::ui::Bitmap& bitmap);
  const platform::ui::Bitmap& bitmap() const { return bitmap_; }
  // A previous observer hears that the proxy left it.
  void SetObserver(OffscreenWidgetView* observer);
  void RemoveObserver() { observer_ = nullptr; }
  OffscreenWidgetView* observer() const { return observer_; }
  // Hands an event to the proxied view (nothing once it let go).
  void OnEvent(const ViewMouseEvent& event);
  void ClearProxiedView() { view_ = nullptr; }

 private:
  OffscreenProxiedView* view_;
  platform::ui::Rect bounds_;
  platform::ui::Bitmap bitmap_;
  OffscreenWidgetView* observer_ = nullptr;
};

// The screen a widget view describes to its page.
struct OffscreenScreenInfo {
  float device_scale_factor = 1.0f;
  int depth = 24;
  int depth_per_component = 8;
  // The platform's numbering: 3 is landscape-primary.
  int orientation_type = 3;
  int orientation_angle = 0;
  platform::ui::Rect rect;
  platform::ui::Rect available_rect;
};

class OffscreenWidgetView final : public platform::content::WidgetView,
                                  public platform::content::CompositorDelegate {
 public:
  using PaintCallback = platform::base::RepeatingCallback<void(const platform::ui::Rect& damage,
                                                               const platform::ui::Image& frame)>;
  static constexpr int kMinFrameRate = 1;
  static constexpr int kMaxFrameRate = 240;

  // `host` may be null (a view for tests); `parent` is the view a popup or
  // child lies in.
  OffscreenWidgetView(bool transparent, bool painting, int frame_rate, PaintCallback paint,
                      platform::content::RenderWidgetHost* host, OffscreenWidgetView* parent,
                      const platform::ui::Size& size);
  OffscreenWidgetView(const OffscreenWidgetView&) = delete;
  OffscreenWidgetView& operator=(const OffscreenWidgetView&) = delete;

  // ---- The runtime's own calls ----
  void SetPainting(bool painting);
  bool painting() const { return painting_; }
  void SetFrameRate(int rate);
  int frame_rate() const { return frame_rate_; }
  int64_t frame_interval_us() const { return frame_interval_us_; }
  // Composes and delivers the last frame; `damage` is in pixels.
  void ComposeFrame(const platform::ui::Rect& damage);
  // A new frame of the whole view, now.
  void Invalidate();
  void SetSize(const platform::ui::Size& size);
  const platform::ui::Size& size() const { return size_; }
  float scale_factor() const { return scale_factor_; }
  bool ApplyTransparency();
  bool transparent() const { return transparent_; }
  void AddViewProxy(OffscreenViewProxy* proxy);
  void RemoveViewProxy(OffscreenViewProxy* proxy);
  // The bounds' size times the scale, floored (negative sides 0).
  platform::ui::Size GetPixelSize() const;
  // Where the page's pointer goes: the first proxy under it (the event
  // made relative to it), else an open popup under it, else the widget.
  // A wheel outside an open popup closes the popup and still reaches the
  // widget. True when the event went to a proxy or the popup.
  bool SendMouseEvent(const platform::ui::MouseEvent& event);
  bool SendMouseWheelEvent(const platform::ui::MouseWheelEvent& event);
  // The toolkit's form of a page's mouse event.
  static ViewMouseEvent MakeUiMouseEvent(const platform::ui::MouseEvent& event);

  // ---- The platform's calls ----
  void InitAsPopup(OffscreenWidgetView* parent, const platform::ui::Rect& position);
  void InitAsChild();
  void CancelWidget();
  void SetBounds(const platform::ui::Rect& bounds) { SetSize(bounds.size()); }
  void SetBackgroundColor(uint32_t color) override;
  uint32_t GetBackgroundColor() const { return background_color_; }
  OffscreenScreenInfo GetScreenInfo() const;
  // The view of another widget of the page (an existing one is kept).
  OffscreenWidgetView* CreateViewForWidget(platform::content::RenderWidgetHost* host,
                                           platform::content::RenderWidgetHost* embedder);
  void BumpSequenceNumber();
  uint32_t GetSequenceNumber() const { return sequence_number_; }
  void OnProxyViewDestroyed(OffscreenViewProxy* proxy);
  void OnProxyViewPaint(const platform::ui::Rect& bounds);

  // WidgetView
  platform::ui::Rect GetViewBounds() const override;
  float GetDeviceScaleFactor() const override { return scale_factor_; }
  void Show() override;
  void Hide() override;
  bool IsShowing() const override { return showing_; }
  void OnDocumentChanged() override;
  bool RouteMouseEvent(const platform::ui::MouseEvent& event) override { return SendMouseEvent(event); }
  bool RouteWheelEvent(const platform::ui::MouseWheelEvent& event) override {
    return SendMouseWheelEvent(event);
  }
  platform::content::Compositor* GetCompositor() override { return compositor_.get(); }
  void Destroy() override;

  // CompositorDelegate
  std::unique_ptr<platform::content::DisplayClient> CreateDisplayClient() override;

  // A frame from a frame source.
  void OnFrame(const platform::ui::Rect& damage, const platform::content::BitmapView& frame);

  std::unique_ptr<platform::content::FrameSinkVideoCapturer> CreateVideoCapturer();

  bool is_popup() const { return is_popup_; }
  OffscreenWidgetView* parent() const { return parent_; }
  OffscreenWidgetView* popup_view() const { return popup_view_; }
  OffscreenWidgetView* child_view() const { return child_view_; }
  const platform::ui::Rect& popup_position() const { return popup_position_; }
  const platform::ui::Image& last_frame() const { return last_frame_; }
  OffscreenDisplayClient* display_client() const { return display_client_; }
  OffscreenVideoConsumer* video_consumer() const { return video_consumer_.get(); }
  bool released() const { return released_; }
  bool hold_resize() const { return hold_resize_; }
  // The size and scale the compositor was last given (what the next frame
  // has).
  const platform::ui::Size& compositor_pixel_size() const;
  float compositor_scale() const;

  // Whether views made from now on use the hardware frame source (the
  // stand-in reports none; a test hook turns it on).
  static void SetHardwareFramesForTesting(bool on);
  // The scale factor the view reads from its screen: the primary
  // display's, unless set for tests (0: not set).
  static void SetScaleFactorForTesting(float scale);

  platform::base::WeakPtr<OffscreenWidgetView> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

 private:
  ~OffscreenWidgetView() override;

  void ResizeRootLayer(bool force);
  void ReleaseResize();
  void ResizeUnlessHeld();
  void OnPopupPaint(const platform::ui::Rect& position);
  platform::ui::Rect ScaledEnclosing(const platform::ui::Rect& dip) const;
  void GiveCompositorTiming();
  void DeleteSoon();

  platform::content::RenderWidgetHost* host_;
  OffscreenWidgetView* parent_;
  OffscreenWidgetView* popup_view_ = nullptr;
  OffscreenWidgetView* child_view_ = nullptr;
  std::vector<OffscreenViewProxy*> proxies_;
  const bool transparent_;
  PaintCallback paint_;
  platform::base::RepeatingCallback<void(const platform::ui::Rect&)> parent_repaint_;
  int frame_rate_ = 60;
  int64_t frame_interval_us_ = 0;
  platform::ui::Size size_;
  bool painting_;
  bool showing_ = false;
  bool released_ = false;
  bool is_popup_ = false;
  platform::ui::Rect popup_position_;
  bool hold_resize_ = false;
  bool pending_resize_ = false;
  float scale_factor_ = 1.0f;
  platform::ui::Size root_layer_size_;
  std::unique_ptr<platform::content::Compositor> compositor_;
  OffscreenDisplayClient* display_client_ = nullptr;
  std::unique_ptr<OffscreenVideoConsumer> video_consumer_;
  uint32_t sequence_number_ = 0;
  uint32_t background_color_ = 0;
  platform::ui::Image last_frame_;
  platform::base::WeakPtrFactory<OffscreenWidgetView> weak_factory_{this};
};

}  // namespace brivanel
