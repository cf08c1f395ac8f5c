/*
 * Turns a bit set of event flags into a script object of booleans, testing one modifier bit per
 * key.
 */
#include "browser/api/event_flags.h"

#include "browser/names.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/script_dictionary.h"
#include "platform/ui/keyboard_codes.h"

namespace brivanel {
namespace {

// Bits 11 to 15: the left, middle, right, back and forward pointer buttons.
constexpr int32_t kPointerButtonFlags = 0xF800;

}  // namespace

v8::Local<v8::Object> EventFlagsToDictionary(int32_t flags) {
  using namespace platform::ui;
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  // The last property holds when no bit of the pointer mask is set: flags of 0 give true, while
  // 0x0800, the left button's bit 11, gives false whatever modifiers come with it.
  return ScriptObjectBuilder(isolate)
      .Set(kEventShiftKey, (flags & EF_SHIFT_DOWN) != 0)
      .Set(kEventControlKey, (flags & EF_CONTROL_DOWN) != 0)
      .Set(kEventAltKey, (flags & EF_ALT_DOWN) != 0)
      .Set(kEventMetaKey, (flags & EF_COMMAND_DOWN) != 0)
      .Set(kEventTriggeredByKeyboardKey, (flags & kPointerButtonFlags) == 0)
      .Build();
}

}  // namespace brivanel
