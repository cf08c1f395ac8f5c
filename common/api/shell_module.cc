#include "common/api/shell_module.h"

#include <memory>
#include <string>

#include <v8.h>

#include "common/api/test_hooks_module.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/module_function.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/script_dictionary.h"
#include "common/node/builtin_scripts.h"
#include "common/node/linked_module.h"
#include "common/win/shell_names.h"
#include "common/win/shell_operations.h"
#include "platform/base/strings.h"
#include "platform/binding/arguments.h"
#include "platform/win/shell_exec.h"

namespace brivanel {
namespace {

namespace base = platform::base;
using platform::binding::ScriptArguments;

bool NextPath(ScriptArguments* args, base::FilePath* path) {
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value) || value->IsUndefined() ||
      !ConvertToFilePath(args->isolate(), value, path)) {
    args->ThrowError();
    return false;
  }
  return true;
}

void ShowItemInFolder(ScriptArguments* args) {
  base::FilePath path;
  if (!NextPath(args, &path)) return;
  RevealItemInFolder(path);
}

void SettleWithText(PendingPromise promise, bool reject_on_error, std::string error) {
  if (promise.IsEmpty()) return;
  v8::Isolate* isolate = promise.isolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(promise.GetContext());
  if (!reject_on_error)
    promise.ResolveWithConverted(std::move(error));
  else if (error.empty())
    promise.Resolve();
  else
    promise.RejectWithErrorMessage(error);
}

void OpenPath(ScriptArguments* args) {
  base::FilePath path;
  if (!NextPath(args, &path)) return;
  PendingPromise promise(args->isolate());
  args->ReturnValue(promise.GetPromise());
  OpenPathAsync(path, base::BindOnce(&SettleWithText, std::move(promise), false));
}

bool HasControlCharacter(std::u16string_view text) {
  for (char16_t c : text)
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  return false;
}

void OpenExternal(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> value;
  std::u16string text;
  base::Url url;
  if (!args->TakeNext(&value) || !ConvertToWideString(isolate, value, &text) ||
      !ScriptStringToUrl(isolate, value, &url))
    return args->ThrowError();
  OpenLinkOptions options;
  v8::Local<v8::Value> next;
  if (args->TakeNext(&next) && next->IsObject()) {
    ScriptDictionary dict(isolate, next.As<v8::Object>());
    bool flag;
    if (dict.Get(kActivateOption, &flag)) options.activate = flag;
    v8::Local<v8::Value> directory;
    base::FilePath path;
    if (dict.Get(kWorkingDirectoryOption, &directory) &&
        ConvertToFilePath(isolate, directory, &path))
      options.working_directory = path;
    if (dict.Get(kLogUsageOption, &flag)) options.log_usage = flag;
  }
  PendingPromise promise(isolate);
  args->ReturnValue(promise.GetPromise());
  // The parser would drop tabs and line breaks silently: a URL holding a
  // control character is refused rather than opened as something else.
  if (HasControlCharacter(text)) url = base::Url();
  OpenLinkExternallyAsync(url, options, base::BindOnce(&SettleWithText, std::move(promise), true));
}

void TrashItem(ScriptArguments* args) {
  base::FilePath path;
  if (!NextPath(args, &path)) return;
  PendingPromise promise(args->isolate());
  args->ReturnValue(promise.GetPromise());
  struct Outcome {
    bool ok = false;
    std::string error;
  };
  auto outcome = std::make_shared<Outcome>();
  PostTaskToPoolWithReply(
      base::BindOnce([](base::FilePath path,
                        std::shared_ptr<Outcome> outcome) {
                       outcome->ok = MoveItemToTrash(path, &outcome->error);
                     },
                     path, outcome),
      base::BindOnce(
          [](PendingPromise promise, std::shared_ptr<Outcome> outcome) {
            SettleWithText(std::move(promise), true,
                           outcome->ok ? std::string()
                                       : (outcome->error.empty() ? std::string(kTrashMoveError)
                                                                 : outcome->error));
          },
          std::move(promise), outcome));
}

void Beep() { PlayAlertSound(); }

void InitShellModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>, v8::Local<v8::Context>,
                     void*) {
  SetModuleFunction(exports, kShowItemInFolderFunction, &ShowItemInFolder);
  SetModuleFunction(exports, kOpenPathFunction, &OpenPath);
  SetModuleFunction(exports, kOpenExternalFunction, &OpenExternal);
  SetModuleFunction(exports, kTrashItemFunction, &TrashItem);
  SetModuleFunction(exports, kBeepFunction, &Beep);
}

constexpr ScriptName kShellScriptNames[] = {
    {"shellModule", kShellModule},
    {"shellPublicName", kShellPublicName},
};

}  // namespace

void InstallShellModuleNames() { AddScriptNames(kShellScriptNames); }

#if BRIVANEL_TEST_HOOKS
namespace {
double BeepCount() { return static_cast<double>(platform::win::GetBeepCountForTesting()); }
double LastLaunchMask() {
  return static_cast<double>(platform::win::GetLastShellExecuteMaskForTesting());
}
void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kShellBeepCountHook, &BeepCount);
  SetModuleFunction(exports, kShellLastLaunchMaskHook, &LastLaunchMask);
}
}  // namespace
void InstallShellTestHooks() { AddTestHookInstaller(&InstallHooks); }
#else
void InstallShellTestHooks() {}
#endif

BRIVANEL_LINKED_MODULE(RegisterShellModule, kShellModule, InitShellModule)

}  // namespace brivanel
