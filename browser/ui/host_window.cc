/*
 * Holds the shared half of a host window: it stores creation options, keeps size limits, combines
 * hit tests and throttling wishes, and passes window events to observers. The constructor only
 * stores values. InitFromOptions later pushes the remaining options through the virtual
 * operations, so it needs the complete object. The size and position setters all end in the
 * virtual SetBounds, and limits are stored as one kind and converted when the other is read. Each
 * event goes through ForEachObserver, during which an observer may delete the window, so code that
 * continues after a walk must first check a weak pointer of its own.
 */
#include "browser/ui/host_window.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "browser/app_lifecycle.h"
#include "browser/ui/all_windows_list.h"
#include "browser/ui/names.h"
#include "common/application_identity.h"
#include "common/bindings/color_util.h"
#include "platform/base/strings.h"
#include "platform/ui/screen.h"
#include "platform/views/hit_test.h"
#include "platform/win/shim.h"

namespace brivanel {
namespace {

using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

// Only goes up: the destructor leaves it alone, so it is not the number of open windows.
int32_t g_construction_count = 0;

// Width and height cut so that the far edges stay within the int32 range.
Rect FitInRange(const Point& origin, const Size& size) {
  // With x at 2147483000 and a width of 1000, only 647 remain before the int32 maximum, so the
  // width becomes 647. An origin of 0 or below is skipped because it leaves enough room, and
  // subtracting a negative one would itself overflow.
  int32_t width = size.width();
  int32_t height = size.height();
  if (origin.x > 0) width = std::min(width, kInt32Max - origin.x);
  if (origin.y > 0) height = std::min(height, kInt32Max - origin.y);
  return Rect(origin, Size(width, height));
}

// A maximum dimension of 0 is no limit and must stay one when the frame is
// added or taken away.
Size KeepUnbounded(const Size& converted, const Size& original) {
  // With a frame that adds 16 by 39, a maximum of 800 by 0 converts to 816 by 39. The height was
  // no limit before, so the result is 816 by 0; otherwise the window would be held to a height of
  // 39.
  return Size(original.width() == SizeConstraints::kUnbounded ? 0 : converted.width(),
              original.height() == SizeConstraints::kUnbounded ? 0 : converted.height());
}

}  // namespace

HostWindow::HostWindow() : HostWindow(ScriptDictionary(), nullptr) {}

HostWindow::HostWindow(const ScriptDictionary& options, HostWindow* parent)
    : widget_(std::make_unique<platform::views::Widget>()), parent_(parent) {
  ++g_construction_count;

  options.Get(kFrameOption, &has_frame_);
  options.Get(kTransparentOption, &transparent_);
  options.Get(kLargerThanScreenOption, &larger_than_screen_);
  std::string style;
  // Any other text, like a missing option, leaves the normal style.
  if (options.Get(kTitleBarStyleOption, &style) && style == kTitleBarStyleHidden)
    title_bar_style_ = TitleBarStyle::kHidden;
  options.Get(kBackgroundMaterialOption, &background_material_);
  v8::Local<v8::Value> overlay;
  // A boolean switches the overlay directly. An object switches it on even when it gives no
  // height, which then stays 0. Null, numbers and strings are neither and leave it off.
  if (options.Get(kTitleBarOverlayOption, &overlay)) {
    if (overlay->IsBoolean()) {
      title_bar_overlay_ = overlay->IsTrue();
    } else if (overlay->IsObject()) {
      title_bar_overlay_ = true;
      ScriptDictionary(options.isolate(), overlay.As<v8::Object>())
          .Get(kTitleBarOverlayHeightKey, &title_bar_overlay_height_);
    }
  }
  // Without a parent the option is not read at all, so such a window is never modal.
  if (parent) options.Get(kModalOption, &is_modal_);

  // The derived class is not constructed yet, so a virtual call made on the window from inside
  // AddWindow would run the base defaults.
  AllWindowsList::AddWindow(this);
}

HostWindow::~HostWindow() {
  // The widget has this object as its delegate, so its native side is closed while the members
  // still exist. The derived part is already gone here, and virtual calls that come back during
  // the close reach the base versions.
  if (widget_->is_initialized() && !widget_->native_widget_destroyed()) widget_->CloseNow();
  // Does nothing when the closed notice has already gone out, for instance during the close above.
  NotifyWindowClosed();
  // Weak pointers still work while the closed notice runs; from here on the outstanding ones read
  // as null, before the members are torn down.
  weak_factory_.InvalidateWeakPtrs();
}

int32_t HostWindow::GetConstructionCount() { return g_construction_count; }

// For most options an absent value means no call, so the implementation's own default stands. The
// size constraints, full-screenable, the background colour and the title are set on each run,
// whatever the options hold.
void HostWindow::InitFromOptions(const ScriptDictionary& options) {
  int32_t x = 0;
  int32_t y = 0;
  bool center = false;
  // A position needs both coordinates. With only one of them the window is centred if that is
  // asked for, and otherwise stays where it is.
  if (options.Get(kXOption, &x) && options.Get(kYOption, &y)) {
    // Twice: the first move may land the window on a display of another
    // scale, which changes how the same point converts.
    SetPosition({x, y}, false);
    SetPosition({x, y}, false);
  } else if (options.Get(kCenterOption, &center) && center) {
    Center();
  }

  bool use_content_size = false;
  options.Get(kUseContentSizeOption, &use_content_size);
  // The kind read here is the kind written back below, because the base setters drop the other
  // kind when one is stored.
  SizeConstraints constraints =
      use_content_size ? GetContentSizeConstraints() : GetSizeConstraints();
  {
    // Starting from the current minimum lets one option change one dimension: a lone minimum width
    // of 300 over a minimum of 0 by 0 gives 300 by 0.
    int32_t width = constraints.GetMinimumSize().width();
    int32_t height = constraints.GetMinimumSize().height();
    options.Get(kMinWidthOption, &width);
    options.Get(kMinHeightOption, &height);
    constraints.set_minimum_size(Size(width, height));  // below 0 becomes 0
  }
  {
    // Turns 0 and negative values into the explicit no-limit value. It is applied to the old
    // maximum and again to the result, since an option can bring in a 0 or a negative number too.
    auto limit = [](int32_t value) { return value <= 0 ? SizeConstraints::kNoLimit : value; };
    const Size& old_maximum = constraints.GetMaximumSize();
    int32_t width = limit(old_maximum.width());
    int32_t height = limit(old_maximum.height());
    const bool has_width = options.Get(kMaxWidthOption, &width);
    const bool has_height = options.Get(kMaxHeightOption, &height);
    // With neither option given, the maximum is rewritten only if both old dimensions were
    // limited; otherwise it stays exactly as it was read. A lone maximum width of 800 over 0 by 0
    // sets 800 and no limit on height.
    if (has_width || has_height || (old_maximum.width() > 0 && old_maximum.height() > 0))
      constraints.set_maximum_size(Size(limit(width), limit(height)));
  }
  if (use_content_size)
    SetContentSizeConstraints(constraints);
  else
    SetSizeConstraints(constraints);

  bool flag = false;
  if (options.Get(kClosableOption, &flag)) SetClosable(flag);
  if (options.Get(kMovableOption, &flag)) SetMovable(flag);
  if (options.Get(kHasShadowOption, &flag)) SetHasShadow(flag);
  double opacity = 1.0;
  if (options.Get(kOpacityOption, &opacity)) SetOpacity(opacity);
  if (options.Get(kAlwaysOnTopOption, &flag) && flag)
    SetAlwaysOnTop(true, std::string(kFloatingLevel), 0);

  bool fullscreen = false;
  bool fullscreenable = true;
  options.Get(kFullScreenOption, &fullscreen);
  options.Get(kFullScreenableOption, &fullscreenable);
  // Comes before the request for full screen, so an implementation that consults this permission
  // finds the option's value. An absent option counts as true.
  SetFullScreenable(fullscreenable);
  if (fullscreen) SetFullScreen(true);

  if (options.Get(kResizableOption, &flag)) SetResizable(flag);
  if (options.Get(kSkipTaskbarOption, &flag)) SetSkipTaskbar(flag);
  if (options.Get(kFullScreenSwitchOption, &flag) && flag) SetFullScreenSwitch(true);

  // The text read at construction, which the views window turns into the
  // system backdrop.
  std::string material = background_material_;
  if (options.Get(kBackgroundMaterialOption, &material)) SetBackgroundMaterial(material);

  std::string color_text;
  // IsTranslucent reads the material text, so the default is chosen after the call above that may
  // store a new one. A translucent window starts fully transparent, since an opaque colour would
  // cover what should show through.
  uint32_t color = IsTranslucent() ? 0x00000000u : kOpaqueWhite;
  if (options.Get(kBackgroundColorOption, &color_text)) color = ParseColorString(color_text);
  SetBackgroundColor(color);

  AppLifecycle* lifecycle = AppLifecycle::Get();
  std::string title = lifecycle ? lifecycle->GetName() : GetApplicationName();
  options.Get(kTitleOption, &title);
  SetTitle(title);

  bool show = true;
  options.Get(kShowOption, &show);
  // Showing comes last, so position, limits, material, colour and title have been applied before
  // the window first appears.
  if (show) Show();
}

bool HostWindow::IsTranslucent() const {
  // An empty material text counts as no material; that is the state of a window whose option was
  // never given.
  return transparent_ ||
         (!background_material_.empty() && background_material_ != kNoBackgroundMaterial);
}

bool HostWindow::IsNormal() const { return !IsMinimized() && !IsMaximized() && !IsFullScreen(); }

void HostWindow::SetAccessibleTitle(const std::string& title) {
  accessible_title_ = platform::base::UTF8ToUTF16(title);
}

std::string HostWindow::GetAccessibleTitle() const {
  return platform::base::UTF16ToUTF8(accessible_title_);
}

std::u16string HostWindow::GetAccessibleWindowTitle() const {
  // Empty means unset, so setting an empty accessible title brings the default one back.
  if (!accessible_title_.empty()) return accessible_title_;
  return WidgetDelegate::GetAccessibleWindowTitle();
}

// ---- Size and position ------------------------------------------------------

void HostWindow::SetSize(const Size& size, bool animate) {
  SetBounds(FitInRange(GetPosition(), size), animate);
}

Size HostWindow::GetSize() const { return GetBounds().size(); }

void HostWindow::SetPosition(const Point& position, bool animate) {
  // The size passes through the range check as well: a position very near the int32 maximum
  // narrows the window instead of overflowing its far edge.
  SetBounds(FitInRange(position, GetSize()), animate);
}

Point HostWindow::GetPosition() const { return GetBounds().origin(); }

void HostWindow::SetContentSize(const Size& size, bool animate) {
  // Only the size of the converted rectangle is used, so converting at the origin is enough;
  // SetSize then keeps the window's current position.
  Rect bounds = ContentBoundsToWindowBounds(Rect(Point{}, size));
  SetSize(bounds.size(), animate);
}

void HostWindow::SetContentBounds(const Rect& bounds, bool animate) {
  SetBounds(ContentBoundsToWindowBounds(bounds), animate);
}

Size HostWindow::GetContentSizeFromBounds() const { return GetContentBounds().size(); }

void HostWindow::SetSizeConstraintsBase(const SizeConstraints& constraints) {
  size_constraints_ = constraints;
  // The getters return a stored value of their own kind before they try a conversion, so leaving
  // the old content limits here would make them win over the new window limits.
  content_size_constraints_.reset();
  NotifyTrackLimitsChanged();
}

void HostWindow::SetContentSizeConstraintsBase(const SizeConstraints& constraints) {
  content_size_constraints_ = constraints;
  size_constraints_.reset();
  NotifyTrackLimitsChanged();
}

void HostWindow::NotifyTrackLimitsChanged() {
  // The native window asks the limits on each drag, but what shows it
  // (a window manager's size hints) must hear that they changed.
  if (platform::win::HWND hwnd = GetAcceleratedWidget())
    platform::win::NotifyTrackLimitsChanged(hwnd);
}

SizeConstraints HostWindow::GetSizeConstraintsBase() const {
  // Limits stored as window limits come back unchanged. Content limits are converted anew on each
  // read, so the answer follows whatever ContentBoundsToWindowBounds gives at that moment.
  if (size_constraints_) return *size_constraints_;
  SizeConstraints result;
  if (!content_size_constraints_) return result;
  const SizeConstraints& content = *content_size_constraints_;
  if (content.HasMaximumSize()) {
    const Size& maximum = content.GetMaximumSize();
    result.set_maximum_size(
        KeepUnbounded(ContentBoundsToWindowBounds(Rect(Point{}, maximum)).size(), maximum));
  }
  // Here 0 is a real size, not a missing limit, so it is converted like any other: with a frame of
  // 16 by 39, a content minimum of 300 by 0 becomes 316 by 39.
  if (content.HasMinimumSize())
    result.set_minimum_size(
        ContentBoundsToWindowBounds(Rect(Point{}, content.GetMinimumSize())).size());
  return result;
}

SizeConstraints HostWindow::GetContentSizeConstraintsBase() const {
  // The reverse of GetSizeConstraintsBase, taking the frame away: with a frame of 16 by 39, a
  // window maximum of 816 by 0 becomes 800 by 0.
  if (content_size_constraints_) return *content_size_constraints_;
  SizeConstraints result;
  if (!size_constraints_) return result;
  const SizeConstraints& window = *size_constraints_;
  if (window.HasMaximumSize()) {
    const Size& maximum = window.GetMaximumSize();
    result.set_maximum_size(
        KeepUnbounded(WindowBoundsToContentBounds(Rect(Point{}, maximum)).size(), maximum));
  }
  if (window.HasMinimumSize())
    result.set_minimum_size(
        WindowBoundsToContentBounds(Rect(Point{}, window.GetMinimumSize())).size());
  return result;
}

void HostWindow::SetMinimumSize(const Size& size) {
  // Reading as window limits and storing the result changes the kind: a window that had content
  // limits has window limits afterwards, and its old content maximum is fixed at the size the
  // conversion gives now.
  SizeConstraints constraints = GetSizeConstraintsBase();
  constraints.set_minimum_size(size);
  SetSizeConstraintsBase(constraints);
}

Size HostWindow::GetMinimumSize() const { return GetSizeConstraintsBase().GetMinimumSize(); }

void HostWindow::SetMaximumSize(const Size& size) {
  // Changes the stored kind in the same way as SetMinimumSize, carrying the converted minimum
  // along.
  SizeConstraints constraints = GetSizeConstraintsBase();
  constraints.set_maximum_size(size);
  SetSizeConstraintsBase(constraints);
}

Size HostWindow::GetMaximumSize() const { return GetSizeConstraintsBase().GetMaximumSize(); }

Size HostWindow::GetContentMinimumSize() const {
  // Goes through the virtual getter, so an implementation's override takes part; GetMinimumSize
  // reads the stored limits directly.
  return GetContentSizeConstraints().GetMinimumSize();
}

Size HostWindow::GetContentMaximumSize() const {
  const SizeConstraints constraints = GetContentSizeConstraints();
  Size maximum = constraints.GetMaximumSize();
  if (constraints.HasMaximumSize() && transparent_) {
    // A transparent window cannot be made smaller than this on the system;
    // a limit below it would never be met. Unlimited dimensions stay so.
    const platform::ui::Screen* screen = platform::ui::Screen::GetScreen();
    // The floor is physical, so its DIP size depends on the display: 64 pixels are 32 DIP at scale
    // 2, where a content maximum of 20 by 0 is answered as 32 by 0.
    const Size floor = platform::ui::Screen::ScreenToDIPSize(
        screen->GetDisplayMatching(GetBounds()),
        Size(kTransparentMinimumMaximumPixels, kTransparentMinimumMaximumPixels));
    if (maximum.width() > 0) maximum.set_width(std::max(maximum.width(), floor.width()));
    if (maximum.height() > 0) maximum.set_height(std::max(maximum.height(), floor.height()));
  }
  return maximum;
}

// ---- Hit testing and throttling -----------------------------------------------

int32_t HostWindow::NonClientHitTest(const Point& point) {
  // The border is asked first, so a draggable region that reaches the window's edge does not take
  // away the resize handle there.
  if (!has_frame_ && IsResizable()) {
    const int32_t code = ResizingBorderHitTest(point);
    if (code != platform::views::HTNOWHERE) return code;
  }
  // The widget is asked for its state only while its native side exists. In full screen the
  // providers are skipped, so no page region can act as a caption.
  if (widget_->is_initialized() && !widget_->native_widget_destroyed() &&
      widget_->IsFullscreen())
    return platform::views::HTNOWHERE;
  // The first provider with an answer wins, so where regions overlap the order of the list
  // decides.
  for (DraggableRegionProvider* provider : draggable_region_providers_) {
    const int32_t code = provider->NonClientHitTest(point);
    if (code != platform::views::HTNOWHERE) return code;
  }
  return platform::views::HTNOWHERE;
}

void HostWindow::AddDraggableRegionProvider(DraggableRegionProvider* provider) {
  // A repeated add is ignored, so a single removal is enough however often the provider was added.
  if (std::find(draggable_region_providers_.begin(), draggable_region_providers_.end(),
                provider) == draggable_region_providers_.end())
    draggable_region_providers_.push_back(provider);
}

void HostWindow::RemoveDraggableRegionProvider(DraggableRegionProvider* provider) {
  // The list holds plain pointers and owns nothing: a provider must be removed before it is
  // destroyed, or the next hit test would call a dead object. Removing one that is not listed does
  // nothing.
  std::erase(draggable_region_providers_, provider);
}

void HostWindow::AddThrottlingSource(BackgroundThrottlingSource* source) {
  if (std::find(throttling_sources_.begin(), throttling_sources_.end(), source) ==
      throttling_sources_.end())
    throttling_sources_.push_back(source);
  // Runs even when the source was already listed, so adding it again also picks up a changed wish.
  UpdateThrottlingState();
}

void HostWindow::RemoveThrottlingSource(BackgroundThrottlingSource* source) {
  std::erase(throttling_sources_, source);
  UpdateThrottlingState();
}

void HostWindow::UpdateThrottlingState() {
  // Nothing is remembered on these early returns. The sources stay listed, but their combined wish
  // reaches the compositor only when this is called again once there is one.
  if (!widget_->is_initialized() || widget_->native_widget_destroyed()) return;
  platform::views::Compositor* compositor = widget_->GetCompositor();
  if (!compositor) return;
  // With no sources the result is true, so throttling is allowed. One refusal among several is
  // enough to forbid it, and removing the refusing source can allow it again.
  const bool allow = std::all_of(throttling_sources_.begin(), throttling_sources_.end(),
                                 [](const BackgroundThrottlingSource* source) {
                                   return source->GetBackgroundThrottling();
                                 });
  compositor->SetBackgroundThrottling(allow);
}

// ---- Observers ----------------------------------------------------------------

void HostWindow::AddObserver(HostWindowObserver* observer) {
  if (!observer || HasObserver(observer)) return;
  // The entry is weak, so an observer destroyed without being removed is skipped and later cleared
  // away.
  observers_.push_back(observer->GetObserverWeakPtr());
}

void HostWindow::RemoveObserver(HostWindowObserver* observer) {
  auto it = std::find_if(observers_.begin(), observers_.end(),
                         [observer](const auto& entry) { return entry.get() == observer; });
  if (it == observers_.end()) return;
  // Erasing during a walk would shift the later entries: with A, B and C, if A removed itself at
  // index 0, B would move to 0 and the walk would continue at 1 with C. Resetting keeps the
  // indexes in place.
  if (observer_walks_ > 0)
    it->reset();
  else
    observers_.erase(it);
}

bool HostWindow::HasObserver(const HostWindowObserver* observer) const {
  // Null is refused first because removed and destroyed entries also read as null and would match
  // it.
  return observer && std::any_of(observers_.begin(), observers_.end(), [observer](const auto& e) {
           return e.get() == observer;
         });
}

template <typename Notify>
void HostWindow::ForEachObserver(Notify notify) {
  // An observer may delete the window; the walk then ends.
  platform::base::WeakPtr<HostWindow> alive = GetWeakPtr();
  // Counts nested walks, since a notification may start another one on the same list.
  ++observer_walks_;
  // By index and against the current size: observers added meanwhile are
  // reached in this walk.
  for (size_t i = 0; i < observers_.size(); ++i) {
    if (HostWindowObserver* observer = observers_[i].get()) {
      notify(observer);
      // The window's memory is gone here, so neither the counter nor the list may be touched. The
      // caller is not told and has to check its own weak pointer.
      if (!alive) return;
    }
  }
  // Only the outermost walk drops empty entries; an inner one doing so would shift the indexes an
  // outer one is still using.
  if (--observer_walks_ == 0)
    std::erase_if(observers_, [](const auto& entry) { return entry.get() == nullptr; });
}

void HostWindow::NotifyWindowCloseButtonClicked() {
  platform::base::WeakPtr<HostWindow> alive = GetWeakPtr();
  bool prevent = false;
  // All observers share one flag, and a refusal does not stop the walk: those after it are still
  // called and can see or change the value.
  ForEachObserver([&](HostWindowObserver* o) { o->OnWindowWillClose(&prevent); });
  if (!alive) return;
  if (prevent) {
    AllWindowsList::WindowCloseCancelled(this);
    return;
  }
  // The flag is still false on entry, so a true afterwards comes from this round. Unlike the first
  // refusal, it is not reported to the window list.
  ForEachObserver([&](HostWindowObserver* o) { o->OnWindowCloseButtonClicked(&prevent); });
  if (!alive || prevent) return;
  CloseImmediately();
}

void HostWindow::NotifyWindowClosed() {
  if (is_closed_) return;
  // Set before the walk, so an observer that triggers a second closed notice gets the early return
  // above instead of a second round.
  is_closed_ = true;
  ForEachObserver([](HostWindowObserver* o) { o->OnWindowClosed(); });
  // Also when an observer deleted the window meanwhile (its destructor
  // then finds the flag set): the pointer is only compared.
  AllWindowsList::RemoveWindow(this);
}

void HostWindow::NotifyWindowEndSession() {
  // Like the other plain notifications below, this touches no member after the walk, so it needs
  // no weak pointer.
  ForEachObserver([](HostWindowObserver* o) { o->OnWindowEndSession(); });
}
void HostWindow::NotifyWindowBlur() {
  ForEachObserver([](HostWindowObserver* o) { o->OnWindowBlur(); });
}
void HostWindow::NotifyWindowFocus() {
  ForEachObserver([](HostWindowObserver* o) { o->OnWindowFocus(); });
}
void HostWindow::NotifyWindowShow() {
  ForEachObserver([](HostWindowObserver* o) { o->OnWindowShow(); });
}
void HostWindow::NotifyWindowHide() {
  ForEachObserver([](HostWindowObserver* o) { o->OnWindowHide(); });
}
void HostWindow::NotifyWindowMaximize() {
  ForEachObserver([](HostWindowObserver* o) { o->OnWindowMaximize(); });
}
void HostWindow::NotifyWindowUnmaximize() {
  ForEachObserver([](HostWindowObserver* o) { o->OnWindowUnmaximize(); });
}
void HostWindow::NotifyWindowMinimize() {
  ForEachObserver([](HostWindowObserver* o) { o->OnWindowMinimize(); });
}
void HostWindow::NotifyWindowRestore() {
  ForEachObserver([](HostWindowObserver* o) { o->OnWindowRestore(); });
}

void HostWindow::NotifyWindowWillResize(const Rect& new_bounds, ResizeEdge edge,
                                        bool* prevent_default) {
  // The flag belongs to the caller and is written through during the walk, so it must not live
  // inside the window, which an observer may delete.
  ForEachObserver([&](HostWindowObserver* o) {
    o->OnWindowWillResize(new_bounds, edge, prevent_default);
  });
}

void HostWindow::NotifyWindowWillMove(const Rect& new_bounds, bool* prevent_default) {
  ForEachObserver([&](HostWindowObserver* o) { o->OnWindowWillMove(new_bounds, prevent_default); });
}

void HostWindow::NotifyWindowResize() {
  platform::base::WeakPtr<HostWindow> alive = GetWeakPtr();
  // Sends the rectangle as it is stored, whether or not it changed, so a new one must be set
  // before the resize is announced.
  NotifyOverlayRectChanged();
  if (!alive) return;
  ForEachObserver([](HostWindowObserver* o) { o->OnWindowResize(); });
}
void HostWindow::NotifyWindowResized() {
  ForEachObserver([](HostWindowObserver* o) { o->OnWindowResized(); });
}
void HostWindow::NotifyWindowMove() {
  ForEachObserver([](HostWindowObserver* o) { o->OnWindowMove(); });
}
void HostWindow::NotifyWindowMoved() {
  ForEachObserver([](HostWindowObserver* o) { o->OnWindowMoved(); });
}

void HostWindow::NotifyWindowEnterFullScreen() {
  // An observer of the overlay rectangle may delete the window, hence the check between the two
  // walks, as in NotifyWindowResize.
  platform::base::WeakPtr<HostWindow> alive = GetWeakPtr();
  NotifyOverlayRectChanged();
  if (!alive) return;
  ForEachObserver([](HostWindowObserver* o) { o->OnWindowEnterFullScreen(); });
}

void HostWindow::NotifyWindowLeaveFullScreen() {
  platform::base::WeakPtr<HostWindow> alive = GetWeakPtr();
  NotifyOverlayRectChanged();
  if (!alive) return;
  ForEachObserver([](HostWindowObserver* o) { o->OnWindowLeaveFullScreen(); });
}

void HostWindow::NotifyWindowEnterHtmlFullScreen() {
  // Unlike the window's own full-screen change, this sends no overlay rectangle first.
  ForEachObserver([](HostWindowObserver* o) { o->OnWindowEnterHtmlFullScreen(); });
}
void HostWindow::NotifyWindowLeaveHtmlFullScreen() {
  ForEachObserver([](HostWindowObserver* o) { o->OnWindowLeaveHtmlFullScreen(); });
}
void HostWindow::NotifyWindowAlwaysOnTopChanged() {
  ForEachObserver([](HostWindowObserver* o) { o->OnWindowAlwaysOnTopChanged(); });
}

void HostWindow::NotifyWindowSystemContextMenu(int32_t x, int32_t y, bool* prevent_default) {
  ForEachObserver(
      [&](HostWindowObserver* o) { o->OnWindowSystemContextMenu(x, y, prevent_default); });
}

void HostWindow::NotifyWindowMessage(platform::win::UINT message, platform::win::WPARAM w_param,
                                     platform::win::LPARAM l_param) {
  // Observers get no flag to set here, so they can watch the message but cannot stop it through
  // this call.
  ForEachObserver([&](HostWindowObserver* o) { o->OnWindowMessage(message, w_param, l_param); });
}

void HostWindow::NotifyWindowAppCommand(const std::string& command_name) {
  ForEachObserver([&](HostWindowObserver* o) { o->OnExecuteAppCommand(command_name); });
}

void HostWindow::NotifyOverlayRectChanged() {
  // A copy gives every observer of this walk the same rectangle even if one of them stores a new
  // one, and it outlives the window should an observer delete it.
  const Rect overlay = overlay_rect_;
  ForEachObserver([&](HostWindowObserver* o) { o->OnWindowOverlayRectChanged(overlay); });
}

}  // namespace brivanel
