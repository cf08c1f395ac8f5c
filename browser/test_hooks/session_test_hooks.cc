/*
 * Lets test scripts name a session context and then inspect or change it. Most functions pass
 * their first argument through TakeSession to SessionFromHookArgument, which finds or creates the
 * context; on null they return at once, leaving the exception it threw pending. The capture-device
 * functions take a kind instead of a session: SetCaptureDevices writes to the platform's device
 * lists, while the getters ask CaptureDeviceRegistry. SessionFromHookArgument sits outside the
 * unnamed namespace because other hook files resolve their session arguments with it too.
 */
#include "browser/test_hooks/session_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <v8.h>

#include "browser/api/request_hooks.h"
#include "browser/api/request_hooks_names.h"
#include "browser/api/session/session.h"
#include "browser/capture_device_registry.h"
#include "browser/device_id_salt.h"
#include "browser/names.h"
#include "browser/session_context.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/module_function.h"
#include "common/bindings/value_converter.h"
#include "platform/base/file_util.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/content/browser_context.h"
#include "platform/content/media_capture_devices.h"

namespace brivanel {
namespace {

using platform::base::Value;
using platform::binding::ScriptArguments;
using platform::content::MediaStreamDevice;
using platform::content::MediaStreamDevices;
using platform::content::MediaStreamType;

// Contexts are never destroyed before shutdown, so an address names one.
int ContextId(const SessionContext* context) {
  // Allocated once and never freed, so no destructor runs for it at process exit.
  static auto* ids = new std::map<const SessionContext*, int>();
  // The candidate id is worked out before the insertion: the first context seen gets 1, the second
  // 2. A context already in the map keeps its id, because try_emplace leaves an existing entry
  // alone.
  auto [it, added] = ids->try_emplace(context, static_cast<int>(ids->size()) + 1);
  return it->second;
}

SessionContext* TakeSession(ScriptArguments* args) {
  v8::Local<v8::Value> session;
  // A call without arguments goes on as undefined, which is neither a text nor an object, so it
  // ends in the same TypeError as any other value that names no session.
  if (!args->TakeNext(&session)) session = v8::Undefined(args->isolate());
  return SessionFromHookArgument(args->isolate(), session, v8::Undefined(args->isolate()));
}

// Null when the context has no default partition; GetZoomLevel then answers 0 and SetZoomLevel
// does nothing.
platform::content::HostZoomMap* ZoomMapOf(SessionContext* context) {
  platform::content::StoragePartition* partition = context->GetDefaultStoragePartition();
  return partition ? partition->GetHostZoomMap() : nullptr;
}

// sessionInfo(session, options?) -> {id, path, inMemory, useCache,
// cacheSize, preferencesFile}
void SessionInfo(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> session;
  v8::Local<v8::Value> options;
  if (!args->TakeNext(&session)) session = v8::Undefined(isolate);
  if (!args->TakeNext(&options)) options = v8::Undefined(isolate);
  // Resolving can create the context, so this hook also serves to open a session with chosen
  // options; TakeSession passes undefined for them.
  SessionContext* context = SessionFromHookArgument(isolate, session, options);
  if (!context) return;
  Value::Dict info;
  info.Set(kSessionInfoIdKey, ContextId(context));
  info.Set(kSessionInfoPathKey, context->GetPath().AsUTF8Unsafe());
  info.Set(kSessionInfoInMemoryKey, context->IsInMemory());
  info.Set(kSessionInfoUseCacheKey, context->use_cache());
  // Script numbers are doubles, which hold whole sizes exactly up to 2 to the power of 53.
  info.Set(kSessionInfoCacheSizeKey, static_cast<double>(context->cache_size()));
  info.Set(kSessionInfoPreferencesKey, context->preferences_file().AsUTF8Unsafe());
  args->Return(info);
}

// requestHooksHasListener(session) -> whether the session's request hooks
// would intercept its requests now.
void RequestHooksHasListener(ScriptArguments* args) {
  SessionContext* context = TakeSession(args);
  if (!context) return;
  RequestHooks* hooks = RequestHooks::From(context);
  // A context without request hooks answers false instead of throwing.
  args->Return(hooks != nullptr && hooks->HasListener());
}

// getZoomLevel(session, host, scheme?) -> number
void GetZoomLevel(ScriptArguments* args) {
  SessionContext* context = TakeSession(args);
  if (!context) return;
  std::string host;
  std::string scheme;
  if (!args->GetNext(&host)) return args->ThrowTypeError(kSessionArgumentError);
  // The result is ignored because the scheme is optional; left out, the lookup runs with an empty
  // scheme.
  args->GetNext(&scheme);
  platform::content::HostZoomMap* map = ZoomMapOf(context);
  args->Return(map ? map->GetZoomLevelForHostAndScheme(scheme, host) : 0.0);
}

// setZoomLevel(session, host, level, scheme?)
void SetZoomLevel(ScriptArguments* args) {
  SessionContext* context = TakeSession(args);
  if (!context) return;
  std::string host;
  double level = 0;
  std::string scheme;
  if (!args->GetNext(&host) || !args->GetNext(&level))
    return args->ThrowTypeError(kSessionArgumentError);
  platform::content::HostZoomMap* map = ZoomMapOf(context);
  if (!map) return;
  // Scripts give host, level, scheme, while the map takes the scheme first. Without a scheme the
  // level is set through the call for the host alone, not with an empty scheme.
  if (args->GetNext(&scheme))
    map->SetZoomLevelForHostAndScheme(scheme, host, level);
  else
    map->SetZoomLevelForHost(host, level);
}

void GetDeviceIdSalt(ScriptArguments* args) {
  if (SessionContext* context = TakeSession(args)) args->Return(context->GetMediaDeviceIdSalt());
}

// What clearing the session's storage of the salt's kind does.
void ResetDeviceIdSalt(ScriptArguments* args) {
  if (SessionContext* context = TakeSession(args)) DeviceIdSalt::Reset(context->prefs());
}

// Consumes one argument. A missing argument and an unknown text, such as 'screen', both give
// nullopt, which the callers turn into a TypeError.
std::optional<MediaStreamType> TakeKind(ScriptArguments* args) {
  std::string kind;
  if (!args->GetNext(&kind)) return std::nullopt;
  if (kind == kAudioCaptureKind) return MediaStreamType::kDeviceAudioCapture;
  if (kind == kVideoCaptureKind) return MediaStreamType::kDeviceVideoCapture;
  return std::nullopt;
}

Value::Dict DeviceToDict(const MediaStreamDevice& device) {
  Value::Dict dict;
  dict.Set(kCaptureDeviceIdKey, device.id);
  dict.Set(kCaptureDeviceNameKey, device.name);
  return dict;
}

// setCaptureDevices('audio' | 'video', [{id, name}])
void SetCaptureDevices(ScriptArguments* args) {
  std::optional<MediaStreamType> kind = TakeKind(args);
  Value list;
  v8::Local<v8::Value> value;
  // The kind is tested first, so each later use of *kind is covered by this check.
  if (!kind || !args->TakeNext(&value) ||
      !platform::binding::ConvertFromV8(args->isolate(), value, &list) || !list.is_list())
    return args->ThrowTypeError(kSessionArgumentError);
  // Devices gather in a local list and reach the platform only after every item has passed: if the
  // third item is not an object, the call throws and the current devices stay as they were.
  MediaStreamDevices devices;
  for (const Value& item : list.GetList()) {
    if (!item.is_dict()) return args->ThrowTypeError(kSessionArgumentError);
    const std::string* id = item.GetDict().FindString(kCaptureDeviceIdKey);
    const std::string* name = item.GetDict().FindString(kCaptureDeviceNameKey);
    // A missing id or name becomes an empty text, not an error, so [{}] gives one device with
    // neither.
    devices.push_back({*kind, id ? *id : std::string(), name ? *name : std::string(), {}});
  }
  auto* system = platform::content::MediaCaptureDevices::GetInstance();
  if (*kind == MediaStreamType::kDeviceAudioCapture)
    system->SetAudioCaptureDevicesForTesting(std::move(devices));
  else
    system->SetVideoCaptureDevicesForTesting(std::move(devices));
}

// getCaptureDevices('audio' | 'video') -> [{id, name}]
void GetCaptureDevices(ScriptArguments* args) {
  std::optional<MediaStreamType> kind = TakeKind(args);
  if (!kind) return args->ThrowTypeError(kSessionArgumentError);
  CaptureDeviceRegistry* registry = CaptureDeviceRegistry::Instance();
  Value::List list;
  for (const MediaStreamDevice& device : *kind == MediaStreamType::kDeviceAudioCapture
                                             ? registry->GetAudioCaptureDevices()
                                             : registry->GetVideoCaptureDevices())
    list.Append(DeviceToDict(device));
  args->Return(Value(std::move(list)));
}

// getPreferredCaptureDevice('audio' | 'video', eligibleIds?) -> {id, name}
// or null
void GetPreferredCaptureDevice(ScriptArguments* args) {
  std::optional<MediaStreamType> kind = TakeKind(args);
  if (!kind) return args->ThrowTypeError(kSessionArgumentError);
  std::vector<std::string> ids;
  // Optional: when left out, the registry is asked with an empty list of ids.
  args->GetNext(&ids);
  CaptureDeviceRegistry* registry = CaptureDeviceRegistry::Instance();
  std::optional<MediaStreamDevice> device =
      *kind == MediaStreamType::kDeviceAudioCapture
          ? registry->GetPreferredAudioDevice(nullptr, std::move(ids))
          : registry->GetPreferredVideoDevice(nullptr, std::move(ids));
  // Finding no device is a normal answer, so it returns null and does not throw.
  if (device)
    args->Return(DeviceToDict(*device));
  else
    args->ReturnValue(v8::Null(args->isolate()));
}

// recordContextTeardown(file): each context's label, one line each, as it
// is torn down.
void RecordContextTeardown(std::string file) {
  // The path is bound into the callback because the observer runs after this call has returned.
  // Appending keeps earlier lines, so their order is the order of teardown; a file left by a
  // previous run is not emptied first.
  SessionContext::SetTeardownObserverForTesting(platform::base::BindRepeating(
      [](const platform::base::FilePath& path, const SessionContext& context) {
        platform::base::AppendToFile(path, context.label() + "\n");
      },
      platform::base::FilePath(file)));
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kSessionInfoFunction, &SessionInfo);
  SetModuleFunction(exports, kRequestHooksHasListenerHook, &RequestHooksHasListener);
  SetModuleFunction(exports, kGetZoomLevelFunction, &GetZoomLevel);
  SetModuleFunction(exports, kSetZoomLevelFunction, &SetZoomLevel);
  SetModuleFunction(exports, kGetDeviceIdSaltFunction, &GetDeviceIdSalt);
  SetModuleFunction(exports, kResetDeviceIdSaltFunction, &ResetDeviceIdSalt);
  SetModuleFunction(exports, kSetCaptureDevicesFunction, &SetCaptureDevices);
  SetModuleFunction(exports, kGetCaptureDevicesFunction, &GetCaptureDevices);
  SetModuleFunction(exports, kGetPreferredCaptureDeviceFunction, &GetPreferredCaptureDevice);
  SetModuleFunction(exports, kRecordContextTeardownFunction, &RecordContextTeardown);
}

}  // namespace

void InstallSessionTestHooks() { AddTestHookInstaller(&InstallHooks); }

SessionContext* SessionFromHookArgument(v8::Isolate* isolate, v8::Local<v8::Value> session,
                                        v8::Local<v8::Value> options) {
  Value::Dict dict;
  // Checked before the session, so options that cannot be converted throw even if the context
  // exists and would not read them. A value that is not an object leaves the dictionary empty
  // without an error.
  if (!options.IsEmpty() && options->IsObject() &&
      !platform::binding::ConvertFromV8(isolate, options, &dict)) {
    ExceptionRaiser(isolate).ThrowTypeError(kSessionArgumentError);
    return nullptr;
  }
  // Must come first: a session object is also a script object and would otherwise be read as a
  // {path} location.
  if (Session* object = Session::FromScriptValue(isolate, session)) return object->context();
  if (session->IsString()) {
    std::string text;
    platform::binding::ConvertFromV8(isolate, session, &text);
    if (text.starts_with(kPersistentPartitionPrefix))
      return SessionContext::FromPartition(text.substr(kPersistentPartitionPrefix.size()), false,
                                           std::move(dict));
    // Only a non-empty text without the prefix asks for memory: 'mail' passes ('mail', true), the
    // prefix followed by 'mail' passes ('mail', false), and the empty text passes ('', false). The
    // prefix with nothing after it makes the same call as the empty text.
    return SessionContext::FromPartition(text, !text.empty(), std::move(dict));
  }
  Value::Dict location;
  if (session->IsObject() && platform::binding::ConvertFromV8(isolate, session, &location)) {
    if (const std::string* path = location.FindString(kSessionInfoPathKey)) {
      platform::base::FilePath folder(*path);
      // A relative path would depend on the process's working directory, so it falls through to
      // the TypeError, as does an object whose path is missing or not a text.
      if (folder.IsAbsolute()) return SessionContext::FromPath(folder, std::move(dict));
    }
  }
  // Raised here because callers return on null without throwing anything themselves.
  ExceptionRaiser(isolate).ThrowTypeError(kSessionArgumentError);
  return nullptr;
}

}  // namespace brivanel

#else

namespace brivanel {
// SessionFromHookArgument has no such empty counterpart, so its callers must sit behind the same
// build condition.
void InstallSessionTestHooks() {}
}  // namespace brivanel

#endif
