// A session's answers to the file-system access feature: read and write
// grants per origin and path (in memory only), the block list of
// restricted places a picked or dropped entry is checked against, the
// session's restricted-entry event that lets the application decide about
// such an entry, and the folders pickers start in. One per session context,
// made on first use (FileSystemAccessPermissionsFactory). UI thread, except
// the block check, which runs on a worker because it asks the file system.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <v8-forward.h>

#include "platform/base/callback.h"
#include "platform/base/file_path.h"
#include "platform/base/time.h"
#include "platform/base/values.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/file_system_access_permission_context.h"
#include "platform/content/keyed_service.h"
#include "platform/content/permission_type.h"

namespace platform::binding {
class ScriptArguments;
}

namespace platform::content {
class BrowserContext;
class RenderFrameHost;
}  // namespace platform::content

namespace brivanel {

class FileSystemAccessPermissions;

// What a block-list row keeps out of a page's reach.
enum class BlockKind : int32_t {
  // The entry, its parents, and everything below it.
  kWholeTree = 0,
  // The entry, its parents, and the directories below it (files below it
  // are allowed).
  kDirectoriesBelow = 1,
  // The entry and its parents; nothing below it.
  kEntryOnly = 2,
};

inline constexpr int kNoBasePathKey = -1;

// One row: a folder of the path service (or none: the relative path is
// absolute then) joined with a relative path (or none).
struct BlockListEntry {
  int base_key = kNoBasePathKey;
  const char* relative_path = nullptr;
  BlockKind kind = BlockKind::kWholeTree;
};

// A row with its path found.
struct BlockRow {
  platform::base::FilePath path;
  BlockKind kind = BlockKind::kWholeTree;
};

// The restricted places of this system.
extern const std::array<BlockListEntry, 19> kFileSystemBlockList;

// `path` as the file system reaches it: absolute, "." and ".." gone, every
// symbolic link of the part that exists followed; a part that does not
// exist (yet) is taken as written below its nearest existing parent.
// Nothing when it cannot be resolved (a relative path, a loop of links, a
// folder that may not be searched).
std::optional<platform::base::FilePath> ResolvePathForBlockCheck(
    const platform::base::FilePath& path);

// The rows to check against: `extra` first, then `table`, each path
// resolved (a row whose folder the path service cannot name is left out; a
// row that cannot be resolved is kept as written).
std::vector<BlockRow> BuildBlockRows(std::vector<BlockRow> extra,
                                     std::span<const BlockListEntry> table);

// Whether a page may not have `path`. Blocked: a path that equals a row's
// or is a parent of one; below rows, the nearest row's kind decides. A path
// that cannot be resolved is blocked. May block: not on the UI thread.
bool ShouldBlockPath(const platform::base::FilePath& path,
                     platform::content::FileSystemHandleKind kind,
                     const std::vector<BlockRow>& rows);

// The application's answer about a restricted entry: "allow", "tryAgain"
// or "deny"; anything else is no answer.
std::optional<platform::content::SensitiveEntryResult> ParseFileAccessAnswer(
    v8::Isolate* isolate, v8::Local<v8::Value> value);

// The key a picker id's folder is remembered under.
std::string LastPickedDirectoryKey(const std::string& id);

// One origin's read or write access to one path.
class FileAccessGrant : public platform::content::FileSystemAccessPermissionGrant,
                        public std::enable_shared_from_this<FileAccessGrant> {
 public:
  using HandleKind = platform::content::FileSystemHandleKind;
  using Access = platform::content::FileSystemAccess;
  using Status = platform::content::FileSystemGrantStatus;

  FileAccessGrant(platform::base::WeakPtr<FileSystemAccessPermissions> context, std::string origin,
                  HandleKind kind, Access access, platform::base::FilePath path);
  ~FileAccessGrant() override;

  // FileSystemAccessPermissionGrant:
  Status GetStatus() const override { return status_; }
  platform::base::FilePath GetPath() const override { return path_; }
  void RequestPermission(platform::content::GlobalFrameId frame,
                         platform::content::UserActivationRequirement requirement,
                         RequestCallback callback) override;

  const std::string& origin() const { return origin_; }
  HandleKind handle_kind() const { return kind_; }
  Access access() const { return access_; }
  // Observers hear of a change.
  void SetStatus(Status status);
  void SetPath(const platform::base::FilePath& path);

 private:
  void OnPermissionResult(RequestCallback callback, int status);

  platform::base::WeakPtr<FileSystemAccessPermissions> context_;
  const std::string origin_;
  const HandleKind kind_;
  const Access access_;
  platform::base::FilePath path_;
  Status status_ = Status::kAsk;
};

class FileSystemAccessPermissions : public platform::content::KeyedService,
                                    public platform::content::FileSystemAccessPermissionContext {
 public:
  using HandleKind = platform::content::FileSystemHandleKind;
  using UserAction = platform::content::FileSystemUserAction;
  using PathKind = platform::content::FileSystemPathKind;
  // Asks the session's permission manager for `kind` on behalf of `frame`
  // (its origin as `requesting_url`) and answers a permission status: 0
  // granted, anything else denied.
  using PermissionRequester = platform::base::RepeatingCallback<void(
      platform::content::PermissionType kind, platform::content::RenderFrameHost* frame,
      const std::string& requesting_url, bool user_gesture, platform::base::Value::Dict details,
      platform::base::OnceCallback<void(int status)> callback)>;

  // The most picker ids remembered per origin, besides the default one.
  static constexpr size_t kMaxPickerIds = 32;

  FileSystemAccessPermissions(platform::content::BrowserContext* context,
                              const platform::base::Clock* clock);
  ~FileSystemAccessPermissions() override;

  // KeyedService: answers the checks still waiting (abort).
  void Shutdown() override;

  // FileSystemAccessPermissionContext:
  Grant GetReadPermissionGrant(const std::string& origin, const platform::base::FilePath& path,
                               HandleKind kind, UserAction user_action) override;
  Grant GetWritePermissionGrant(const std::string& origin, const platform::base::FilePath& path,
                                HandleKind kind, UserAction user_action) override;
  void ConfirmSensitiveEntryAccess(const std::string& origin, PathKind path_kind,
                                   const platform::base::FilePath& path, HandleKind kind,
                                   UserAction user_action, platform::content::GlobalFrameId frame,
                                   SensitiveEntryCallback callback) override;
  void SetLastPickedDirectory(const std::string& origin, const std::string& id,
                              const platform::base::FilePath& path, PathKind kind) override;
  PathInfo GetLastPickedDirectory(const std::string& origin, const std::string& id) override;
  platform::base::FilePath GetWellKnownDirectoryPath(
      platform::content::WellKnownDirectory directory, const std::string& origin) override;
  std::u16string GetPickerTitle(const platform::content::FilePickerOptions& options) override;
  void NotifyEntryMoved(const std::string& origin, const platform::base::FilePath& old_path,
                        const platform::base::FilePath& new_path) override;

  // Whether a parent of `path` (up to, not including, the root) holds a
  // granted grant of `access` for the origin.
  bool AncestorHasGrantedAccess(const std::string& origin, const platform::base::FilePath& path,
                                platform::content::FileSystemAccess access) const;

  // Null: the session has no permission manager to ask, and requests are
  // not made.
  void SetPermissionRequester(PermissionRequester requester);
  const PermissionRequester& permission_requester() const { return permission_requester_; }

  platform::content::BrowserContext* browser_context() const { return context_; }
  size_t pending_checks() const { return pending_.size(); }

  // From the grant's destructor.
  void OnGrantDestroyed(FileAccessGrant* grant);

  // The application's answer function: its first argument read with
  // ParseFileAccessAnswer, abort when missing or unreadable.
  static void OnAppAnswer(platform::base::WeakPtr<FileSystemAccessPermissions> context, int check,
                          platform::binding::ScriptArguments* args);
  // Answers check `check` in a later task, unless it was answered by then
  // (an answer function dropped unrun, a frame gone).
  void FinishCheckSoon(int check, platform::content::SensitiveEntryResult result);

 private:
  struct OriginState {
    std::map<platform::base::FilePath, FileAccessGrant*> read_grants;
    std::map<platform::base::FilePath, FileAccessGrant*> write_grants;
  };
  class FrameWatch;
  struct PendingCheck {
    SensitiveEntryCallback callback;
    platform::content::GlobalFrameId frame;
    std::unique_ptr<FrameWatch> watch;
  };

  Grant GetGrant(const std::string& origin, const platform::base::FilePath& path, HandleKind kind,
                 platform::content::FileSystemAccess access, UserAction user_action);
  void OnBlockCheckDone(int check, std::string origin, platform::base::FilePath path,
                        HandleKind kind, UserAction user_action, bool blocked);
  void AskApplication(int check, const std::string& origin, const platform::base::FilePath& path,
                      HandleKind kind);
  // Answers check `check` once; later answers find nothing.
  void FinishCheck(int check, platform::content::SensitiveEntryResult result);
  void EvictOldPickedDirectories(const std::string& origin);

  platform::content::BrowserContext* const context_;
  std::map<std::string, OriginState> origins_;
  const platform::base::Clock* const clock_;
  std::map<std::string, platform::base::Value::Dict> last_picked_;
  // Each check in progress with its own answer.
  std::map<int, PendingCheck> pending_;
  int next_check_ = 1;
  PermissionRequester permission_requester_;
  platform::base::WeakPtrFactory<FileSystemAccessPermissions> weak_factory_{this};
};

class FileSystemAccessPermissionsFactory {
 public:
  // The context's service, made on first use; null once the context is
  // going down.
  static FileSystemAccessPermissions* GetForBrowserContext(
      platform::content::BrowserContext* context);
};

}  // namespace brivanel
