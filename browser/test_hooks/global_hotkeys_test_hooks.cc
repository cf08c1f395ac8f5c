/*
 * Lets a test press global shortcuts, mark them as held elsewhere and read what is registered.
 * TakeAccelerator turns a text into an accelerator plus modifier bits, and the platform::win test
 * calls take those bits with the key code. IsGrabbed and GrabCount first ask the listener whether
 * it uses X11, then read either the listener or the platform::win list.
 */
#include "browser/test_hooks/global_hotkeys_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <string>

#include <v8.h>

#include "browser/api/global_hotkeys_names.h"
#include "common/bindings/accelerator_util.h"
#include "common/bindings/module_function.h"
#include "platform/binding/arguments.h"
#include "platform/ui/global_accelerator_listener.h"
#include "platform/win/hotkeys.h"

namespace brivanel {
namespace {

using platform::binding::ScriptArguments;
using platform::ui::Accelerator;
using platform::ui::GlobalAcceleratorListener;

// The next argument as a shortcut with its hot-key modifiers; false (and
// a TypeError) when it is not one.
bool TakeAccelerator(ScriptArguments* args, Accelerator* accelerator, uint32_t* modifiers) {
  std::string text;
  // The order matters: parsing fills `accelerator`, which HotKeyModifiersOf then reads. Callers
  // leave `modifiers` uninitialised and may use it only after a true result.
  if (!args->GetNext(&text) || !ParseAcceleratorText(text, accelerator) ||
      !platform::ui::HotKeyModifiersOf(*accelerator, modifiers)) {
    args->ThrowTypeError(std::string(kGlobalShortcutHookBadAccelerator));
    return false;
  }
  return true;
}

void Press(ScriptArguments* args) {
  Accelerator accelerator;
  uint32_t modifiers;
  if (!TakeAccelerator(args, &accelerator, &modifiers)) return;
  args->Return(platform::win::PressHotKeyForTesting(modifiers, accelerator.key_code()));
}

void HoldElsewhere(ScriptArguments* args) {
  Accelerator accelerator;
  uint32_t modifiers;
  if (!TakeAccelerator(args, &accelerator, &modifiers)) return;
  bool held = true;
  // The second argument is optional, and leaving it out means held. The length check keeps an
  // omitted value from being reported as a bad one.
  if (args->Length() > 1 && !args->GetNext(&held)) return args->ThrowError();
  platform::win::HoldHotKeyElsewhereForTesting(modifiers, accelerator.key_code(), held);
}

// Held with the system: the shim's hot keys, or the X11 grabs' owner.
void IsGrabbed(ScriptArguments* args) {
  Accelerator accelerator;
  uint32_t modifiers;
  if (!TakeAccelerator(args, &accelerator, &modifiers)) return;
  GlobalAcceleratorListener* listener = GlobalAcceleratorListener::GetInstance();
  if (listener->uses_x11()) return args->Return(listener->IsRegistered(accelerator));
  // Packs the modifiers above the low 16 bits to match the entries of the registered list:
  // modifiers 2 with key code 0x41 give 0x20041.
  const uint32_t combination = (modifiers << 16) | accelerator.key_code();
  bool found = false;
  for (uint32_t held : platform::win::RegisteredHotKeysForTesting())
    found = found || held == combination;
  args->Return(found);
}

// Splits by backend as IsGrabbed does, so the count and the single lookup describe the same set.
int GrabCount() {
  GlobalAcceleratorListener* listener = GlobalAcceleratorListener::GetInstance();
  if (listener->uses_x11()) return static_cast<int>(listener->registered_count_for_testing());
  return static_cast<int>(platform::win::RegisteredHotKeysForTesting().size());
}

// Has no X11 branch, unlike GrabCount: the number comes from platform::win in either case.
int Attempts() { return platform::win::HotKeyRegistrationAttemptsForTesting(); }

bool UsesX11() { return GlobalAcceleratorListener::GetInstance()->uses_x11(); }

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kGlobalShortcutPressHook, &Press);
  SetModuleFunction(exports, kGlobalShortcutHoldElsewhereHook, &HoldElsewhere);
  SetModuleFunction(exports, kGlobalShortcutIsGrabbedHook, &IsGrabbed);
  SetModuleFunction(exports, kGlobalShortcutGrabCountHook, &GrabCount);
  SetModuleFunction(exports, kGlobalShortcutAttemptsHook, &Attempts);
  SetModuleFunction(exports, kGlobalShortcutUsesX11Hook, &UsesX11);
}

}  // namespace

void InstallGlobalHotkeysTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallGlobalHotkeysTestHooks() {}
}  // namespace brivanel

#endif
