#include "browser/test_hooks/app_shell_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <charconv>
#include <string>
#include <vector>

#include <v8.h>

#include "browser/test_hooks/app_shell_test_hook_names.h"
#include "common/bindings/module_function.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/strings.h"
#include "platform/binding/arguments.h"
#include "platform/win/input.h"
#include "platform/win/shim.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace win = platform::win;
using platform::binding::ScriptArguments;

void SentInputs(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  std::vector<v8::Local<v8::Value>> records;
  for (const win::INPUT& input : win::GetSentInputsForTesting()) {
    ScriptObjectBuilder record(isolate);
    record.Set(kAppInputTypeKey, static_cast<double>(input.type));
    // The ki member is meaningful for keyboard input alone, so other records carry just their
    // type. Type and flags go out as doubles, which hold any unsigned 32-bit value exactly.
    if (input.type == win::INPUT_KEYBOARD) {
      record.Set(kAppInputKeyKey, static_cast<int32_t>(input.ki.wVk));
      record.Set(kAppInputFlagsKey, static_cast<double>(input.ki.dwFlags));
    }
    records.push_back(record.Build());
  }
  args->Return(v8::Local<v8::Value>(v8::Array::New(isolate, records.data(), records.size())));
}

// "6.1.7601" -> {6, 1, 7601}.
bool ParseVersion(const std::string& text, win::WindowsVersion* version) {
  // Empty pieces are kept, so "6..1" splits into three parts and is refused below for its empty
  // middle, while "6.1" fails on the count.
  const std::vector<std::string_view> parts =
      base::SplitStringPiece(text, ".", base::KEEP_WHITESPACE, base::SPLIT_WANT_ALL);
  if (parts.size() != 3) return false;
  win::DWORD numbers[3];
  for (size_t i = 0; i < 3; ++i) {
    const char* end = parts[i].data() + parts[i].size();
    // from_chars stops at the first character that is not a digit, so the end check refuses "1a",
    // and a number too large for a DWORD sets the error. The output is written after all three
    // parts pass.
    auto [at, error] = std::from_chars(parts[i].data(), end, numbers[i]);
    if (parts[i].empty() || error != std::errc() || at != end) return false;
  }
  *version = {numbers[0], numbers[1], numbers[2]};
  return true;
}

void SetWindowsVersion(ScriptArguments* args) {
  std::string text;
  win::WindowsVersion version;
  if (!args->GetNext(&text) || !ParseVersion(text, &version)) return args->ThrowError();
  win::SetWindowsVersionForTesting(version);
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kAppSentInputsHook, &SentInputs);
  SetModuleFunction(exports, kAppSetWindowsVersionHook, &SetWindowsVersion);
}

}  // namespace

void InstallAppShellTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallAppShellTestHooks() {}
}  // namespace brivanel

#endif
