/*
 * Lets end-to-end tests see the notification area and act on tray icons as a user would. TrayIcons
 * reads the icons from the platform layer, while TrayEvent and TraySetBounds go through the
 * browser's TrayMessageWindow and report false when it does not exist. TrayMenu and TrayMenuClick
 * both find their menu through RunningMenu, so they work only while that icon's menu is open.
 * Icons are named by their numeric id throughout. No state is kept here between calls.
 */
#include "browser/test_hooks/tray_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <cstdio>
#include <string>

#include <v8.h>

#include "browser/api/menu_names.h"
#include "browser/api/tray_names.h"
#include "browser/ui/tray_icon_win.h"
#include "common/bindings/geometry_converter.h"
#include "common/bindings/module_function.h"
#include "common/bindings/names.h"
#include "common/bindings/value_converter.h"
#include "common/ui/app_menu_model.h"
#include "platform/base/values.h"
#include "platform/ui/keyboard_codes.h"
#include "platform/win/gdi.h"
#include "platform/win/notify_icon.h"
#include "platform/win/shim.h"

namespace brivanel {
namespace {

namespace win = platform::win;
using platform::base::Value;

std::string GuidText(const win::GUID& g) {
  // The text takes 36 characters and a terminator, 37 in all, so it fits the buffer. Fields are
  // zero-padded lower-case hex without braces: a Data1 of 0x1A prints as 0000001a.
  char text[40];
  std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// Turns edges into a position and a size: left 10, top 20, right 34, bottom 44 becomes x 10, y 20,
// width 24, height 24.
Value::Dict RectDict(const win::RECT& rect) {
  Value::Dict out;
  out.Set(kXKey, rect.left);
  out.Set(kYKey, rect.top);
  out.Set(kWidthKey, rect.right - rect.left);
  out.Set(kHeightKey, rect.bottom - rect.top);
  return out;
}

Value::List TrayIcons() {
  Value::List out;
  for (const win::NotifyIconState& state : win::GetNotifyIconsForTesting()) {
    Value::Dict icon;
    icon.Set(kTrayIconIdKey, static_cast<int>(state.id));
    // The key is set in both cases, so script reads null for an icon without a GUID instead of
    // finding the property missing. The image and balloon below follow the same rule.
    if (state.has_guid)
      icon.Set(kTrayIconGuidKey, GuidText(state.guid));
    else
      icon.Set(kTrayIconGuidKey, Value());
    icon.Set(kTrayIconTipKey, Value(std::u16string_view(state.tip)));
    win::IconBits bits;
    // The bits are read only after the call has filled them in. An icon whose bits can't be read
    // is reported like no icon, with a null image.
    if (state.icon && win::GetIconBitsForTesting(state.icon, &bits)) {
      Value::Dict image;
      image.Set(kWidthKey, bits.width);
      image.Set(kHeightKey, bits.height);
      icon.Set(kTrayIconImageKey, std::move(image));
    } else {
      icon.Set(kTrayIconImageKey, Value());
    }
    if (state.has_balloon) {
      Value::Dict balloon;
      balloon.Set(kBalloonTitleKey, Value(std::u16string_view(state.balloon_title)));
      balloon.Set(kTrayBalloonTextKey, Value(std::u16string_view(state.balloon_text)));
      balloon.Set(kTrayBalloonFlagsKey, static_cast<int>(state.balloon_flags));
      balloon.Set(kBalloonIconKey, state.balloon_icon != nullptr);
      icon.Set(kTrayIconBalloonKey, std::move(balloon));
    } else {
      icon.Set(kTrayIconBalloonKey, Value());
    }
    icon.Set(kTrayIconFocusedKey, state.focused);
    // The shell finds an icon by its GUID when one is given and otherwise by window and id, so
    // guidItem stays zero for an icon without a GUID. cbSize must be set before the call. The
    // rectangle starts zeroed, so a lookup that writes nothing is reported as 0 by 0 at the
    // origin.
    win::NOTIFYICONIDENTIFIER identifier{};
    identifier.cbSize = sizeof(identifier);
    identifier.hWnd = state.hwnd;
    identifier.uID = state.id;
    if (state.has_guid) identifier.guidItem = state.guid;
    win::RECT rect{};
    win::Shell_NotifyIconGetRect(&identifier, &rect);
    icon.Set(kTrayIconBoundsKey, RectDict(rect));
    out.Append(std::move(icon));
  }
  return out;
}

// Sets the modifier keys and the pointer first and posts the message last, so that the handler
// finds them in place when it runs.
bool TrayEvent(v8::Isolate* isolate, int32_t id, int32_t message, int32_t modifiers,
               v8::Local<v8::Value> cursor) {
  TrayMessageWindow* window = TrayMessageWindow::GetIfExists();
  if (!window) return false;
  // Each key is set either down or up, so a call with modifiers 0 releases whatever an earlier
  // call held down.
  win::SetKeyStateForTesting(win::VK_SHIFT, (modifiers & kTrayModifierShift) != 0);
  win::SetKeyStateForTesting(win::VK_CONTROL, (modifiers & kTrayModifierControl) != 0);
  win::SetKeyStateForTesting(win::VK_MENU, (modifiers & kTrayModifierAlt) != 0);
  win::SetKeyStateForTesting(win::VK_LWIN, (modifiers & kTrayModifierWindows) != 0);
  platform::ui::Point at;
  // Without a cursor argument the pointer stays where it was.
  if (!cursor.IsEmpty() && !cursor->IsUndefined() && V8ToPoint(isolate, cursor, &at))
    win::SetCursorPos(at.x, at.y);
  // The message is posted, not sent: true means it was queued, and the icon's handler runs later
  // from the message loop. The icon id travels in wParam and the mouse message in lParam.
  return win::PostMessageW(window->hwnd(), TrayMessageWindow::kCallbackMessage,
                           static_cast<win::WPARAM>(id), static_cast<win::LPARAM>(message)) != 0;
}

bool TraySetBounds(v8::Isolate* isolate, int32_t id, v8::Local<v8::Value> bounds) {
  TrayMessageWindow* window = TrayMessageWindow::GetIfExists();
  if (!window) return false;
  // Stays empty for null bounds, which is passed on as no rectangle. Bounds that don't convert
  // return false before anything is changed.
  std::optional<win::RECT> rect;
  platform::ui::Rect given;
  if (!bounds->IsNull()) {
    if (!V8ToRectF(isolate, bounds, &given)) return false;
    rect = win::RECT{given.x(), given.y(), given.right(), given.bottom()};
  }
  return win::SetNotifyIconRectForTesting(window->hwnd(), static_cast<win::UINT>(id), rect);
}

void TrayTaskbarCreated() { win::RecreateTaskbarForTesting(); }

// Null when there is no message window, no icon with that id, no menu runner, or a runner whose
// menu is not open. Callers need just the one check.
platform::views::MenuRunner* RunningMenu(int32_t id) {
  TrayMessageWindow* window = TrayMessageWindow::GetIfExists();
  ShellNotifyIcon* icon = window ? window->FindIcon(static_cast<win::UINT>(id)) : nullptr;
  platform::views::MenuRunner* runner = icon ? icon->menu_runner() : nullptr;
  return runner && runner->IsRunning() ? runner : nullptr;
}

Value TrayMenu(int32_t id) {
  platform::views::MenuRunner* runner = RunningMenu(id);
  if (!runner) return Value();
  Value::Dict out;
  Value::Dict anchor;
  anchor.Set(kXKey, runner->anchor().x());
  anchor.Set(kYKey, runner->anchor().y());
  out.Set(kTrayMenuAnchorKey, std::move(anchor));
  Value::List labels;
  // Reads the labels of the runner's own model in model order; it does not descend into submenus.
  for (size_t i = 0; i < runner->model()->GetItemCount(); ++i)
    labels.Append(Value(std::u16string_view(runner->model()->GetLabelAt(i))));
  out.Set(kTrayMenuLabelsKey, std::move(labels));
  return Value(std::move(out));
}

bool TrayMenuClick(int32_t id, int32_t index) {
  platform::views::MenuRunner* runner = RunningMenu(id);
  // A negative index must be refused before the cast, since -1 would become the largest size_t.
  // The upper bound is left to ClickItem.
  if (!runner || index < 0) return false;
  return runner->ClickItem(0, static_cast<size_t>(index), platform::ui::EF_LEFT_MOUSE_BUTTON);
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kTrayIconsHook, &TrayIcons);
  SetModuleFunction(exports, kTrayEventHook, &TrayEvent);
  SetModuleFunction(exports, kTraySetBoundsHook, &TraySetBounds);
  SetModuleFunction(exports, kTrayTaskbarCreatedHook, &TrayTaskbarCreated);
  SetModuleFunction(exports, kTrayMenuHook, &TrayMenu);
  SetModuleFunction(exports, kTrayMenuClickHook, &TrayMenuClick);
}

}  // namespace

// Registers the installer only; the functions are bound when InstallHooks receives the exports
// object.
void InstallTrayTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallTrayTestHooks() {}
}  // namespace brivanel

#endif
