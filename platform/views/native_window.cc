/*
 * Keeps a window's named pointers and its event handlers, owning neither. Mouse and key events
 * both go through Dispatch, which allows for handlers that change the list or destroy the window
 * in the middle of an event.
 */
#include "platform/views/native_window.h"

#include <algorithm>

namespace platform::views {

void NativeWindow::SetProperty(std::string_view name, void* value) {
  if (!value) {
    if (auto it = properties_.find(name); it != properties_.end()) properties_.erase(it);
    return;
  }
  properties_.insert_or_assign(std::string(name), value);
}

void* NativeWindow::GetProperty(std::string_view name) const {
  auto it = properties_.find(name);
  return it == properties_.end() ? nullptr : it->second;
}

void NativeWindow::AddPreTargetHandler(EventHandler* handler) {
  // A handler is held once at most, so it sees each event once.
  if (!HasPreTargetHandler(handler)) pre_target_handlers_.push_back(handler);
}

void NativeWindow::RemovePreTargetHandler(EventHandler* handler) {
  std::erase(pre_target_handlers_, handler);
}

bool NativeWindow::HasPreTargetHandler(const EventHandler* handler) const {
  return std::find(pre_target_handlers_.begin(), pre_target_handlers_.end(), handler) !=
         pre_target_handlers_.end();
}

template <typename Call>
bool NativeWindow::Dispatch(Call call) {
  // Walks a copy, since a handler may change the list: one added during the event waits for the
  // next event.
  const std::vector<EventHandler*> snapshot = pre_target_handlers_;
  base::WeakPtr<NativeWindow> self = GetWeakPtr();
  for (EventHandler* handler : snapshot) {
    if (!HasPreTargetHandler(handler)) continue;  // removed by an earlier one
    call(handler);
    // Checked before the next turn, which would read the destroyed window's list.
    if (!self) return false;
  }
  return true;
}

bool NativeWindow::DispatchMouseEvent(ui::MouseEvent* event) {
  return Dispatch([event](EventHandler* h) { h->OnMouseEvent(event); });
}

bool NativeWindow::DispatchKeyEvent(ui::KeyboardEvent* event) {
  return Dispatch([event](EventHandler* h) { h->OnKeyEvent(event); });
}

}  // namespace platform::views
