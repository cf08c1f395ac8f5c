// The window object's members for its states, geometry and appearance:
// most hand their arguments to one operation of the native window and
// answer what it answers.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <v8.h>

#include "browser/api/window/top_level_window.h"
#include "browser/api/window/top_level_window_method_names.h"
#include "browser/api/trailing_arguments.h"
#include "browser/ui/host_window.h"
#include "common/bindings/color_util.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/script_dictionary.h"
#include "platform/views/widget.h"

namespace brivanel {
namespace {

using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;

// Sides below 1 are no size at all.
Size ClampSize(int32_t width, int32_t height) {
  // Each side is judged on its own, so (-5, 300) becomes 0 by 300 and a side of 1 stays 1. No
  // negative side can leave this function.
  return Size(width < 1 ? 0 : width, height < 1 ? 0 : height);
}

// The braces matter: they pick the vector's list constructor, so Pair(3, 7) holds 3 and 7. Written
// with parentheses, the same arguments would make three elements of value 7. The getters below
// rely on the order: width before height, x before y.
std::vector<int32_t> Pair(int32_t first, int32_t second) { return {first, second}; }

}  // namespace

// The forwarding members call through host_window_ directly, so it has to point to a native window
// before a script can reach them.
void TopLevelWindow::Close() { host_window_->Close(); }
bool TopLevelWindow::IsFocused() const { return host_window_->IsFocused(); }
void TopLevelWindow::Show() { host_window_->Show(); }

// For a modal window the native call is skipped without an error, so a script can't tell from the
// call itself that nothing was done.
void TopLevelWindow::ShowInactive() {
  // A modal window is shown only with its activation.
  if (!host_window_->is_modal()) host_window_->ShowInactive();
}

void TopLevelWindow::Hide() { host_window_->Hide(); }
bool TopLevelWindow::IsVisible() const { return host_window_->IsVisible(); }
bool TopLevelWindow::IsEnabled() const { return host_window_->IsEnabled(); }
void TopLevelWindow::SetEnabled(bool enable) { host_window_->SetEnabled(enable); }
void TopLevelWindow::Maximize() { host_window_->Maximize(); }
void TopLevelWindow::Unmaximize() { host_window_->Unmaximize(); }
bool TopLevelWindow::IsMaximized() const { return host_window_->IsMaximized(); }
void TopLevelWindow::Minimize() { host_window_->Minimize(); }
void TopLevelWindow::Restore() { host_window_->Restore(); }
bool TopLevelWindow::IsMinimized() const { return host_window_->IsMinimized(); }
void TopLevelWindow::SetFullScreen(bool fullscreen) { host_window_->SetFullScreen(fullscreen); }
bool TopLevelWindow::IsFullScreen() const { return host_window_->IsFullScreen(); }

// The rectangle is passed on as converted. Unlike SetSize, this path doesn't raise the sides to
// the minimum size.
void TopLevelWindow::SetBounds(FiniteRect bounds, ScriptArguments* args) {
  host_window_->SetBounds(bounds.rect, TakeAnimateFlag(args));
}

Rect TopLevelWindow::GetBounds() const { return host_window_->GetBounds(); }

// Normal is derived from three separate queries and stored nowhere. Visibility, the alternate full
// screen state and the full screen switch are not asked, so a hidden window can still count as
// normal.
bool TopLevelWindow::IsNormal() const {
  return !host_window_->IsMinimized() && !host_window_->IsMaximized() && !host_window_->IsFullScreen();
}

Rect TopLevelWindow::GetNormalBounds() const { return host_window_->GetNormalBounds(); }

// A requested side is first clamped to 0 or more, then raised to the window's minimum. With a
// minimum of 200 by 100, a request for 50 by 300 sets 200 by 300, and -1 by -1 sets 200 by 100.
// The maximum size is not consulted here.
void TopLevelWindow::SetSize(int32_t width, int32_t height, ScriptArguments* args) {
  const Size size = ClampSize(width, height);
  // Read afresh on each call, so that the minimum in force now decides, not one remembered from an
  // earlier resize.
  const Size minimum = host_window_->GetMinimumSize();
  host_window_->SetSize(Size(std::max(size.width(), minimum.width()),
                        std::max(size.height(), minimum.height())),
                   TakeAnimateFlag(args));
}

std::vector<int32_t> TopLevelWindow::GetSize() const {
  const Size size = host_window_->GetSize();
  return Pair(size.width(), size.height());
}

void TopLevelWindow::SetContentBounds(FiniteRect bounds, ScriptArguments* args) {
  host_window_->SetContentBounds(bounds.rect, TakeAnimateFlag(args));
}

Rect TopLevelWindow::GetContentBounds() const { return host_window_->GetContentBounds(); }

// Only the clamp applies here, without the raise to the minimum that SetSize makes: 50 by -3 goes
// on as 50 by 0.
void TopLevelWindow::SetContentSize(int32_t width, int32_t height, ScriptArguments* args) {
  host_window_->SetContentSize(ClampSize(width, height), TakeAnimateFlag(args));
}

std::vector<int32_t> TopLevelWindow::GetContentSize() const {
  const Size size = host_window_->GetContentSize();
  return Pair(size.width(), size.height());
}

// A side below 1 is passed on as 0. A minimum of 0 has no effect in SetSize, whose clamped sides
// are never below 0.
void TopLevelWindow::SetMinimumSize(int32_t width, int32_t height) {
  host_window_->SetMinimumSize(ClampSize(width, height));
}

std::vector<int32_t> TopLevelWindow::GetMinimumSize() const {
  const Size size = host_window_->GetMinimumSize();
  return Pair(size.width(), size.height());
}

// The maximum is passed on without being compared with the minimum.
void TopLevelWindow::SetMaximumSize(int32_t width, int32_t height) {
  host_window_->SetMaximumSize(ClampSize(width, height));
}

std::vector<int32_t> TopLevelWindow::GetMaximumSize() const {
  const Size size = host_window_->GetMaximumSize();
  return Pair(size.width(), size.height());
}

// The second number is optional: it stays 0 when the script gives only the first.
void TopLevelWindow::SetSheetOffset(double first, ScriptArguments* args) {
  double second = 0;
  TakeTrailingArgument(args, &second);
  host_window_->SetStoredNumbers(first, second);
}

// A false answer from the native window becomes an exception in the calling script. The arguments
// are needed only to reach the isolate it is thrown in.
void TopLevelWindow::MoveAbove(const std::string& source_id, ScriptArguments* args) {
  if (!host_window_->MoveAbove(source_id)) ExceptionRaiser(args->isolate()).ThrowError(kMoveAboveError);
}

void TopLevelWindow::MoveTop() { host_window_->MoveTop(); }
void TopLevelWindow::SetResizable(bool resizable) { host_window_->SetResizable(resizable); }
bool TopLevelWindow::IsResizable() const { return host_window_->IsResizable(); }
void TopLevelWindow::SetMovable(bool movable) { host_window_->SetMovable(movable); }
bool TopLevelWindow::IsMovable() const { return host_window_->IsMovable(); }
void TopLevelWindow::SetMinimizable(bool minimizable) { host_window_->SetMinimizable(minimizable); }
bool TopLevelWindow::IsMinimizable() const { return host_window_->IsMinimizable(); }
void TopLevelWindow::SetMaximizable(bool maximizable) { host_window_->SetMaximizable(maximizable); }
bool TopLevelWindow::IsMaximizable() const { return host_window_->IsMaximizable(); }
void TopLevelWindow::SetFullScreenable(bool fullscreenable) {
  host_window_->SetFullScreenable(fullscreenable);
}
bool TopLevelWindow::IsFullScreenable() const { return host_window_->IsFullScreenable(); }
void TopLevelWindow::SetClosable(bool closable) { host_window_->SetClosable(closable); }
bool TopLevelWindow::IsClosable() const { return host_window_->IsClosable(); }

// Both extra arguments are optional and start from defaults, so a call with just true passes
// kFloatingLevel and 0. They are passed on in the same way when on_top is false.
void TopLevelWindow::SetAlwaysOnTop(bool on_top, ScriptArguments* args) {
  std::string level(kFloatingLevel);
  int32_t relative_level = 0;
  // The level has to be taken before the relative level, because the two are read from the same
  // argument list in the order the script wrote them.
  TakeTrailingArgument(args, &level);
  TakeTrailingArgument(args, &relative_level);
  host_window_->SetAlwaysOnTop(on_top, level, relative_level);
}

void TopLevelWindow::Center() { host_window_->Center(); }

// Coordinates are not clamped as sizes are: a negative x or y is a valid place on a monitor to the
// left of or above the primary one.
void TopLevelWindow::SetPosition(int32_t x, int32_t y, ScriptArguments* args) {
  host_window_->SetPosition(Point{x, y}, TakeAnimateFlag(args));
}

std::vector<int32_t> TopLevelWindow::GetPosition() const {
  const Point position = host_window_->GetPosition();
  return Pair(position.x, position.y);
}

void TopLevelWindow::SetTitle(const std::string& title) { host_window_->SetTitle(title); }
std::string TopLevelWindow::GetTitle() const { return host_window_->GetTitle(); }
void TopLevelWindow::SetAccessibleTitle(const std::string& title) {
  host_window_->SetAccessibleTitle(title);
}
std::string TopLevelWindow::GetAccessibleTitle() const { return host_window_->GetAccessibleTitle(); }
void TopLevelWindow::FlashFrame(bool flash) { host_window_->FlashFrame(flash); }
void TopLevelWindow::SetSkipTaskbar(bool skip) { host_window_->SetSkipTaskbar(skip); }
// This drives the alternate full screen state, which has its own getter. IsFullScreen and IsNormal
// ask about the other one.
void TopLevelWindow::SetSimpleFullScreen(bool fullscreen) {
  host_window_->SetAlternateFullScreen(fullscreen);
}
bool TopLevelWindow::IsSimpleFullScreen() const { return host_window_->IsAlternateFullScreen(); }
// Kiosk mode is the native window's full screen switch, and IsKiosk reads that same switch back,
// not IsFullScreen.
void TopLevelWindow::SetKiosk(bool kiosk) { host_window_->SetFullScreenSwitch(kiosk); }
bool TopLevelWindow::IsKiosk() const { return host_window_->IsFullScreenSwitch(); }
bool TopLevelWindow::IsTabletMode() const { return host_window_->IsTabletMode(); }

std::string TopLevelWindow::GetBackgroundColor() const {
  return ColorToHexRgb(host_window_->GetBackgroundColor());
}

void TopLevelWindow::SetHasShadow(bool has_shadow) { host_window_->SetHasShadow(has_shadow); }
bool TopLevelWindow::HasShadow() const { return host_window_->HasShadow(); }
void TopLevelWindow::SetOpacity(OrderedNumber opacity) { host_window_->SetOpacity(opacity.value); }
double TopLevelWindow::GetOpacity() const { return host_window_->GetOpacity(); }

// The rectangles are unwrapped into a new list in their given order, and an empty list is passed
// on as an empty shape.
void TopLevelWindow::SetShape(const std::vector<FiniteRect>& rects) {
  std::vector<Rect> shape;
  shape.reserve(rects.size());
  for (const FiniteRect& rect : rects) shape.push_back(rect.rect);
  // Without a widget the shape is dropped silently. The list is moved, so it must not be used
  // after this line.
  if (platform::views::Widget* widget = host_window_->GetWidget()) widget->SetShape(std::move(shape));
}

// Accepted and ignored: the native window has nothing to show them with.
void TopLevelWindow::SetRepresentedFilename(const std::string&) {}
// Empty even straight after a set, since the setter keeps nothing.
std::string TopLevelWindow::GetRepresentedFilename() const { return {}; }
void TopLevelWindow::SetDocumentEdited(bool) {}
// Stays false even after SetDocumentEdited(true).
bool TopLevelWindow::IsDocumentEdited() const { return false; }

// Forwarding is off unless an options object turns it on: a missing object or a missing key leaves
// it false. The flag is passed on whatever ignore is.
void TopLevelWindow::SetIgnoreMouseEvents(bool ignore, ScriptArguments* args) {
  ScriptDictionary options;
  bool forward = false;
  if (TakeTrailingArgument(args, &options)) {
    v8::Local<v8::Value> value;
    // This is JavaScript truthiness, not a strict boolean check: 1 or a non-empty string turns
    // forwarding on, while 0, null or undefined leaves it off.
    if (options.Get(kForwardOptionKey, &value)) forward = value->BooleanValue(args->isolate());
  }
  host_window_->SetIgnoreMouseEvents(ignore, forward);
}

void TopLevelWindow::SetContentProtection(bool enable) { host_window_->SetContentProtection(enable); }
void TopLevelWindow::SetFocusable(bool focusable) { host_window_->SetFocusable(focusable); }
bool TopLevelWindow::IsFocusable() const { return host_window_->IsFocusable(); }

}  // namespace brivanel
