#include "browser/session_context.h"

#include "browser/extensions/session_extension_system.h"

#include "browser/devtools/builtin_accessibility_page.h"
#include "browser/devtools/devtools_embedder.h"
#include "browser/spellcheck_setup.h"

#include <algorithm>

#include "browser/browser_client.h"
#include "browser/ui/notifications/web_notification_service.h"
#include "browser/browser_process_services.h"
#include "browser/device_id_salt.h"
#include "browser/page/guest_page_registry.h"
#include "browser/download_delegate.h"
#include "browser/names.h"
#include "browser/net/browser_loader_factory.h"
#include "browser/net/cookie_change_fanout.h"
#include "browser/net/network_context_names.h"
#include "browser/net/scheme_handler_table.h"
#include "browser/net/session_network_setup.h"
#include "browser/page/file_system_access_permissions.h"
#include "browser/page/permission_manager.h"
#include "browser/zoom_level_prefs_delegate.h"
#include "common/app_paths.h"
#include "platform/base/command_line.h"
#include "platform/base/file_util.h"
#include "platform/base/state_file.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/base/strings.h"
#include "platform/base/unguessable_token.h"
#include "platform/content/content_paths.h"
#include "platform/content/download/download_manager.h"
#include "platform/content/keyed_service.h"
#include "platform/prefs/json_pref_store.h"
#include "platform/prefs/pref_service.h"

namespace brivanel {
namespace {

using platform::base::FilePath;
using platform::base::Value;

// The object is allocated once and never freed, so no static destructor runs for it at process
// exit and a late teardown can still read it.
SessionContext::TeardownObserver& TeardownObserverSlot() {
  static auto* observer = new SessionContext::TeardownObserver();
  return *observer;
}

FilePath UserDataFolder() {
  FilePath user_data;
  CHECK(platform::base::PathService::Get(DIR_SESSION_DATA, &user_data))
      << "sessions have no user-data folder";
  // The application may have set it to a path that is no folder.
  platform::base::ExitIfUserDataFolderIsBlocked(user_data);
  return user_data;
}

// Compares optionals, so two records that both lack the key count as equal here, while a key
// present in only one of them makes them differ.
bool SameOptionalInt(const Value::Dict& a, const Value::Dict& b, std::string_view key) {
  return a.FindInt(key) == b.FindInt(key);
}

// Stricter than SameOptionalInt: a string missing on either side, or on both, is no match. An
// absent serial number therefore never identifies a device.
bool SamePresentString(const Value::Dict& a, const Value::Dict& b, std::string_view key) {
  const std::string* x = a.FindString(key);
  const std::string* y = b.FindString(key);
  return x && y && *x == *y;
}

}  // namespace

// ---- The map ----------------------------------------------------------------

SessionContext::ContextMap& SessionContext::GetContextMap() {
  // The map itself is never destroyed, so process exit runs no context destructor on its own;
  // contexts have to be removed from the map explicitly, as DestroyAll does.
  static auto* map = new ContextMap();
  return *map;
}

// A linear search over the resolved folders. In-memory contexts are skipped because the
// constructor gives them the user-data folder as their path, which would otherwise make them pass
// for the default session.
SessionContext* SessionContext::FindOnDiskByFolder(const FilePath& normalized) {
  for (const auto& [key, context] : GetContextMap()) {
    if (context && !context->in_memory_ && context->normalized_path_ == normalized)
      return context.get();
  }
  return nullptr;
}

SessionContext* SessionContext::Create(ContextMapKey key, const PartitionLocation& location,
                                       bool in_memory, Value::Dict options) {
  // The constructor is private, which std::make_unique cannot reach, hence the plain new.
  std::unique_ptr<SessionContext> context(
      new SessionContext(location, in_memory, std::move(options)));
  // The key is copied here because the original is moved into the map below. DestroyTransient and
  // label() rely on this copy matching the map's key.
  context->key_ = key;
  SessionContext* raw = context.get();
  // Stored before anything of it is made: a service that looks its own
  // session up while being built finds this context and destroys nothing.
  GetContextMap()[std::move(key)] = std::move(context);
  raw->Initialize();
  return raw;
}

// The key holds the name as given, so "Work" and "work" are different keys. If "Work" exists on
// disk, asking for "work" misses in the map but finds the same folder, and returns the "Work"
// context. No second key is stored for it, so each later request for "work" takes the folder
// search again. In-memory names skip that search and stay distinct by case.
SessionContext* SessionContext::FromPartition(const std::string& name, bool in_memory,
                                              Value::Dict options) {
  ContextMapKey key{PartitionLocation::kName, name, in_memory};
  auto it = GetContextMap().find(key);
  if (it != GetContextMap().end()) return it->second.get();
  if (!in_memory) {
    if (SessionContext* same = FindOnDiskByFolder(NormalizeFolder(PartitionFolder(name))))
      return same;
  }
  PartitionLocation location;
  location.kind = PartitionLocation::kName;
  location.name = name;
  return Create(std::move(key), location, in_memory, std::move(options));
}

SessionContext* SessionContext::FromPath(const FilePath& path, Value::Dict options) {
  // The path is stored as written, so another spelling of the same folder misses here and is
  // caught by the normalized comparison below.
  ContextMapKey key{PartitionLocation::kPath, path.AsUTF8Unsafe(), false};
  auto it = GetContextMap().find(key);
  if (it != GetContextMap().end()) return it->second.get();
  if (SessionContext* same = FindOnDiskByFolder(NormalizeFolder(path))) return same;
  PartitionLocation location;
  location.kind = PartitionLocation::kPath;
  location.path = path;
  return Create(std::move(key), location, false, std::move(options));
}

void SessionContext::DestroyAll() {
  ContextMap& map = GetContextMap();
  std::unique_ptr<SessionContext> default_context;
  if (auto it = map.find(ContextMapKey{PartitionLocation::kName, std::string(), false});
      it != map.end()) {
    // The default context is held in a local while the others go, which keeps it alive until the
    // map is empty.
    default_context = std::move(it->second);
    map.erase(it);
  }
  // One at a time, out of the map first: a teardown that looks a session
  // up finds none being destroyed.
  while (!map.empty()) {
    // Each pass starts again from begin(), so no iterator is held across a destructor that might
    // itself change the map.
    auto node = map.extract(map.begin());
    node.mapped().reset();
  }
  default_context.reset();
}

// The random token serves as the partition name, so the lookup in FromPartition finds no existing
// entry and a new context is made.
SessionContext* SessionContext::CreateTransient() {
  return FromPartition(platform::base::UnguessableToken::Create().ToString(), /*in_memory=*/true);
}

// The context must still be alive, since its fields are read before the map is consulted. Null and
// on-disk contexts are ignored, and so is one that the map does not hold under its key. An
// in-memory context made through FromPartition would be destroyed just like a transient one.
void SessionContext::DestroyTransient(SessionContext* context) {
  if (!context || !context->in_memory_) return;
  ContextMap& map = GetContextMap();
  auto it = map.find(context->key_);
  if (it == map.end() || it->second.get() != context) return;
  auto node = map.extract(it);
  node.mapped().reset();
}

void SessionContext::SetTeardownObserverForTesting(TeardownObserver observer) {
  TeardownObserverSlot() = std::move(observer);
}

// ---- Folders ----------------------------------------------------------------

std::string SessionContext::EscapePartitionName(const std::string& name) {
  const std::string lower = platform::base::ToLowerASCII(name);
  // Both names consist only of characters the loop below lets through, so without this case they
  // would reach the path as the current or parent folder. "." becomes "%2E" and ".." becomes
  // "%2E%2E".
  if (lower == "." || lower == "..") {
    std::string escaped;
    for (size_t i = 0; i < lower.size(); ++i) escaped += "%2E";
    return escaped;
  }
  std::string escaped;
  // The bytes are read as unsigned so that those above 0x7F format as two hex digits instead of a
  // sign-extended value. "My App" gives "my%20app", and a literal "%" gives "%25", so an escaped
  // name cannot collide with one that was typed that way.
  for (unsigned char c : lower) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') {
      escaped += static_cast<char>(c);
    } else {
      escaped += platform::base::StringPrintf("%%%02X", c);
    }
  }
  return escaped;
}

FilePath SessionContext::PartitionFolder(const std::string& name) {
  FilePath user_data = UserDataFolder();
  if (name.empty()) return user_data;
  return user_data.Append(kPartitionsFolderName)
      .Append(FilePath::FromUTF8Unsafe(EscapePartitionName(name)));
}

// ".." removes the component written before it, before any link is followed. For "/a/./b/../c" the
// parts are "a" and "c"; if "/a" links to "/z" and "/z/c" does not exist, the result is "/z/c". A
// ".." at the root is ignored, and a relative folder is treated as if it began at the root.
FilePath SessionContext::NormalizeFolder(const FilePath& folder) {
  std::vector<std::string> parts;
  for (const std::string& component : folder.GetComponents()) {
    if (component == "/" || component == ".") continue;
    if (component == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(component);
  }
  // The longest part that exists, through its links; the rest as written.
  for (size_t existing = parts.size();; --existing) {
    FilePath prefix("/");
    for (size_t i = 0; i < existing; ++i) prefix = prefix.Append(parts[i]);
    FilePath resolved = platform::base::MakeAbsoluteFilePath(prefix);
    if (!resolved.empty() || existing == 0) {
      if (resolved.empty()) resolved = FilePath("/");
      for (size_t i = existing; i < parts.size(); ++i) resolved = resolved.Append(parts[i]);
      return resolved;
    }
  }
}

// ---- Construction and teardown -----------------------------------------------

SessionContext::SessionContext(const PartitionLocation& location, bool in_memory,
                               Value::Dict options)
    : in_memory_store_(std::make_shared<platform::prefs::InMemoryPrefStore>()),
      scheme_handlers_(std::make_unique<SchemeHandlerTable>()),
      in_memory_(in_memory) {
  // The table goes with this context.
  scheme_handlers_->set_network_interception_observer(platform::base::BindRepeating(
      [](SessionContext* self) { RouteDirectLoadsThroughBrowser(self); }, this));
  const platform::base::CommandLine& command_line =
      *platform::base::CommandLine::ForCurrentProcess();
  use_cache_ = !command_line.HasSwitch(kDisableHttpCacheSwitch);
  // The session's own option wins over the command line in both directions: with the switch
  // present and the option true, the cache is used.
  if (std::optional<bool> cache = options.FindBool(kSessionCacheOption)) use_cache_ = *cache;
  // A size above 2 GiB is a size like any other; one that is negative or
  // no number is no size: said once, and the service's default is used.
  if (command_line.HasSwitch(kDiskCacheSizeSwitch)) {
    const std::string text = command_line.GetSwitchValueASCII(kDiskCacheSizeSwitch);
    // "3000000000" is accepted because the value is parsed as 64 bits. "-5" parses but is refused
    // by the sign test, and "abc" fails to parse.
    if (!platform::base::StringToInt64(text, &cache_size_) || cache_size_ < 0) {
      LOG(WARNING) << platform::base::StringPrintf(kCacheSizeWarningFormat.data(), text.c_str());
      // Needed because the parse writes straight into the member, which would otherwise keep a
      // refused value such as -5.
      cache_size_ = 0;
    }
  }

  // A named in-memory session falls through to the last branch and reports the user-data folder,
  // the same as the default session.
  if (location.kind == PartitionLocation::kPath) {
    path_ = location.path;
  } else if (!in_memory_ && !location.name.empty()) {
    path_ = PartitionFolder(location.name);
  } else {
    path_ = UserDataFolder();
  }
  // Worked out once and kept for FindOnDiskByFolder. For a new session this happens before
  // InitPrefs creates the folder, so the last components may not exist yet.
  normalized_path_ = NormalizeFolder(path_);
}

void SessionContext::Initialize() {
  platform::content::KeyedServiceRegistry* services =
      platform::content::KeyedServiceRegistry::GetInstance();
  SessionNetworkSetup::EnsureFactoryRegistered();
  EnsureSpellcheckServiceRegistered();
  EnsureExtensionServiceFactoriesBuilt();
  services->MarkContextLive(this);
  // The proxy the command line asks for holds for every session until the
  // session sets its own.
  BrowserProcessServices::ApplyProxySwitches(in_memory_store_.get());
  InitPrefs();
  cookie_change_fanout_ = std::make_unique<CookieChangeFanout>(this);
  if (!in_memory_) {
    services->CreateServicesForContext(this);
    if (SessionExtensionSystem* extensions = SessionExtensionSystem::Get(this)) {
      extensions->InitForRegularContext(/*extensions_enabled=*/true);
      extensions->FinishInitialization();
    }
  }
}

// Every preference has to be registered before the PrefService is built at the end, because the
// registry is moved into it.
void SessionContext::InitPrefs() {
  auto registry = std::make_unique<platform::prefs::PrefRegistry>();
  registry->RegisterPref(kSelectFileFolderPreference, Value(std::string()));
  FilePath downloads;
  platform::base::PathService::Get(platform::content::DIR_DEFAULT_DOWNLOADS, &downloads);
  registry->RegisterPref(kDownloadFolderPreference, Value(downloads.AsUTF8Unsafe()));
  registry->RegisterPref(kWorkspaceFoldersPreference, Value(Value::Dict()));
  DevToolsEmbedder::RegisterPrefs(registry.get());
  DeviceIdSalt::RegisterPref(registry.get());
  ZoomLevelPrefsDelegate::RegisterPrefs(registry.get());
  RegisterAccessibilityPagePrefs(registry.get());
  platform::content::KeyedServiceRegistry::GetInstance()->RegisterProfilePrefs(registry.get());

  std::shared_ptr<platform::prefs::PersistentPrefStore> user_store;
  if (in_memory_) {
    // Its folder is the default session's: it starts empty rather than
    // from that session's file, and never writes it.
    user_store = std::make_shared<platform::prefs::InMemoryPersistentPrefStore>();
  } else {
    // A failure is only logged: the session goes on with a preference store for a file in a folder
    // that may not exist.
    if (!platform::base::CreatePrivateDirectory(path_))
      LOG(ERROR) << "cannot create the session folder " << path_.value();
    // Set on this branch only, which is why preferences_file() is empty for a session in memory.
    preferences_file_ = path_.Append(kSessionPreferencesFileName);
    BrowserProcessServices* process = BrowserProcessServices::Get();
    auto json = std::make_shared<platform::prefs::JsonPrefStore>(
        preferences_file_, process ? process->file_task_runner() : nullptr);
    // Read before the PrefService is made, so the service starts out with the stored values.
    json->ReadPrefs();
    user_store = std::move(json);
  }
  // The in-memory store is shared, not copied: it already carries the proxy switches applied in
  // Initialize, and later writes through in_memory_pref_store() go to the same object the service
  // holds.
  prefs_ = std::make_unique<platform::prefs::PrefService>(std::move(registry), std::move(user_store),
                                                          nullptr, in_memory_store_);
  // The file exists from the session's start, so that its place is known.
  prefs_->CommitPendingWrite();
}

SessionContext::~SessionContext() {
  // Done first, so callbacks that hold a weak pointer, such as the file-access requester, find no
  // session from here on.
  weak_factory_.InvalidateWeakPtrs();
  // The observer runs while the preferences, the handler table and the other members are still in
  // place, so it can inspect a complete context.
  if (const TeardownObserver& observer = TeardownObserverSlot()) observer.Run(*this);
  ShutdownDownloads();
  NotifyWillBeDestroyed();
  platform::content::KeyedServiceRegistry::GetInstance()->DestroyServicesForContext(this);
  // The zoom keepers write to the preferences: they go first.
  ShutdownStoragePartitions();
  display_media_handler_ = {};
  granted_devices_.clear();
  user_agent_override_.reset();
  scheme_handlers_.reset();
  device_id_salt_.reset();
  // Settles what is still pending; the manager is gone before its
  // completions could ask for it again.
  permission_manager_shut_down_ = true;
  permission_manager_.reset();
  // The download delegate, the device-id salt and the zoom delegates were given a raw pointer to
  // the preferences, so these are released only after all of them.
  prefs_.reset();
  cookie_change_fanout_.reset();
  in_memory_store_.reset();
}

FileSystemAccessPermissions* SessionContext::GetFileSystemAccessPermissions() {
  FileSystemAccessPermissions* permissions =
      FileSystemAccessPermissionsFactory::GetForBrowserContext(this);
  // Grant requests ask the session's permission decider, as every other
  // request of a page does. Set once: a test driver may replace it later.
  if (permissions && !file_access_requester_set_) {
    // The flag belongs to the session and is never cleared, so later calls return the permissions
    // without touching whichever requester is then installed.
    file_access_requester_set_ = true;
    permissions->SetPermissionRequester(platform::base::BindRepeating(
        [](platform::base::WeakPtr<SessionContext> self, platform::content::PermissionType kind,
           platform::content::RenderFrameHost* frame, const std::string& requesting_url,
           bool user_gesture, platform::base::Value::Dict details,
           platform::base::OnceCallback<void(int status)> callback) {
          // A destroyed session and one whose permission manager is already shut down both end as
          // a denial, so the callback is answered rather than dropped.
          PermissionManager* manager = self ? self->GetPermissionManager() : nullptr;
          if (!manager)
            return std::move(callback).Run(
                static_cast<int>(platform::content::PermissionStatus::kDenied));
          manager->RequestPermissionWithDetails(
              kind, frame, platform::base::Url(requesting_url), user_gesture, std::move(details),
              platform::base::BindOnce(
                  [](platform::base::OnceCallback<void(int)> callback,
                     platform::content::PermissionStatus status) {
                    std::move(callback).Run(static_cast<int>(status));
                  },
                  std::move(callback)));
        },
        GetWeakPtr()));
  }
  return permissions;
}

platform::content::FileSystemAccessPermissionContext*
SessionContext::GetFileSystemAccessPermissionContext() {
  return GetFileSystemAccessPermissions();
}

platform::content::GuestManager* SessionContext::GetGuestManager() {
  if (is_being_destroyed()) return nullptr;
  if (!guest_registry_) guest_registry_ = std::make_unique<GuestPageRegistry>();
  return guest_registry_.get();
}

PermissionManager* SessionContext::GetPermissionManager() {
  // A null pointer alone could mean "not made yet" as well as "torn down"; without the flag, a
  // request during teardown would build a new manager on a dying context.
  if (permission_manager_shut_down_) return nullptr;
  if (!permission_manager_) permission_manager_ = std::make_unique<PermissionManager>(this);
  return permission_manager_.get();
}

platform::content::PermissionControllerDelegate* SessionContext::GetPermissionControllerDelegate() {
  return GetPermissionManager();
}

platform::content::PlatformNotificationService* SessionContext::GetPlatformNotificationService() {
  // One service serves every session.
  BrowserClient* client = BrowserClient::Get();
  return client ? client->NotificationService() : nullptr;
}

platform::content::DownloadManager* SessionContext::GetDownloadManager() {
  // Checked before the lazy creation, so neither a late request nor one made from inside Shutdown
  // brings a manager back.
  if (downloads_shut_down_ || is_being_destroyed()) return nullptr;
  if (!download_manager_) {
    download_manager_ = std::make_unique<platform::content::DownloadManager>(
        [this]() -> platform::ipc::PendingRemote<platform::net::URLLoaderFactory> {
          // The lambda keeps a bare pointer to the context, which owns the manager and drops it in
          // ShutdownDownloads. The backend is looked up on each call instead of being captured,
          // and an empty remote is returned when there is none.
          SessionNetworkSetup* setup = GetSessionNetworkSetup(this);
          if (!setup || !setup->backend()) return {};
          return setup->backend()->CreateUrlLoaderFactory();
        },
        FilePath());
    download_delegate_ = std::make_unique<DownloadDelegate>(download_manager_.get(), prefs_.get());
    download_manager_->set_default_folder(download_delegate_->DefaultFolder());
    download_manager_->SetDelegate(download_delegate_.get());
  }
  return download_manager_.get();
}

void SessionContext::ShutdownDownloads() {
  // Set before Shutdown, so that anything it notifies gets null from GetDownloadManager. The
  // method can run twice, at the runtime's exit and again from the destructor; the second run
  // finds nothing left to release.
  downloads_shut_down_ = true;
  if (download_manager_) download_manager_->Shutdown();
  // The delegate holds a raw pointer to the manager, so it goes first.
  download_delegate_.reset();
  download_manager_.reset();
}

// Uses the key the session was first created with, so a session made as "Work" keeps that label
// when it is later reached as "work". The in-memory test precedes the empty-name test, so an
// unnamed in-memory session is not labelled as the default one.
std::string SessionContext::label() const {
  if (key_.kind == PartitionLocation::kPath) return std::string(kPathLabelPrefix) + key_.text;
  if (key_.in_memory) return std::string(kMemoryLabelPrefix) + key_.text;
  if (key_.text.empty()) return std::string(kDefaultSessionLabel);
  return std::string(kPartitionLabelPrefix) + key_.text;
}

// ---- Services ------------------------------------------------------------------

std::unique_ptr<platform::content::ZoomLevelDelegate> SessionContext::CreateZoomLevelDelegate(
    const FilePath& partition_path) {
  // The preferences are also null before InitPrefs has built them and after the destructor has
  // released them.
  if (in_memory_ || !prefs_) return nullptr;
  return std::make_unique<ZoomLevelPrefsDelegate>(prefs_.get(), partition_path);
}

std::string SessionContext::GetMediaDeviceIdSalt() {
  if (!device_id_salt_) device_id_salt_ = std::make_unique<DeviceIdSalt>(prefs_.get());
  return device_id_salt_->GetSalt();
}

std::string SessionContext::GetUserAgent() const {
  if (user_agent_override_) return *user_agent_override_;
  BrowserClient* client = BrowserClient::Get();
  return client ? client->GetUserAgent() : std::string();
}

// HID and USB records need equal vendor and product ids and the same serial number: vendor 10,
// product 20, serial "A1" does not match the same ids with serial "B2". For serial ports either
// one of the two identifiers is enough. A type not listed matches nothing, so a grant stored under
// it is never found again.
bool SessionContext::DeviceRecordsMatch(int type, const Value::Dict& given,
                                        const Value::Dict& stored) {
  switch (type) {
    case kHidDeviceType:
    case kUsbDeviceType:
      return SameOptionalInt(given, stored, kDeviceVendorIdKey) &&
             SameOptionalInt(given, stored, kDeviceProductIdKey) &&
             SamePresentString(given, stored, kDeviceSerialNumberKey);
    case kSerialPortDeviceType:
      // Ports over Bluetooth carry their path instead of a persistent id.
      return SamePresentString(given, stored, kSerialPortPersistentIdKey) ||
             SamePresentString(given, stored, kSerialPortBluetoothPathKey);
    default:
      return false;
  }
}

// Stores its own copy of the record without looking for an equal one, so repeated grants add up.
// The table lives in memory only and ends with the context.
void SessionContext::GrantDevicePermission(const std::string& origin, const Value::Dict& device,
                                           int type) {
  granted_devices_[type][origin].push_back(device.Clone());
}

void SessionContext::RevokeDevicePermission(const std::string& origin, const Value::Dict& device,
                                            int type) {
  auto by_type = granted_devices_.find(type);
  if (by_type == granted_devices_.end()) return;
  auto by_origin = by_type->second.find(origin);
  if (by_origin == by_type->second.end()) return;
  // Removes every matching record, so one revocation undoes repeated grants of the same device. An
  // emptied list stays in the table and simply matches nothing.
  std::erase_if(by_origin->second,
                [&](const Value::Dict& stored) { return DeviceRecordsMatch(type, device, stored); });
}

// Uses find at both levels, so a check never adds entries for an unknown type or origin. The
// origin is compared as an exact string and must be serialised the same way as when it was
// granted.
bool SessionContext::CheckDevicePermission(const std::string& origin, const Value::Dict& device,
                                           int type) const {
  auto by_type = granted_devices_.find(type);
  if (by_type == granted_devices_.end()) return false;
  auto by_origin = by_type->second.find(origin);
  if (by_origin == by_type->second.end()) return false;
  return std::any_of(by_origin->second.begin(), by_origin->second.end(),
                     [&](const Value::Dict& stored) {
                       return DeviceRecordsMatch(type, device, stored);
                     });
}

// The result is null for a null context and also once teardown has released the table, so callers
// have to handle both.
SchemeHandlerTable* GetSchemeHandlerTable(platform::content::BrowserContext* context) {
  // Every browser context of this runtime is a session context.
  return context ? static_cast<SessionContext*>(context)->scheme_handlers() : nullptr;
}

}  // namespace brivanel
