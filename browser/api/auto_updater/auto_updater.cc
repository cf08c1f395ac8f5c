/*
 * Exposes an updater object to script and turns the reports of an update engine into events on it.
 * Constructing an updater makes it the process-wide delegate, through which an engine finds it
 * with GetAutoUpdaterDelegate. Reports go out through Emit, except errors, which are first built
 * into script Error objects and sent by EmitError. Quitting to install can start from script
 * directly or from the function handed out with the update-downloaded event; both end in
 * QuitAndInstall.
 */
#include "browser/api/auto_updater/auto_updater.h"

#include <v8.h>

#include "browser/api/auto_updater/auto_updater_names.h"
#include "common/bindings/call_script.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/script_function.h"
#include "common/bindings/value_converter.h"
#include "common/node/linked_module.h"
#include "platform/binding/converter.h"

namespace brivanel {
namespace {

// Not owned: the constructor sets it and the destructor clears it.
AutoUpdaterDelegate* g_delegate = nullptr;
int g_install_steps_run = 0;

// What a native update engine does once the application is ready to be
// replaced. There is none on this platform: the step only counts.
void RunPlatformInstallStep() { ++g_install_steps_run; }

void DoNothing() {}
std::string GetFeedUrl() { return std::string(); }

}  // namespace

platform::binding::WrapperInfo AutoUpdater::kWrapperInfo{kAutoUpdaterTypeName.data()};

AutoUpdaterDelegate* GetAutoUpdaterDelegate() { return g_delegate; }

AutoUpdater::AutoUpdater() { g_delegate = this; }

AutoUpdater::~AutoUpdater() {
  // Only the current delegate clears the pointer. If A is made and then B, destroying A leaves B
  // in place; destroying B leaves null, and A does not become the delegate again.
  if (g_delegate == this) g_delegate = nullptr;
  if (observing_windows_) AllWindowsList::RemoveObserver(this);
}

v8::MaybeLocal<v8::Object> AutoUpdater::Create(v8::Isolate* isolate) {
  return (new AutoUpdater())->GetWrapper(isolate);
}

int AutoUpdater::install_steps_run() { return g_install_steps_run; }

const char* AutoUpdater::GetTypeName() { return kAutoUpdaterTypeName.data(); }

AutoUpdater::Builder AutoUpdater::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  Builder builder(isolate, GetTypeName(),
                  GetEventEmitterClassTemplate(isolate, &kWrapperInfo, kAutoUpdaterTypeName));
  // The check and feed methods are free functions without parameters, so a feed URL given by
  // script is not stored and the getter still returns an empty text.
  builder.SetMethod(kCheckForUpdatesMethod, &DoNothing)
      .SetMethod(kGetFeedUrlMethod, &GetFeedUrl)
      .SetMethod(kSetFeedUrlMethod, &DoNothing)
      .SetMethod(kQuitAndInstallMethod, &AutoUpdater::QuitAndInstall);
  return builder;
}

void AutoUpdater::QuitAndInstall() {
  // Listeners run inside Emit and may bring about the end of this object, so the weak pointer must
  // be tested before any member is touched again.
  platform::base::WeakPtr<AutoUpdater> self = weak_factory_.GetWeakPtr();
  Emit(kBeforeQuitForUpdateEvent);
  if (!self) return;
  if (AllWindowsList::IsEmpty()) {
    RunPlatformInstallStep();
    return;
  }
  // What follows the last window's close is the update engine's; here the
  // registration only lasts as long as the object.
  if (!observing_windows_) {
    // The flag keeps a second call from registering twice and tells the destructor whether there
    // is a registration to remove.
    AllWindowsList::AddObserver(this);
    observing_windows_ = true;
  }
  // Comes after the registration, so the observer is in place while the windows close. Nothing of
  // the object is used after this call.
  AllWindowsList::CloseAllWindows();
}

void AutoUpdater::EmitError(v8::Isolate* isolate, v8::Local<v8::Object> error,
                            const std::string& message) {
  v8::Local<v8::Object> wrapper;
  // Without a wrapper there is no object to emit on, so the error is dropped.
  if (!GetWrapper(isolate).ToLocal(&wrapper)) return;
  EmitEventWithArguments(isolate, wrapper, kUpdaterErrorEvent, v8::Local<v8::Object>(),
                         v8::Local<v8::Value>(error), message);
}

void AutoUpdater::OnError(const std::string& message) {
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  // An engine calls in from native code, where no handle scope need be open; the handles below
  // require one.
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> error =
      v8::Exception::Error(platform::binding::StringToV8(isolate, message));
  if (!error->IsObject()) return;
  EmitError(isolate, error.As<v8::Object>(), message);
}

void AutoUpdater::OnError(const std::string& message, int32_t code, const std::string& domain) {
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  v8::HandleScope scope(isolate);
  // The properties are set in the current context, so the caller must have one entered.
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> value =
      v8::Exception::Error(platform::binding::StringToV8(isolate, message));
  if (!value->IsObject()) return;
  // Code and domain become properties of the Error itself, and the listener still gets the message
  // as a separate argument. A failure to set either one is ignored and the event goes out all the
  // same.
  v8::Local<v8::Object> error = value.As<v8::Object>();
  (void)error->Set(context, platform::binding::StringToSymbol(isolate, kUpdaterErrorCodeKey),
                   v8::Integer::New(isolate, code));
  (void)error->Set(context, platform::binding::StringToSymbol(isolate, kUpdaterErrorDomainKey),
                   platform::binding::StringToV8(isolate, domain));
  EmitError(isolate, error, message);
}

bool AutoUpdater::OnCheckingForUpdate() { return Emit(kCheckingForUpdateEvent); }
bool AutoUpdater::OnUpdateAvailable() { return Emit(kUpdateAvailableEvent); }
bool AutoUpdater::OnUpdateNotAvailable() { return Emit(kUpdateNotAvailableEvent); }

void AutoUpdater::OnUpdateDownloaded(const std::string& release_notes,
                                     const std::string& release_name,
                                     platform::base::Time release_date,
                                     const std::string& update_url) {
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  v8::HandleScope scope(isolate);
  // Callable any number of times, and harmless once the updater is gone.
  v8::Local<v8::Function> install = NativeCallbackToFunction(
      isolate,
      platform::base::BindRepeating(
          [](platform::base::WeakPtr<AutoUpdater> updater, platform::binding::ScriptArguments*) {
            if (updater) updater->QuitAndInstall();
          },
          weak_factory_.GetWeakPtr()),
      /*one_time=*/false);
  // Listeners receive the notes, name, date, URL and install function in this order, which is part
  // of the script interface.
  Emit(kUpdateDownloadedEvent, release_notes, release_name, TimeToV8Date(isolate, release_date),
       update_url, v8::Local<v8::Value>(install));
}

namespace {

void InitAutoUpdaterModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                           v8::Local<v8::Context> context, void*) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Object> updater;
  // On failure the export is simply left unset. Each successful run makes a new updater, which
  // takes over as the delegate.
  if (!AutoUpdater::Create(isolate).ToLocal(&updater)) return;
  (void)exports->Set(context, platform::binding::StringToSymbol(isolate, kAutoUpdaterExportKey),
                     updater);
}

// Nothing of this platform belongs here.
void InitPlatformStubModule(v8::Local<v8::Object>, v8::Local<v8::Value>, v8::Local<v8::Context>,
                            void*) {}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterAutoUpdaterModule, kAutoUpdaterModule, InitAutoUpdaterModule)
BRIVANEL_LINKED_MODULE(RegisterPlatformStubModule, kPlatformStubModule, InitPlatformStubModule)

}  // namespace brivanel
