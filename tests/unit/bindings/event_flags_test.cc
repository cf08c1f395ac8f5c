// The object menu and tray listeners get for an event's flags.
#include "browser/api/event_flags.h"

#include <gtest/gtest.h>

#include <string>

#include "browser/names.h"
#include "platform/binding/converter.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

using EventFlagsTest = test::ScriptTest;

// The object's entries in order, as JSON.
std::string Entries(bool shift, bool control, bool alt, bool meta, bool keyboard) {
  // Gives one pair such as ["key",true]. The key is not escaped, so this suits only names without
  // quotes or backslashes.
  auto entry = [](std::string_view key, bool value) {
    return "[\"" + std::string(key) + "\"," + (value ? "true" : "false") + "]";
  };
  // The comparison is on text, so the order here is part of the expectation: the object must have
  // its keys in this same sequence.
  return "[" + entry(kEventShiftKey, shift) + "," + entry(kEventControlKey, control) + "," +
         entry(kEventAltKey, alt) + "," + entry(kEventMetaKey, meta) + "," +
         entry(kEventTriggeredByKeyboardKey, keyboard) + "]";
}

TEST_F(EventFlagsTest, FlagsBecomeFiveBooleans) {
  struct Case {
    // Unsigned, so that 0xFFFFFFFF can stand in the braced table without a narrowing error.
    uint32_t flags;
    std::string expected;
  };
  // The last boolean is true unless a pointer button bit is set, so even 0x0 counts as keyboard.
  // Modifiers combine freely: 0xA is 0x2 plus 0x8, giving shift and alt.
  const Case cases[] = {
      {0x0, Entries(false, false, false, false, true)},
      {0x2, Entries(true, false, false, false, true)},
      {0x4, Entries(false, true, false, false, true)},
      {0x8, Entries(false, false, true, false, true)},
      {0x10, Entries(false, false, false, true, true)},
      {0xA, Entries(true, false, true, false, true)},
      // Each pointer button.
      {0x800, Entries(false, false, false, false, false)},
      {0x1000, Entries(false, false, false, false, false)},
      {0x2000, Entries(false, false, false, false, false)},
      {0x4000, Entries(false, false, false, false, false)},
      {0x8000, Entries(false, false, false, false, false)},
      // Bits that do not show: 0, 5 to 10, above 15.
      {0x7E1, Entries(false, false, false, false, true)},
      {0x10000, Entries(false, false, false, false, true)},
      {0xFFFFFFFF, Entries(true, true, true, true, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "flags 0x" << c.flags);
    // With all bits set the cast gives -1, so the last case also covers a negative argument.
    SetGlobal("flags", EventFlagsToDictionary(static_cast<int32_t>(c.flags)));
    // Object.entries keeps the order in which the keys were added, which a lookup key by key would
    // not show.
    v8::Local<v8::Value> json = Run("JSON.stringify(Object.entries(flags))");
    ASSERT_FALSE(json.IsEmpty());
    EXPECT_EQ(platform::binding::V8ToString(isolate(), json), c.expected);
  }
  // A plain object, new each time.
  EXPECT_EQ(platform::binding::V8ToString(
                isolate(), Run("String(Object.getPrototypeOf(flags) === Object.prototype)")),
            "true");
}

}  // namespace
}  // namespace brivanel
