// The session's permission deciders: each setter converts the application's
// function with its adapter and hands it to the session's permission
// manager, which keeps it for the life of the session's context.
#include <v8.h>

#include "browser/api/session/session.h"
#include "browser/api/session/session_handler_adapters.h"
#include "browser/certificate_names.h"
#include "browser/page/permission_manager.h"
#include "browser/session_context.h"

namespace brivanel {

namespace {

// Only null clears; undefined, like any other value that is no function,
// throws and leaves the installed handler alone.
template <typename Handler>
bool ConvertHandler(ScriptArguments* args, v8::Local<v8::Value> value,
                    bool (*convert)(v8::Isolate*, v8::Local<v8::Value>, Handler*), Handler* out) {
  // Leaves `out` as the caller made it, a default-constructed handler, and that empty handler is
  // what the setter then installs to clear the old one. The IsEmpty test must come first, because
  // IsNull cannot be called on an empty handle.
  if (!value.IsEmpty() && value->IsNull()) return true;
  if (!value.IsEmpty() && convert(args->isolate(), value, out)) return true;
  // Reached for a missing argument too, since an empty value skips both tests above. The false
  // return makes the setter stop before it touches the manager.
  args->ThrowTypeError(kSessionHandlerKindError);
  return false;
}

}  // namespace

// The result of TakeNext is not checked here, because ConvertHandler turns an empty value into the
// TypeError.
void Session::InstallPermissionRequestHandler(ScriptArguments* args) {
  v8::Local<v8::Value> value;
  args->TakeNext(&value);
  PermissionManager::RequestHandler handler;
  if (!ConvertHandler(args, value, &V8ToPermissionRequestHandler, &handler)) return;
  // The argument is converted first, so a bad value throws even when the context is gone. Without
  // a context or manager, a valid handler is dropped and nothing is thrown.
  if (PermissionManager* manager = context_ ? context_->GetPermissionManager() : nullptr)
    manager->InstallRequestHandler(std::move(handler));
}

void Session::InstallPermissionCheckHandler(ScriptArguments* args) {
  v8::Local<v8::Value> value;
  args->TakeNext(&value);
  PermissionManager::CheckHandler handler;
  if (!ConvertHandler(args, value, &V8ToPermissionCheckHandler, &handler)) return;
  if (PermissionManager* manager = context_ ? context_->GetPermissionManager() : nullptr)
    manager->InstallCheckHandler(std::move(handler));
}

void Session::InstallDevicePermissionHandler(ScriptArguments* args) {
  v8::Local<v8::Value> value;
  args->TakeNext(&value);
  PermissionManager::DeviceHandler handler;
  // Handler is deduced from both the adapter and `handler`, so pairing a setter with another
  // decider's adapter does not compile.
  if (!ConvertHandler(args, value, &V8ToDevicePermissionHandler, &handler)) return;
  if (PermissionManager* manager = context_ ? context_->GetPermissionManager() : nullptr)
    manager->InstallDeviceHandler(std::move(handler));
}

void Session::InstallProtectedUsbClassesHandler(ScriptArguments* args) {
  v8::Local<v8::Value> value;
  args->TakeNext(&value);
  PermissionManager::UsbClassesHandler handler;
  // Passing null installs an empty UsbClassesHandler, which is different from a function that
  // returns an empty array.
  if (!ConvertHandler(args, value, &V8ToProtectedUsbClassesHandler, &handler)) return;
  if (PermissionManager* manager = context_ ? context_->GetPermissionManager() : nullptr)
    manager->InstallUsbClassesHandler(std::move(handler));
}

void Session::InstallBluetoothPairingHandler(ScriptArguments* args) {
  v8::Local<v8::Value> value;
  args->TakeNext(&value);
  PermissionManager::PairingHandler handler;
  if (!ConvertHandler(args, value, &V8ToBluetoothPairingHandler, &handler)) return;
  if (PermissionManager* manager = context_ ? context_->GetPermissionManager() : nullptr)
    manager->InstallPairingHandler(std::move(handler));
}

}  // namespace brivanel
