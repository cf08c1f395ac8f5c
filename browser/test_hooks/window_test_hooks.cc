/*
 * Lets end-to-end tests drive a top-level window with simulated user input and raw window
 * messages, and read back its native state. Apart from log-off and the Windows version, the hooks
 * take a window id first, which TakeWindowObject resolves to a live window or answers with a
 * TypeError. Arguments are consumed in order from ScriptArguments, so parsing must follow the
 * script signature. Actions go to the platform's drivers or to SendMessageW, while NativeState
 * gathers one record, with AddShellState filling in the shell, DWM and caption button part. No
 * window is remembered between calls.
 */
#include "browser/test_hooks/window_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <chrono>
#include <cstdint>
#include <vector>

#include <v8.h>

#include "browser/api/window/top_level_window.h"
#include "browser/test_hooks/window_test_hook_names.h"
#include "browser/ui/caption_button_container.h"
#include "browser/ui/host_frame_view.h"
#include "browser/ui/host_window_views.h"
#include "common/bindings/geometry_converter.h"
#include "common/bindings/module_function.h"
#include "common/bindings/names.h"
#include "common/bindings/value_converter.h"
#include "platform/base/values.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/win/drivers.h"
#include "platform/win/gdi.h"
#include "platform/win/property_store.h"
#include "platform/win/shim.h"
#include "platform/win/taskbar.h"

namespace brivanel {
namespace {

namespace win = platform::win;
namespace drivers = platform::win::drivers;
using platform::base::Value;
using platform::binding::ScriptArguments;

// The native window of the window whose id is the next argument; null,
// with a TypeError thrown, when no live window has it.
TopLevelWindow* TakeWindowObject(ScriptArguments* args) {
  int32_t id = 0;
  TopLevelWindow* window = nullptr;
  // An id that fails to convert leaves the window null and ends in the same error as an unknown
  // id.
  if (args->GetNext(&id)) window = TopLevelWindow::FindObjectById(args->isolate(), id);
  // A window object can be found while its host window or native handle is absent; it then counts
  // as not live. Callers rely on this and use both without checking again.
  if (window && window->host_window() && window->host_window()->GetAcceleratedWidget())
    return window;
  args->ThrowTypeError(kNoSuchWindowError);
  return nullptr;
}

// On null the TypeError has already been thrown, so callers must return at once without throwing
// or returning a value of their own.
win::HWND TakeWindow(ScriptArguments* args) {
  TopLevelWindow* window = TakeWindowObject(args);
  return window ? window->host_window()->GetAcceleratedWidget() : nullptr;
}

// A 64-bit message parameter: a bigint as its low 64 bits, a number as
// its integer value.
bool TakeParameter(ScriptArguments* args, uint64_t* out) {
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value)) return false;
  // Bigints are accepted because a script number is exact only up to 2^53, too little for a full
  // 64-bit parameter. The bigint -1n becomes 0xFFFFFFFFFFFFFFFF.
  if (value->IsBigInt()) {
    *out = value.As<v8::BigInt>()->Uint64Value();
    return true;
  }
  if (!value->IsNumber()) return false;
  // A negative number goes through int64_t first, because converting a negative double straight to
  // an unsigned type is undefined. So -1 becomes 0xFFFFFFFFFFFFFFFF, the bits an LPARAM of -1 has.
  // Fractions are cut off: 2.9 gives 2.
  const double number = value.As<v8::Number>()->Value();
  *out = number < 0 ? static_cast<uint64_t>(static_cast<int64_t>(number))
                    : static_cast<uint64_t>(number);
  return true;
}

// Screen rectangles in pixels, each {x, y, width, height}.
bool TakeRects(ScriptArguments* args, std::vector<win::RECT>* out) {
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value) || !value->IsArray()) return false;
  v8::Local<v8::Array> list = value.As<v8::Array>();
  v8::Local<v8::Context> context = args->isolate()->GetCurrentContext();
  for (uint32_t i = 0; i < list->Length(); ++i) {
    v8::Local<v8::Value> element;
    platform::ui::Rect rect;
    // Reading an element can run script and fail, so the result is checked before use. On failure
    // *out may already hold the earlier rectangles, and callers must discard it.
    if (!list->Get(context, i).ToLocal(&element) ||
        !V8ToFiniteRect(args->isolate(), element, &rect))
      return false;
    // A RECT holds edges, not a size: {x 100, y 50, width 300, height 200} becomes left 100, top
    // 50, right 400, bottom 250.
    out->push_back({rect.x(), rect.y(), rect.right(), rect.bottom()});
  }
  return true;
}

// Windows handles have 32 significant bits, so a double holds them exactly. A null handle gives 0,
// which is how a window without an owner is reported.
double HandleNumber(win::HWND hwnd) {
  return static_cast<double>(reinterpret_cast<uintptr_t>(hwnd));
}

void Resize(ScriptArguments* args) {
  win::HWND hwnd = TakeWindow(args);
  if (!hwnd) return;
  uint32_t edge = 0;
  std::vector<win::RECT> steps;
  // The short-circuit keeps the argument order, edge first and then the rectangles, and nothing is
  // dragged unless both convert.
  if (!args->GetNext(&edge) || !TakeRects(args, &steps)) return args->ThrowError();
  args->Return(drivers::Resize(hwnd, edge, steps));
}

void Move(ScriptArguments* args) {
  win::HWND hwnd = TakeWindow(args);
  if (!hwnd) return;
  std::vector<win::RECT> steps;
  // The whole list is converted before the drag starts, so a bad rectangle can't leave the window
  // halfway through a move.
  if (!TakeRects(args, &steps)) return args->ThrowError();
  args->Return(drivers::Move(hwnd, steps));
}

void SystemCommand(ScriptArguments* args) {
  win::HWND hwnd = TakeWindow(args);
  if (!hwnd) return;
  uint32_t command = 0;
  if (!args->GetNext(&command)) return args->ThrowError();
  args->Return(drivers::SystemCommand(hwnd, command));
}

void Activate(ScriptArguments* args) {
  // Peeks rather than takes, so a non-zero id is still the next argument for TakeWindow. Id 0
  // never reaches the lookup and activates a null handle instead. A missing argument falls through
  // to TakeWindow and throws there.
  if (v8::Local<v8::Value> next = args->PeekNext(); !next.IsEmpty() && next->IsInt32() &&
                                                     next.As<v8::Int32>()->Value() == 0) {
    args->Return(drivers::Activate(nullptr));
    return;
  }
  if (win::HWND hwnd = TakeWindow(args)) args->Return(drivers::Activate(hwnd));
}

void EndSession(ScriptArguments* args) { args->Return(drivers::EndSession()); }

void RightClick(ScriptArguments* args) {
  win::HWND hwnd = TakeWindow(args);
  if (!hwnd) return;
  int32_t x = 0;
  int32_t y = 0;
  // The point is in client coordinates, x before y, and both are required.
  if (!args->GetNext(&x) || !args->GetNext(&y)) return args->ThrowError();
  args->Return(drivers::RightClick(hwnd, {x, y}));
}

void ContextMenuKey(ScriptArguments* args) {
  // When TakeWindow gives null its TypeError is pending, so nothing is returned.
  if (win::HWND hwnd = TakeWindow(args)) args->Return(drivers::ContextMenuKey(hwnd));
}

void AppCommand(ScriptArguments* args) {
  win::HWND hwnd = TakeWindow(args);
  if (!hwnd) return;
  int32_t command = 0;
  if (!args->GetNext(&command)) return args->ThrowError();
  args->Return(drivers::AppCommand(hwnd, command));
}

void SendMessage(ScriptArguments* args) {
  win::HWND hwnd = TakeWindow(args);
  if (!hwnd) return;
  uint32_t message = 0;
  uint64_t w_param = 0;
  uint64_t l_param = 0;
  // wParam and lParam use TakeParameter rather than GetNext so that script may pass either a
  // number or a bigint.
  if (!args->GetNext(&message) || !TakeParameter(args, &w_param) ||
      !TakeParameter(args, &l_param))
    return args->ThrowError();
  // SendMessageW returns only after the window procedure has handled the message, so its effects
  // are visible to the script's next statement.
  const win::LRESULT result = win::SendMessageW(hwnd, message, static_cast<win::WPARAM>(w_param),
                                                static_cast<win::LPARAM>(l_param));
  // The result goes back as a number, exact up to 2^53 in magnitude.
  args->Return(static_cast<double>(result));
}

void TimeMessages(ScriptArguments* args) {
  win::HWND hwnd = TakeWindow(args);
  if (!hwnd) return;
  uint32_t message = 0;
  int32_t count = 0;
  // A count of zero or less is refused, which also protects the division by count at the end.
  if (!args->GetNext(&message) || !args->GetNext(&count) || count <= 0)
    return args->ThrowError();
  // The clock starts after all arguments are parsed, so conversion is not part of the measurement.
  // steady_clock does not jump when the system time is changed.
  const auto start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < count; ++i) {
    // The x coordinate cycles through 0 to 511 while y stays at 7: message 511 is at x 511 and
    // message 512 is back at x 0. Consecutive messages therefore carry different points.
    win::SendMessageW(hwnd, message, 0, win::MAKELPARAM(i & 511, 7));
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  // An average: 1000 messages in 2,000,000 ns return 2000. The loop's own cost is included.
  args->Return(elapsed.count() / count);
}

Value::Dict RectDict(const win::RECT& rect) {
  Value::Dict bounds;
  bounds.Set(kXKey, static_cast<int>(rect.left));
  bounds.Set(kYKey, static_cast<int>(rect.top));
  bounds.Set(kWidthKey, static_cast<int>(rect.right - rect.left));
  bounds.Set(kHeightKey, static_cast<int>(rect.bottom - rect.top));
  return bounds;
}

// Asks the window itself through WM_GETICON. The width is 0 both when there is no icon and when
// its bits can't be read.
int IconWidth(win::HWND hwnd, win::WPARAM which) {
  const auto icon = reinterpret_cast<win::HICON>(win::SendMessageW(hwnd, win::WM_GETICON, which, 0));
  win::IconBits bits;
  return icon && win::GetIconBitsForTesting(icon, &bits) ? bits.width : 0;
}

int32_t DwmValue(win::HWND hwnd, win::DWORD attribute) {
  // Starts at 0, so an attribute that the call doesn't write is reported as 0.
  int32_t value = 0;
  win::DwmGetWindowAttribute(hwnd, attribute, &value, sizeof value);
  return value;
}

// What the shell, DWM and the caption buttons hold for the window.
void AddShellState(TopLevelWindow* window, win::HWND hwnd, Value::Dict* state) {
  win::MONITORINFO monitor{};
  // GetMonitorInfoW needs the structure's size set beforehand. MONITOR_DEFAULTTONEAREST yields a
  // monitor even for a window that lies outside all of them.
  monitor.cbSize = sizeof monitor;
  win::GetMonitorInfoW(win::MonitorFromWindow(hwnd, win::MONITOR_DEFAULTTONEAREST), &monitor);
  state->Set(kNativeWorkAreaKey, RectDict(monitor.rcWork));
  state->Set(kNativeSmallIconKey, IconWidth(hwnd, win::ICON_SMALL));
  state->Set(kNativeBigIconKey, IconWidth(hwnd, win::ICON_BIG));
  state->Set(kNativeBackdropKey, DwmValue(hwnd, win::DWMWA_SYSTEMBACKDROP_TYPE));
  state->Set(kNativeDarkModeKey, DwmValue(hwnd, win::DWMWA_USE_IMMERSIVE_DARK_MODE));
  // Goes through uint32_t so that a colour with its top bit set stays positive: 0xFFFFFFFF is
  // reported as 4294967295, not -1.
  state->Set(kNativeBorderColorKey,
             static_cast<double>(static_cast<uint32_t>(DwmValue(hwnd, win::DWMWA_BORDER_COLOR))));

  win::TaskbarButtonState button;
  const bool known = win::GetTaskbarButtonForTesting(hwnd, &button);
  // Three results: true, false, or null when the button is unknown or its tab was never set. The
  // fields below are read even for an unknown button and then show the structure's defaults.
  state->Set(kNativeTabKey, known && button.tab ? Value(*button.tab) : Value());
  state->Set(kNativeProgressStateKey, static_cast<int>(button.progress_state));
  state->Set(kNativeThumbnailClipKey, button.clip ? Value(RectDict(*button.clip)) : Value());
  if (button.overlay) {
    Value::Dict overlay;
    overlay.Set(kWidthKey, button.overlay->width);
    overlay.Set(kHeightKey, button.overlay->height);
    Value::List pixels;
    // Pixels are stored as doubles because an opaque one exceeds a signed 32-bit integer:
    // 0xFF000000 is 4278190080.
    for (uint32_t pixel : button.overlay->pixels) pixels.Append(static_cast<double>(pixel));
    overlay.Set(kNativeIconPixelsKey, std::move(pixels));
    state->Set(kNativeOverlayIconKey, std::move(overlay));
  } else {
    state->Set(kNativeOverlayIconKey, Value());
  }
  state->Set(kNativeOverlayDescriptionKey, Value(std::u16string_view(button.overlay_description)));

  win::WindowPropertiesState properties;
  if (win::GetWindowPropertiesForTesting(hwnd, &properties)) {
    Value::Dict store;
    store.Set(kNativePropertyStoreOpenedKey, properties.opened);
    // Entries are named by the decimal pid alone, so pid 5 appears as "5". The opened count shares
    // the dictionary but can't clash, as its key is not a number.
    for (const auto& [key, text] : properties.values)
      store.Set(std::to_string(key.pid), Value(std::u16string_view(text)));
    state->Set(kNativePropertyStoreKey, std::move(store));
  } else {
    state->Set(kNativePropertyStoreKey, Value());
  }

  HostWindowViews* views = HostWindowViews::FromWidget(window->host_window()->GetWidget());
  // Without a HostWindowViews the three title-bar keys below are left out of the record
  // altogether, not set to null. State that doesn't depend on the views has to be added above this
  // return.
  if (!views) return;
  state->Set(kNativeOverlayColorKey, static_cast<double>(views->title_bar_overlay_color()));
  state->Set(kNativeOverlaySymbolColorKey,
             static_cast<double>(views->title_bar_overlay_symbol_color()));
  const HostFrameView* frame = views->GetHostFrameView();
  // The frame, its button container and the container's background colour may each be absent; any
  // of these cases gives a null caption background.
  const CaptionButtonContainer* buttons = frame ? frame->caption_button_container() : nullptr;
  state->Set(kNativeCaptionBackgroundKey, buttons && buttons->background_color()
                                              ? Value(static_cast<double>(*buttons->background_color()))
                                              : Value());
}

void NativeState(ScriptArguments* args) {
  TopLevelWindow* window = TakeWindowObject(args);
  if (!window) return;
  // Needs no null check, because TakeWindowObject accepts a window only when its host window and
  // handle exist.
  const win::HWND hwnd = window->host_window()->GetAcceleratedWidget();
  win::RECT rect{};
  win::GetWindowRect(hwnd, &rect);
  Value::Dict bounds = RectDict(rect);
  Value::Dict state;
  state.Set(kNativeHandleKey, HandleNumber(hwnd));
  state.Set(kNativeOwnerKey, HandleNumber(win::GetWindow(hwnd, win::GW_OWNER)));
  // The cast keeps the low 32 bits and makes them unsigned, so WS_POPUP (0x80000000) reads as
  // 2147483648 rather than a negative number. The extended style is treated the same way.
  state.Set(kNativeStyleKey,
            static_cast<double>(static_cast<uint32_t>(win::GetWindowLongPtrW(hwnd, win::GWL_STYLE))));
  state.Set(kNativeExStyleKey, static_cast<double>(static_cast<uint32_t>(
                                   win::GetWindowLongPtrW(hwnd, win::GWL_EXSTYLE))));
  // The comparison turns a Win32 BOOL, an integer, into a real boolean for script.
  state.Set(kNativeEnabledKey, win::IsWindowEnabled(hwnd) != 0);
  state.Set(kNativeVisibleKey, win::IsWindowVisible(hwnd) != 0);
  state.Set(kNativeIconicKey, win::IsIconic(hwnd) != 0);
  state.Set(kNativeZoomedKey, win::IsZoomed(hwnd) != 0);
  state.Set(kNativeRectKey, std::move(bounds));
  AddShellState(window, hwnd, &state);
  args->Return(state);
}

void SetWindowsVersion(ScriptArguments* args) {
  uint32_t build = 0;
  if (!args->GetNext(&build)) return args->ThrowError();
  // Major and minor stay at 10.0 because Windows 11 reports them too; the build number tells the
  // systems apart, with Windows 11 starting at 22000.
  win::SetWindowsVersionForTesting({10, 0, build});
}

// Binds functions that all take ScriptArguments, so argument checks and errors are handled in the
// functions above rather than by the binding.
void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kWindowResizeHook, &Resize);
  SetModuleFunction(exports, kWindowMoveHook, &Move);
  SetModuleFunction(exports, kWindowSystemCommandHook, &SystemCommand);
  SetModuleFunction(exports, kWindowActivateHook, &Activate);
  SetModuleFunction(exports, kWindowEndSessionHook, &EndSession);
  SetModuleFunction(exports, kWindowRightClickHook, &RightClick);
  SetModuleFunction(exports, kWindowContextMenuKeyHook, &ContextMenuKey);
  SetModuleFunction(exports, kWindowAppCommandHook, &AppCommand);
  SetModuleFunction(exports, kWindowSendMessageHook, &SendMessage);
  SetModuleFunction(exports, kWindowTimeMessagesHook, &TimeMessages);
  SetModuleFunction(exports, kWindowNativeStateHook, &NativeState);
  SetModuleFunction(exports, kWindowSetWindowsVersionHook, &SetWindowsVersion);
}

}  // namespace

void InstallWindowTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
// Keeps the same signature in builds without the hooks, so callers link unchanged and nothing is
// registered.
void InstallWindowTestHooks() {}
}  // namespace brivanel

#endif
