// The window's menu, parent window, taskbar and message-hook members.
#include "browser/api/top_level_window.h"

namespace brivanel {

void TopLevelWindow::SetMenu(v8::Isolate* isolate, v8::Local<v8::Value> value) {}
// A menu is recorded in two places, menu_ here and the host window, and both are cleared together
// so that neither refers to a menu the other has dropped.
void TopLevelWindow::RemoveMenu() {
  menu_.Reset();
  host_window_->SetMenu(nullptr);
}
void TopLevelWindow::SetParentWindow(v8::Local<v8::Value> value, ScriptArguments* args) {}
std::string TopLevelWindow::GetMediaSourceId() const { return {}; }
v8::Local<v8::Value> TopLevelWindow::GetNativeWindowHandle(v8::Isolate* isolate) {
  return v8::Null(isolate);
}
void TopLevelWindow::SetProgressBar(OrderedNumber progress, ScriptArguments* args) {}
void TopLevelWindow::SetOverlayIcon(const platform::ui::Image& overlay,
                                    const std::string& description) {
  host_window_->SetOverlayIcon(overlay, description);
}
void TopLevelWindow::SetVisibleOnAllWorkspaces(bool visible, ScriptArguments* args) {}
// Read from the host window's widget switch at each call.
bool TopLevelWindow::IsVisibleOnAllWorkspaces() const { return host_window_->GetWidgetSwitch(); }
// The material's name is passed on as it is; its meaning is left to the host window, and no error
// is raised here.
void TopLevelWindow::SetBackgroundMaterial(const std::string& material) {
  host_window_->SetBackgroundMaterial(material);
}
void TopLevelWindow::SetTouchBarLayout(const std::vector<v8::Local<v8::Object>>& items) {}
void TopLevelWindow::SetTabbingIdentifier(const std::string& identifier) {}
void TopLevelWindow::SetTouchBarEscapeEntry(v8::Local<v8::Object> item) {}
// Auto-hide and visibility are two settings of the host window; this call passes on the first and
// leaves the second to SetMenuBarVisibility.
void TopLevelWindow::SetAutoHideMenuBar(bool auto_hide) {
  host_window_->SetAutoHideMenuBar(auto_hide);
}
bool TopLevelWindow::IsMenuBarAutoHide() const { return host_window_->IsMenuBarAutoHide(); }
void TopLevelWindow::SetMenuBarVisibility(bool visible) {
  host_window_->SetMenuBarVisibility(visible);
}
bool TopLevelWindow::IsMenuBarVisible() const { return host_window_->IsMenuBarVisible(); }
void TopLevelWindow::SetAspectRatio(FiniteNumber ratio, ScriptArguments* args) {}
void TopLevelWindow::PreviewFile(const std::string& path, ScriptArguments* args) {}
void TopLevelWindow::CloseFilePreview() {}
// The handles are locals and last only as long as the caller's handle scope; code that keeps a
// child longer must hold it in a persistent handle.
std::vector<v8::Local<v8::Object>> TopLevelWindow::GetChildWindows(v8::Isolate* isolate) const {
  return child_windows_.Values(isolate);
}
// ShowInactive tests the same host window flag and does nothing for a modal window.
bool TopLevelWindow::IsModal() const { return host_window_->is_modal(); }
bool TopLevelWindow::SetThumbarButtons(ScriptArguments* args) { return false; }
// The mode is fixed here: script supplies the icon alone, and SetIconImpl is told kRaise whatever
// the icon is.
void TopLevelWindow::SetIcon(v8::Isolate* isolate, v8::Local<v8::Value> icon) {
  SetIconImpl(isolate, icon, IconMode::kRaise);
}
bool TopLevelWindow::HookWindowMessage(v8::Isolate* isolate, uint32_t message,
                                       v8::Local<v8::Function> callback) {
  return true;
}
// Hooks are keyed by message number, so the hooks of other messages stay in place.
void TopLevelWindow::UnhookWindowMessage(uint32_t message) { message_hooks_.erase(message); }
void TopLevelWindow::UnhookAllWindowMessages() { message_hooks_.clear(); }
bool TopLevelWindow::SetThumbnailClip(FiniteRect region) { return false; }
bool TopLevelWindow::SetThumbnailToolTip(const std::string& tooltip) { return false; }
void TopLevelWindow::SetAppDetails(const ScriptDictionary& options) {}
void TopLevelWindow::SetTitleBarOverlay(const ScriptDictionary& options, ScriptArguments* args) {}

}  // namespace brivanel
