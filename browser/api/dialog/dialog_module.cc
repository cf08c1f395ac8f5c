/*
 * Gives script the native message boxes, error box, file dialogs and certificate trust dialog. The
 * synchronous wrappers run the dialog and hand its result straight back. The promised ones create
 * a PendingPromise, take its script handle, move the promise into the native call and return the
 * handle, so the result arrives later through the moved promise. InitDialogModule puts the
 * functions on the module's exports, and the registration at the end ties it to the module name.
 */
#include "browser/api/dialog/dialog_module.h"

#include <string>
#include <vector>

#include <v8.h>

#include "browser/api/dialog/dialog_names.h"
#include "browser/win/certificate_trust.h"
#include "browser/win/dialog_names.h"
#include "browser/win/file_dialogs.h"
#include "browser/win/message_box.h"
#include "common/bindings/certificate_converter.h"
#include "common/bindings/desktop_converter.h"
#include "common/bindings/file_dialog_converter.h"
#include "common/bindings/module_function.h"
#include "common/bindings/names.h"
#include "common/bindings/parent_window.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/script_dictionary.h"
#include "common/node/linked_module.h"
#include "platform/binding/arguments.h"

namespace brivanel {
namespace {

namespace base = platform::base;
using platform::binding::ScriptArguments;

// Script gets the bare button number. The promised form below resolves to an object that also
// carries the checkbox state.
int32_t ShowMessageBoxSyncForScript(MessageBoxOptions options) {
  return ShowMessageBoxSync(options).button;
}

v8::Local<v8::Promise> ShowMessageBoxForScript(v8::Isolate* isolate, MessageBoxOptions options) {
  PendingPromise promise(isolate);
  // The handle has to be taken now: the promise is moved into the callback below and can't be used
  // here afterwards.
  v8::Local<v8::Promise> handle = promise.GetPromise();
  StartMessageBox(options, base::BindOnce(
                               [](PendingPromise promise, int32_t button, bool checked) {
                                 // An empty promise has nothing to settle, so the callback leaves
                                 // before asking it for an isolate or a context.
                                 if (promise.IsEmpty()) return;
                                 v8::Isolate* isolate = promise.isolate();
                                 // Local handles need an open handle scope, and building the
                                 // result object needs an entered context. The callback sets up
                                 // both itself and does not count on its caller for either.
                                 v8::HandleScope scope(isolate);
                                 v8::Context::Scope context_scope(promise.GetContext());
                                 // Button 1 with the checkbox ticked gives an object holding 1
                                 // under the response key and true under the checkbox key.
                                 v8::Local<v8::Value> result =
                                     ScriptObjectBuilder(isolate)
                                         .Set(kMessageBoxResponseKey, button)
                                         .Set(kCheckboxCheckedKey, checked)
                                         .Build();
                                 promise.ResolveWithConverted(result);
                               },
                               std::move(promise)));
  return handle;
}

void ShowErrorBoxForScript(std::u16string heading, std::u16string content) {
  ShowErrorBox(heading, content);
}

// Takes the raw arguments because there are three outcomes: a thrown error for bad options, a path
// list, or no return value at all.
void ShowOpenDialogSyncForScript(ScriptArguments* args) {
  FileDialogOptions options;
  if (!args->GetNext(&options)) return args->ThrowError();
  std::vector<base::FilePath> paths;
  // Cancelled or failed: undefined, not an empty list.
  if (RunOpenFileDialog(options, &paths)) SetReturnPathList(args, std::move(paths));
}

void ShowSaveDialogSyncForScript(ScriptArguments* args) {
  FileDialogOptions options;
  if (!args->GetNext(&options)) return args->ThrowError();
  base::FilePath path;
  // When the dialog yields no path, no return value is set and script sees undefined, as with the
  // open dialog.
  if (RunSaveFileDialog(options, &path)) args->Return(path);
}

v8::Local<v8::Promise> ShowOpenDialogForScript(v8::Isolate* isolate, FileDialogOptions options) {
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  // The promise now belongs to the dialog code, which has to settle it; only the handle stays
  // here.
  StartOpenFileDialog(options, std::move(promise));
  return handle;
}

v8::Local<v8::Promise> ShowSaveDialogForScript(v8::Isolate* isolate, FileDialogOptions options) {
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  StartSaveFileDialog(options, std::move(promise));
  return handle;
}

// (window or null, certificate, message): the window and the message are
// not used, but a window must be a window.
void ShowCertificateTrustDialogForScript(ScriptArguments* args) {
  // Stays null when script passes null. Any other value, undefined included, must resolve to a
  // window or the call throws.
  v8::Local<v8::Value> window_value;
  HostWindow* window = nullptr;
  if (!args->TakeNext(&window_value) ||
      (!window_value->IsNull() &&
       !(window = NativeWindowFromScript(args->isolate(), window_value))))
    return args->ThrowError();
  v8::Local<v8::Value> certificate_value;
  platform::net::X509CertificateRef certificate;
  if (!args->TakeNext(&certificate_value) ||
      !V8ToCertificate(args->isolate(), certificate_value, &certificate))
    return args->ThrowError();
  std::string message;
  if (!args->GetNext(&message)) return args->ThrowError();
  // Made only after all three arguments have converted, so a bad call throws at once and leaves no
  // unsettled promise behind.
  PendingPromise promise(IsolateHost::CurrentIsolate());
  v8::Local<v8::Promise> handle = promise.GetPromise();
  ShowCertificateTrustDialog(window, certificate, std::move(promise));
  args->ReturnValue(handle);
}

// Each name from dialog_names.h is paired with its wrapper. CloseMessageBoxById is bound directly,
// as it needs no adapting here.
void InitDialogModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>, v8::Local<v8::Context>,
                      void*) {
  SetModuleFunction(exports, kShowMessageBoxSyncFunction, &ShowMessageBoxSyncForScript);
  SetModuleFunction(exports, kShowMessageBoxFunction, &ShowMessageBoxForScript);
  SetModuleFunction(exports, kCloseMessageBoxFunction, &CloseMessageBoxById);
  SetModuleFunction(exports, kShowErrorBoxFunction, &ShowErrorBoxForScript);
  SetModuleFunction(exports, kShowOpenDialogSyncFunction, &ShowOpenDialogSyncForScript);
  SetModuleFunction(exports, kShowOpenDialogFunction, &ShowOpenDialogForScript);
  SetModuleFunction(exports, kShowSaveDialogSyncFunction, &ShowSaveDialogSyncForScript);
  SetModuleFunction(exports, kShowSaveDialogFunction, &ShowSaveDialogForScript);
  SetModuleFunction(exports, kShowCertificateTrustDialogFunction,
                    &ShowCertificateTrustDialogForScript);
}

}  // namespace

// Stands outside the unnamed namespace because the header declares RegisterDialogModule for other
// files to call.
BRIVANEL_LINKED_MODULE(RegisterDialogModule, kDialogModule, InitDialogModule)

}  // namespace brivanel
