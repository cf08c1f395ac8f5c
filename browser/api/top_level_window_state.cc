// The window's state, geometry and appearance members.
#include "browser/api/top_level_window.h"

#include "common/bindings/color_util.h"

namespace brivanel {

// The members below use host_window_ without a null check. They rely on the constructor, which
// creates the native window before any of them can be called.
void TopLevelWindow::Close() { host_window_->Close(); }
bool TopLevelWindow::IsFocused() const { return host_window_->IsFocused(); }
void TopLevelWindow::Show() { host_window_->Show(); }
// On a modal window this does nothing and reports nothing: a hidden modal window stays hidden, and
// Show is the call that brings it up.
void TopLevelWindow::ShowInactive() {
  if (!host_window_->is_modal()) host_window_->ShowInactive();
}
void TopLevelWindow::Hide() { host_window_->Hide(); }
bool TopLevelWindow::IsVisible() const { return host_window_->IsVisible(); }
// State is asked of the host window at each call, here and in the other getters that forward to
// it, so changes that did not come through this class are seen as well.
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
// FiniteRect is the checked form of the script argument; its plain rect is what the host window
// takes. The second argument is fixed to false, whatever follows the bounds in the script's call.
void TopLevelWindow::SetBounds(FiniteRect bounds, ScriptArguments* args) {
  host_window_->SetBounds(bounds.rect, false);
}
platform::ui::Rect TopLevelWindow::GetBounds() const { return host_window_->GetBounds(); }
bool TopLevelWindow::IsNormal() const { return host_window_->IsNormal(); }
platform::ui::Rect TopLevelWindow::GetNormalBounds() const {
  return host_window_->GetNormalBounds();
}
void TopLevelWindow::SetSize(int32_t width, int32_t height, ScriptArguments* args) {
  host_window_->SetSize({width, height});
}
// Sizes go to script as a two-element array with the width first: a window of 800 by 600 gives
// [800, 600]. Callers read it by index, so the order must not change.
std::vector<int32_t> TopLevelWindow::GetSize() const {
  auto size = host_window_->GetSize();
  return {size.width(), size.height()};
}
// Content bounds have their own host window calls, apart from SetBounds and GetBounds. Do not mix
// the two pairs, as a frame or menu bar makes their rectangles differ.
void TopLevelWindow::SetContentBounds(FiniteRect bounds, ScriptArguments* args) {
  host_window_->SetContentBounds(bounds.rect);
}
platform::ui::Rect TopLevelWindow::GetContentBounds() const {
  return host_window_->GetContentBounds();
}
void TopLevelWindow::SetContentSize(int32_t width, int32_t height, ScriptArguments* args) {
  host_window_->SetContentSize({width, height});
}
// Same array order as GetSize, but for the content area.
std::vector<int32_t> TopLevelWindow::GetContentSize() const {
  auto size = host_window_->GetContentSize();
  return {size.width(), size.height()};
}
// The limits are passed on as they come, zero included, with no comparison against the maximum. A
// minimum width of 500 set after a maximum of 400 reaches the host window, which has to settle the
// two.
void TopLevelWindow::SetMinimumSize(int32_t width, int32_t height) {
  host_window_->SetMinimumSize({width, height});
}
std::vector<int32_t> TopLevelWindow::GetMinimumSize() const {
  auto size = host_window_->GetMinimumSize();
  return {size.width(), size.height()};
}
// Like the minimum, forwarded without a check against the other limit or the present size.
void TopLevelWindow::SetMaximumSize(int32_t width, int32_t height) {
  host_window_->SetMaximumSize({width, height});
}
std::vector<int32_t> TopLevelWindow::GetMaximumSize() const {
  auto size = host_window_->GetMaximumSize();
  return {size.width(), size.height()};
}
void TopLevelWindow::SetSheetOffset(double offset, ScriptArguments* args) {}
void TopLevelWindow::MoveAbove(const std::string& source_id, ScriptArguments* args) {}
void TopLevelWindow::MoveTop() { host_window_->MoveTop(); }
// From here to IsClosable the members deal with what the user may do to the window, not with its
// present state. Each setter has a getter that reads the same host window property, so a change to
// one of a pair needs the other changed too.
void TopLevelWindow::SetResizable(bool resizable) { host_window_->SetResizable(resizable); }
bool TopLevelWindow::IsResizable() const { return host_window_->IsResizable(); }
void TopLevelWindow::SetMovable(bool movable) { host_window_->SetMovable(movable); }
bool TopLevelWindow::IsMovable() const { return host_window_->IsMovable(); }
void TopLevelWindow::SetMinimizable(bool minimizable) {
  host_window_->SetMinimizable(minimizable);
}
bool TopLevelWindow::IsMinimizable() const { return host_window_->IsMinimizable(); }
void TopLevelWindow::SetMaximizable(bool maximizable) {
  host_window_->SetMaximizable(maximizable);
}
bool TopLevelWindow::IsMaximizable() const { return host_window_->IsMaximizable(); }
// This is the permission; SetFullScreen is the act. Neither call consults the other here, so any
// rule between them belongs to the host window.
void TopLevelWindow::SetFullScreenable(bool fullscreenable) {
  host_window_->SetFullScreenable(fullscreenable);
}
bool TopLevelWindow::IsFullScreenable() const { return host_window_->IsFullScreenable(); }
void TopLevelWindow::SetClosable(bool closable) { host_window_->SetClosable(closable); }
bool TopLevelWindow::IsClosable() const { return host_window_->IsClosable(); }
void TopLevelWindow::SetAlwaysOnTop(bool top, ScriptArguments* args) {}
void TopLevelWindow::Center() { host_window_->Center(); }
void TopLevelWindow::SetPosition(int32_t x, int32_t y, ScriptArguments* args) {
  host_window_->SetPosition({x, y});
}
// The position is a point with plain fields, where sizes use accessor calls. The array holds x
// first: a window at 10, 20 gives [10, 20], the order SetPosition takes.
std::vector<int32_t> TopLevelWindow::GetPosition() const {
  auto position = host_window_->GetPosition();
  return {position.x, position.y};
}
void TopLevelWindow::SetTitle(const std::string& title) { host_window_->SetTitle(title); }
std::string TopLevelWindow::GetTitle() const { return host_window_->GetTitle(); }
// A string separate from the title: setting one here does not write the other.
void TopLevelWindow::SetAccessibleTitle(const std::string& title) {
  host_window_->SetAccessibleTitle(title);
}
std::string TopLevelWindow::GetAccessibleTitle() const {
  return host_window_->GetAccessibleTitle();
}
void TopLevelWindow::FlashFrame(bool flash) { host_window_->FlashFrame(flash); }
void TopLevelWindow::SetSkipTaskbar(bool skip) { host_window_->SetSkipTaskbar(skip); }
// Script's simple full screen is the host window's alternate full screen. The setter and
// IsSimpleFullScreen must name the same host state, or script would read back something it did not
// set.
void TopLevelWindow::SetSimpleFullScreen(bool fullscreen) {
  host_window_->SetAlternateFullScreen(fullscreen);
}
bool TopLevelWindow::IsSimpleFullScreen() const { return host_window_->IsAlternateFullScreen(); }
// Kiosk uses a third host window state, the full-screen switch, beside those of SetFullScreen and
// SetSimpleFullScreen. Setting one of the three here makes no call for the other two.
void TopLevelWindow::SetKiosk(bool kiosk) { host_window_->SetFullScreenSwitch(kiosk); }
bool TopLevelWindow::IsKiosk() const { return host_window_->IsFullScreenSwitch(); }
bool TopLevelWindow::IsTabletMode() const { return host_window_->IsTabletMode(); }
// Script receives the color as text built by ColorToHexRgb, not as the host window's own color
// value.
std::string TopLevelWindow::GetBackgroundColor() const {
  return ColorToHexRgb(host_window_->GetBackgroundColor());
}
void TopLevelWindow::SetHasShadow(bool has_shadow) { host_window_->SetHasShadow(has_shadow); }
bool TopLevelWindow::HasShadow() const { return host_window_->HasShadow(); }
// No clamping happens here: 1.5 reaches the host window as 1.5, and GetOpacity returns whatever
// the host window made of it.
void TopLevelWindow::SetOpacity(double opacity) { host_window_->SetOpacity(opacity); }
double TopLevelWindow::GetOpacity() const { return host_window_->GetOpacity(); }
void TopLevelWindow::SetShape(const std::vector<FiniteRect>& rects) {}
void TopLevelWindow::SetRepresentedFilename(const std::string& filename) {}
std::string TopLevelWindow::GetRepresentedFilename() const { return {}; }
void TopLevelWindow::SetDocumentEdited(bool edited) {}
bool TopLevelWindow::IsDocumentEdited() const { return false; }
void TopLevelWindow::SetIgnoreMouseEvents(bool ignore, ScriptArguments* args) {}
void TopLevelWindow::SetContentProtection(bool enable) {
  host_window_->SetContentProtection(enable);
}
void TopLevelWindow::SetFocusable(bool focusable) { host_window_->SetFocusable(focusable); }
bool TopLevelWindow::IsFocusable() const { return host_window_->IsFocusable(); }

}  // namespace brivanel
