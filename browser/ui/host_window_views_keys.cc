// The window's key path: the key messages of its top-level window become
// the page's keyboard events. An open menu over the window (a popup, or a
// drop-down of the menu bar) takes keys first; otherwise the key goes to
// the focused page, which hands what it did not handle back to the window
// (HandleKeyboardEvent: the focus manager's accelerators, then the menu
// bar's keys); a window without a page, or whose menu bar has the
// keyboard focus, handles the key itself.
#include <string>

#include "browser/ui/devtools_embedder_view.h"
#include "browser/ui/host_window_views.h"
#include "browser/ui/menu_bar.h"
#include "platform/content/web_contents.h"
#include "platform/ui/keyboard_codes.h"
#include "platform/views/focus_manager.h"
#include "platform/views/menu_runner.h"
#include "platform/win/keyboard.h"

namespace brivanel {

namespace views = platform::views;
namespace ui = platform::ui;
namespace keyboard = platform::win::keyboard;
using ui::InputEvent;

namespace {

// The page view that should get keys: the focused one, else the first one
// under `view` that shows a page.
PageWebView* FindPageView(views::View* view) {
  if (!view) return nullptr;
  if (view->GetClassName() == PageWebView::kClassName) {
    auto* page_view = static_cast<PageWebView*>(view);
    if (page_view->web_contents()) return page_view;
  }
  for (views::View* child : view->children())
    if (PageWebView* found = FindPageView(child)) return found;
  return nullptr;
}

bool IsModifierKey(uint16_t vk) {
  return vk == ui::VK_SHIFT || vk == ui::VK_CONTROL || vk == ui::VK_MENU ||
         (vk >= ui::VK_LSHIFT && vk <= ui::VK_RMENU);
}

uint16_t GenericKey(uint16_t vk) {
  switch (vk) {
    case ui::VK_LSHIFT:
    case ui::VK_RSHIFT: return ui::VK_SHIFT;
    case ui::VK_LCONTROL:
    case ui::VK_RCONTROL: return ui::VK_CONTROL;
    case ui::VK_LMENU:
    case ui::VK_RMENU: return ui::VK_MENU;
    default: return vk;
  }
}

// The page's event for a key message.
ui::NativeKeyboardEvent EventForKey(const keyboard::KeyMessage& key) {
  ui::NativeKeyboardEvent event;
  event.set_type(key.down ? InputEvent::kRawKeyDown : InputEvent::kKeyUp);
  int32_t modifiers = 0;
  if (keyboard::IsKeyDown(ui::VK_SHIFT)) modifiers |= InputEvent::kShiftKey;
  if (keyboard::IsKeyDown(ui::VK_CONTROL)) modifiers |= InputEvent::kControlKey;
  if (key.alt_down || keyboard::IsKeyDown(ui::VK_MENU)) modifiers |= InputEvent::kAltKey;
  if (keyboard::IsKeyDown(ui::VK_LWIN) || keyboard::IsKeyDown(ui::VK_RWIN))
    modifiers |= InputEvent::kMetaKey;
  if (key.repeat) modifiers |= InputEvent::kIsAutoRepeat;
  const uint16_t generic = GenericKey(key.vk);
  // A modifier key says which hand's it was; a left-hand Alt going down
  // is Alt alone plus the left-hand bit.
  if (IsModifierKey(key.vk))
    modifiers |= (key.extended || key.scan_code == keyboard::kRightShiftScanCode)
                     ? InputEvent::kIsRight
                     : InputEvent::kIsLeft;
  event.set_modifiers(modifiers);
  event.windows_key_code = generic;
  // The character of a letter, digit or space, as the key's text also
  // with Ctrl or Alt held (the page's key value: "p" for Ctrl+P).
  if (key.down) {
    char16_t c = 0;
    if (generic >= ui::VK_A && generic <= ui::VK_Z)
      c = (modifiers & InputEvent::kShiftKey) ? generic : generic - ui::VK_A + u'a';
    else if ((generic >= ui::VK_0 && generic <= ui::VK_9) || generic == ui::VK_SPACE)
      c = generic;
    event.text[0] = c;
    event.unmodified_text[0] = c;
  }
  return event;
}

}  // namespace

bool HostWindowViews::HandleKeyMessage(platform::win::UINT message, platform::win::WPARAM w_param,
                                       platform::win::LPARAM l_param) {
  keyboard::KeyMessage key;
  if (widget_destroyed_ || !keyboard::ReadKeyMessage(message, w_param, l_param, &key))
    return false;
  const ui::NativeKeyboardEvent event = EventForKey(key);
  const platform::base::WeakPtr<HostWindow> self = GetWeakPtr();

  // An open menu over the window has the keyboard to itself. Alt closes
  // it, as a click elsewhere would.
  if (views::MenuRunner* runner = views::MenuRunner::GetRunningMenuForWidget(GetWidget())) {
    root_view_.ResetAltState();
    if (!key.down) return true;
    RootView::ScopedActivationWindow scope(this);
    MenuBar* bar = root_view_.menu_bar();
    if (GenericKey(key.vk) == ui::VK_MENU) {
      runner->Cancel();
      if (self && root_view_.menu_bar() == bar && bar) {
        bar->RemovePaneFocus();
        root_view_.RestoreFocus();
      }
      return true;
    }
    if (bar && bar->open_menu() == runner && bar->HandleDropDownKey(event.windows_key_code))
      return true;
    runner->OnKeyPressed(static_cast<uint16_t>(event.windows_key_code),
                         ui::EventFlagsFromInputModifiers(event.modifiers()));
    return true;
  }

  // While the menu bar has the keyboard focus the page does not see keys.
  MenuBar* bar = root_view_.menu_bar();
  PageWebView* page_view = nullptr;
  if (!bar || !bar->pane_has_focus()) {
    views::FocusManager* focus_manager = GetWidget()->GetFocusManager();
    views::View* focused = focus_manager ? focus_manager->GetFocusedView() : nullptr;
    if (focused && focused->GetClassName() == PageWebView::kClassName &&
        static_cast<PageWebView*>(focused)->web_contents())
      page_view = static_cast<PageWebView*>(focused);
    else
      page_view = FindPageView(root_view_.main_container());
  }
  if (page_view) {
    // What the page does not handle comes back through the page's
    // delegate to HandleKeyboardEvent.
    page_view->web_contents()->ForwardKeyboardEvent(event);
    return true;
  }
  HandleKeyboardEvent(event);
  return true;
}

}  // namespace brivanel
