/*
 * Backs the script-visible session object: finds or makes the browser context for a partition or
 * path, ties one Session to it, and turns script calls into operations on that context's network
 * setup. The module functions at the end check readiness, read arguments and go through
 * ForPartition or ForPath to CreateFrom, which returns the context's existing Session or builds
 * one. Methods read and check their arguments first and change state only afterwards, raising a
 * TypeError on bad input. Asynchronous ones hand a PendingPromise to the backend as a callback and
 * return its promise at once. Wrappers of child objects are held in handles that must be released
 * before the isolate goes away.
 */
#include "browser/api/session/session.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <v8.h>

#include "browser/api/app/app.h"
#include "browser/api/cookies/cookies.h"
#include "browser/api/download_names.h"
#include "browser/api/protocol/protocol.h"
#include "browser/api/request_hooks.h"
#include "browser/api/net_log/network_log_names.h"
#include "browser/api/net_log/network_log_recorder.h"
#include "browser/api/request_hooks_names.h"
#include "browser/api/session/proxy_options.h"
#include "browser/api/session/session_converters.h"
#include "browser/api/session/session_handler_adapters.h"
#include "browser/page/media_names.h"
#include "browser/certificate_names.h"
#include "browser/api/session/session_names.h"
#include "browser/api/session/session_permission_names.h"
#include "browser/api/session/session_storage_names.h"
#include "browser/app_lifecycle.h"
#include "browser/names.h"
#include "browser/net/host_resolve_job.h"
#include "browser/net/network_context_manager.h"
#include "browser/net/proxy_resolver.h"
#include "browser/net/session_network_setup.h"
#include "browser/session_context.h"
#include "browser/session_script_settings.h"
#include "common/api/host_resolution.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/cookie_names.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/module_function.h"
#include "common/bindings/net_converter.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/value_converter.h"
#include "common/node/linked_module.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/binding/converter.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/net/net_errors.h"
#include "platform/prefs/pref_store.h"
#include "platform/prefs/proxy_config_dictionary.h"

namespace brivanel {

namespace base = platform::base;
namespace binding = platform::binding;
namespace net = platform::net;

// The address of this object identifies the class in the per-isolate data: GetConstructor stores
// and looks up the templates under it.
binding::WrapperInfo Session::kWrapperInfo{kSessionTypeName.data()};

namespace {

// Only the address serves as the user-data key, so the value does not matter. Writing and reading
// the link must both use this same variable.
const int kSessionLinkKey = 0;

// What a context keeps of its session object: a weak pointer only, so the
// link never keeps the session alive and yields null once it is gone.
struct SessionLink : base::SupportsUserData::Data {
  explicit SessionLink(base::WeakPtr<Session> session) : session(std::move(session)) {}
  base::WeakPtr<Session> session;
};

v8::Local<v8::String> Text(v8::Isolate* isolate, std::string_view text) {
  return binding::StringToV8(isolate, text);
}

// Runs when script calls or constructs the class itself. Sessions come from the module's lookup
// functions, so the exported class is of use for its prototype and for instanceof checks.
void RefuseConstruction(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ExceptionRaiser(info.GetIsolate()).ThrowError(kSessionConstructionError);
}

// One integer carries both outcomes: a negative value is a net error code and rejects with that
// error's text, while zero or more is a size. An empty cache thus resolves with 0. The size goes
// to script as a double, which is exact up to 2^53 bytes.
void SettleCacheSize(PendingPromise promise, int64_t size_or_error) {
  if (size_or_error < 0) {
    promise.RejectWithErrorMessage(net::ErrorToString(static_cast<int>(size_or_error)));
    return;
  }
  promise.ResolveWithConverted(static_cast<double>(size_or_error));
}

// Adapts a promise to the plain completion closure the backend calls take. The promise is moved
// into the closure, so the caller must have fetched its script promise beforehand.
base::OnceClosure ResolveLater(PendingPromise promise) {
  return base::BindOnce([](PendingPromise promise) { PendingPromise::ResolveOnUiThread(std::move(promise)); },
                        std::move(promise));
}

// A rejection made now, in the calling script's turn.
v8::Local<v8::Promise> RejectNow(v8::Isolate* isolate, PendingPromise promise,
                                 v8::Local<v8::Value> error) {
  // Fetched before the rejection, so that the caller still has a promise to return to script.
  v8::Local<v8::Promise> result = promise.GetPromise();
  promise.Reject(error);
  return result;
}

// The value under `key`, undefined when absent; false when a getter threw.
bool ReadOption(v8::Isolate* isolate, v8::Local<v8::Object> object, std::string_view key,
                v8::Local<v8::Value>* out) {
  return object->Get(isolate->GetCurrentContext(), Text(isolate, key)).ToLocal(out);
}

// The explicit length 3 is needed: built from the bare literal, the view would end at the NUL and
// search for only two characters, letting a NUL through.
bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

SessionNetworkSetup* SetupOf(SessionContext* context) { return GetSessionNetworkSetup(context); }

}  // namespace

// ---- Lookup ---------------------------------------------------------------------

SessionContext* Session::ContextForPartition(const std::string& partition,
                                             base::Value::Dict options) {
  // With the prefix the rest names a partition on disk. Without it a name such as "work" gives an
  // in-memory context, and the empty name gives one that is not in memory. The bare prefix leaves
  // an empty remainder and so makes the same request as the empty name.
  if (partition.starts_with(kPersistentPartitionPrefix))
    return SessionContext::FromPartition(partition.substr(kPersistentPartitionPrefix.size()),
                                         /*in_memory=*/false, std::move(options));
  return SessionContext::FromPartition(partition, !partition.empty(), std::move(options));
}

// Null has two causes here: the context never had a Session, or it had one whose weak pointer has
// since been invalidated. CreateFrom treats both alike and builds a new Session.
Session* Session::FromBrowserContext(platform::content::BrowserContext* context) {
  if (!context) return nullptr;
  auto* link = static_cast<SessionLink*>(context->GetUserData(&kSessionLinkKey));
  return link ? link->session.get() : nullptr;
}

v8::MaybeLocal<v8::Object> Session::CreateFrom(v8::Isolate* isolate, SessionContext* context) {
  if (!context) return {};
  // Keeps one Session per context: repeated lookups give script the same object, and the creation
  // event is not emitted again.
  if (Session* existing = FromBrowserContext(context)) return existing->GetWrapper(isolate);
  auto* session = new Session(isolate, context);
  v8::Local<v8::Object> wrapper;
  if (!session->GetWrapper(isolate).ToLocal(&wrapper)) return {};
  // Holds the wrapper from the Session's own side, so the object does not depend on script keeping
  // a reference to it. The destructor and OnBeforeDispose release it.
  session->pinned_wrapper_.Reset(isolate, wrapper);
  // Comes last on purpose. The constructor has already linked the Session to its context and the
  // wrapper is pinned, so a listener that looks the same session up gets this object and not a
  // second one.
  if (App* app = App::Get()) app->EmitSessionCreated(wrapper);
  return wrapper;
}

v8::MaybeLocal<v8::Object> Session::ForPartition(v8::Isolate* isolate, const std::string& partition,
                                                 base::Value::Dict options) {
  return CreateFrom(isolate, ContextForPartition(partition, std::move(options)));
}

std::optional<v8::Local<v8::Object>> Session::ForPath(v8::Isolate* isolate,
                                                      const base::FilePath& path,
                                                      base::Value::Dict options) {
  // Stays empty for a usable path. The empty path is tested first because it would otherwise be
  // reported as a relative one.
  std::string_view error;
  if (path.empty())
    error = kSessionPathEmptyError;
  else if (!path.IsAbsolute())
    error = kSessionPathRelativeError;
  if (!error.empty()) {
    // Nobody holds the promise: the runtime reports the rejection.
    PendingPromise promise(isolate);
    promise.RejectWithErrorMessage(error);
    return std::nullopt;
  }
  v8::Local<v8::Object> wrapper;
  // A missing wrapper yields nullopt as well, but without the rejected promise that a bad path
  // produces.
  if (!CreateFrom(isolate, SessionContext::FromPath(path, std::move(options))).ToLocal(&wrapper))
    return std::nullopt;
  return wrapper;
}

// Gives null for an empty handle and for a value that does not convert to a Session, so callers
// need a single null check.
Session* Session::FromScriptValue(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  Session* session = nullptr;
  if (value.IsEmpty() || !binding::ConvertFromV8(isolate, value, &session)) return nullptr;
  return session;
}

// ---- Object ---------------------------------------------------------------------

Session::Session(v8::Isolate* isolate, SessionContext* context)
    : isolate_(isolate), emulation_id_(base::UnguessableToken::Create()), context_(context) {
  // Registered first so that the handles filled below are released if the isolate is disposed
  // while this object still exists. The destructor takes the observer out again, since it is a
  // member and dies with the Session.
  if (binding::PerIsolateData* data = binding::PerIsolateData::From(isolate))
    data->AddDisposeObserver(&isolate_watch_);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> protocol;
  // The protocol object is made here and not on first read, unlike cookies, request hooks and the
  // network log. If it cannot be made, the handle stays empty and the property reads as undefined.
  if (Protocol::GetOrCreate(isolate, context).ToLocal(&protocol)) protocol_.Reset(isolate, protocol);
  // From here on FromBrowserContext finds this Session. A link left by an earlier Session of the
  // same context is replaced.
  context->SetUserData(&kSessionLinkKey, std::make_unique<SessionLink>(weak_factory_.GetWeakPtr()));
  ObserveDownloads();
  // A list a page hook left in place stays; otherwise an empty one.
  if (!SessionScriptSettings::FromContext(context)) SessionScriptSettings::AttachTo(context);
  ObserveDictionaries();
  ObserveExtensions();
}

Session::~Session() {
  // The observers are taken down while context_ is still set and the handles are still in place;
  // both are cleared further down.
  StopObservingDownloads();
  StopObservingDictionaries();
  StopObservingExtensions();
  // Done explicitly, ahead of the remaining teardown: the context's link and any posted preconnect
  // task see null from this point, not a half-destroyed object.
  weak_factory_.InvalidateWeakPtrs();
  context_ = nullptr;
  // Handles can only be reset while the isolate exists. When it has been disposed, OnBeforeDispose
  // has already emptied them, and touching the observer list or the handles here would use a dead
  // isolate.
  if (!isolate_watch_.disposed()) {
    if (binding::PerIsolateData* data = binding::PerIsolateData::From(isolate_))
      data->RemoveDisposeObserver(&isolate_watch_);
    protocol_.Reset();
    cookies_.Reset();
    request_hooks_.Reset();
    network_log_.Reset();
    service_workers_.Reset();
    pinned_wrapper_.Reset();
  }
  isolate_ = nullptr;
}

// Last chance to release handles before the isolate goes. The list mirrors the one in the
// destructor, so a new handle member must be added to both. Downloads are shut down first, while
// the wrappers are still held.
void Session::IsolateWatch::OnBeforeDispose(v8::Isolate*) {
  session_->ShutdownDownloadsForExit();
  session_->protocol_.Reset();
  session_->cookies_.Reset();
  session_->request_hooks_.Reset();
  session_->network_log_.Reset();
  session_->service_workers_.Reset();
  session_->pinned_wrapper_.Reset();
}

const char* Session::GetTypeName() { return kSessionTypeName.data(); }

Session::Builder Session::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  return BuildPrototype(isolate);
}

// Builds the whole member list in one place for both GetObjectTemplateBuilder and GetConstructor,
// so the class script sees and the objects made from it have the same members.
Session::Builder Session::BuildPrototype(v8::Isolate* isolate) {
  v8::Local<v8::FunctionTemplate> templ =
      GetEventEmitterClassTemplate(isolate, &kWrapperInfo, kSessionTypeName);
  templ->SetCallHandler(&RefuseConstruction);
  Builder builder(isolate, kSessionTypeName.data(), templ);
  builder.SetMethod(kResolveHostMethod, &Session::LookUpHost)
      .SetMethod(kResolveProxyMethod, &Session::LookUpProxy)
      .SetMethod(kGetCacheSizeMethod, &Session::ComputeHttpCacheSize)
      .SetMethod(kClearCacheMethod, &Session::ClearHttpCache)
      .SetMethod(kSetProxyMethod, &Session::SetProxyConfig)
      .SetMethod(kForceReloadProxyConfigMethod, &Session::ReloadProxyConfig)
      .SetMethod(kEnableNetworkEmulationMethod, &Session::EmulateNetworkConditions)
      .SetMethod(kDisableNetworkEmulationMethod, &Session::ClearNetworkConditions)
      .SetMethod(kClearHostResolverCacheMethod, &Session::ClearHostCache)
      .SetMethod(kSetDefaultCredentialServersMethod, &Session::SetDefaultCredentialServers)
      .SetMethod(kIsPersistentMethod, &Session::IsStoredOnDisk)
      .SetMethod(kSetUserAgentMethod, &Session::SetUserAgentOverride)
      .SetMethod(kGetUserAgentMethod, &Session::GetEffectiveUserAgent)
      .SetMethod(kSetSslConfigMethod, &Session::SetTlsConfig)
      .SetMethod(kSetCertificateVerifyProcMethod, &Session::SetCertificateVerifyProc)
      .SetMethod(kSetDisplayMediaRequestHandlerMethod, &Session::InstallDisplayMediaHandler)
      .SetMethod(kPreconnectMethod, &Session::StartPreconnect)
      .SetMethod(kCloseAllConnectionsMethod, &Session::CloseNetworkConnections)
      .SetMethod(kGetStoragePathMethod, &Session::GetStoragePath)
      .SetProperty(kProtocolProperty, &Session::ProtocolObject)
      .SetProperty(kCookiesProperty, &Session::CookiesObject)
      .SetProperty(kRequestHooksProperty, &Session::RequestHooksObject)
      .SetProperty(kNetworkLogProperty, &Session::NetworkLogRecorderObject)
      .SetProperty(kStoragePathProperty, &Session::GetStoragePath);
  // Clearing what the session keeps.
  builder.SetMethod(kClearStorageDataMethod, &Session::ClearPartitionData)
      .SetMethod(kFlushStorageDataMethod, &Session::FlushPartitionData)
      .SetMethod(kClearAuthCacheMethod, &Session::ClearHttpAuthCache)
      .SetMethod(kSetCodeCacheDirectoryMethod, &Session::SetCodeCacheDirectory)
      .SetMethod(kClearCodeCachesMethod, &Session::ClearScriptCodeCaches)
      .SetMethod(kClearDataMethod, &Session::ClearBrowsingData);
  // The builder is added to in several statements; that has no effect on the result, as every call
  // extends the same template.
  builder.SetMethod(kSetDownloadPathMethod, &Session::SetDownloadDirectory)
      .SetMethod(kDownloadUrlMethod, &Session::StartDownload)
      .SetMethod(kCreateInterruptedDownloadMethod, &Session::RestoreInterruptedDownload)
      .SetMethod(kReadDataPipeMethod, &Session::ReadDataPipe);
  BindSpellCheckMembers(builder, isolate);
  builder.SetProperty(kServiceWorkersProperty, &Session::ServiceWorkersObject);
  builder.SetMethod(kSetPermissionRequestHandlerMethod, &Session::InstallPermissionRequestHandler)
      .SetMethod(kSetPermissionCheckHandlerMethod, &Session::InstallPermissionCheckHandler)
      .SetMethod(kSetDevicePermissionHandlerMethod, &Session::InstallDevicePermissionHandler)
      .SetMethod(kSetUsbProtectedClassesHandlerMethod, &Session::InstallProtectedUsbClassesHandler)
      .SetMethod(kSetBluetoothPairingHandlerMethod, &Session::InstallBluetoothPairingHandler);
  return builder;
}

v8::Local<v8::Function> Session::GetConstructor(v8::Isolate* isolate,
                                                v8::Local<v8::Context> context) {
  binding::PerIsolateData* data = binding::PerIsolateData::From(isolate);
  // Only the first call in an isolate builds the template. Later calls find it under kWrapperInfo
  // and skip to the function, so the class is not built twice with separate prototypes.
  if (data->GetObjectTemplate(&kWrapperInfo).IsEmpty()) {
    // The members are in place before script sees the class, so that its
    // prototype is complete before the first session exists.
    v8::Local<v8::FunctionTemplate> templ = BuildPrototype(isolate).Build();
    data->SetObjectTemplate(&kWrapperInfo, templ->InstanceTemplate());
  }
  // ToLocalChecked ends the process if the function cannot be made, so this must not be called
  // where a script exception is already pending.
  return data->GetFunctionTemplate(&kWrapperInfo)->GetFunction(context).ToLocalChecked();
}

// ---- Resolution -------------------------------------------------------------------

v8::Local<v8::Promise> Session::LookUpHost(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  std::string host;
  // The host is the one required argument. On failure a TypeError is pending and the empty promise
  // handle returned tells the binding there is no result.
  if (!args->GetNext(&host)) {
    args->ThrowTypeError(kSessionArgumentKindError);
    return {};
  }
  // Options that do not convert are no options.
  std::unique_ptr<net::ResolveHostParameters> parameters;
  v8::Local<v8::Value> options;
  // The reset drops whatever a failed conversion may have left, so the lookup runs with null
  // parameters, just as when no options are given.
  if (args->TakeNext(&options) && !V8ToResolveHostOptions(isolate, options, &parameters))
    parameters.reset();
  PendingPromise promise(isolate);
  // The script promise has to be fetched before the PendingPromise moves into the callback.
  v8::Local<v8::Promise> result = promise.GetPromise();
  auto job = std::make_shared<HostResolveJob>(
      context_, std::move(host), std::move(parameters),
      base::BindOnce(&SettleHostResolution, std::move(promise)));
  job->Start();
  return result;
}

v8::Local<v8::Promise> Session::LookUpProxy(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  std::string text;
  v8::Local<v8::Value> value;
  // A missing or non-string URL raises nothing: the text stays empty and the lookup runs with it,
  // leaving the promise to report the outcome.
  if (args->TakeNext(&value) && value->IsString()) binding::ConvertFromV8(isolate, value, &text);
  return LookUpProxyForScript(isolate, SetupOf(context_)->GetProxyResolver().get(), text);
}

// ---- Cache ------------------------------------------------------------------------

v8::Local<v8::Promise> Session::ComputeHttpCacheSize(v8::Isolate* isolate) {
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> result = promise.GetPromise();
  // The size or error code arrives later in SettleCacheSize; the promise returned here is still
  // pending.
  SetupOf(context_)->backend()->ComputeHttpCacheSize(
      base::BindOnce(&SettleCacheSize, std::move(promise)));
  return result;
}

v8::Local<v8::Promise> Session::ClearHttpCache(v8::Isolate* isolate) {
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> result = promise.GetPromise();
  SetupOf(context_)->backend()->ClearHttpCache(ResolveLater(std::move(promise)));
  return result;
}

v8::Local<v8::Promise> Session::ClearHostCache(v8::Isolate* isolate) {
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> result = promise.GetPromise();
  SetupOf(context_)->backend()->ClearHostCache(ResolveLater(std::move(promise)));
  return result;
}

// ---- Proxy ------------------------------------------------------------------------

v8::Local<v8::Promise> Session::SetProxyConfig(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  PendingPromise promise(isolate);
  v8::Local<v8::Object> options;
  v8::Local<v8::Value> value;
  // Any argument that is not an object leaves the options empty, which ProxyConfigFromOptions
  // reads as the direct setting and not as an error.
  if (args->TakeNext(&value) && value->IsObject()) options = value.As<v8::Object>();

  // Checked before the options are read, so with no store none of the option getters run.
  platform::prefs::InMemoryPrefStore* store = context_->in_memory_pref_store();
  if (!store) {
    // Resolving would say the setting was kept.
    return RejectNow(isolate, std::move(promise),
                     v8::Exception::Error(Text(isolate, kProxyStoreGoneError)));
  }

  base::Value::Dict config;
  v8::Local<v8::Value> error;
  // Two failures look different to script. An empty error means a getter threw, and that exception
  // goes on as it is; otherwise the error becomes the promise's rejection. In both cases the
  // stored preference is untouched.
  if (!ProxyConfigFromOptions(isolate, options, &config, &error)) {
    if (error.IsEmpty()) return {};
    return RejectNow(isolate, std::move(promise), error);
  }
  // Stored before the network setup is told of the change, so that the new value is already in
  // place when the notification is handled.
  store->SetValue(kProxyPreference, base::Value(std::move(config)), 0);
  v8::Local<v8::Promise> result = promise.GetPromise();
  // Settled on a later turn, once the context uses the setting: a load
  // started right after the promise goes by the new proxy.
  SetupOf(context_)->OnProxyPreferenceChanged(base::BindOnce(
      [](PendingPromise promise) {
        base::SequencedTaskRunner::GetCurrentDefault()->PostTask(ResolveLater(std::move(promise)));
      },
      std::move(promise)));
  return result;
}

v8::Local<v8::Promise> Session::ReloadProxyConfig(v8::Isolate* isolate) {
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> result = promise.GetPromise();
  SetupOf(context_)->backend()->ForceReloadProxyConfig(ResolveLater(std::move(promise)));
  return result;
}

// ---- Emulation --------------------------------------------------------------------

void Session::EmulateNetworkConditions(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value) || !value->IsObject())
    return args->ThrowTypeError(kOptionsObjectError);
  v8::Local<v8::Object> options = value.As<v8::Object>();
  // Starts from defaults on each call, so options left out go back to their defaults and nothing
  // is merged with an earlier call.
  NetworkConditions conditions;
  // Everything is checked before anything changes.
  v8::Local<v8::Value> offline;
  // Reading may run a script getter. If it throws, the exception is already pending, so the method
  // returns without raising another.
  if (!ReadOption(isolate, options, kOfflineOption, &offline)) return;
  if (!offline->IsUndefined()) {
    if (!offline->IsBoolean())
      return args->ThrowTypeError(
          base::StringPrintf(kEmulationBooleanFormat.data(), std::string(kOfflineOption).c_str()));
    conditions.offline = offline->IsTrue();
  }
  struct NumberOption {
    std::string_view key;
    double* field;
  };
  // Kept apart from the conditions because script gives milliseconds while the stored field is an
  // integer count of microseconds.
  double latency = 0;
  NumberOption numbers[] = {{kDownloadThroughputOption, &conditions.download_throughput},
                            {kUploadThroughputOption, &conditions.upload_throughput},
                            {kLatencyOption, &latency}};
  for (const NumberOption& option : numbers) {
    v8::Local<v8::Value> raw;
    if (!ReadOption(isolate, options, option.key, &raw)) return;
    if (raw->IsUndefined()) continue;
    // A value that is not a number becomes -1, so the range test below refuses it along with
    // negatives, NaN and infinities. Strings are not converted: "20" is an error.
    const double number = raw->IsNumber() ? raw.As<v8::Number>()->Value() : -1;
    if (!std::isfinite(number) || number < 0)
      return args->ThrowTypeError(
          base::StringPrintf(kEmulationNumberFormat.data(), std::string(option.key).c_str()));
    *option.field = number;
  }
  // Milliseconds to microseconds, saturating at the largest time span.
  const double microseconds = latency * 1000;
  // A latency of 20 gives 20000 and 0.5 gives 500; fractions of a microsecond are cut off. The
  // largest int64_t rounds up to 2^63 as a double, so the comparison catches every value whose
  // cast would overflow, including a product that became infinite.
  conditions.latency_microseconds =
      microseconds >= static_cast<double>(std::numeric_limits<int64_t>::max())
          ? std::numeric_limits<int64_t>::max()
          : static_cast<int64_t>(microseconds);
  // The token is made once per Session, so a later call, or ClearNetworkConditions, addresses the
  // same emulation entry.
  SetupOf(context_)->SetNetworkConditions(emulation_id_, conditions);
}

void Session::ClearNetworkConditions() {
  // There is no separate removal: default conditions are set under the same token.
  SetupOf(context_)->SetNetworkConditions(emulation_id_, NetworkConditions());
}

// ---- Agent, credentials, TLS ---------------------------------------------------------

void Session::SetDefaultCredentialServers(const std::string& allowlist) {
  // One setting for the whole network service: every session's requests.
  if (NetworkContextManager* manager = NetworkContextManager::Get())
    manager->SetDefaultCredentialServers(allowlist);
}

bool Session::IsStoredOnDisk() { return !context_->IsInMemory(); }

void Session::SetUserAgentOverride(ScriptArguments* args) {
  std::string user_agent;
  if (!args->GetNext(&user_agent)) return args->ThrowTypeError(kSessionArgumentKindError);
  std::optional<std::string> languages;
  v8::Local<v8::Value> value;
  // Languages that are missing or not a string leave the current setting alone. An empty string
  // counts as given and is passed on.
  if (args->TakeNext(&value) && value->IsString()) {
    languages.emplace();
    binding::ConvertFromV8(args->isolate(), value, &*languages);
  }
  // Either text would end a header line early: neither is kept.
  if (HasLineBreakOrNul(user_agent)) return args->ThrowTypeError(kUserAgentTextError);
  if (languages && HasLineBreakOrNul(*languages))
    return args->ThrowTypeError(kAcceptLanguagesTextError);
  // Reached only when both texts have passed, so a bad language list cannot leave the new user
  // agent applied on its own.
  SessionNetworkSetup* setup = SetupOf(context_);
  setup->SetUserAgent(user_agent);
  if (languages) setup->SetAcceptLanguages(*languages);
}

std::string Session::GetEffectiveUserAgent() { return context_->GetUserAgent(); }

void Session::SetTlsConfig(ScriptArguments* args) {
  v8::Local<v8::Value> value;
  SslConfig config;
  // Unlike the proxy options, a missing or unconvertible value is an error here, and the previous
  // configuration stays in force.
  if (!args->TakeNext(&value) || !V8ToSslConfig(args->isolate(), value, &config)) {
    return args->ThrowTypeError(kTlsConfigError);
  }
  SetupOf(context_)->SetSslConfig(std::move(config));
}

// ---- Preconnect and connections -------------------------------------------------------

void Session::SetCertificateVerifyProc(ScriptArguments* args) {
  v8::Local<v8::Value> value;
  CertVerifyProc proc;
  // Only null clears; undefined is no handler.
  if (!args->TakeNext(&value) ||
      (!value->IsNull() && !V8ToCertVerifyProc(args->isolate(), value, &proc)))
    return args->ThrowTypeError(kSessionHandlerKindError);
  // After null the proc is still default-constructed, and passing that empty value is what clears
  // the handler.
  SetupOf(context_)->SetCertVerifyProc(std::move(proc));
}

void Session::StartPreconnect(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value) || !value->IsObject())
    return args->ThrowTypeError(kOptionsObjectError);
  v8::Local<v8::Object> options = value.As<v8::Object>();
  v8::Local<v8::Value> url_value;
  if (!ReadOption(isolate, options, kPreconnectUrlOption, &url_value)) return;
  std::string text;
  if (url_value->IsString()) binding::ConvertFromV8(isolate, url_value, &text);
  base::Url url(text);
  // The kind is tested again because a non-string leaves the text empty. A valid URL without a
  // host is refused too, as there is no server to connect to.
  if (!url_value->IsString() || !url.is_valid() || url.host().empty())
    return args->ThrowTypeError(kPreconnectUrlError);
  v8::Local<v8::Value> count_value;
  if (!ReadOption(isolate, options, kPreconnectSocketsOption, &count_value)) return;
  // Used when the socket count is undefined; any other value must pass the checks below.
  int sockets = 1;
  if (!count_value->IsUndefined()) {
    // NAN stands for a value of the wrong kind. It compares false with both bounds, so the negated
    // range test refuses it; written as two "outside the range" tests, it would slip past that
    // check. A count such as 2.5 is in range but differs from its floor and is refused as well.
    const double count = count_value->IsNumber() ? count_value.As<v8::Number>()->Value() : NAN;
    if (!(count >= kMinPreconnectSockets && count <= kMaxPreconnectSockets) ||
        count != std::floor(count)) {
      return args->ThrowTypeError(base::StringPrintf(
          kPreconnectSocketsFormat.data(), std::string(kPreconnectSocketsOption).c_str(),
          kMinPreconnectSockets, kMaxPreconnectSockets));
    }
    sockets = static_cast<int>(count);
  }
  // The work runs on a later turn, after the script call has returned. The weak pointer lets the
  // task outlive the Session.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      base::BindOnce(&Session::RunPreconnect, weak_factory_.GetWeakPtr(), url.spec(), sockets));
}

// Static so that it can be called with a weak pointer that has become null; the task then does
// nothing.
void Session::RunPreconnect(base::WeakPtr<Session> session, std::string url_text, int sockets) {
  if (!session || !session->context_) return;
  base::Url url(url_text);
  // The origin, and its own site as the first party.
  std::string origin = url.scheme() + "://" + url.host();
  // The port belongs to the origin only. With host h and port 8443 the connection goes to h:8443,
  // while the first-party site names just the scheme and h.
  if (!url.port().empty()) origin += ":" + url.port();
  const std::string site = url.scheme() + "://" + url.host();
  SetupOf(session->context_)->backend()->Preconnect(base::Url(origin + "/"), sockets, site);
}

v8::Local<v8::Promise> Session::CloseNetworkConnections(v8::Isolate* isolate) {
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> result = promise.GetPromise();
  SetupOf(context_)->backend()->CloseAllConnections(ResolveLater(std::move(promise)));
  return result;
}

// ---- Storage facts -------------------------------------------------------------------

v8::Local<v8::Value> Session::GetStoragePath(v8::Isolate* isolate) {
  // An in-memory session has no storage directory to report, so script gets null and not an empty
  // string.
  if (context_->IsInMemory()) return v8::Null(isolate);
  return FilePathToScriptString(isolate, context_->GetPath());
}

v8::Local<v8::Value> Session::CookiesObject(v8::Isolate* isolate) {
  // Made on first read and then kept, so script sees the same object each time. If creation fails
  // the handle stays empty, this read gives undefined and the next one tries again.
  if (cookies_.IsEmpty() && context_) {
    v8::Local<v8::Object> cookies;
    if (Cookies::Create(isolate, context_).ToLocal(&cookies)) cookies_.Reset(isolate, cookies);
  }
  if (cookies_.IsEmpty()) return v8::Undefined(isolate);
  return cookies_.Get(isolate);
}

v8::Local<v8::Value> Session::ProtocolObject(v8::Isolate* isolate) {
  // Nothing is created here: the constructor made the object, so an empty handle means that this
  // failed or that the handle has been released.
  if (protocol_.IsEmpty()) return v8::Undefined(isolate);
  return protocol_.Get(isolate);
}

v8::Local<v8::Value> Session::RequestHooksObject(v8::Isolate* isolate) {
  if (request_hooks_.IsEmpty()) {
    // Create makes a new object on every call, so the handle check above is what keeps a session
    // to a single set of request listeners.
    auto [wrapper, hooks] = RequestHooks::Create(isolate, context_);
    if (wrapper.IsEmpty()) return v8::Undefined(isolate);
    request_hooks_.Reset(isolate, wrapper);
  }
  return request_hooks_.Get(isolate);
}

v8::Local<v8::Value> Session::NetworkLogRecorderObject(v8::Isolate* isolate) {
  if (network_log_.IsEmpty() && context_) {
    v8::Local<v8::Object> recorder;
    if (NetworkLogRecorder::Create(isolate, context_).ToLocal(&recorder))
      network_log_.Reset(isolate, recorder);
  }
  if (network_log_.IsEmpty()) return v8::Undefined(isolate);
  return network_log_.Get(isolate);
}

// ---- Module ------------------------------------------------------------------------

namespace {

// A missing lifecycle object counts as not ready. On false an exception is pending, so the caller
// must return at once without touching its arguments.
bool CheckReady(ScriptArguments* args) {
  AppLifecycle* lifecycle = AppLifecycle::Get();
  if (lifecycle && lifecycle->is_ready()) return true;
  args->ThrowTypeError(kSessionBeforeReadyError);
  args->ReturnValue(v8::Null(args->isolate()));
  return false;
}

// Takes the next unread argument, so callers must have consumed the partition or path before
// calling it.
base::Value::Dict TakeOptions(ScriptArguments* args) {
  base::Value::Dict options;
  v8::Local<v8::Value> value;
  // Options that do not convert are no options.
  if (args->TakeNext(&value) && !V8ToBaseDictionary(args->isolate(), value, &options))
    options = base::Value::Dict();
  return options;
}

void SessionForPartition(ScriptArguments* args) {
  if (!CheckReady(args)) return;
  std::string partition;
  if (!args->GetNext(&partition)) return args->ThrowTypeError(kSessionArgumentKindError);
  v8::Local<v8::Object> session;
  // When no session object results, no return value is set.
  if (Session::ForPartition(args->isolate(), partition, TakeOptions(args)).ToLocal(&session))
    args->ReturnValue(session);
}

void SessionForPath(ScriptArguments* args) {
  if (!CheckReady(args)) return;
  v8::Isolate* isolate = args->isolate();
  base::FilePath path;
  v8::Local<v8::Value> value;
  // Null, undefined and a missing argument all leave the path empty. ForPath then reports the
  // empty path through a rejected promise and script receives null, whereas a value of another
  // kind, such as a number, throws a TypeError here.
  if (args->TakeNext(&value) && !value->IsNullOrUndefined()) {
    std::string text;
    if (!value->IsString() || !binding::ConvertFromV8(isolate, value, &text))
      return args->ThrowTypeError(kSessionArgumentKindError);
    path = base::FilePath(text);
  }
  std::optional<v8::Local<v8::Object>> session = Session::ForPath(isolate, path, TakeOptions(args));
  args->ReturnValue(session ? v8::Local<v8::Value>(*session) : v8::Local<v8::Value>(v8::Null(isolate)));
}

void InitSessionModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                       v8::Local<v8::Context> context, void*) {
  v8::Isolate* isolate = context->GetIsolate();
  (void)exports->Set(context, binding::StringToSymbol(isolate, kSessionTypeName),
                     Session::GetConstructor(isolate, context));
  // Both functions are available as soon as the module loads; the readiness check happens on each
  // call, so loading the module early is allowed.
  SetModuleFunction(exports, kFromPartitionFunction, &SessionForPartition);
  SetModuleFunction(exports, kFromPathFunction, &SessionForPath);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterSessionModule, kSessionModule, InitSessionModule)

}  // namespace brivanel
