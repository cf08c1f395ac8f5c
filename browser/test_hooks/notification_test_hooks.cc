/*
 * Lets test script inspect toast notifications and play the user's or the system's part in their
 * life. Records, activation, dismissal and failure go to the platform toast layer, where a toast
 * is addressed by its id. Faults can be set for named operations there or for the presenter's icon
 * writing, and the presenter itself is reached through the browser client.
 */
#include "browser/test_hooks/notification_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <v8.h>

#include "browser/api/notification_names.h"
#include "browser/browser_client.h"
#include "browser/win/toast_presenter.h"
#include "common/bindings/module_function.h"
#include "common/bindings/value_converter.h"
#include "platform/base/values.h"
#include "platform/win/toast.h"

namespace brivanel {
namespace {

namespace win = platform::win;
using platform::base::Value;

Value::List ToastRecords() {
  Value::List out;
  for (const win::ToastRecord& record : win::GetToastRecordsForTesting()) {
    Value::Dict entry;
    // The id travels as a double, script's number type, which is exact up to 2 to the power of 53.
    // The activate, dismiss and failure hooks cast it back to int64_t.
    entry.Set(kToastRecordIdKey, static_cast<double>(record.id));
    entry.Set(kToastRecordXmlKey, record.xml);
    entry.Set(kToastRecordTagKey, record.tag);
    entry.Set(kToastRecordGroupKey, record.group);
    entry.Set(kToastRecordAppIdKey, record.app_id);
    Value::List life;
    for (const std::string& step : record.life) life.Append(step);
    entry.Set(kToastRecordLifeKey, std::move(life));
    entry.Set(kToastRecordReasonKey, record.dismissal_reason);
    out.Append(std::move(entry));
  }
  return out;
}

bool ToastActivate(double id) { return win::ActivateToastForTesting(static_cast<int64_t>(id)); }

bool ToastDismiss(double id, int32_t reason) {
  // Checked before the cast to the enum: 0, 1 and 2 pass, while 3 returns false without reaching
  // the toast layer.
  if (reason < 0 || reason > 2) return false;
  return win::DismissToastForTesting(static_cast<int64_t>(id),
                                     static_cast<win::ToastDismissalReason>(reason));
}

// An HRESULT as script writes it: negative, or the unsigned form.
win::HRESULT ToHResult(double value) {
  // Going through int64_t brings both spellings to the same bits: -2147467259 and 2147500037 each
  // become 0x80004005. Casting a negative double straight to uint32_t would be undefined
  // behaviour.
  return static_cast<win::HRESULT>(static_cast<uint32_t>(static_cast<int64_t>(value)));
}

bool ToastFailure(double id, double hresult) {
  return win::FailToastForTesting(static_cast<int64_t>(id), ToHResult(hresult));
}

void ToastFault(platform::binding::ScriptArguments* args) {
  std::string operation;
  double code = 0;
  // A call without arguments clears everything. The two kinds of fault are kept in different
  // places, so both have to be reset here.
  if (args->Length() == 0) {
    win::ClearToastFaultsForTesting();
    ToastPresenter::SetIconWriteFailureForTesting(false);
    return;
  }
  if (!args->GetNext(&operation) || !args->GetNext(&code)) return args->ThrowError();
  const win::HRESULT hr = ToHResult(code);
  // This operation belongs to the presenter and not to the platform layer. It is a plain switch: a
  // failing code turns it on, a success code such as 0 turns it off, and the code itself isn't
  // kept.
  if (operation == kToastWriteIconFault) {
    ToastPresenter::SetIconWriteFailureForTesting(win::FAILED(hr));
    return;
  }
  win::SetToastFaultForTesting(operation, hr);
}

// An empty value means there is no browser client or no presenter yet.
Value ToastIconFolder() {
  BrowserClient* client = BrowserClient::Get();
  if (!client) return Value();
  // Only a presenter that exists: asking must not make one.
  auto* presenter = static_cast<ToastPresenter*>(client->notification_presenter_for_testing());
  if (!presenter) return Value();
  return Value(presenter->icon_folder().value());
}

// Does nothing when there is no browser client.
void ToastResetPresenter() {
  if (BrowserClient* client = BrowserClient::Get()) client->ResetNotificationPresenterForTesting();
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kToastRecordsHook, &ToastRecords);
  SetModuleFunction(exports, kToastActivateHook, &ToastActivate);
  SetModuleFunction(exports, kToastDismissHook, &ToastDismiss);
  SetModuleFunction(exports, kToastFailureHook, &ToastFailure);
  SetModuleFunction(exports, kToastFaultHook, &ToastFault);
  SetModuleFunction(exports, kToastIconFolderHook, &ToastIconFolder);
  SetModuleFunction(exports, kToastResetPresenterHook, &ToastResetPresenter);
}

}  // namespace

void InstallNotificationTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallNotificationTestHooks() {}
}  // namespace brivanel

#endif
