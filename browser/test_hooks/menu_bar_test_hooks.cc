/*
 * Drives a window's keys and menu bar from test script and reports the state they end in. The
 * window id a hook receives is resolved to the window's views on every call, so no window pointer
 * is held from one call to the next. Key presses go through the platform keyboard layer, whose
 * record of held keys decides which modifiers a later call sends, so a modifier left down carries
 * over until a key-up names it or the release-all hook runs. State and accelerator queries read
 * from the root view, while a click passes through the window's mouse dispatch before the button
 * acts.
 */
#include "browser/test_hooks/menu_bar_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <string>

#include <v8.h>

#include "browser/api/window/top_level_window.h"
#include "browser/test_hooks/menu_bar_test_hook_names.h"
#include "browser/ui/host_window_views.h"
#include "browser/ui/menu_bar.h"
#include "common/bindings/module_function.h"
#include "common/bindings/value_converter.h"
#include "platform/base/values.h"
#include "platform/binding/arguments.h"
#include "platform/ui/input_event.h"
#include "platform/ui/keyboard_codes.h"
#include "platform/views/native_window.h"
#include "platform/win/keyboard.h"

namespace brivanel {
namespace {

using platform::base::Value;
namespace keyboard = platform::win::keyboard;
namespace ui = platform::ui;

// Null for an id with no window or a window with no host, so callers have just this one result to
// test.
HostWindowViews* ViewsOf(int32_t id) {
  TopLevelWindow* window = TopLevelWindow::FromId(id);
  HostWindow* host = window ? window->host_window() : nullptr;
  return host ? HostWindowViews::FromWidget(host->GetWidget()) : nullptr;
}

// Modifiers go down before the key and come up after it, so the window sees the key while they are
// held. Without a window handle, or with a key code outside 1 to 0xFE, nothing is sent and the
// result is false; the range check also means the cast to uint16_t loses nothing.
bool SendWindowKey(int32_t id, int32_t key_code, bool down, int32_t bits) {
  HostWindowViews* views = ViewsOf(id);
  platform::win::HWND hwnd = views ? views->GetAcceleratedWidget() : nullptr;
  if (!hwnd || key_code <= 0 || key_code > 0xFE) return false;
  struct Modifier {
    int32_t bit;
    uint16_t vk;
  };
  // The order of pressing. Release walks the table backwards, so Control and Shift go down in that
  // order and come up as Shift, then Control.
  static constexpr Modifier kModifiers[] = {{ui::InputEvent::kControlKey, ui::VK_CONTROL},
                                            {ui::InputEvent::kShiftKey, ui::VK_SHIFT},
                                            {ui::InputEvent::kAltKey, ui::VK_MENU}};
  if (down) {
    // A modifier that is already down is not sent again, so a second key of the same chord adds no
    // extra modifier press. If a modifier can't be sent, the key itself isn't sent either.
    for (const Modifier& m : kModifiers)
      if ((bits & m.bit) && !keyboard::IsKeyDown(m.vk) && !keyboard::SendKey(hwnd, m.vk, true))
        return false;
    return keyboard::SendKey(hwnd, static_cast<uint16_t>(key_code), true);
  }
  // The caller gets the result of the key itself. The modifiers are let go even if that failed,
  // and only those still down.
  const bool sent = keyboard::SendKey(hwnd, static_cast<uint16_t>(key_code), false);
  for (auto it = std::rbegin(kModifiers); it != std::rend(kModifiers); ++it)
    if ((bits & it->bit) && keyboard::IsKeyDown(it->vk)) keyboard::SendKey(hwnd, it->vk, false);
  return sent;
}

// Reads its arguments by hand because the modifiers are optional: absent or undefined leaves them
// 0, while a value that is present but doesn't convert throws.
void WindowKey(platform::binding::ScriptArguments* args) {
  int32_t id = 0;
  int32_t key_code = 0;
  bool down = false;
  int32_t modifiers = 0;
  if (!args->GetNext(&id) || !args->GetNext(&key_code) || !args->GetNext(&down))
    return args->ThrowError();
  if (!args->PeekNext().IsEmpty() && !args->PeekNext()->IsUndefined() &&
      !args->GetNext(&modifiers))
    return args->ThrowError();
  args->Return(SendWindowKey(id, key_code, down, modifiers));
}

void KeysReleased() { keyboard::ReleaseAllKeys(); }

// An empty value, not an empty dictionary, tells script that the window or its bar doesn't exist.
Value MenuBarState(int32_t id) {
  HostWindowViews* views = ViewsOf(id);
  MenuBar* bar = views ? views->root_view().menu_bar() : nullptr;
  if (!bar) return Value();
  RootView& root = views->root_view();
  Value::Dict state;
  state.Set(kMenuBarVisibleKey, root.menu_bar_visible());
  state.Set(kMenuBarAutoHideKey, root.auto_hide_menu_bar());
  state.Set(kMenuBarHeightKey, root.GetMenuBarHeight());
  state.Set(kMenuBarPaneFocusKey, bar->pane_has_focus());
  // No index becomes an empty value, so script can tell "no button" from button 0.
  const auto index = [](std::optional<size_t> i) {
    return i ? Value(static_cast<int>(*i)) : Value();
  };
  state.Set(kMenuBarFocusedKey, index(bar->focused_button()));
  state.Set(kMenuBarAltPressedKey, root.alt_pressed());
  state.Set(kMenuBarOpenKey, index(bar->open_index()));
  Value::List buttons;
  for (size_t i = 0; i < bar->button_count(); ++i) {
    SubmenuButton* button = bar->button_at(i);
    Value::Dict entry;
    entry.Set(kMenuBarButtonLabelKey, Value(std::u16string_view(button->title())));
    // Zero means the button has no mnemonic and is reported as an empty string; otherwise the text
    // is that one character.
    const char16_t mnemonic = button->accelerator();
    entry.Set(kMenuBarButtonMnemonicKey,
              Value(std::u16string_view(mnemonic ? std::u16string(1, mnemonic) : std::u16string())));
    entry.Set(kMenuBarButtonUnderlineKey, button->show_underline());
    entry.Set(kMenuBarButtonXKey, button->x());
    entry.Set(kMenuBarButtonWidthKey, button->width());
    buttons.Append(std::move(entry));
  }
  state.Set(kMenuBarButtonsKey, std::move(buttons));
  return Value(std::move(state));
}

// With -1 a window is enough: the press is dispatched and the result is true with no button
// pressed. Another index has to give a button, so -2 fails the test for index >= 0, leaves the
// button null and returns false.
bool MenuBarClick(int32_t id, int32_t index) {
  HostWindowViews* views = ViewsOf(id);
  MenuBar* bar = views ? views->root_view().menu_bar() : nullptr;
  SubmenuButton* button = bar && index >= 0 ? bar->button_at(static_cast<size_t>(index)) : nullptr;
  // Index -1: a click elsewhere in the window.
  if (!button && (index != -1 || !views)) return false;
  // The press reaches the window before the button.
  ui::MouseEvent press;
  press.set_type(ui::InputEvent::kMouseDown);
  press.button = ui::MouseEvent::Button::kLeft;
  // Handling the press may destroy the button, so it is held weakly and checked again before Press
  // is called on it.
  platform::base::WeakPtr<platform::views::View> alive;
  if (button) alive = button->GetWeakPtr();
  if (platform::views::NativeWindow* native = views->GetNativeWindow())
    if (!native->DispatchMouseEvent(&press)) return false;
  if (!button) return true;
  return alive && button->Press();
}

// A missing window gives an empty list, just as a window without accelerators does.
Value::List Accelerators(int32_t id) {
  Value::List texts;
  HostWindowViews* views = ViewsOf(id);
  if (!views) return texts;
  for (const auto& [accelerator, item] : views->root_view().accelerator_table())
    texts.Append(Value(std::u16string_view(accelerator.GetShortcutText())));
  return texts;
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kWindowKeyHook, &WindowKey);
  SetModuleFunction(exports, kWindowKeysReleasedHook, &KeysReleased);
  SetModuleFunction(exports, kWindowMenuBarHook, &MenuBarState);
  SetModuleFunction(exports, kWindowMenuBarClickHook, &MenuBarClick);
  SetModuleFunction(exports, kWindowAcceleratorsHook, &Accelerators);
}

}  // namespace

// Only registers the installer; the functions appear once the test-hook module calls it with its
// exports object.
void InstallMenuBarTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallMenuBarTestHooks() {}
}  // namespace brivanel

#endif
