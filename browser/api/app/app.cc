/*
 * Backs the script-facing app object of the browser process and turns process events into script
 * events on it. Script calls arrive through the template from GetObjectTemplateBuilder and go
 * either to the AppLifecycle, whatever the receiver, or to App's own methods. Lifecycle, GPU and
 * child process notifications come the other way: they keep a process table sorted by id and emit
 * events. Events are dropped until the module initializer has passed the wrapper to KeepWrapper.
 * Requests made before the GPU manager or the IO thread exists wait as flags, which
 * OnThreadsStarting and OnMainLoopStarting act on.
 */
#include "browser/api/app/app.h"

#include "browser/api/app/app_network_names.h"
#include "browser/api/session/session_names.h"

#include <unistd.h>

#include <algorithm>
#include <array>

#include <v8.h>

#include "browser/api/app/gpu_info_manager.h"
#include "browser/api/app/jump_list_converter.h"
#include "browser/api/app/process_metric.h"
#include "browser/browser_client.h"
#include "browser/browser_main_stages.h"
#include "browser/browser_process_services.h"
#include "browser/file_icon_loader.h"
#include "browser/names.h"
#include "browser/relauncher.h"
#include "browser/win/jump_list_names.h"
#include "common/app_paths.h"
#include "common/application_identity.h"
#include "common/crash_keys.h"
#include "common/bindings/clone_serializer.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/desktop_converter.h"
#include "common/bindings/option_reader.h"
#include "common/bindings/optional_argument.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_scopes.h"
#include "common/bindings/value_converter.h"
#include "common/node/linked_module.h"
#include "common/node/names.h"
#include "common/node/node_options.h"
#include "platform/base/file_util.h"
#include "platform/base/state_file.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/base/process_info.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread.h"
#include "platform/binding/disposable_global.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/content/accessibility_state.h"
#include "platform/content/content_paths.h"
#include "platform/content/names.h"
#include "platform/content/process_singleton.h"
#include "platform/content/process_type.h"
#include "platform/content/render_process_host.h"
#include "platform/content/system_info.h"
#include "platform/ipc/cloneable_message.h"

namespace brivanel {

namespace base = platform::base;
namespace binding = platform::binding;
namespace content = platform::content;

namespace {

// Set by the first App::Get and cleared by the destructor, after which another Get would build a
// new App.
App* g_app = nullptr;

// The names the application may ask getPath and setPath for, sorted
// byte-wise; a negative key would mark a name this platform cannot answer.
struct NamedPath {
  std::string_view name;
  int key;
};
// The exe and module names share one key, so getPath answers both alike and setPath on either acts
// on the same entry.
constexpr std::array<NamedPath, 19> kNamedPaths = {{
    {kAppDataPathName, base::DIR_ROAMING_APP_DATA},
    {kCachePathName, base::DIR_CACHE},
    {kCrashDumpsPathName, DIR_CRASH_DUMPS},
    {kDesktopPathName, base::DIR_USER_DESKTOP},
    {kDocumentsPathName, base::DIR_DOCUMENTS},
    {kDownloadsPathName, base::DIR_DOWNLOADS},
    {kExePathName, base::FILE_EXE},
    {kExeFolderPathName, base::DIR_EXE},
    {kHomePathName, base::DIR_HOME},
    {kLocalDataPathName, base::DIR_LOCAL_APP_DATA},
    {kLogsPathName, DIR_APP_LOGS},
    {kModulePathName, base::FILE_EXE},
    {kMusicPathName, base::DIR_MUSIC},
    {kPicturesPathName, base::DIR_PICTURES},
    {kRecentPathName, DIR_RECENT_DOCUMENTS},
    {kSessionDataPathName, DIR_SESSION_DATA},
    {kTempPathName, base::DIR_TEMP},
    {kUserDataPathName, content::DIR_USER_DATA},
    {kVideosPathName, base::DIR_VIDEOS},
}};

// Runs at compile time. The strict comparison also refuses duplicates, and the second loop ties
// each row to the same position in kNamedPathNames, so a new name has to go into both lists at the
// same place.
constexpr bool NamedPathsSorted() {
  for (size_t i = 1; i < kNamedPaths.size(); ++i) {
    if (!(kNamedPaths[i - 1].name < kNamedPaths[i].name)) return false;
  }
  for (size_t i = 0; i < kNamedPaths.size(); ++i) {
    if (kNamedPaths[i].name != kNamedPathNames[i]) return false;
  }
  return true;
}
static_assert(NamedPathsSorted(), "the named paths are looked up by binary search");

// The key of `name`, or -1.
int NamedPathKey(std::string_view name) {
  auto it = std::lower_bound(kNamedPaths.begin(), kNamedPaths.end(), name,
                             [](const NamedPath& row, std::string_view n) { return row.name < n; });
  // lower_bound gives the first row that is not less than `name`, so an unknown name lands on its
  // neighbour or on the end. Both cases have to be ruled out before the key is used.
  if (it == kNamedPaths.end() || it->name != name) return -1;
  return it->key;
}

// A level picks the text at level - 1, so level 2 reads index 1. A level outside the known range
// gets the fifth text, which makes this usable with whatever GetIntegrityLevel answers.
std::string_view MetricLevelText(int level) {
  if (level >= kIntegrityUntrusted && level <= kIntegrityHigh)
    return kIntegrityLevelTexts[level - 1];
  return kIntegrityLevelTexts[4];
}

// False without a lifecycle. Members that demand readiness then throw, while those that must run
// before it are allowed.
bool IsReady() {
  AppLifecycle* lifecycle = AppLifecycle::Get();
  return lifecycle && lifecycle->is_ready();
}

// A lifecycle member: it works on the lifecycle whatever `this` is, and
// does nothing (or answers the default) outside the lifecycle's life.
template <typename R, typename... Args>
base::RepeatingCallback<R(Args...)> OnLifecycle(R (*body)(AppLifecycle*, Args...)) {
  // `body` is a plain function pointer, so the callback holds no state. The lifecycle is looked up
  // at each call and not at binding, because the callback sits in a template that may be called
  // when the lifecycle is gone. R() is then false, zero, an empty string or an empty handle,
  // depending on the member.
  return base::BindRepeating([body](Args... args) -> R {
    AppLifecycle* lifecycle = AppLifecycle::Get();
    if (!lifecycle) return R();
    return body(lifecycle, std::forward<Args>(args)...);
  });
}

// A function that ignores its receiver (lifecycle members and free
// functions); `new` is refused as for the other members.
template <typename Sig>
v8::Local<v8::FunctionTemplate> UnboundTemplate(v8::Isolate* isolate,
                                                base::RepeatingCallback<Sig> callback,
                                                bool is_getter = false) {
  return binding::CreateFunctionTemplateWithPolicy<PlatformBindingPolicy, Sig>(
      isolate, std::move(callback), binding::InvokerOptions{false, nullptr},
      v8::ConstructorBehavior::kThrow, is_getter);
}

std::vector<std::string> PreferredSystemLanguages() { return content::GetPreferredLanguages(); }

bool IsPackaged() { return IsPackagedExecutable(); }

}  // namespace

binding::WrapperInfo App::kWrapperInfo{kAppTypeName.data()};

App* App::Get() {
  if (!g_app) g_app = new App();
  return g_app;
}

App::App() {
  // The hooks are set once, here. The client and the lifecycle therefore have to exist before the
  // first App::Get, or this App is not attached to them.
  if (BrowserClient* client = BrowserClient::Get()) client->set_delegate(this);
  if (AppLifecycle* lifecycle = AppLifecycle::Get()) lifecycle->AddObserver(this);
  // The browser process itself is tracked under -1, which sorts ahead of any non-negative child id
  // and so comes first in GetProcessMetrics.
  TrackProcess(-1, std::make_unique<ProcessMetric>(content::PROCESS_TYPE_BROWSER,
                                                   base::GetCurrentProcId(), "", ""));
}

// Only when the isolate that holds the wrapper goes (at the very end of the
// process, or of a test binary).
App::~App() {
  // Cleared only if this App is still the delegate, so that one set later is left in place.
  if (BrowserClient* client = BrowserClient::Get(); client && client->delegate() == this)
    client->set_delegate(nullptr);
  if (AppLifecycle* lifecycle = AppLifecycle::Get()) lifecycle->RemoveObserver(this);
  // The test avoids asking for the manager in a process that never set one up, for example when
  // OnThreadsStarting was not reached.
  if (content::GpuDataManager::Initialized())
    content::GpuDataManager::GetInstance()->RemoveObserver(this);
  BrowserChildProcessObserver::Remove(this);
  process_table_.clear();
  singleton_.reset();
  if (g_app == this) g_app = nullptr;
}

const char* App::GetTypeName() { return kAppTypeName.data(); }

// Members that need nothing but the AppLifecycle go through lifecycle_method and ignore their
// receiver. Those that use App's own state are set with SetMethod, which takes the App from the
// receiver. A new member belongs in the first group only if its body never touches App.
App::Builder App::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  Builder builder(isolate, GetTypeName(),
                  GetEventEmitterClassTemplate(isolate, &kWrapperInfo, kAppTypeName));
  auto lifecycle_method = [&](std::string_view name, auto callback) {
    builder.SetValue(name, UnboundTemplate(isolate, std::move(callback)));
  };

  // The unary plus turns the lambda into a function pointer. OnLifecycle needs that to deduce the
  // result and argument types; it cannot deduce them from a closure.
  lifecycle_method(kQuitMember, OnLifecycle(+[](AppLifecycle* l) { l->Quit(); }));
  lifecycle_method(kExitMember,
                   OnLifecycle(+[](AppLifecycle* l, ScriptArguments* args) { l->Exit(args); }));
  lifecycle_method(kFocusMember, OnLifecycle(+[](AppLifecycle* l) { l->Focus(); }));
  lifecycle_method(kGetVersionMember,
                   OnLifecycle(+[](AppLifecycle* l) { return l->GetVersion(); }));
  lifecycle_method(kSetVersionMember, OnLifecycle(+[](AppLifecycle* l, std::string version) {
                     l->SetVersion(version);
                   }));
  lifecycle_method(kGetNameMember, OnLifecycle(+[](AppLifecycle* l) { return l->GetName(); }));
  lifecycle_method(kSetNameMember,
                   OnLifecycle(+[](AppLifecycle* l, std::string name) { l->SetName(name); }));
  lifecycle_method(kIsReadyMember, OnLifecycle(+[](AppLifecycle* l) { return l->is_ready(); }));
  lifecycle_method(kWhenReadyMember, OnLifecycle(+[](AppLifecycle* l, v8::Isolate* isolate) {
                     return l->WhenReady(isolate);
                   }));
  lifecycle_method(kAddRecentDocumentMember,
                   OnLifecycle(+[](AppLifecycle* l, base::FilePath path) {
                     l->AddRecentDocument(path);
                   }));
  lifecycle_method(kClearRecentDocumentsMember,
                   OnLifecycle(+[](AppLifecycle* l) { l->ClearRecentDocuments(); }));
  lifecycle_method(kSetAppUserModelIdMember, OnLifecycle(+[](AppLifecycle* l, std::u16string id) {
                     l->SetAppUserModelId(id);
                   }));
  lifecycle_method(kIsDefaultProtocolClientMember,
                   OnLifecycle(+[](AppLifecycle* l, std::string protocol, ScriptArguments* args) {
                     return l->IsDefaultProtocolClient(protocol, args);
                   }));
  lifecycle_method(kSetAsDefaultProtocolClientMember,
                   OnLifecycle(+[](AppLifecycle* l, std::string protocol, ScriptArguments* args) {
                     return l->SetAsDefaultProtocolClient(protocol, args);
                   }));
  lifecycle_method(kRemoveAsDefaultProtocolClientMember,
                   OnLifecycle(+[](AppLifecycle* l, std::string protocol, ScriptArguments* args) {
                     return l->RemoveAsDefaultProtocolClient(protocol, args);
                   }));
  lifecycle_method(kGetApplicationInfoForProtocolMember,
                   OnLifecycle(+[](AppLifecycle* l, v8::Isolate* isolate, base::Url url) {
                     return l->GetApplicationInfoForProtocol(isolate, url);
                   }));
  lifecycle_method(kGetApplicationNameForProtocolMember,
                   OnLifecycle(+[](AppLifecycle* l, base::Url url) {
                     return l->GetApplicationNameForProtocol(url);
                   }));
  lifecycle_method(kSetBadgeCountMember,
                   OnLifecycle(+[](AppLifecycle* l, std::optional<int32_t> count) {
                     return l->SetBadgeCount(count);
                   }));
  lifecycle_method(kGetBadgeCountMember,
                   OnLifecycle(+[](AppLifecycle* l) { return l->GetBadgeCount(); }));
  // The options are read when they are an object; anything else leaves the
  // defaults.
  builder.SetMethod(kGetLoginItemSettingsMember, +[](App*, ScriptArguments* args) {
    // Starts from the default settings. The conversion result is not looked at, so a missing or
    // unsuitable argument still produces an answer.
    StartupEntrySettings options;
    if (v8::Local<v8::Value> value; args->TakeNext(&value))
      V8ToStartupEntrySettings(args->isolate(), value, &options);
    AppLifecycle* lifecycle = AppLifecycle::Get();
    return lifecycle ? lifecycle->GetStartupEntrySettings(args->isolate(), options)
                     : v8::Local<v8::Value>();
  });
  lifecycle_method(kSetLoginItemSettingsMember,
                   OnLifecycle(+[](AppLifecycle* l, StartupEntrySettings settings) {
                     l->SetStartupEntrySettings(settings);
                   }));
  lifecycle_method(kIsWindowsVersionAbove11Member,
                   OnLifecycle(+[](AppLifecycle* l) { return l->IsWindowsVersionAbove11(); }));
  lifecycle_method(kSetAboutPanelOptionsMember,
                   OnLifecycle(+[](AppLifecycle* l, base::Value::Dict options) {
                     l->SetAboutPanelOptions(std::move(options));
                   }));
  lifecycle_method(kShowAboutPanelMember,
                   OnLifecycle(+[](AppLifecycle* l) { l->ShowAboutPanel(); }));
  lifecycle_method(kShowEmojiPanelMember,
                   OnLifecycle(+[](AppLifecycle* l) { l->ShowEmojiPanel(); }));
  lifecycle_method(kSetUserTasksMember,
                   OnLifecycle(+[](AppLifecycle* l, std::vector<TaskbarTask> tasks) {
                     return l->SetTaskbarTasks(tasks);
                   }));
  builder.SetMethod(kGetJumpListSettingsMember, &App::GetJumpListSettings)
      .SetMethod(kSetJumpListMember, &App::SetJumpList);
  // Read-only and free of any receiver.
  builder.SetAccessorTemplate(kIsPackagedMember,
                              UnboundTemplate(isolate, base::BindRepeating(&IsPackaged), true));
  builder.SetMethod(kSetAppPathMember, &App::SetAppPath)
      .SetMethod(kGetAppPathMember, &App::GetAppPath)
      .SetMethod(kSetPathMember, &App::SetNamedPath)
      .SetMethod(kGetPathMember, &App::GetNamedPath)
      .SetMethod(kSetAppLogsPathMember, &App::SetAppDataSubdirectory)
      // Takes the name of the application's desktop entry; nothing uses it
      // yet.
      .SetMethod(kSetDesktopEntryNameMember, +[](App*, std::string) {})
      .SetMethod(kGetLocaleMember, &App::GetApplicationLocale);
  builder.SetValue(kGetPreferredSystemLanguagesMember,
                   UnboundTemplate(isolate, base::BindRepeating(&PreferredSystemLanguages)));
  builder.SetMethod(kGetSystemLocaleMember, &App::GetSystemLocale)
      .SetMethod(kGetLocaleCountryCodeMember, &App::GetLocaleCountryCode)
      .SetMethod(kHasSingleInstanceLockMember, &App::HasSingleInstanceLock)
      .SetMethod(kRequestSingleInstanceLockMember, &App::RequestSingleInstanceLock)
      .SetMethod(kReleaseSingleInstanceLockMember, &App::ReleaseSingleInstanceLock)
      .SetMethod(kRelaunchMember, &App::Relaunch)
      .SetMethod(kIsAccessibilitySupportEnabledMember, &App::IsAccessibilitySupportEnabled)
      .SetMethod(kSetAccessibilitySupportEnabledMember, &App::SetAccessibilitySupportEnabled)
      .SetMethod(kDisableHardwareAccelerationMember, &App::DisableHardwareAcceleration)
      .SetMethod(kDisableDomainBlockingFor3DAPIsMember, &App::DisableDomainBlockingFor3DAPIs)
      .SetMethod(kGetFileIconMember, &App::GetPathIcon)
      .SetMethod(kGetAppMetricsMember, &App::GetProcessMetrics)
      .SetMethod(kGetGpuFeatureStatusMember, &App::GetGpuFeatureStatus)
      .SetMethod(kGetGpuInfoMember, &App::GetGpuInfo)
      .SetProperty(kRunningUnderTranslationMember, &App::IsRunningUnderTranslation)
      .SetProperty(kUserAgentFallbackMember, &App::GetUserAgentOverride,
                   &App::SetUserAgentOverride);
  // The process-wide network settings, around the sandbox switch.
  builder.SetValue(kConfigureHostResolverMember,
                   UnboundTemplate(isolate, base::BindRepeating(&ConfigureHostResolver)));
  builder.SetMethod(kEnableSandboxMember, &App::EnableSandbox)
      .SetMethod(kAppSetProxyMember, &App::SetProxy)
      .SetMethod(kAppResolveProxyMember, &App::ResolveProxy);
  return builder;
}

// Callers are native code with no script on the stack, so the isolate and the context are entered
// here. The result is Emit's, which OnBeforeQuit and OnWillQuit take as a listener having
// prevented the default. It is also false when there is no wrapper or its context is gone, so a
// quit then goes ahead.
template <typename... Args>
bool App::EmitEvent(std::string_view name, Args&&... args) {
  if (!wrapper_keeper_ || wrapper_keeper_->IsEmpty()) return false;
  v8::Isolate* isolate = wrapper_keeper_->isolate();
  // The order matters: V8 wants the isolate locked before a handle scope is opened, and the scope
  // has to be open before the wrapper and its context are turned into local handles.
  IsolateLockScope lock(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context;
  if (!wrapper_keeper_->Get()->GetCreationContext().ToLocal(&context)) return false;
  v8::Context::Scope context_scope(context);
  return Emit(name, std::forward<Args>(args)...);
}

// Enters the isolate and the context as EmitEvent does, but hands the session object on as it is,
// through EmitEventWithArguments. The caller must hold `session` in a live handle scope of the
// same isolate.
void App::EmitSessionCreated(v8::Local<v8::Object> session) {
  if (!wrapper_keeper_ || wrapper_keeper_->IsEmpty()) return;
  v8::Isolate* isolate = wrapper_keeper_->isolate();
  IsolateLockScope lock(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper = wrapper_keeper_->Get();
  v8::Local<v8::Context> context;
  if (!wrapper->GetCreationContext().ToLocal(&context)) return;
  v8::Context::Scope context_scope(context);
  EmitEventWithArguments(isolate, wrapper, kSessionCreatedEvent, v8::Local<v8::Object>(),
                         v8::Local<v8::Value>(session));
}

// ---- Lifecycle -----------------------------------------------------------------

void App::OnBeforeQuit(bool* prevent_default) {
  // The flag is only ever raised, never reset to false, so a veto already set by someone else
  // survives.
  if (EmitEvent(kBeforeQuitEvent)) *prevent_default = true;
}

void App::OnWillQuit(bool* prevent_default) {
  if (EmitEvent(kWillQuitEvent)) *prevent_default = true;
}

void App::OnAllWindowsClosed() { EmitEvent(kAllWindowsClosedEvent); }

void App::OnQuit() {
  BrowserMainStages* stages = BrowserMainStages::Get();
  // Without the main stages the event reports exit code 0.
  EmitEvent(kQuitEvent, stages ? stages->GetExitCode() : 0);
  // After the event, so that its listeners still see the lock held.
  ReleaseSingleInstanceLock();
}

void App::OnLaunchStarting() { EmitEvent(kWillFinishLaunchingEvent); }

void App::OnLaunchFinished(const base::Value::Dict& launch_info) {
  EmitEvent(kReadyEvent, launch_info);
}

void App::OnAccessibilityChanged() {
  // The state is read when the event is sent. SetAccessibilitySupportEnabled changes it before
  // notifying, so listeners get the new value.
  EmitEvent(kAccessibilityChangedEvent, IsAccessibilitySupportEnabled());
}

void App::OnMainLoopStarting() {
  BrowserChildProcessObserver::Add(this);
  // A lock taken before the IO thread had a task runner is held but not yet watched;
  // RequestSingleInstanceLock left the flag for this moment. A lock released in the meantime has
  // cleared both conditions.
  if (singleton_ && singleton_start_pending_) {
    singleton_->StartWatching();
    singleton_start_pending_ = false;
  }
}

void App::OnThreadsStarting() {
  // From here on the manager exists, so requests that script made earlier can be applied. The
  // pending flags need no reset: later calls find the manager initialised and go to it directly.
  content::GpuDataManager* manager = content::GpuDataManager::GetInstance();
  manager->AddObserver(this);
  if (disable_hardware_acceleration_pending_) manager->DisableHardwareAcceleration();
  if (disable_domain_blocking_pending_) manager->DisableDomainBlockingFor3DAPIs();
}

void App::OnGpuInfoUpdate() { EmitEvent(kGpuInfoUpdateEvent); }

// ---- Processes -------------------------------------------------------------------

void App::TrackProcess(int id, std::unique_ptr<ProcessMetric> metric) {
  // Keeps the table sorted by id with one entry per id. With ids -1, 3 and 7, tracking 5 inserts
  // it before 7, while tracking 3 again replaces the old metric and its process id.
  auto it = std::lower_bound(process_table_.begin(), process_table_.end(), id,
                             [](const auto& entry, int i) { return entry.first < i; });
  if (it != process_table_.end() && it->first == id)
    it->second = std::move(metric);
  else
    process_table_.emplace(it, id, std::move(metric));
}

void App::UntrackProcess(int id) {
  // An unknown id is simply ignored. That matters because a child that crashed is removed by
  // OnChildProcessGone and may still be reported as disconnected afterwards.
  std::erase_if(process_table_, [id](const auto& entry) { return entry.first == id; });
}

// Script can call this as well, through the member set in the template, so a spare renderer is
// asked for on each call and not just at start-up.
void App::SetAppPath(const base::FilePath& path) {
  app_path_ = path;
  // The start-up sets it right before the main script runs.
  if (BrowserMainStages* stages = BrowserMainStages::Get()) stages->StartSpareRenderer();
}

void App::OnRendererProcessReady(content::RenderProcessHost* host) {
  // The service name and display name stay empty for renderers, and GetProcessMetrics leaves out
  // the keys of empty names.
  TrackProcess(host->GetID(), std::make_unique<ProcessMetric>(content::PROCESS_TYPE_RENDERER,
                                                              host->GetProcessId(), "", ""));
}

void App::OnRendererProcessExited(content::RenderProcessHost* host) {
  UntrackProcess(host->GetID());
}

void App::BrowserChildProcessLaunchedAndConnected(const content::ChildProcessData& data) {
  TrackProcess(data.id,
               std::make_unique<ProcessMetric>(data.process_type, data.pid, data.metrics_name,
                                               base::UTF16ToUTF8(data.name)));
}

void App::BrowserChildProcessHostDisconnected(const content::ChildProcessData& data) {
  UntrackProcess(data.id);
}

void App::BrowserChildProcessCrashed(const content::ChildProcessData& data,
                                     const content::ChildProcessTerminationInfo& info) {
  OnChildProcessGone(data, info);
}

void App::BrowserChildProcessKilled(const content::ChildProcessData& data,
                                    const content::ChildProcessTerminationInfo& info) {
  OnChildProcessGone(data, info);
}

void App::OnChildProcessGone(const content::ChildProcessData& data,
                             const content::ChildProcessTerminationInfo& info) {
  // Done before the wrapper is looked at, so the table is right even when nobody can be told, and
  // a listener asking for the metrics no longer finds the dead process.
  UntrackProcess(data.id);
  if (!wrapper_keeper_ || wrapper_keeper_->IsEmpty()) return;
  v8::Isolate* isolate = wrapper_keeper_->isolate();
  IsolateLockScope lock(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context;
  if (!wrapper_keeper_->Get()->GetCreationContext().ToLocal(&context)) return;
  v8::Context::Scope context_scope(context);
  ScriptDictionary details = ScriptDictionary::CreateEmpty(isolate);
  details.Set(kProcessTypeKey, content::GetProcessTypeNameInEnglish(data.process_type));
  details.Set(kReasonKey, info.status);
  details.Set(kExitCodeKey, info.exit_code);
  details.Set(kServiceNameKey, data.metrics_name);
  // The key is absent, not empty, when the process has no display name.
  if (!data.name.empty()) details.Set(kDisplayNameKey, base::UTF16ToUTF8(data.name));
  Emit(kChildProcessGoneEvent, details);
}

// The slot count and the removed items are only given out when a list is begun, so one is begun
// and then aborted. If that fails, script gets the default minimum and an empty list; the error is
// logged and not thrown.
v8::Local<v8::Value> App::GetJumpListSettings(v8::Isolate* isolate) {
  int min_items = kJumpListDefaultMinItems;
  std::vector<JumpEntry> removed;
  JumpListBuilder builder(::brivanel::GetAppUserModelId());
  int slots = 0;
  if (builder.Begin(&slots, &removed)) {
    min_items = slots;
    // Only read: nothing is committed.
    builder.Abort();
  } else {
    LOG(ERROR) << kJumpListSettingsError;
    // Begin may have added items before it failed, and those must not be reported.
    removed.clear();
  }
  ScriptDictionary settings = ScriptDictionary::CreateEmpty(isolate);
  v8::Local<v8::Value> list = JumpEntryListToV8(isolate, removed);
  // Script can rely on an array here even when the conversion gives nothing.
  if (list.IsEmpty()) list = v8::Array::New(isolate);
  settings.Set(kJumpMinItemsKey, min_items);
  settings.SetValue(kJumpRemovedItemsKey, list);
  return settings.GetHandle();
}

// Null deletes the custom list; any other value has to convert to a list of categories. Failures
// of the list itself come back as a result value, while a value of the wrong shape throws a
// TypeError.
v8::Local<v8::Value> App::SetJumpList(ExceptionRaiser raiser, v8::Local<v8::Value> value) {
  v8::Isolate* isolate = raiser.isolate();
  if (value->IsNull()) {
    JumpListBuilder builder(::brivanel::GetAppUserModelId());
    return JumpListResultToV8(isolate, builder.Delete() ? kJumpListOk : kJumpListError);
  }
  std::vector<JumpEntryGroup> groups;
  bool converted = false;
  {
    // Separates the two ways the conversion can fail: an exception raised by the caller's own
    // getters is passed on unchanged, and a plain false becomes the TypeError below.
    v8::TryCatch try_catch(isolate);
    converted = V8ToJumpEntryGroupList(isolate, value, &groups);
    if (try_catch.HasCaught()) {
      // A getter threw while the categories were read: its exception goes
      // on to the caller, and nothing is written.
      try_catch.ReThrow();
      return v8::Undefined(isolate);
    }
  }
  if (!converted) {
    raiser.ThrowTypeError(kJumpListValueError);
    return JumpListResultToV8(isolate, kJumpListArgumentError);
  }
  JumpListBuilder builder(::brivanel::GetAppUserModelId());
  if (!builder.Begin()) return JumpListResultToV8(isolate, kJumpListError);
  // The commit goes ahead even if some categories failed, so the ones that were accepted still
  // appear. The result keeps the append error in that case, and a failed commit replaces it only
  // when appending went well.
  JumpListResult result = builder.AppendCategories(groups);
  if (!builder.Commit()) {
    LOG(ERROR) << kJumpListCommitError;
    if (result == kJumpListOk) result = kJumpListError;
  }
  return JumpListResultToV8(isolate, result);
}

v8::Local<v8::Value> App::GetProcessMetrics(v8::Isolate* isolate) {
  // Lets the handles made for each process go at the end and carries only the array out.
  v8::EscapableHandleScope scope(isolate);
  const int processors = base::NumberOfProcessors();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> result = v8::Array::New(isolate, static_cast<int>(process_table_.size()));
  uint32_t index = 0;
  for (const auto& [id, metric] : process_table_) {
    ScriptDictionary entry = ScriptDictionary::CreateEmpty(isolate);
    ScriptDictionary cpu = ScriptDictionary::CreateEmpty(isolate);
    // Spread over all processors: a usage of 200 on a machine with 8 is reported as 25.
    cpu.Set(kPercentCpuUsageKey, metric->GetCpuUsage() / processors);
    cpu.Set(kIdleWakeupsKey, 0);
    entry.Set(kCpuKey, cpu);
    entry.Set(kPidKey, static_cast<int32_t>(metric->pid()));
    entry.Set(kProcessTypeKey, content::GetProcessTypeNameInEnglish(metric->type()));
    entry.Set(kCreationTimeKey, metric->GetCreationTime());
    if (!metric->service_name().empty()) entry.Set(kServiceNameKey, metric->service_name());
    if (!metric->name().empty()) entry.Set(kDisplayNameKey, metric->name());
    const ProcessMetric::MemoryInfo memory = metric->GetMemoryInfo();
    ScriptDictionary memory_entry = ScriptDictionary::CreateEmpty(isolate);
    // The shift turns bytes into whole KiB, rounding down: 1,536 bytes become 1. The double holds
    // sizes that would not fit a 32-bit integer.
    memory_entry.Set(kWorkingSetSizeKey, static_cast<double>(memory.working_set_bytes >> 10));
    memory_entry.Set(kPeakWorkingSetSizeKey,
                     static_cast<double>(memory.peak_working_set_bytes >> 10));
    memory_entry.Set(kPrivateBytesKey, static_cast<double>(memory.private_bytes >> 10));
    entry.Set(kMemoryKey, memory_entry);
    const int level = metric->GetIntegrityLevel();
    entry.Set(kIntegrityLevelKey, std::string(MetricLevelText(level)));
    entry.Set(kSandboxedKey, ProcessMetric::IsSandboxedLevel(level));
    // Nothing means that an exception is pending, so an empty handle goes back and the exception
    // is left for the caller.
    if (result->Set(context, index++, entry.GetHandle()).IsNothing()) return {};
  }
  return scope.Escape(result);
}

// ---- GPU, accessibility and the sandbox ----------------------------------------------

base::Value::Dict App::GetGpuFeatureStatus() {
  return content::GpuDataManager::GetInstance()->GetFeatureStatus();
}

v8::Local<v8::Promise> App::GetGpuInfo(v8::Isolate* isolate, const std::string& kind) {
  PendingPromise promise(isolate);
  // Taken before the promise is moved into the manager; afterwards `promise` can no longer give
  // it.
  v8::Local<v8::Promise> handle = promise.GetPromise();
  // A wrong kind is reported through the promise, not thrown, and it is checked before access so
  // that the answer does not depend on the GPU's state.
  if (kind != kGpuInfoComplete && kind != kGpuInfoBasic) {
    promise.RejectWithErrorMessage(kGpuInfoKindError);
    return handle;
  }
  std::string reason;
  if (!content::GpuDataManager::GetInstance()->GpuAccessAllowed(&reason)) {
    promise.RejectWithErrorMessage(std::string(kGpuAccessNotAllowedPrefix) + reason);
    return handle;
  }
  // The kind is one of the two by now, so the else branch means basic.
  if (kind == kGpuInfoComplete)
    GpuInfoManager::GetInstance()->FetchCompleteInfo(std::move(promise));
  else
    GpuInfoManager::GetInstance()->FetchBasicInfo(std::move(promise));
  return handle;
}

v8::Local<v8::Promise> App::GetPathIcon(const base::FilePath& path, ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  // Stays in force when the second argument is missing or no object, when the option is absent,
  // and when its text is neither small nor large.
  FileIconSize size = FileIconSize::kNormal;
  ScriptDictionary options;
  v8::Local<v8::Value> value = args->PeekNext();
  if (!value.IsEmpty() && ScriptValueToDictionary(isolate, value, &options)) {
    std::string text;
    OptionReader reader(options);
    if (reader.Read(kFileIconSizeOption, &text)) {
      if (text == kFileIconSizeSmall)
        size = FileIconSize::kSmall;
      else if (text == kFileIconSizeLarge)
        size = FileIconSize::kLarge;
    }
    // A getter threw: its exception goes to the caller, and nothing loads.
    if (reader.threw()) return {};
  }
  // Made only after the options are read, so a throwing getter leaves no promise behind that
  // nobody settles.
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  BrowserMainStages* stages = BrowserMainStages::Get();
  if (!stages) {
    promise.RejectWithErrorMessage(kFileIconNotFoundError);
    return handle;
  }
  // Icons are drawn for the display at 1x; the image says so.
  constexpr float kIconScale = 1.0f;
  FileIconLoader* loader = stages->GetFileIconLoader();
  platform::ui::Image cached = loader->LookupIcon(path, size, kIconScale);
  // A cached icon settles the promise before it is even returned; script still sees the result
  // asynchronously, as with any resolved promise.
  if (!cached.IsEmpty()) {
    promise.ResolveWithConverted(cached);
    return handle;
  }
  // Created at the first icon that is not cached and shared by later loads. App owns it, so it
  // goes away together with App.
  if (!icon_load_tracker_) icon_load_tracker_ = std::make_unique<IconLoadTracker>();
  loader->LoadIcon(path, size, kIconScale, icon_load_tracker_.get(),
                   base::BindOnce(
                       [](PendingPromise promise, platform::ui::Image image) {
                         if (image.IsEmpty())
                           promise.RejectWithErrorMessage(kFileIconNotFoundError);
                         else
                           promise.ResolveWithConverted(image);
                       },
                       std::move(promise)));
  return handle;
}

bool App::IsAccessibilitySupportEnabled() {
  return content::BrowserAccessibilityState::GetInstance()->IsAccessibleBrowser();
}

void App::SetAccessibilitySupportEnabled(ExceptionRaiser raiser, v8::Local<v8::Value> enabled) {
  if (!IsReady()) return raiser.ThrowError(kAccessibilityBeforeReadyError);
  content::BrowserAccessibilityState* state = content::BrowserAccessibilityState::GetInstance();
  // Follows script truthiness: 0, null and undefined disable, while any object enables, even an
  // empty one.
  if (enabled->BooleanValue(raiser.isolate()))
    state->EnableAccessibility();
  else
    state->DisableAccessibility();
  // No null test is needed, because IsReady above is true only when a lifecycle exists. Listeners
  // are told after the change, and also when the state was already the requested one.
  AppLifecycle::Get()->NotifyAccessibilityChanged();
}

void App::DisableHardwareAcceleration(ExceptionRaiser raiser) {
  if (IsReady()) return raiser.ThrowError(kHardwareAccelerationAfterReadyError);
  // An initialised manager is told at once. Otherwise the wish is remembered, and
  // OnThreadsStarting applies it when it gets the manager.
  if (content::GpuDataManager::Initialized())
    content::GpuDataManager::GetInstance()->DisableHardwareAcceleration();
  else
    disable_hardware_acceleration_pending_ = true;
}

void App::DisableDomainBlockingFor3DAPIs(ExceptionRaiser raiser) {
  if (IsReady()) return raiser.ThrowError(kDomainBlockingAfterReadyError);
  // Takes the same two roads as DisableHardwareAcceleration, with a flag of its own, so the two
  // requests can be made in either order.
  if (content::GpuDataManager::Initialized())
    content::GpuDataManager::GetInstance()->DisableDomainBlockingFor3DAPIs();
  else
    disable_domain_blocking_pending_ = true;
}

void App::EnableSandbox(ExceptionRaiser raiser) {
  if (IsReady()) return raiser.ThrowError(kSandboxAfterReadyError);
  base::CommandLine* command_line = base::CommandLine::ForCurrentProcess();
  // The two switches contradict each other, so the one that turns the sandbox off is taken out
  // first. That is done on a copy of the argument list, from which the command line is then parsed
  // again.
  if (command_line->HasSwitch(content::kNoSandboxSwitch)) {
    const std::string no_sandbox = "--" + std::string(content::kNoSandboxSwitch);
    base::CommandLine::StringVector argv = command_line->argv();
    std::erase(argv, no_sandbox);
    command_line->InitFromArgv(argv);
  }
  command_line->AppendSwitch(kEnableSandboxSwitch);
}

bool App::IsRunningUnderTranslation() { return content::IsRunningUnderBinaryTranslation(); }

std::string App::GetUserAgentOverride() {
  BrowserClient* client = BrowserClient::Get();
  // The getter reports the client's current user agent, so it gives a value even if script has
  // never set one. It is empty only if that agent is empty or there is no client.
  return client ? client->GetUserAgent() : std::string();
}

void App::SetUserAgentOverride(const std::string& user_agent) {
  if (BrowserClient* client = BrowserClient::Get()) client->SetUserAgent(user_agent);
}

// ---- Paths and locales -------------------------------------------------------------

base::FilePath App::GetNamedPath(ExceptionRaiser raiser, const std::string& name) {
  base::FilePath path;
  const int key = NamedPathKey(name);
  // A name outside the table and a known name without an answer end in the same error, which
  // quotes the name. The short circuit keeps -1 away from the path service.
  if (key < 0 || !base::PathService::Get(key, &path)) {
    raiser.ThrowError(std::string(kGetPathErrorPrefix) + name + std::string(kGetPathErrorSuffix));
    return base::FilePath();
  }
  return path;
}

void App::SetNamedPath(ExceptionRaiser raiser, const std::string& name,
                       const base::FilePath& path) {
  // Checked before the name, so a relative path gets this error even for an unknown name.
  if (!path.IsAbsolute()) return raiser.ThrowError(kPathNotAbsoluteError);
  const int key = NamedPathKey(name);
  // The folder is not created here, so script may set a path that does not exist yet. An unknown
  // name and a refused override share one error.
  if (key < 0 ||
      !base::PathService::OverrideAndCreateIfNeeded(key, path, /*is_absolute=*/true,
                                                    /*create=*/false))
    raiser.ThrowError(kSetPathError);
}

void App::SetAppDataSubdirectory(ExceptionRaiser raiser, std::optional<base::FilePath> path) {
  if (path) {
    // This check is what allows the override to be passed as already absolute.
    if (!path->IsAbsolute()) return raiser.ThrowError(kPathNotAbsoluteError);
    base::PathService::OverrideAndCreateIfNeeded(DIR_APP_LOGS, *path, /*is_absolute=*/true,
                                                 /*create=*/false);
    return;
  }
  base::FilePath user_data;
  // The default folder is worked out once, from the user data path at this moment. Moving the user
  // data folder later does not move the logs with it. Without a user data path the logs entry is
  // left as it was.
  if (base::PathService::Get(content::DIR_USER_DATA, &user_data)) {
    base::PathService::OverrideAndCreateIfNeeded(DIR_APP_LOGS, user_data.Append(kAppLogsFolderName),
                                                 /*is_absolute=*/true, /*create=*/false);
  }
}

std::string App::GetApplicationLocale() {
  BrowserProcessServices* services = BrowserProcessServices::Get();
  return services ? services->application_locale() : std::string();
}

std::string App::GetSystemLocale(ExceptionRaiser raiser) {
  // Unlike GetApplicationLocale, which answers an empty string when the services are missing, this
  // one throws when it is asked too early.
  if (!IsReady()) {
    raiser.ThrowError(kSystemLocaleBeforeReadyError);
    return std::string();
  }
  BrowserProcessServices* services = BrowserProcessServices::Get();
  return services ? services->system_locale() : std::string();
}

std::string App::GetLocaleCountryCode() {
  std::string country = content::GetUserLocaleTerritory();
  // A locale without a region is asked again as the default language.
  if (country.empty()) country = content::GetLocaleTerritory(content::kDefaultLanguageTag);
  // Only two-character codes are passed on. A locale such as es-419 names a region by three
  // digits, and such a territory gives an empty string.
  return country.size() == 2 ? country : std::string();
}

// ---- Relaunch ------------------------------------------------------------------------

bool App::Relaunch(ScriptArguments* args) {
  // Stays empty unless the options name a program or arguments, and empty means starting again
  // with the arguments this process was itself started with.
  ArgumentVector target;
  ScriptDictionary options;
  v8::Local<v8::Value> value = args->PeekNext();
  if (!value.IsEmpty() && ScriptValueToDictionary(args->isolate(), value, &options)) {
    base::FilePath exec_path;
    std::vector<std::string> arguments;
    OptionReader reader(options);
    // Both options are read before the check for a thrown exception, and each result says whether
    // its key was given.
    bool has_exec_path = reader.Read(kRelaunchExecPathKey, &exec_path);
    bool has_arguments = reader.Read(kRelaunchArgsKey, &arguments);
    // A getter threw: its exception goes to the caller, and nothing starts.
    if (reader.threw()) return false;
    // The first element is the program. Arguments alone, such as ['--x'], give this executable
    // followed by --x; a path alone gives that program without arguments. An empty argument list
    // still counts as given, so it starts the program with none instead of falling back to the
    // stored ones.
    if (has_exec_path || has_arguments) {
      if (exec_path.empty()) base::PathService::Get(base::FILE_EXE, &exec_path);
      target.push_back(exec_path.value());
      target.insert(target.end(), arguments.begin(), arguments.end());
    }
  }
  if (target.empty()) target = GetStoredProcessArguments();
  return RelaunchApp(target);
}

// ---- The single instance -------------------------------------------------------------

bool App::RequestSingleInstanceLock(ScriptArguments* args) {
  // Asking again while the lock is held succeeds and ignores the new data.
  if (singleton_) return true;
  base::FilePath user_data;
  base::PathService::Get(content::DIR_USER_DATA, &user_data);
  // The singleton is built on this folder, so it has to be there first, even on a first start.
  base::CreatePrivateDirectory(user_data);

  std::vector<uint8_t> data;
  // An undefined argument is no data, as a missing one.
  if (v8::Local<v8::Value> value = args->PeekNext(); !value.IsEmpty() && !value->IsUndefined()) {
    // A value that cannot be cloned is sent as none.
    v8::TryCatch try_catch(args->isolate());
    platform::ipc::CloneableMessage message;
    if (SerializeValue(args->isolate(), value, &message))
      data.assign(message.encoded_message.begin(), message.encoded_message.end());
    // Ordinary exceptions end here and the data stays empty. A termination of script must not be
    // swallowed, so it is passed on.
    if (try_catch.HasTerminated()) try_catch.ReThrow();
  }

  AppLifecycle* lifecycle = AppLifecycle::Get();
  // The callback holds an unretained pointer to this App. That works because App owns the
  // singleton and resets it in its destructor, so the pointer must not be handed to anything that
  // lives longer.
  singleton_ = std::make_unique<content::ProcessSingleton>(
      lifecycle ? lifecycle->GetName() : std::string(), user_data, std::move(data),
      base::BindRepeating(&App::OnSingleInstanceNotification, base::Unretained(this)));
  // Every other result means that this process did not get the lock. The object is dropped so that
  // singleton_ is set only while the lock is held, and a later request starts afresh.
  if (singleton_->NotifyOtherProcessOrCreate() != content::ProcessSingleton::PROCESS_NONE) {
    singleton_.reset();
    return false;
  }
  // Watching is started only when the IO thread has a task runner. Script may ask for the lock
  // earlier than that, and then OnMainLoopStarting starts the watching.
  if (base::GetThreadTaskRunner(base::ThreadId::kIO))
    singleton_->StartWatching();
  else
    singleton_start_pending_ = true;
  return true;
}

void App::ReleaseSingleInstanceLock() {
  // Makes the call repeatable: OnQuit releases the lock whether or not script has done so already,
  // or ever took it.
  if (!singleton_) return;
  singleton_->Cleanup();
  singleton_.reset();
  // A flag left standing would let OnMainLoopStarting start a later lock's watching a second time.
  singleton_start_pending_ = false;
}

bool App::OnSingleInstanceNotification(const base::CommandLine::StringVector& argv,
                                       const base::FilePath& working_directory,
                                       std::span<const uint8_t> additional_data) {
  AppLifecycle* lifecycle = AppLifecycle::Get();
  // Copied because the span only borrows its bytes, while the posted task below runs after this
  // call has returned.
  std::vector<uint8_t> data(additional_data.begin(), additional_data.end());
  // The working folder goes with the arguments on both roads.
  if (lifecycle && lifecycle->is_ready()) {
    OnSecondInstance(argv, working_directory, std::move(data));
  } else {
    // Before the application is ready, or without a lifecycle, the event is put off to a later
    // turn of the loop instead of being raised inside this call.
    base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, base::BindOnce(&App::OnSecondInstance, base::Unretained(this), argv,
                                  working_directory, std::move(data)));
  }
  // False only while the process is shutting down. The event is raised or posted in that case too.
  return !(lifecycle && lifecycle->is_shutting_down());
}

void App::OnSecondInstance(base::CommandLine::StringVector argv,
                           base::FilePath working_directory, std::vector<uint8_t> additional_data) {
  if (!wrapper_keeper_ || wrapper_keeper_->IsEmpty()) return;
  v8::Isolate* isolate = wrapper_keeper_->isolate();
  IsolateLockScope lock(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context;
  if (!wrapper_keeper_->Get()->GetCreationContext().ToLocal(&context)) return;
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> value;
  // Data that cannot be decoded is delivered as null, so listeners get the same number of
  // arguments with or without data from the other instance.
  if (!DeserializeValueFromBytes(isolate, additional_data).ToLocal(&value))
    value = v8::Null(isolate);
  Emit(kSecondInstanceEvent, argv, working_directory.value(), value);
}

// ---- The module ------------------------------------------------------------------------

namespace {

void AppModuleInitialize(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                         v8::Local<v8::Context> context, void*) {
  v8::Isolate* isolate = context->GetIsolate();
  App* app = App::Get();
  v8::Local<v8::Object> wrapper;
  // Without a wrapper the export stays unset and KeepWrapper is not called, so App goes on
  // emitting nothing.
  if (!app->GetWrapper(isolate).ToLocal(&wrapper)) return;
  // This is the step that turns events on: until it has run, EmitEvent and the other emitters
  // return at their first test.
  app->KeepWrapper(isolate, wrapper);
  ScriptDictionary(isolate, exports).SetValue(kAppExportKey, wrapper);
}

}  // namespace

void App::KeepWrapper(v8::Isolate* isolate, v8::Local<v8::Object> wrapper) {
  // Only the first wrapper is kept; initialising the module again changes nothing. The keeper
  // holds the wrapper for App's native callers, which reach their isolate and context through it.
  if (!wrapper_keeper_) wrapper_keeper_ = std::make_unique<binding::DisposableGlobal>(isolate, wrapper);
}

BRIVANEL_LINKED_MODULE(RegisterAppModule, kAppModule, AppModuleInitialize)

}  // namespace brivanel
