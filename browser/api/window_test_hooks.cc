/*
 * Gives test scripts functions that act on a native window and report the state Windows holds for
 * it. InstallWindowTestHooks registers an installer, which later puts the functions on a module's
 * exports object. Apart from EndSession, and Activate when given 0, a hook first turns a window id
 * into a native handle, then takes its other arguments in order, makes the native call and returns
 * the answer. When BRIVANEL_TEST_HOOKS is off, InstallWindowTestHooks is an empty function, so its
 * callers need no condition of their own.
 */
#include "browser/api/window_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <cstdint>
#include <vector>

#include <v8.h>

#include "browser/api/top_level_window.h"
#include "browser/api/window_test_hook_names.h"
#include "common/bindings/geometry_converter.h"
#include "common/bindings/module_function.h"
#include "common/bindings/names.h"
#include "common/bindings/value_converter.h"
#include "platform/base/values.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/win/drivers.h"
#include "platform/win/shim.h"

namespace brivanel {
namespace {

namespace win = platform::win;
namespace drivers = platform::win::drivers;
using platform::base::Value;
using platform::binding::ScriptArguments;

// The native window of the window whose id is the next argument; null,
// with a TypeError thrown, when no live window has it.
win::HWND TakeWindow(ScriptArguments* args) {
  int32_t id = 0;
  win::HWND hwnd = nullptr;
  if (args->GetNext(&id)) {
    // A window object whose native window is absent is treated like an unknown id.
    if (TopLevelWindow* window = TopLevelWindow::FindObjectById(args->isolate(), id); window && window->host_window())
      hwnd = window->host_window()->GetAcceleratedWidget();
  }
  // One error covers an unreadable id, an unknown one and a window without a handle. Since it is
  // thrown here, callers just return on null and must not throw again.
  if (!hwnd) args->ThrowTypeError(kNoSuchWindowError);
  return hwnd;
}

// A 64-bit message parameter: a bigint as its low 64 bits, a number as
// its integer value.
bool TakeParameter(ScriptArguments* args, uint64_t* out) {
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value)) return false;
  // Bigints are accepted because a script number holds integers exactly only up to 2^53, too few
  // for a full 64-bit parameter.
  if (value->IsBigInt()) {
    *out = value.As<v8::BigInt>()->Uint64Value();
    return true;
  }
  if (!value->IsNumber()) return false;
  // A negative number goes through the signed type first, because C++ leaves a direct conversion
  // of it to unsigned undefined. So -1 becomes 0xFFFFFFFFFFFFFFFF, and 2.7 is cut to 2.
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
  // The length is read on every pass, since reading an element can run script that changes the
  // array. An empty array succeeds with no rectangles.
  for (uint32_t i = 0; i < list->Length(); ++i) {
    v8::Local<v8::Value> element;
    platform::ui::Rect rect;
    // A failure can leave earlier rectangles in the output, so callers must drop the list when
    // this returns false.
    if (!list->Get(context, i).ToLocal(&element) ||
        !V8ToFiniteRect(args->isolate(), element, &rect))
      return false;
    // RECT holds edges, not a size: {10, 20, 300, 200} becomes left 10, top 20, right 310, bottom
    // 220.
    out->push_back({rect.x(), rect.y(), rect.right(), rect.bottom()});
  }
  return true;
}

// A null handle reads as 0, which is how NativeState reports a window without an owner.
double HandleNumber(win::HWND hwnd) {
  return static_cast<double>(reinterpret_cast<uintptr_t>(hwnd));
}

void Resize(ScriptArguments* args) {
  win::HWND hwnd = TakeWindow(args);
  if (!hwnd) return;
  uint32_t edge = 0;
  std::vector<win::RECT> steps;
  // The edge comes before the rectangles in the argument list. If either is unusable, an error is
  // thrown and the driver is not called.
  if (!args->GetNext(&edge) || !TakeRects(args, &steps)) return args->ThrowError();
  args->Return(drivers::Resize(hwnd, edge, steps));
}

void Move(ScriptArguments* args) {
  win::HWND hwnd = TakeWindow(args);
  if (!hwnd) return;
  std::vector<win::RECT> steps;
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
  // The argument is only peeked at, so any value other than 0 is still there for TakeWindow to
  // read as an id. The empty check must come first, as there is no value to query when the script
  // passes nothing.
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
  if (!args->GetNext(&x) || !args->GetNext(&y)) return args->ThrowError();
  args->Return(drivers::RightClick(hwnd, {x, y}));
}

void ContextMenuKey(ScriptArguments* args) {
  // No else is needed: when the handle is null, TakeWindow has already thrown.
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
  if (!args->GetNext(&message) || !TakeParameter(args, &w_param) ||
      !TakeParameter(args, &l_param))
    return args->ThrowError();
  // SendMessageW returns only after the window procedure has handled the message, so the script
  // waits for the result.
  const win::LRESULT result = win::SendMessageW(hwnd, message, static_cast<win::WPARAM>(w_param),
                                                static_cast<win::LPARAM>(l_param));
  // The result is signed, so -1 reads as -1 in the script. Magnitudes up to 2^53 are exact.
  args->Return(static_cast<double>(result));
}

void NativeState(ScriptArguments* args) {
  win::HWND hwnd = TakeWindow(args);
  if (!hwnd) return;
  // Starts as zeros, so the reported bounds have defined values whatever the next call does.
  win::RECT rect{};
  win::GetWindowRect(hwnd, &rect);
  Value::Dict bounds;
  bounds.Set(kXKey, static_cast<int>(rect.left));
  bounds.Set(kYKey, static_cast<int>(rect.top));
  // Sizes are derived from the edges: left 10 and right 310 give a width of 300.
  bounds.Set(kWidthKey, static_cast<int>(rect.right - rect.left));
  bounds.Set(kHeightKey, static_cast<int>(rect.bottom - rect.top));
  Value::Dict state;
  state.Set(kNativeHandleKey, HandleNumber(hwnd));
  state.Set(kNativeOwnerKey, HandleNumber(win::GetWindow(hwnd, win::GW_OWNER)));
  // Cutting the style to 32 unsigned bits keeps it positive: with only the top bit set it reads as
  // 2147483648, not as a negative number.
  state.Set(kNativeStyleKey,
            static_cast<double>(static_cast<uint32_t>(win::GetWindowLongPtrW(hwnd, win::GWL_STYLE))));
  state.Set(kNativeExStyleKey, static_cast<double>(static_cast<uint32_t>(
                                   win::GetWindowLongPtrW(hwnd, win::GWL_EXSTYLE))));
  state.Set(kNativeEnabledKey, win::IsWindowEnabled(hwnd) != 0);
  state.Set(kNativeVisibleKey, win::IsWindowVisible(hwnd) != 0);
  state.Set(kNativeIconicKey, win::IsIconic(hwnd) != 0);
  state.Set(kNativeZoomedKey, win::IsZoomed(hwnd) != 0);
  // The bounds are moved into the state, so they must be completely filled in before this line.
  state.Set(kNativeRectKey, std::move(bounds));
  args->Return(state);
}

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
  SetModuleFunction(exports, kWindowNativeStateHook, &NativeState);
}

}  // namespace

// InstallHooks is handed over, not run, because it needs an exports object to fill.
void InstallWindowTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallWindowTestHooks() {}
}  // namespace brivanel

#endif
