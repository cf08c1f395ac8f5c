/*
 * Stands in for an update engine: the hooks turn script arguments into calls on the current
 * updater delegate, so a test can drive errors, check results and a finished download. Arguments
 * are read before the delegate is fetched, so a malformed call throws its own error even when no
 * delegate is set.
 */
#include "browser/test_hooks/auto_updater_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <string>

#include <v8.h>

#include "browser/api/auto_updater/auto_updater.h"
#include "browser/api/auto_updater/auto_updater_names.h"
#include "common/bindings/module_function.h"
#include "platform/base/time.h"
#include "platform/binding/arguments.h"

namespace brivanel {
namespace {

using platform::binding::ScriptArguments;

// On null the exception is already pending, so callers return at once without throwing again.
AutoUpdaterDelegate* TakeDelegate(ScriptArguments* args) {
  AutoUpdaterDelegate* delegate = GetAutoUpdaterDelegate();
  if (!delegate) args->ThrowTypeError(kNoAutoUpdaterError);
  return delegate;
}

void ReportError(ScriptArguments* args) {
  std::string message;
  if (!args->GetNext(&message)) return args->ThrowError();
  int32_t code = 0;
  std::string domain;
  // A second argument selects the coded form, which then needs both code and domain; a call with a
  // message and a code but no domain throws.
  const bool coded = args->Length() > 1;
  if (coded && (!args->GetNext(&code) || !args->GetNext(&domain))) return args->ThrowError();
  AutoUpdaterDelegate* delegate = TakeDelegate(args);
  if (!delegate) return;
  if (coded)
    delegate->OnError(message, code, domain);
  else
    delegate->OnError(message);
}

void Notify(ScriptArguments* args) {
  // 0 reports checking, 1 an available update and 2 none available; other numbers throw. The
  // script gets back the delegate's answer.
  int32_t which = -1;
  if (!args->GetNext(&which) || which < 0 || which > 2) return args->ThrowError();
  AutoUpdaterDelegate* delegate = TakeDelegate(args);
  if (!delegate) return;
  bool prevented = which == 0   ? delegate->OnCheckingForUpdate()
                   : which == 1 ? delegate->OnUpdateAvailable()
                                : delegate->OnUpdateNotAvailable();
  args->Return(prevented);
}

void Ready(ScriptArguments* args) {
  // The date is a JavaScript time in milliseconds since 1970, so 1000 means one second after the
  // epoch.
  std::string notes, name, url;
  double date = 0;
  if (!args->GetNext(&notes) || !args->GetNext(&name) || !args->GetNext(&date) ||
      !args->GetNext(&url))
    return args->ThrowError();
  AutoUpdaterDelegate* delegate = TakeDelegate(args);
  if (!delegate) return;
  delegate->OnUpdateDownloaded(notes, name, platform::base::Time::FromJsTime(date), url);
}

// Takes no script arguments; its count becomes the hook's result.
int InstallSteps() { return AutoUpdater::install_steps_run(); }

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kAutoUpdaterErrorHook, &ReportError);
  SetModuleFunction(exports, kAutoUpdaterNotifyHook, &Notify);
  SetModuleFunction(exports, kAutoUpdaterReadyHook, &Ready);
  SetModuleFunction(exports, kAutoUpdaterInstallStepsHook, &InstallSteps);
}

}  // namespace

void InstallAutoUpdaterTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallAutoUpdaterTestHooks() {}
}  // namespace brivanel

#endif
