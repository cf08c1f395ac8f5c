// The browser context of one session: one per partition (or storage path)
// the application uses, found or created through the process-wide map,
// alive until the start-up stages destroy every context after the main loop
// (the default context last). It owns the session's preferences (kept in
// its folder's preference file unless it is in memory), its scheme handler
// table, and the per-session services it makes on first request: the
// device-id salt, zoom-level keepers, the granted-device table, the
// user-agent override. UI thread.
#pragma once

#include <compare>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/file_path.h"
#include "platform/base/values.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/browser_context.h"
#include "platform/content/media_stream_request.h"

namespace platform::binding {
class ScriptArguments;
}

namespace platform::prefs {
class InMemoryPrefStore;
class PrefService;
}  // namespace platform::prefs

namespace platform::content {
class DownloadManager;
class FileSystemAccessPermissionContext;
}

namespace brivanel {

class CookieChangeFanout;
class DownloadDelegate;
class PermissionManager;
class GuestPageRegistry;
class DeviceIdSalt;
class FileSystemAccessPermissions;
class SchemeHandlerTable;

// Where a context keeps its data: a partition name or an absolute path.
struct PartitionLocation {
  enum Kind : int32_t { kName = 0, kPath = 1 };
  Kind kind = kName;
  std::string name;
  platform::base::FilePath path;
};

struct ContextMapKey {
  int32_t kind = PartitionLocation::kName;
  // The name exactly as given, or the path as UTF-8.
  std::string text;
  bool in_memory = false;
  friend auto operator<=>(const ContextMapKey&, const ContextMapKey&) = default;
};

// The device types of the granted-device table, in the permission
// manager's numbering.
inline constexpr int kSerialPortDeviceType = 43;
inline constexpr int kHidDeviceType = 44;
inline constexpr int kUsbDeviceType = 45;

class SessionContext : public platform::content::BrowserContext {
 public:
  using ContextMap = std::map<ContextMapKey, std::unique_ptr<SessionContext>>;
  // Run at the start of each context's teardown.
  using TeardownObserver = platform::base::RepeatingCallback<void(const SessionContext&)>;

  static ContextMap& GetContextMap();

  // The context of the partition, created when absent (the options are
  // read only then). An on-disk partition whose folder is that of an
  // existing on-disk context (names that differ in letter case only, a
  // path session over the partition's folder) is that context: one
  // preference file never has two writers.
  static SessionContext* FromPartition(const std::string& name, bool in_memory,
                                       platform::base::Value::Dict options = {});
  // The on-disk context stored at the absolute `path` (or at the same
  // folder, however spelled), created when absent.
  static SessionContext* FromPath(const platform::base::FilePath& path,
                                  platform::base::Value::Dict options = {});
  // Every context, the default one last. The start-up stages call it after
  // the main loop.
  static void DestroyAll();
  // A new, empty in-memory context of its own for one request, and its end
  // once that request is done (so that such requests leave nothing).
  static SessionContext* CreateTransient();
  static void DestroyTransient(SessionContext* context);

  // The folder of an on-disk partition: <user data>/<partitions>/<escaped
  // lower-cased name>; the user-data folder itself for the empty name.
  static platform::base::FilePath PartitionFolder(const std::string& name);
  // The name lower-cased (ASCII), every byte outside [a-z0-9._-]
  // percent-escaped, and "." / ".." escaped whole: one safe, reversible
  // path component.
  static std::string EscapePartitionName(const std::string& name);
  // The folder with "." and ".." resolved and the part that exists
  // resolved through its symbolic links.
  static platform::base::FilePath NormalizeFolder(const platform::base::FilePath& folder);

  static void SetTeardownObserverForTesting(TeardownObserver observer);

  // Whether `given` and `stored`, two device records of `type`, name the
  // same device.
  static bool DeviceRecordsMatch(int type, const platform::base::Value::Dict& given,
                                 const platform::base::Value::Dict& stored);

  ~SessionContext() override;

  // BrowserContext:
  platform::base::FilePath GetPath() const override { return path_; }
  bool IsOffTheRecord() const override { return in_memory_; }
  // None for a context in memory: its zoom levels last as long as the
  // process.
  std::unique_ptr<platform::content::ZoomLevelDelegate> CreateZoomLevelDelegate(
      const platform::base::FilePath& partition_path) override;

  bool IsInMemory() const { return in_memory_; }
  bool use_cache() const { return use_cache_; }
  // In bytes; 0 is the network service's default.
  int64_t cache_size() const { return cache_size_; }
  const ContextMapKey& key() const { return key_; }
  // The preference file; empty for a context in memory.
  const platform::base::FilePath& preferences_file() const { return preferences_file_; }
  // "default", "partition:<name>", "memory:<name>" or "path:<path>".
  std::string label() const;

  platform::prefs::PrefService* prefs() const { return prefs_.get(); }
  // The layer of the preferences that is never written to disk (the
  // session's proxy setting lives there); null once the context is torn
  // down.
  platform::prefs::InMemoryPrefStore* in_memory_pref_store() const {
    return in_memory_store_.get();
  }
  SchemeHandlerTable* scheme_handlers() const { return scheme_handlers_.get(); }
  // For loader factories that may outlive the context; invalid from the
  // start of its teardown.
  platform::base::WeakPtr<SessionContext> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  // The session's permission decider, made on first request; null from the
  // start of the context's teardown.
  PermissionManager* GetPermissionManager();
  platform::content::PermissionControllerDelegate* GetPermissionControllerDelegate() override;
  platform::content::PlatformNotificationService* GetPlatformNotificationService() override;

  // The session's guest pages, made on first request; null from the start
  // of the context's teardown.
  platform::content::GuestManager* GetGuestManager() override;

  // The salt of the session's media-device ids, made on first request.
  std::string GetMediaDeviceIdSalt();

  // The override when one was set (the empty text included), else the
  // application's user agent.
  void SetUserAgent(const std::string& user_agent) { user_agent_override_ = user_agent; }
  std::string GetUserAgent() const;

  // `origin` is the serialised origin (scheme, host, port).
  void GrantDevicePermission(const std::string& origin, const platform::base::Value::Dict& device,
                             int type);
  void RevokeDevicePermission(const std::string& origin, const platform::base::Value::Dict& device,
                              int type);
  bool CheckDevicePermission(const std::string& origin, const platform::base::Value::Dict& device,
                             int type) const;

  // The application's display-media handler (empty: none). It hears each
  // display capture a page asks for with a reply that reads the script
  // arguments of the application's answer; a reply dropped unrun answers
  // the page with a capture failure. Run: false, and `callback` dropped,
  // without a handler (the caller answers the page itself).
  using DisplayMediaReply =
      platform::base::OnceCallback<void(platform::binding::ScriptArguments* args)>;
  using DisplayMediaRequestHandler = platform::base::RepeatingCallback<void(
      const platform::content::MediaStreamRequest& request, DisplayMediaReply reply)>;
  void SetDisplayMediaRequestHandler(DisplayMediaRequestHandler handler);
  bool RunDisplayMediaRequestHandler(const platform::content::MediaStreamRequest& request,
                                     platform::content::MediaResponseCallback callback);

  // The one listener of the session's cookie store; null only while the
  // context is being built or torn down.
  CookieChangeFanout* cookie_change_fanout() const { return cookie_change_fanout_.get(); }

  // The session's downloads, made on first use with the session's loader
  // factories and its download delegate; null once shut down.
  platform::content::DownloadManager* GetDownloadManager() override;
  // The session's grants and block list for pages' file-system access,
  // made on first request; null once the context is going down.
  FileSystemAccessPermissions* GetFileSystemAccessPermissions();
  platform::content::FileSystemAccessPermissionContext* GetFileSystemAccessPermissionContext()
      override;
  // Interrupts what still downloads (the files are kept for a restore)
  // and lets the items go; for the runtime's exit, while script can still
  // hear it.
  void ShutdownDownloads();

 private:
  SessionContext(const PartitionLocation& location, bool in_memory,
                 platform::base::Value::Dict options);
  // What the constructor leaves to after the context is in the map, so
  // that a lookup of its key from inside finds it.
  void Initialize();
  void InitPrefs();

  static SessionContext* FindOnDiskByFolder(const platform::base::FilePath& normalized);
  static SessionContext* Create(ContextMapKey key, const PartitionLocation& location,
                                bool in_memory, platform::base::Value::Dict options);

  // In declaration order, as the teardown reverses them.
  std::unique_ptr<DownloadDelegate> download_delegate_;
  std::unique_ptr<platform::content::DownloadManager> download_manager_;
  bool downloads_shut_down_ = false;
  std::shared_ptr<platform::prefs::InMemoryPrefStore> in_memory_store_;
  std::unique_ptr<CookieChangeFanout> cookie_change_fanout_;
  std::unique_ptr<platform::prefs::PrefService> prefs_;
  std::unique_ptr<DeviceIdSalt> device_id_salt_;
  std::unique_ptr<PermissionManager> permission_manager_;
  std::unique_ptr<GuestPageRegistry> guest_registry_;
  bool permission_manager_shut_down_ = false;
  bool file_access_requester_set_ = false;
  std::unique_ptr<SchemeHandlerTable> scheme_handlers_;
  std::optional<std::string> user_agent_override_;
  platform::base::FilePath path_;
  platform::base::FilePath normalized_path_;
  platform::base::FilePath preferences_file_;
  bool in_memory_ = false;
  bool use_cache_ = true;
  int64_t cache_size_ = 0;
  ContextMapKey key_;
  std::map<int, std::map<std::string, std::vector<platform::base::Value::Dict>>> granted_devices_;
  DisplayMediaRequestHandler display_media_handler_;
  platform::base::WeakPtrFactory<SessionContext> weak_factory_{this};
};

// The scheme handler table of a context of this runtime.
SchemeHandlerTable* GetSchemeHandlerTable(platform::content::BrowserContext* context);

}  // namespace brivanel
