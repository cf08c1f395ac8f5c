// The questions a widget asks its owner. Every answer has a default, so a
// delegate overrides only what it decides.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace platform::views {

class ClientView;
class NonClientFrameView;
class View;
class Widget;

class WidgetDelegate {
 public:
  enum class ClosedReason : int32_t {
    kUnspecified = 0,
    kEscKeyPressed = 1,
    kCloseButtonClicked = 2,
    kLostFocus = 3,
    kCancelButtonClicked = 4,
    kAcceptButtonClicked = 5,
  };

  WidgetDelegate() = default;
  virtual ~WidgetDelegate() = default;
  WidgetDelegate(const WidgetDelegate&) = delete;
  WidgetDelegate& operator=(const WidgetDelegate&) = delete;

  // The widget, once it has taken this delegate.
  virtual Widget* GetWidget() { return widget_; }
  virtual const Widget* GetWidget() const { return widget_; }

  // Capabilities. Resize, maximize and minimize are settings the owner
  // changes; a subclass may answer from its own state instead.
  virtual bool CanResize() const { return can_resize_; }
  virtual bool CanMaximize() const { return can_maximize_; }
  virtual bool CanMinimize() const { return can_minimize_; }
  virtual bool CanFullscreen() const { return can_fullscreen_; }
  virtual bool CanActivate() const { return can_activate_; }
  void SetCanResize(bool can) { can_resize_ = can; }
  void SetCanMaximize(bool can) { can_maximize_ = can; }
  void SetCanMinimize(bool can) { can_minimize_ = can; }
  void SetCanFullscreen(bool can) { can_fullscreen_ = can; }
  void SetCanActivate(bool can) { can_activate_ = can; }

  virtual std::u16string GetWindowTitle() const { return title_; }
  void SetTitle(std::u16string title) { title_ = std::move(title); }
  virtual std::u16string GetAccessibleWindowTitle() const { return GetWindowTitle(); }
  virtual bool ShouldShowWindowTitle() const { return true; }

  // The view the client view shows. Null: the widget makes an empty one.
  virtual View* GetContentsView() { return nullptr; }
  virtual View* GetInitiallyFocusedView() { return nullptr; }
  // The two parts of the non-client view; null gives the defaults.
  virtual std::unique_ptr<ClientView> CreateClientView(Widget* widget);
  virtual std::unique_ptr<NonClientFrameView> CreateNonClientFrameView(Widget* widget) {
    return nullptr;
  }
  virtual bool ShouldDescendIntoChildForEventHandling(View* child, const ui::Point& location) {
    return true;
  }

  // Closing: false keeps the widget open.
  virtual bool OnCloseRequested(ClosedReason reason) { return true; }
  // The widget is about to close its native widget.
  virtual void WindowClosing() {}
  virtual void OnWidgetMove() {}
  // A Windows application command (APPCOMMAND_ value): true when handled,
  // false lets the system go on with it.
  virtual bool ExecuteAppCommand(int32_t command_id) { return false; }

  // The widget lets go of its delegate: the registered callbacks run in
  // order, then DeleteDelegate (which deletes it when owned by the widget).
  void RegisterDeleteDelegateCallback(std::function<void()> callback) {
    delete_callbacks_.push_back(std::move(callback));
  }
  void SetOwnedByWidget(bool owned) { owned_by_widget_ = owned; }
  bool owned_by_widget() const { return owned_by_widget_; }

 private:
  friend class Widget;

  // Runs the callbacks; may delete this.
  void DeleteDelegate();

  Widget* widget_ = nullptr;
  bool can_resize_ = false;
  bool can_maximize_ = false;
  bool can_minimize_ = false;
  bool can_fullscreen_ = true;
  bool can_activate_ = true;
  bool owned_by_widget_ = false;
  std::u16string title_;
  std::vector<std::function<void()>> delete_callbacks_;
};

}  // namespace platform::views
