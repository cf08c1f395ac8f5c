#include "platform/views/widget.h"

#include "platform/base/logging.h"
#include "platform/views/headless_native_widget.h"
#include "platform/views/hit_test.h"
#include "platform/views/layout_manager.h"
#include "platform/views/views_delegate.h"
#include "platform/views/widget_focus_manager.h"

namespace platform::views {

namespace {

constexpr std::string_view kWidgetProperty = "__platform_views_widget__";

// Fills the widget: the root view holds the non-client view.
class WidgetRootView : public View {
 public:
  static constexpr std::string_view kViewClassName = "WidgetRootView";
  std::string_view GetClassName() const override { return kViewClassName; }
};

}  // namespace

Widget::Widget() = default;

Widget::~Widget() {
  // Deleting a widget whose window is still open closes the window first,
  // with the full notification sequence, while every member is intact.
  if (initialized_ && !native_widget_destroyed_ && native_widget_) {
    ownership_ = InitParams::Ownership::kWidgetOwnsNativeWidget;  // no self-delete
    native_widget_->CloseNow();
  }
  weak_factory_.InvalidateWeakPtrs();
}

Widget* Widget::GetWidgetForNativeWindow(NativeWindow* window) {
  return window ? static_cast<Widget*>(window->GetProperty(kWidgetProperty)) : nullptr;
}

void Widget::Init(InitParams params) {
  CHECK(!initialized_) << "a widget is initialised once";
  initialized_ = true;
  // The hook may edit params, for example to supply native_widget, so nothing is copied out of
  // them before it. The delegate passed to it may be null, as the fallback is made below.
  if (ViewsDelegate* views_delegate = ViewsDelegate::GetInstance())
    views_delegate->OnBeforeWidgetInit(&params, params.delegate);
  type_ = params.type;
  ownership_ = params.ownership;
  delegate_ = params.delegate;
  if (!delegate_) {
    default_delegate_ = std::make_unique<WidgetDelegate>();
    delegate_ = default_delegate_.get();
  }
  delegate_->widget_ = this;
  owned_native_widget_ = params.native_widget ? std::move(params.native_widget)
                                              : std::make_unique<HeadlessNativeWidget>();
  native_widget_ = owned_native_widget_.get();
  shape_ = params.shape;
  // Left at kDefault, a kTooltip or kControl widget cannot be activated and other types can; an
  // explicit choice wins over the type.
  activatable_ = params.activatable == InitParams::Activatable::kDefault
                     ? (params.type != InitParams::Type::kTooltip &&
                        params.type != InitParams::Type::kControl)
                     : params.activatable == InitParams::Activatable::kYes;
  // Type kWindowFrameless counts as frameless here even with remove_standard_frame clear, while
  // the native widget is given that flag alone.
  frameless_ = params.remove_standard_frame || params.type == InitParams::Type::kWindowFrameless;
  translucent_ = params.transparent();
  if (frameless_) frame_type_ = FrameType::kForceCustom;
  focus_manager_ = std::make_unique<FocusManager>();

  NativeWidgetInitParams native_params;
  native_params.bounds = params.bounds;
  native_params.frameless = params.remove_standard_frame;
  native_params.transparent = params.transparent();
  native_params.activatable = activatable_;
  native_params.z_order = params.z_order;
  native_params.parent = params.parent;
  // The tree does not exist yet: a size callback arriving during this call finds root_view_ null,
  // and LayoutRootView() returns at once. The layout at the end of Init() makes up for it.
  native_widget_->InitNativeWidget(this, native_params);
  if (NativeWindow* window = native_widget_->GetNativeWindow()) {
    window->SetProperty(kWidgetProperty, this);
  }
  if (shape_) native_widget_->SetShape(shape_);

  // The view tree: root -> non-client view (frame view, client view).
  root_view_ = std::make_unique<WidgetRootView>();
  // Set before children are added, so GetWidget() answers for the non-client view as soon as it is
  // attached.
  root_view_->set_widget(this);
  root_view_->SetLayoutManager(std::make_unique<FillLayout>());
  contents_view_ = delegate_->GetContentsView();
  if (!contents_view_) {
    auto empty = std::make_unique<View>();
    contents_view_ = empty.release();  // owned by the client view's tree
  }
  std::unique_ptr<ClientView> client = delegate_->CreateClientView(this);
  std::unique_ptr<NonClientFrameView> frame = delegate_->CreateNonClientFrameView(this);
  non_client_view_ =
      root_view_->AddChildView(std::make_unique<NonClientView>(std::move(frame), std::move(client)));
  UpdateWindowTitle();
  LayoutRootView();
}

NativeWindow* Widget::GetNativeWindow() const {
  return native_widget_destroyed_ || !native_widget_ ? nullptr : native_widget_->GetNativeWindow();
}

Compositor* Widget::GetCompositor() const {
  return native_widget_destroyed_ || !native_widget_ ? nullptr : native_widget_->GetCompositor();
}

void Widget::LayoutRootView() {
  if (!root_view_ || native_widget_destroyed_) return;
  const ui::Rect client = native_widget_->GetClientAreaBoundsInScreen();
  root_view_->SetBoundsRect(ui::Rect(0, 0, client.width(), client.height()));
  // SetBoundsRect() lays out on a new size or a pending mark; this catches a tree marked again
  // during that pass. root_view_ is tested again since a layout may have closed the window.
  if (root_view_ && root_view_->needs_layout()) root_view_->Layout();
}

template <typename F>
void Widget::NotifyObservers(F f) {
  for (WidgetObserver& observer : observers_) f(observer);
}

// The delegate may refuse first, then the client view. closing_ is set only after both agree, so a
// refused close can be tried again; closed_reason_ is stored earlier and keeps the reason of a
// refused attempt.
void Widget::CloseWithReason(WidgetDelegate::ClosedReason reason) {
  if (!initialized_ || closing_ || native_widget_destroyed_) return;
  closed_reason_ = reason;
  base::WeakPtr<Widget> self = GetWeakPtr();
  if (delegate_ && !delegate_->OnCloseRequested(reason)) return;
  if (!self) return;
  if (non_client_view_ &&
      non_client_view_->OnWindowCloseRequested() == ClientView::CloseRequestResult::kCannotClose) {
    return;
  }
  // Either question may have run code that closed the window or began another close.
  if (!self || closing_ || native_widget_destroyed_) return;
  closing_ = true;
  NotifyObservers([this](WidgetObserver& o) { o.OnWidgetClosing(this); });
  if (!self || native_widget_destroyed_) return;
  native_widget_->Close();
}

// Skips both questions and the OnWidgetClosing notice that CloseWithReason() sends.
void Widget::CloseNow() {
  if (!initialized_ || native_widget_destroyed_) return;
  closing_ = true;
  native_widget_->CloseNow();
}

void Widget::Show() {
  if (native_widget_destroyed_) return;
  ShowWithState(IsMaximized() ? ShowState::kMaximized : IsFullscreen() ? ShowState::kFullscreen
                                                                        : ShowState::kNormal);
}

void Widget::ShowInactive() { ShowWithState(ShowState::kInactive); }

void Widget::ShowWithState(ShowState state, const ui::Rect& restore_bounds) {
  if (native_widget_destroyed_) return;
  // Showing a widget that cannot be activated must not ask for activation, so kNormal or
  // kMaximized becomes kInactive; kMinimized passes unchanged.
  if (!CanActivate() && state != ShowState::kMinimized) state = ShowState::kInactive;
  native_widget_->Show(state, restore_bounds);
}

void Widget::Hide() {
  if (!native_widget_destroyed_) native_widget_->Hide();
}

bool Widget::IsVisible() const { return !native_widget_destroyed_ && native_widget_->IsVisible(); }

void Widget::Activate() {
  if (!native_widget_destroyed_ && CanActivate()) native_widget_->Activate();
}

void Widget::Deactivate() {
  if (!native_widget_destroyed_) native_widget_->Deactivate();
}

bool Widget::IsActive() const { return !native_widget_destroyed_ && native_widget_->IsActive(); }

bool Widget::CanActivate() const { return activatable_ && (!delegate_ || delegate_->CanActivate()); }

void Widget::Maximize() {
  if (!native_widget_destroyed_) native_widget_->Maximize();
}
void Widget::Minimize() {
  if (!native_widget_destroyed_) native_widget_->Minimize();
}
void Widget::Restore() {
  if (!native_widget_destroyed_) native_widget_->Restore();
}
bool Widget::IsMaximized() const { return !native_widget_destroyed_ && native_widget_->IsMaximized(); }
bool Widget::IsMinimized() const { return !native_widget_destroyed_ && native_widget_->IsMinimized(); }
void Widget::SetFullscreen(bool fullscreen, int64_t target_display_id) {
  // Asking for the current state does nothing, even with another target_display_id.
  if (native_widget_destroyed_ || fullscreen == IsFullscreen()) return;
  native_widget_->SetFullscreen(fullscreen, target_display_id);
}
bool Widget::IsFullscreen() const {
  return !native_widget_destroyed_ && native_widget_->IsFullscreen();
}
ui::Rect Widget::GetRestoredBounds() const {
  return native_widget_destroyed_ ? ui::Rect() : native_widget_->GetRestoredBounds();
}

void Widget::SetBounds(const ui::Rect& bounds) {
  if (!native_widget_destroyed_) native_widget_->SetBounds(bounds);
}

void Widget::SetSize(const ui::Size& size) {
  SetBounds(ui::Rect(GetWindowBoundsInScreen().origin(), size));
}

void Widget::CenterWindow(const ui::Size& size) {
  if (!native_widget_destroyed_) native_widget_->CenterWindow(size);
}

ui::Rect Widget::GetWindowBoundsInScreen() const {
  return native_widget_destroyed_ ? ui::Rect() : native_widget_->GetWindowBoundsInScreen();
}

ui::Rect Widget::GetClientAreaBoundsInScreen() const {
  return native_widget_destroyed_ ? ui::Rect() : native_widget_->GetClientAreaBoundsInScreen();
}

ui::Size Widget::GetMinimumSize() const {
  return non_client_view_ ? non_client_view_->GetMinimumSize() : ui::Size();
}

ui::Size Widget::GetMaximumSize() const {
  return non_client_view_ ? non_client_view_->GetMaximumSize() : ui::Size();
}

void Widget::OnSizeConstraintsChanged() {
  if (!native_widget_destroyed_) native_widget_->SizeConstraintsChanged();
}

void Widget::SetZOrderLevel(ZOrderLevel level) {
  if (!native_widget_destroyed_) native_widget_->SetZOrderLevel(level);
}

ZOrderLevel Widget::GetZOrderLevel() const {
  return native_widget_destroyed_ ? ZOrderLevel::kNormal : native_widget_->GetZOrderLevel();
}

void Widget::SetShape(std::optional<std::vector<ui::Rect>> shape) {
  shape_ = std::move(shape);
  if (!native_widget_destroyed_) native_widget_->SetShape(shape_);
}

void Widget::SetAspectRatio(const ui::SizeF& ratio) {
  // A zero in either dimension removes the constraint: (16, 9) is kept, while (16, 0) clears it
  // and passes an empty ratio on.
  if (ratio.width() == 0 || ratio.height() == 0) {
    aspect_ratio_.reset();
  } else {
    aspect_ratio_ = ratio;
  }
  if (!native_widget_destroyed_) native_widget_->SetAspectRatio(aspect_ratio_);
}

void Widget::FrameTypeChanged() {
  ++frame_type_changes_;
  if (!native_widget_destroyed_) native_widget_->FrameTypeChanged();
}

void Widget::SetNativeWindowProperty(std::string_view name, void* value) {
  if (NativeWindow* window = GetNativeWindow()) window->SetProperty(name, value);
}

void* Widget::GetNativeWindowProperty(std::string_view name) const {
  NativeWindow* window = GetNativeWindow();
  return window ? window->GetProperty(name) : nullptr;
}

void Widget::UpdateWindowTitle() {
  if (!delegate_) return;
  window_title_ = delegate_->GetWindowTitle();
  if (!native_widget_destroyed_) native_widget_->UpdateWindowTitle(window_title_);
}

void Widget::FlashFrame(bool flash) {
  if (!native_widget_destroyed_ && native_widget_) native_widget_->FlashFrame(flash);
}

// Records the request without painting; the new rectangle replaces the previous one and is not
// merged with it.
void Widget::SchedulePaintInRect(const ui::Rect& rect) {
  ++paint_requests_;
  last_paint_rect_ = rect;
}

int32_t Widget::GetNonClientComponent(const ui::Point& point) {
  if (!non_client_view_) return HTNOWHERE;
  return non_client_view_->NonClientHitTest(point);
}

void Widget::OnNativeWidgetActivationChanged(bool active) {
  // The window gaining the focus, or none: read before the observers run,
  // since they may end this widget.
  NativeWindow* focused = active ? GetNativeWindow() : nullptr;
  NotifyObservers([this, active](WidgetObserver& o) { o.OnWidgetActivationChanged(this, active); });
  WidgetFocusManager::GetInstance()->OnNativeFocusChanged(focused);
}

void Widget::OnNativeWidgetVisibilityChanged(bool visible) {
  NotifyObservers([this, visible](WidgetObserver& o) { o.OnWidgetVisibilityChanged(this, visible); });
}

void Widget::OnNativeWidgetMove() {
  base::WeakPtr<Widget> self = GetWeakPtr();
  if (delegate_) delegate_->OnWidgetMove();
  if (!self) return;
  // Read once, so that observers in this round get the same bounds even if one of them moves the
  // window.
  const ui::Rect bounds = GetWindowBoundsInScreen();
  NotifyObservers([this, &bounds](WidgetObserver& o) { o.OnWidgetBoundsChanged(this, bounds); });
}

// The argument is ignored: LayoutRootView() reads the client size from the native widget. Layout
// comes before the notice so that observers find the views already resized.
void Widget::OnNativeWidgetSizeChanged(const ui::Size&) {
  base::WeakPtr<Widget> self = GetWeakPtr();
  LayoutRootView();
  if (!self) return;
  const ui::Rect bounds = GetWindowBoundsInScreen();
  NotifyObservers([this, &bounds](WidgetObserver& o) { o.OnWidgetBoundsChanged(this, bounds); });
}

void Widget::OnNativeWidgetShowStateChanged() {
  NotifyObservers([this](WidgetObserver& o) { o.OnWidgetShowStateChanged(this); });
}

bool Widget::OnNativeWidgetCloseRequested() {
  base::WeakPtr<Widget> self = GetWeakPtr();
  Close();
  // True means the close was accepted or was already under way. False covers a refusal and also a
  // widget deleted during Close(), whose members must not be read.
  return self && closing_;
}

void Widget::OnNativeWidgetDestroying() {
  // Set here too, for a window destroyed without CloseWithReason(); a close requested by an
  // observer now returns early.
  closing_ = true;
  base::WeakPtr<Widget> self = GetWeakPtr();
  NotifyObservers([this](WidgetObserver& o) { o.OnWidgetDestroying(this); });
  if (!self) return;
  if (delegate_) delegate_->WindowClosing();
}

// Focus is cleared while the focused view still exists. The raw pointers are nulled before the
// tree goes, so methods that test them do not reach a dying view.
void Widget::DestroyRootView() {
  if (focus_manager_) focus_manager_->ClearFocus();
  // Views owned by their client are let go, the rest deleted with the tree.
  non_client_view_ = nullptr;
  contents_view_ = nullptr;
  root_view_.reset();
}

void Widget::OnNativeWidgetDestroyed() {
  // Set first, so that view destructors and observers calling back into the widget get empty
  // answers instead of reaching the native widget.
  native_widget_destroyed_ = true;
  base::WeakPtr<Widget> self = GetWeakPtr();
  DestroyRootView();
  NotifyObservers([this](WidgetObserver& o) { o.OnWidgetDestroyed(this); });
  if (!self) return;
  WidgetDelegate* delegate = delegate_;
  // Cleared before the call, since the delegate may delete itself and must not be reached through
  // the widget afterwards.
  delegate_ = nullptr;
  if (delegate) delegate->DeleteDelegate();  // may delete the delegate, or this widget
  if (!self) return;
  default_delegate_.reset();
  // This comes last, as no member may be touched after it. The destructor skips CloseNow() because
  // native_widget_destroyed_ is set. When the destructor itself began the close, it has already
  // changed ownership_, so the widget is not deleted twice.
  if (ownership_ == InitParams::Ownership::kNativeWidgetOwnsWidget) delete this;
}

}  // namespace platform::views
