// The views window as a whole: construction from the options, destruction,
// and its answers to the toolkit as the widget's delegate, as a widget
// observer and as a pre-target handler on the native window.
#include "browser/ui/host_window_views.h"

#include <cstdlib>
#include <utility>

#include "browser/ui/caption_button_container.h"
#include "browser/ui/frameless_frame_view.h"
#include "browser/ui/host_frame_view.h"
#include "browser/ui/menu_bar.h"
#include "browser/ui/names.h"
#include "browser/win/app_native_widget.h"
#include "platform/base/strings.h"
#include "platform/ui/accelerator.h"
#include "platform/ui/css_color.h"
#include "platform/ui/keyboard_codes.h"
#include "platform/ui/screen.h"
#include "platform/views/desktop_native_widget.h"
#include "platform/win/shim.h"

namespace brivanel {

namespace views = platform::views;
namespace win = platform::win;
namespace ui = platform::ui;

namespace {

// A system colour (0x00BBGGRR) as an opaque ARGB colour.
uint32_t ArgbFromColorref(win::COLORREF colour) {
  return 0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

// A page's modifier bits as the accelerator's event flags.
int32_t AcceleratorFlagsFromModifiers(int32_t modifiers) {
  int32_t flags = 0;
  if (modifiers & ui::InputEvent::kShiftKey) flags |= ui::EF_SHIFT_DOWN;
  if (modifiers & ui::InputEvent::kControlKey) flags |= ui::EF_CONTROL_DOWN;
  if (modifiers & ui::InputEvent::kAltKey) flags |= ui::EF_ALT_DOWN;
  if (modifiers & ui::InputEvent::kMetaKey) flags |= ui::EF_COMMAND_DOWN;
  return flags;
}

}  // namespace

// The client view: a close the toolkit asks for on the user's behalf goes
// through the window's close protocol; the widget never closes by itself.
class HostWindowViews::HostClientView : public views::ClientView {
 public:
  HostClientView(views::Widget* widget, views::View* root_view, HostWindowViews* window)
      : views::ClientView(widget, root_view), window_(window) {}

  CloseRequestResult OnWindowCloseRequested() override {
    window_->NotifyWindowCloseButtonClicked();
    return CloseRequestResult::kCannotClose;
  }

 private:
  HostWindowViews* window_;
};

std::unique_ptr<HostWindow> HostWindow::Create(const ScriptDictionary& options,
                                               HostWindow* parent) {
  return std::make_unique<HostWindowViews>(options, parent);
}

HostWindowViews* HostWindowViews::FromWidget(views::Widget* widget) {
  return widget ? static_cast<HostWindowViews*>(
                      widget->GetNativeWindowProperty(kHostWindowWidgetProperty))
                : nullptr;
}

HostWindowViews::HostWindowViews(const ScriptDictionary& options, HostWindow* parent)
    : HostWindow(options, parent), root_view_(this) {
  views::Widget* widget = GetWidget();

  options.Get(kTitleOption, &title_);
  bool auto_hide_menu_bar = false;
  if (options.Get(kAutoHideMenuBarOption, &auto_hide_menu_bar))
    root_view_.SetAutoHideMenuBar(auto_hide_menu_bar);
  options.Get(kResizableOption, &resizable_);
  options.Get(kMinimizableOption, &minimizable_);
  options.Get(kMaximizableOption, &maximizable_);
  options.Get(kThickFrameOption, &thick_frame_);
  // A layered window cannot keep a resize border.
  if (transparent()) thick_frame_ = false;

  ReadTitleBarOverlayColors(options);
  if (title_bar_style() == TitleBarStyle::kHidden) set_has_frame(false);

  const std::u16string taskbar_created(win::kTaskbarCreatedMessageName);
  taskbar_created_message_ = win::RegisterWindowMessageW(taskbar_created.c_str());

  if (is_larger_than_screen()) {
    SetContentSizeConstraints(SizeConstraints(
        Size(0, 0), Size(kLargerThanScreenMaximum, kLargerThanScreenMaximum)));
  }

  int32_t width = kDefaultWidth;
  int32_t height = kDefaultHeight;
  options.Get(kWidthOption, &width);
  options.Get(kHeightOption, &height);
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  last_size_ = Size(width, height);

  widget->AddObserver(this);

  views::Widget::InitParams params;
  params.type = views::Widget::InitParams::Type::kWindow;
  params.delegate = this;
  params.ownership = views::Widget::InitParams::Ownership::kWidgetOwnsNativeWidget;
  params.bounds = Rect(0, 0, width, height);
  params.remove_standard_frame = !has_frame();
  if (IsTranslucent()) {
    params.opacity = views::Widget::InitParams::Opacity::kTranslucent;
    if (!has_frame()) params.shadow_type = views::Widget::InitParams::Shadow::kNone;
  }
  bool focusable = true;
  if (options.Get(kFocusableOption, &focusable) && !focusable)
    params.activatable = views::Widget::InitParams::Activatable::kNo;
  if (parent) params.parent = parent->GetNativeWindow();
  params.native_widget = std::make_unique<AppNativeWidget>(this);
  widget->Init(std::move(params));
  widget->SetNativeWindowProperty(kHostWindowWidgetProperty, this);
  // The parent's window owns this one from the start, as the owner handed
  // to window creation would: it stays above the parent and goes with it.
  if (parent && parent->GetAcceleratedWidget() && GetAcceleratedWidget())
    win::SetWindowLongPtrW(GetAcceleratedWidget(), win::GWLP_HWNDPARENT,
                           reinterpret_cast<win::LONG_PTR>(parent->GetAcceleratedWidget()));
  SetCanResizeAndUpdate(resizable_);

  bool fullscreen = false;
  options.Get(kFullScreenOption, &fullscreen);
  std::string window_type;
  options.Get(kWindowTypeOption, &window_type);

  if (!has_frame()) {
    win::DWORD style = win::WS_CAPTION;
    if (resizable_) style |= win::WS_THICKFRAME;
    if (minimizable_) style |= win::WS_MINIMIZEBOX;
    if (maximizable_) style |= win::WS_MAXIMIZEBOX;
    // Without a thick frame only the boxes stay: no caption, no border.
    if (!thick_frame_) style &= win::WS_MINIMIZEBOX | win::WS_MAXIMIZEBOX;
    SetStyle(style);
  }

  win::DWORD ex_style = GetExStyle();
  if (window_type == kToolbarWindowType) ex_style |= win::WS_EX_TOOLWINDOW;
  SetExStyle(ex_style);

  if (has_frame()) {
    widget->set_frame_type(views::Widget::FrameType::kForceNative);
    widget->FrameTypeChanged();
    if (!thick_frame_) SetStyleBit(win::WS_THICKFRAME, false);
  }

  SetContentView(new views::View());

  Size size(width, height);
  if (has_frame()) {
    bool use_content_size = false;
    if (options.Get(kUseContentSizeOption, &use_content_size) && use_content_size) {
      use_content_size_ = true;
      size = ContentBoundsToWindowBounds(Rect(0, 0, width, height)).size();
    }
  }
  widget->CenterWindow(size);

  last_window_state_ = fullscreen ? kStateFullScreen : kStateNormal;

  if (views::NativeWindow* native_window = widget->GetNativeWindow())
    native_window->AddPreTargetHandler(this);

  SetOwnedByWidget(false);
  RegisterDeleteDelegateCallback([this] { OnDelegateDeleted(); });
}

HostWindowViews::~HostWindowViews() {
  views::Widget* widget = GetWidget();
  // A window still open is closed while every part of it is intact: the
  // widget's closing sequence calls back into this object.
  if (widget->is_initialized() && !widget->native_widget_destroyed()) widget->CloseNow();
  widget->RemoveObserver(this);
  SetForwardMouseMessages(false);
  if (views::NativeWindow* native_window = widget->GetNativeWindow())
    native_window->RemovePreTargetHandler(this);
  title_.clear();
  if (big_icon_) win::DestroyIcon(big_icon_);
  if (small_icon_) win::DestroyIcon(small_icon_);
  big_icon_ = small_icon_ = nullptr;
  if (background_brush_) win::DeleteObject(background_brush_);
  background_brush_ = nullptr;
  focused_view_ = nullptr;
}

void HostWindowViews::ReadTitleBarOverlayColors(const ScriptDictionary& options) {
  overlay_button_color_ = ArgbFromColorref(win::GetSysColor(win::COLOR_BTNFACE));
  overlay_symbol_color_ = ArgbFromColorref(win::GetSysColor(win::COLOR_BTNTEXT));
  v8::Local<v8::Value> value;
  ScriptDictionary overlay;
  if (!options.Get(kTitleBarOverlayOption, &value) || !value->IsObject() ||
      !ScriptValueToDictionary(options.isolate(), value, &overlay))
    return;
  std::string text;
  if (overlay.Get(kTitleBarOverlayColorKey, &text)) {
    if (std::optional<uint32_t> color = ui::ParseCssColor(text)) overlay_button_color_ = *color;
  }
  if (overlay.Get(kTitleBarOverlaySymbolColorKey, &text)) {
    if (std::optional<uint32_t> color = ui::ParseCssColor(text)) overlay_symbol_color_ = *color;
  }
}

void HostWindowViews::SetCanResizeAndUpdate(bool can_resize) {
  const bool changed = CanResize() != can_resize;
  SetCanResize(can_resize);
  if (!changed || !GetWidget()->is_initialized()) return;
  // The sizing border and the boxes follow the widget's capabilities; a
  // window without thick frame never gets the border back that way.
  GetWidget()->OnSizeConstraintsChanged();
  if (!thick_frame_) SetStyleBit(win::WS_THICKFRAME, false);
}

void HostWindowViews::SetContentView(views::View* view) {
  views::View* container = root_view_.main_container();
  if (views::View* old = content_view()) {
    container->RemoveChildView(old);
    if (!old->owned_by_client()) delete old;
  }
  set_content_view(view);
  focused_view_ = view;
  if (view) container->AddChildView(view);
  container->Layout();
}

// ---- Widget delegate ---------------------------------------------------------

views::View* HostWindowViews::GetContentsView() { return root_view_.main_container(); }

std::u16string HostWindowViews::GetWindowTitle() const {
  return platform::base::UTF8ToUTF16(title_);
}

std::unique_ptr<views::ClientView> HostWindowViews::CreateClientView(views::Widget* widget) {
  return std::make_unique<HostClientView>(widget, &root_view_, this);
}

std::unique_ptr<views::NonClientFrameView> HostWindowViews::CreateNonClientFrameView(
    views::Widget* widget) {
  auto frame = std::make_unique<HostFrameView>();
  frame->Init(this, widget);
  return frame;
}

HostFrameView* HostWindowViews::GetHostFrameView() const {
  const views::NonClientView* non_client = GetWidget()->non_client_view();
  return non_client ? static_cast<HostFrameView*>(non_client->frame_view()) : nullptr;
}

void HostWindowViews::UpdateCaptionButtons() {
  if (HostFrameView* frame = GetHostFrameView()) {
    if (CaptionButtonContainer* buttons = frame->caption_button_container())
      buttons->UpdateButtons();
  }
}

bool HostWindowViews::ShouldDescendIntoChildForEventHandling(views::View* child,
                                                             const Point& location) {
  return NonClientHitTest(location) == 0;
}

void HostWindowViews::OnWidgetMove() { NotifyWindowMove(); }

int32_t HostWindowViews::ResizingBorderHitTest(const Point& point) {
  views::Widget* widget = GetWidget();
  if (has_frame() || !widget->non_client_view()) return 0;
  return static_cast<FramelessFrameView*>(widget->non_client_view()->frame_view())
      ->ResizingBorderHitTest(point);
}

// ---- Widget observer -----------------------------------------------------------

void HostWindowViews::OnWidgetActivationChanged(views::Widget* widget, bool active) {
  if (widget != GetWidget()) return;
  const platform::base::WeakPtr<HostWindow> self = GetWeakPtr();
  if (active) {
    if (behind_taskbar_) {
      const win::HWND taskbar = win::FindWindowW(win::kTaskbarClassName, nullptr);
      win::SetWindowPos(GetAcceleratedWidget(), taskbar, 0, 0, 0, 0,
                        win::SWP_NOSIZE | win::SWP_NOMOVE | win::SWP_NOACTIVATE);
    }
    NotifyWindowFocus();
  } else {
    NotifyWindowBlur();
    if (self && IsMenuBarAutoHide() && IsMenuBarVisible()) SetMenuBarVisibility(false);
    // Leaving the window ends the menu bar's keyboard focus.
    if (self && root_view_.menu_bar()) root_view_.menu_bar()->RemovePaneFocus();
  }
  if (self) root_view_.ResetAltState();
}

void HostWindowViews::OnWidgetBoundsChanged(views::Widget* widget, const Rect&) {
  if (widget != GetWidget()) return;
  const Size size = GetBounds().size();
  if (std::abs(size.width() - last_size_.width()) < kResizeNoticeThreshold &&
      std::abs(size.height() - last_size_.height()) < kResizeNoticeThreshold)
    return;
  last_size_ = size;
  NotifyWindowResize();
}

void HostWindowViews::OnWidgetDestroying(views::Widget* widget) {
  if (widget != GetWidget()) return;
  if (views::NativeWindow* native_window = widget->GetNativeWindow())
    native_window->RemovePreTargetHandler(this);
}

void HostWindowViews::OnWidgetDestroyed(views::Widget* widget) {
  if (widget != GetWidget()) return;
  widget_destroyed_ = true;
}

HostWindowViews* HostWindowViews::GetLiveParent() {
  // The stored parent is a plain pointer; follow it through a weak one,
  // taken anew whenever the link changes.
  if (parent() != watched_parent_) {
    watched_parent_ = parent();
    live_parent_ = watched_parent_ ? watched_parent_->GetWeakPtr()
                                   : platform::base::WeakPtr<HostWindow>();
  }
  // Every host window is a views one.
  return static_cast<HostWindowViews*>(live_parent_.get());
}

void HostWindowViews::OnDelegateDeleted() {
  HostWindowViews* parent_window = is_modal() ? GetLiveParent() : nullptr;
  if (parent_window) {
    if (counted_on_parent_) {
      counted_on_parent_ = false;
      parent_window->DecrementChildModals();
    }
    parent_window->Focus(true);
  }
  NotifyWindowClosed();
}

// ---- Events ----------------------------------------------------------------------

void HostWindowViews::OnMouseEvent(ui::MouseEvent* event) {
  // An Alt press followed by a click does not toggle the menu bar.
  if (event->type() == ui::InputEvent::kMouseDown) root_view_.ResetAltState();
}

void HostWindowViews::HandleKeyboardEvent(const ui::NativeKeyboardEvent& event) {
  if (widget_destroyed_) return;
  // The handlers the keys reach run as this window's.
  RootView::ScopedActivationWindow scope(this);
  if (event.type() == ui::InputEvent::kRawKeyDown) {
    if (views::FocusManager* focus_manager = GetWidget()->GetFocusManager()) {
      const platform::base::WeakPtr<HostWindow> self = GetWeakPtr();
      const bool handled = focus_manager->ProcessAccelerator(
          ui::Accelerator(static_cast<uint16_t>(event.windows_key_code),
                          AcceleratorFlagsFromModifiers(event.modifiers())));
      if (!self || widget_destroyed_) return;
      // A key an accelerator used is no part of a lone Alt press (Alt
      // itself, when it took the menu bar's focus away, must not give it
      // back on its release).
      if (handled) {
        root_view_.ResetAltState();
        return;
      }
    }
  }
  root_view_.HandleKeyboardEvent(event);
}

}  // namespace brivanel
