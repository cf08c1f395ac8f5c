// A widget: the toolkit's top-level window object. It owns a view tree
// (root view -> non-client view -> frame view and client view -> contents),
// a focus manager, and talks to the platform through a NativeWidget, which
// can be the headless one (state only) or a real window system's.
//
// Closing: Close() asks the delegate and the client view, then asks the
// native widget to close later (a posted task); CloseNow() destroys the
// native widget at once. Either way the observers hear OnWidgetDestroying,
// the view tree goes, they hear OnWidgetDestroyed, and the delegate is let
// go last (its delete-delegate callbacks, then DeleteDelegate()).
//
// Any observer, delegate or handler called from here may destroy the
// widget; every dispatch checks a weak pointer after each call out.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/observer_list.h"
#include "platform/base/weak_ptr.h"
#include "platform/ui/geometry.h"
#include "platform/views/focus_manager.h"
#include "platform/views/native_widget.h"
#include "platform/views/non_client_view.h"
#include "platform/views/view.h"
#include "platform/views/widget_delegate.h"

namespace platform::views {

class Widget;

class WidgetObserver {
 public:
  virtual void OnWidgetClosing(Widget* widget) {}
  virtual void OnWidgetDestroying(Widget* widget) {}
  virtual void OnWidgetDestroyed(Widget* widget) {}
  virtual void OnWidgetVisibilityChanged(Widget* widget, bool visible) {}
  virtual void OnWidgetActivationChanged(Widget* widget, bool active) {}
  virtual void OnWidgetBoundsChanged(Widget* widget, const ui::Rect& new_bounds) {}
  virtual void OnWidgetShowStateChanged(Widget* widget) {}

 protected:
  virtual ~WidgetObserver() = default;
};

class Widget : public NativeWidgetDelegate {
 public:
  enum class FrameType : int32_t { kDefault = 0, kForceCustom = 1, kForceNative = 2 };

  struct InitParams {
    enum class Type : int32_t {
      kWindow = 0,
      kWindowFrameless = 1,
      kControl = 2,
      kPopup = 3,
      kMenu = 4,
      kTooltip = 5,
      kBubble = 6,
      kDrag = 7,
    };
    enum class Ownership : int32_t {
      kNativeWidgetOwnsWidget,  // the native widget deletes the widget when destroyed
      kWidgetOwnsNativeWidget,  // the widget's owner deletes it; it outlives its window
      kClientOwnsWidget,        // like the second, the widget's owner decides
    };
    enum class Opacity : int32_t { kInferred, kOpaque, kTranslucent };
    enum class Shadow : int32_t { kDefault, kNone, kDrop };
    enum class Activatable : int32_t { kDefault, kYes, kNo };

    Type type = Type::kWindow;
    Ownership ownership = Ownership::kWidgetOwnsNativeWidget;
    ui::Rect bounds;
    bool remove_standard_frame = false;  // frameless
    Opacity opacity = Opacity::kInferred;
    Shadow shadow_type = Shadow::kDefault;
    ZOrderLevel z_order = ZOrderLevel::kNormal;
    std::optional<std::vector<ui::Rect>> shape;
    Activatable activatable = Activatable::kDefault;
    ShowState show_state = ShowState::kDefault;
    NativeWindow* parent = nullptr;
    WidgetDelegate* delegate = nullptr;
    // Made by the caller; null gives the headless native widget. The widget
    // takes it over.
    std::unique_ptr<NativeWidget> native_widget;
    std::string name;

    bool transparent() const { return opacity == Opacity::kTranslucent; }
  };

  Widget();
  ~Widget() override;
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  // The widget under a native window, or null.
  static Widget* GetWidgetForNativeWindow(NativeWindow* window);

  void Init(InitParams params);
  bool is_initialized() const { return initialized_; }
  const InitParams::Type& type() const { return type_; }
  bool is_frameless() const { return frameless_; }
  bool is_translucent() const { return translucent_; }

  WidgetDelegate* widget_delegate() const { return delegate_; }
  NativeWidget* native_widget() const { return native_widget_; }
  // Null once the native widget is destroyed.
  NativeWindow* GetNativeWindow() const;
  Compositor* GetCompositor() const;
  View* GetRootView() const { return root_view_.get(); }
  NonClientView* non_client_view() const { return non_client_view_; }
  ClientView* client_view() const { return non_client_view_ ? non_client_view_->client_view() : nullptr; }
  View* GetContentsView() const { return contents_view_; }
  FocusManager* GetFocusManager() const { return focus_manager_.get(); }

  void AddObserver(WidgetObserver* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(WidgetObserver* observer) { observers_.RemoveObserver(observer); }
  bool HasObserver(const WidgetObserver* observer) const { return observers_.HasObserver(observer); }

  // Closing. Close() gives the delegate no particular reason; a control
  // that closes the widget says why (the close button: kCloseButtonClicked).
  void Close() { CloseWithReason(WidgetDelegate::ClosedReason::kUnspecified); }
  void CloseWithReason(WidgetDelegate::ClosedReason reason);
  void CloseNow();
  // The reason of the latest close asked for (refused or not);
  // kUnspecified before any.
  WidgetDelegate::ClosedReason closed_reason() const { return closed_reason_; }
  bool IsClosed() const { return closing_ || native_widget_destroyed_; }
  bool native_widget_destroyed() const { return native_widget_destroyed_; }

  // Visibility and activation.
  void Show();
  void ShowInactive();
  void ShowWithState(ShowState state, const ui::Rect& restore_bounds = {});
  void Hide();
  bool IsVisible() const;
  void Activate();
  void Deactivate();
  bool IsActive() const;
  bool CanActivate() const;

  // States, with the bounds of the normal state kept meanwhile.
  void Maximize();
  void Minimize();
  void Restore();
  bool IsMaximized() const;
  bool IsMinimized() const;
  void SetFullscreen(bool fullscreen, int64_t target_display_id = -1);
  bool IsFullscreen() const;
  ui::Rect GetRestoredBounds() const;

  // Bounds in screen coordinates (DIP).
  void SetBounds(const ui::Rect& bounds);
  void SetSize(const ui::Size& size);
  void CenterWindow(const ui::Size& size);
  ui::Rect GetWindowBoundsInScreen() const;
  ui::Rect GetClientAreaBoundsInScreen() const;
  // Limits from the non-client view (0 = no limit in the maximum).
  ui::Size GetMinimumSize() const;
  ui::Size GetMaximumSize() const;
  void OnSizeConstraintsChanged();

  void SetZOrderLevel(ZOrderLevel level);
  ZOrderLevel GetZOrderLevel() const;
  void SetShape(std::optional<std::vector<ui::Rect>> shape);
  const std::optional<std::vector<ui::Rect>>& shape() const { return shape_; }
  // A width of 0 clears the ratio.
  void SetAspectRatio(const ui::SizeF& ratio);
  const std::optional<ui::SizeF>& aspect_ratio() const { return aspect_ratio_; }
  void set_frame_type(FrameType type) { frame_type_ = type; }
  FrameType frame_type() const { return frame_type_; }
  void FrameTypeChanged();
  int frame_type_changes() const { return frame_type_changes_; }

  // Named properties, kept on the native window while there is one.
  void SetNativeWindowProperty(std::string_view name, void* value);
  void* GetNativeWindowProperty(std::string_view name) const;

  void UpdateWindowTitle();
  const std::u16string& window_title() const { return window_title_; }

  void FlashFrame(bool flash);
  // Asks for a repaint of `rect` (widget coordinates). Nothing is painted:
  // the requests are counted and the last one kept.
  void SchedulePaintInRect(const ui::Rect& rect);
  int paint_requests() const { return paint_requests_; }
  const ui::Rect& last_paint_rect() const { return last_paint_rect_; }
  // Whether the window shows on every virtual desktop, with the two option
  // flags that came with the request. Kept only.
  struct WorkspaceVisibility {
    bool all = false;
    bool first_flag = false;
    bool second_flag = false;
  };
  void SetWorkspaceVisibility(const WorkspaceVisibility& visibility) {
    workspace_visibility_ = visibility;
  }
  const WorkspaceVisibility& workspace_visibility() const { return workspace_visibility_; }

  // The non-client hit test (window coordinates): the frame view's answer.
  int32_t GetNonClientComponent(const ui::Point& point);

  base::WeakPtr<Widget> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  // NativeWidgetDelegate:
  void OnNativeWidgetActivationChanged(bool active) override;
  void OnNativeWidgetVisibilityChanged(bool visible) override;
  void OnNativeWidgetMove() override;
  void OnNativeWidgetSizeChanged(const ui::Size& new_size) override;
  void OnNativeWidgetShowStateChanged() override;
  void OnNativeWidgetDestroying() override;
  void OnNativeWidgetDestroyed() override;
  bool OnNativeWidgetCloseRequested() override;
  ui::Size GetNativeMinimumSize() const override { return GetMinimumSize(); }
  ui::Size GetNativeMaximumSize() const override { return GetMaximumSize(); }
  bool CanNativeWidgetResize() const override { return delegate_ && delegate_->CanResize(); }
  bool CanNativeWidgetMaximize() const override { return delegate_ && delegate_->CanMaximize(); }
  bool CanNativeWidgetMinimize() const override { return delegate_ && delegate_->CanMinimize(); }
  int32_t GetNativeNonClientComponent(const ui::Point& point) override {
    return GetNonClientComponent(point);
  }
  bool IsNativeWidgetOwnedByItself() const override {
    return ownership_ == InitParams::Ownership::kNativeWidgetOwnsWidget;
  }
  bool OnNativeWidgetAppCommand(int32_t command) override {
    return delegate_ && delegate_->ExecuteAppCommand(command);
  }

 private:
  template <typename F>
  void NotifyObservers(F f);
  void DestroyRootView();
  void LayoutRootView();

  bool initialized_ = false;
  InitParams::Type type_ = InitParams::Type::kWindow;
  InitParams::Ownership ownership_ = InitParams::Ownership::kWidgetOwnsNativeWidget;
  WidgetDelegate* delegate_ = nullptr;
  std::unique_ptr<WidgetDelegate> default_delegate_;  // when the params give none
  std::unique_ptr<NativeWidget> owned_native_widget_;
  NativeWidget* native_widget_ = nullptr;
  std::unique_ptr<View> root_view_;
  NonClientView* non_client_view_ = nullptr;
  View* contents_view_ = nullptr;
  std::unique_ptr<FocusManager> focus_manager_;
  bool closing_ = false;
  WidgetDelegate::ClosedReason closed_reason_ = WidgetDelegate::ClosedReason::kUnspecified;
  bool native_widget_destroyed_ = false;
  bool activatable_ = true;
  bool frameless_ = false;
  bool translucent_ = false;
  std::optional<std::vector<ui::Rect>> shape_;
  std::optional<ui::SizeF> aspect_ratio_;
  FrameType frame_type_ = FrameType::kDefault;
  int frame_type_changes_ = 0;
  std::u16string window_title_;
  int paint_requests_ = 0;
  ui::Rect last_paint_rect_;
  WorkspaceVisibility workspace_visibility_;
  base::ObserverList<WidgetObserver> observers_;
  base::WeakPtrFactory<Widget> weak_factory_{this};
};

}  // namespace platform::views
