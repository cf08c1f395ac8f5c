/*
 * Decides what pages may do with files through the file-system API. Grants are owned by their
 * callers, while the service keeps raw pointers to them per origin, split into read and write, and
 * each grant unregisters itself when destroyed. A separate check decides whether an entry may be
 * opened at all: it is recorded in pending_, its path is compared with the closed places on a
 * worker thread, and a blocked path is put to the application. Each check is answered through
 * FinishCheck or Shutdown, which remove its record before running the callback. The service also
 * remembers the last picked folder per origin and picker id.
 */
#include "browser/page/file_system_access_permissions.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>

#include <v8.h>

#include "browser/api/session/session.h"
#include "browser/page/file_system_access_names.h"
#include "common/bindings/script_function.h"
#include "platform/base/path_service.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread_pool.h"
#include "platform/binding/converter.h"
#include "platform/content/browser_context.h"
#include "platform/content/frame_tree.h"
#include "platform/content/keyed_service.h"
#include "platform/content/render_process_host.h"
#include "platform/content/web_contents.h"

namespace brivanel {

namespace base = platform::base;
namespace content = platform::content;
using base::FilePath;
using base::Value;
using content::FileSystemAccess;
using content::FileSystemGrantStatus;
using content::FileSystemHandleKind;
using content::FileSystemRequestOutcome;
using content::FileSystemUserAction;
using content::SensitiveEntryResult;

// Home-relative places that hold keys and credentials are closed whole;
// the folders of other programs' settings and data may give up single
// files but not whole trees; the system's own trees are closed.
const std::array<BlockListEntry, 19> kFileSystemBlockList = {{
    {base::DIR_HOME, nullptr, BlockKind::kEntryOnly},
    {base::DIR_HOME, ".ssh", BlockKind::kWholeTree},
    {base::DIR_HOME, ".gnupg", BlockKind::kWholeTree},
    {base::DIR_HOME, ".pki", BlockKind::kWholeTree},
    {base::DIR_HOME, ".netrc", BlockKind::kWholeTree},
    {base::DIR_HOME, ".password-store", BlockKind::kWholeTree},
    {base::DIR_ROAMING_APP_DATA, nullptr, BlockKind::kDirectoriesBelow},
    {base::DIR_LOCAL_APP_DATA, nullptr, BlockKind::kDirectoriesBelow},
    {base::DIR_LOCAL_APP_DATA, "keyrings", BlockKind::kWholeTree},
    {base::DIR_CACHE, nullptr, BlockKind::kDirectoriesBelow},
    {base::DIR_EXE, nullptr, BlockKind::kWholeTree},
    {kNoBasePathKey, "/etc", BlockKind::kWholeTree},
    {kNoBasePathKey, "/proc", BlockKind::kWholeTree},
    {kNoBasePathKey, "/sys", BlockKind::kWholeTree},
    {kNoBasePathKey, "/dev", BlockKind::kWholeTree},
    {kNoBasePathKey, "/boot", BlockKind::kWholeTree},
    {kNoBasePathKey, "/root", BlockKind::kWholeTree},
    {kNoBasePathKey, "/run", BlockKind::kWholeTree},
    {kNoBasePathKey, "/usr", BlockKind::kDirectoriesBelow},
}};

namespace {

// The parent of a canonical path (the root's parent is the root).
std::string ParentOf(const std::string& canonical) {
  // "/home/u" gives "/home", and "/home" gives "/" because its only slash is the first character.
  size_t slash = canonical.find_last_of('/');
  if (slash == 0 || slash == std::string::npos) return "/";
  return canonical.substr(0, slash);
}

// The root already ends in a slash, so joining it blindly would give "//etc", which matches no row
// when compared as text.
std::string JoinComponent(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

// Gives the real location of a path whose last parts need not exist yet, so a file about to be
// created can be checked too. With /home/u/link leading to /etc, "/home/u/link/new" becomes
// "/etc/new". Returns nothing for a relative path or where a link cannot be followed, and
// ShouldBlockPath takes that as blocked.
std::optional<FilePath> ResolvePathForBlockCheck(const FilePath& path) {
  if (!path.IsAbsolute()) return std::nullopt;
  // One component at a time, so that a ".." after a link leaves the
  // link's target, not the link's folder, and a ".." after a missing
  // name comes back to where the file system is real again.
  std::string current = "/";
  // True while current names something that is not on disk. Components are then appended as text,
  // since there is nothing there that could be a link.
  bool missing = false;
  for (const std::string& component : path.GetComponents()) {
    if (component == "/" || component == ".") continue;
    if (component == "..") {
      current = ParentOf(current);
      // Back in a folder that was found real (every parent of a real
      // folder is real); a missing one's parent may be missing too.
      if (missing) {
        struct stat info;
        // In "/home/u/nope/../link", the ".." returns to /home/u, which exists, so "link" is
        // looked up on disk again. If missing stayed true, a link after such a detour would be
        // kept by name and its target never compared.
        missing = ::lstat(current.c_str(), &info) != 0;
      }
      continue;
    }
    std::string candidate = JoinComponent(current, component);
    if (missing) {
      current = std::move(candidate);
      continue;
    }
    struct stat info;
    // lstat rather than stat, so that a link is seen as a link and not as its target.
    if (::lstat(candidate.c_str(), &info) != 0) {
      // ENOENT and ENOTDIR mean there is nothing at this name. Any other error, such as a folder
      // that may not be searched, leaves open whether a link is there, so the path counts as
      // unresolved.
      if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
      missing = true;
      current = std::move(candidate);
      continue;
    }
    if (S_ISLNK(info.st_mode)) {
      char resolved[PATH_MAX];
      // Follows a whole chain of links in one step and returns an absolute path free of links, so
      // current keeps its form. The buffer has the PATH_MAX bytes that realpath requires.
      if (!::realpath(candidate.c_str(), resolved)) {
        // A dangling link: where it would lead cannot be told.
        return std::nullopt;
      }
      current = resolved;
    } else {
      current = std::move(candidate);
    }
  }
  return FilePath(current);
}

std::vector<BlockRow> BuildBlockRows(std::vector<BlockRow> extra,
                                     std::span<const BlockListEntry> table) {
  std::vector<BlockRow> rows;
  // The caller's rows go in ahead of the table's. When two rows name the same path,
  // ShouldBlockPath keeps the first it meets, so an extra row takes precedence over a table row.
  rows.reserve(extra.size() + table.size());
  auto add = [&rows](FilePath path, BlockKind kind) {
    // A row is kept as written when it cannot be resolved: it still
    // closes what it names.
    std::optional<FilePath> resolved = ResolvePathForBlockCheck(path);
    // Rows go through the same resolution as the checked path. Were a closed folder itself a link,
    // its unresolved row would never match the resolved paths below it.
    rows.push_back({resolved ? *resolved : path.StripTrailingSeparators(), kind});
  };
  for (BlockRow& row : extra) {
    if (!row.path.empty()) add(std::move(row.path), row.kind);
  }
  for (const BlockListEntry& entry : table) {
    FilePath path;
    if (entry.base_key == kNoBasePathKey) {
      if (!entry.relative_path) continue;
      path = FilePath(entry.relative_path);
    } else {
      // A place this system does not define gives no row. Going on with an empty base would turn
      // the entry's relative part into a row of its own.
      if (!base::PathService::Get(entry.base_key, &path) || path.empty()) continue;
      if (entry.relative_path) path = path.Append(entry.relative_path);
    }
    add(std::move(path), entry.kind);
  }
  return rows;
}

bool ShouldBlockPath(const FilePath& path, FileSystemHandleKind kind,
                     const std::vector<BlockRow>& rows) {
  std::optional<FilePath> resolved = ResolvePathForBlockCheck(path);
  // An unresolved path could lead anywhere, so it is closed.
  if (!resolved) return true;
  const BlockRow* nearest = nullptr;
  for (const BlockRow& row : rows) {
    // Opening a folder gives access to what lies below it, so a folder that contains a listed
    // place is closed as well. This is why "/" is always blocked when there are rows.
    if (*resolved == row.path || resolved->IsParent(row.path)) return true;
    // Rows that contain the path all lie on one line of ancestors, so a row below the current
    // nearest is the more specific one. Table order therefore does not matter between different
    // paths.
    if (row.path.IsParent(*resolved) && (!nearest || nearest->path.IsParent(row.path)))
      nearest = &row;
  }
  if (!nearest) return false;
  switch (nearest->kind) {
    case BlockKind::kWholeTree:
      return true;
    case BlockKind::kDirectoriesBelow:
      // Under /usr, for example, a single file may be opened but a folder may not, unless a deeper
      // row decides otherwise.
      return kind == FileSystemHandleKind::kDirectory;
    case BlockKind::kEntryOnly:
      return false;
  }
  // Reached only by a value outside the enum, and answered as blocked.
  return true;
}

// Only the exact strings count: "Allow" or a boolean gives no result, which OnAppAnswer turns into
// an abort. An explicit "deny" is an abort as well.
std::optional<SensitiveEntryResult> ParseFileAccessAnswer(v8::Isolate* isolate,
                                                          v8::Local<v8::Value> value) {
  if (value.IsEmpty() || !value->IsString()) return std::nullopt;
  std::string text;
  if (!platform::binding::ConvertFromV8(isolate, value, &text)) return std::nullopt;
  if (text == kFileAccessAnswerAllow) return SensitiveEntryResult::kAllowed;
  if (text == kFileAccessAnswerTryAgain) return SensitiveEntryResult::kTryAgain;
  if (text == kFileAccessAnswerDeny) return SensitiveEntryResult::kAbort;
  return std::nullopt;
}

std::string LastPickedDirectoryKey(const std::string& id) {
  if (id.empty()) return std::string(kDefaultPickerIdKey);
  // An id of "photos" is kept under "custom-id:photos". The prefix also keeps a page's id of
  // "default-id" from landing on the default record.
  return std::string(kCustomPickerIdPrefix) + std::string(kCustomPickerIdSeparator) + id;
}

// ---------------------------------------------------------------------------
// FileAccessGrant

FileAccessGrant::FileAccessGrant(base::WeakPtr<FileSystemAccessPermissions> context,
                                 std::string origin, HandleKind kind, Access access, FilePath path)
    : context_(std::move(context)),
      origin_(std::move(origin)),
      kind_(kind),
      access_(access),
      path_(std::move(path)) {}

// The service's map holds a plain pointer to this grant, so it must be removed here. The weak
// pointer covers a grant that outlives the service.
FileAccessGrant::~FileAccessGrant() {
  if (context_) context_->OnGrantDestroyed(this);
}

void FileAccessGrant::SetStatus(Status status) {
  // Observers hear of changes only, so setting the same status again cannot set off another round
  // of calls.
  if (status_ == status) return;
  status_ = status;
  NotifyPermissionStatusChanged();
}

void FileAccessGrant::SetPath(const FilePath& path) {
  if (path_ == path) return;
  path_ = path;
  NotifyPermissionStatusChanged();
}

// Asks the application to decide a grant that is still open. The checks run from the grant's own
// state to the frame and then its origin, and each failure answers the callback at once with its
// own outcome and leaves the status as it was. Only OnPermissionResult changes the status, so a
// refused precondition does not use up the request.
void FileAccessGrant::RequestPermission(content::GlobalFrameId frame_id,
                                        content::UserActivationRequirement requirement,
                                        RequestCallback callback) {
  if (status_ != Status::kAsk || !context_)
    return std::move(callback).Run(FileSystemRequestOutcome::kNoRequestMade);
  content::RenderFrameHost* frame =
      content::RenderFrameHost::FromID(frame_id.process_id, frame_id.routing_id);
  // A frame that is not its node's current one will not be shown again,
  // and one whose renderer is gone cannot show anything.
  if (!frame || !frame->IsActive() || !frame->IsRenderFrameLive())
    return std::move(callback).Run(FileSystemRequestOutcome::kInvalidFrame);
  if (requirement == content::UserActivationRequirement::kRequired &&
      !frame->HasTransientUserActivation())
    return std::move(callback).Run(FileSystemRequestOutcome::kNoUserActivation);
  if (!frame->GetWebContents())
    return std::move(callback).Run(FileSystemRequestOutcome::kInvalidFrame);
  // The frame must show the very origin the grant was made for. A frame that has since moved to
  // another site, or one embedded from elsewhere, cannot ask on its behalf. The strings are
  // compared as they are, before the slash is added below.
  if (frame->GetLastCommittedOrigin() != origin_)
    return std::move(callback).Run(FileSystemRequestOutcome::kThirdPartyContext);
  const FileSystemAccessPermissions::PermissionRequester& requester =
      context_->permission_requester();
  if (!requester) return std::move(callback).Run(FileSystemRequestOutcome::kNoRequestMade);

  Value::Dict details;
  details.Set(kFileAccessRequestPathKey, path_.AsUTF8Unsafe());
  details.Set(kFileAccessRequestIsDirectoryKey, kind_ == HandleKind::kDirectory);
  details.Set(kFileAccessRequestAccessKey,
              access_ == Access::kWrite ? kFileAccessWritable : kFileAccessReadable);
  // The answer keeps the grant alive until it comes.
  auto answer = base::BindOnce(&FileAccessGrant::OnPermissionResult, shared_from_this(),
                               std::move(callback));
  const std::string& origin = frame->GetLastCommittedOrigin();
  std::string url = origin.ends_with('/') ? origin : origin + "/";
  // A copy, because requester refers to a member of the service. Running it may replace that
  // member through SetPermissionRequester, or end the service, while the call is still in
  // progress.
  FileSystemAccessPermissions::PermissionRequester keep = requester;
  keep.Run(content::PermissionType::kFileSystem, frame, url, /*user_gesture=*/false,
           std::move(details), std::move(answer));
}

void FileAccessGrant::OnPermissionResult(RequestCallback callback, int status) {
  // Zero is the only status that grants; all other values deny. The status is set before the
  // callback runs, so the callback already sees the result. Either way the grant leaves kAsk, and
  // a later RequestPermission does not ask again.
  if (status == 0) {
    SetStatus(Status::kGranted);
    std::move(callback).Run(FileSystemRequestOutcome::kUserGranted);
  } else {
    SetStatus(Status::kDenied);
    std::move(callback).Run(FileSystemRequestOutcome::kUserDenied);
  }
}

// ---------------------------------------------------------------------------
// FileSystemAccessPermissions

// Ends a check with abort when the frame it is for goes away.
class FileSystemAccessPermissions::FrameWatch : public content::WebContentsObserver {
 public:
  FrameWatch(content::WebContents* contents, content::GlobalFrameId frame,
             base::OnceClosure gone)
      : contents_(contents), frame_(frame), gone_(std::move(gone)) {
    contents_->AddObserver(this);
  }
  ~FrameWatch() override {
    if (contents_) contents_->RemoveObserver(this);
  }

  void RenderFrameDeleted(content::RenderFrameHost* frame) override {
    // Compared by process and routing id, the form in which the check stored its frame, so no
    // pointer to a frame that may be gone is kept.
    if (frame->GetProcess()->GetID() == frame_.process_id &&
        frame->GetRoutingID() == frame_.routing_id)
      Gone();
  }
  void WebContentsDestroyed() override {
    // Unregisters now and clears the pointer, because the destructor runs later and must not reach
    // into a page that no longer exists.
    contents_->RemoveObserver(this);
    contents_ = nullptr;
    Gone();
  }

 private:
  void Gone() {
    // The closure can run once. Both events may come for one page, the frame's deletion and then
    // the page's, and the second finds it used up.
    if (gone_) std::move(gone_).Run();
  }

  content::WebContents* contents_;
  const content::GlobalFrameId frame_;
  base::OnceClosure gone_;
};

FileSystemAccessPermissions::FileSystemAccessPermissions(content::BrowserContext* context,
                                                         const base::Clock* clock)
    : context_(context), clock_(clock) {}

FileSystemAccessPermissions::~FileSystemAccessPermissions() { Shutdown(); }

void FileSystemAccessPermissions::Shutdown() {
  // No page waits for a session that is gone.
  std::map<int, PendingCheck> pending = std::move(pending_);
  pending_.clear();
  for (auto& [id, check] : pending) {
    // Dropped before the callback, so the watch cannot report a frame that goes away while the
    // callback runs.
    check.watch.reset();
    if (check.callback) std::move(check.callback).Run(SensitiveEntryResult::kAbort);
  }
}

FileSystemAccessPermissions::Grant FileSystemAccessPermissions::GetReadPermissionGrant(
    const std::string& origin, const FilePath& path, HandleKind kind, UserAction user_action) {
  return GetGrant(origin, path, kind, FileSystemAccess::kRead, user_action);
}

FileSystemAccessPermissions::Grant FileSystemAccessPermissions::GetWritePermissionGrant(
    const std::string& origin, const FilePath& path, HandleKind kind, UserAction user_action) {
  return GetGrant(origin, path, kind, FileSystemAccess::kWrite, user_action);
}

// Returns the live grant for this origin, path and access if its kind matches, otherwise makes
// one. The map does not own it: the returned pointer is what keeps it alive, and once the last
// holder lets go the path starts again from nothing.
FileSystemAccessPermissions::Grant FileSystemAccessPermissions::GetGrant(
    const std::string& origin, const FilePath& path, HandleKind kind, FileSystemAccess access,
    UserAction user_action) {
  // Looks the map up anew on each use, because a status change runs observers that may add or
  // remove grants meanwhile. An iterator or reference kept across such a call could be stale.
  auto map_of = [this, &origin, access]() -> std::map<FilePath, FileAccessGrant*>& {
    OriginState& state = origins_[origin];
    return access == FileSystemAccess::kRead ? state.read_grants : state.write_grants;
  };
  std::shared_ptr<FileAccessGrant> grant;
  auto it = map_of().find(path);
  if (it != map_of().end() && it->second && it->second->handle_kind() == kind) {
    grant = it->second->shared_from_this();
  } else {
    // The same path was known as the other kind, say a file where there is now a folder. The old
    // grant is taken out and denied, so its holders cannot carry their access over to the new
    // entry.
    if (it != map_of().end() && it->second) {
      FileAccessGrant* other = it->second;
      map_of().erase(it);
      // Its observers may call back in: the map is read afresh below.
      other->SetStatus(FileSystemGrantStatus::kDenied);
    }
    grant = std::make_shared<FileAccessGrant>(weak_factory_.GetWeakPtr(), origin, kind, access,
                                              path);
    map_of()[path] = grant.get();
    // Looked at only when a grant is created. With a granted read on /home/u/p, a new read grant
    // for /home/u/p/a.txt starts out granted; a write grant would need a granted write above it.
    if (AncestorHasGrantedAccess(origin, path, access)) {
      grant->SetStatus(FileSystemGrantStatus::kGranted);
      return grant;
    }
  }
  bool grants = false;
  if (access == FileSystemAccess::kRead) {
    // Choosing a file to open or save gives read access to it, and a drop does so for files and
    // folders alike. A folder picked through a dialog stays at kAsk until RequestPermission is
    // answered.
    grants = ((user_action == UserAction::kOpen || user_action == UserAction::kSave) &&
              kind == HandleKind::kFile) ||
             user_action == UserAction::kDragAndDrop;
  } else {
    // Only choosing where to save gives write access without a question; opening or dropping an
    // entry does not.
    grants = user_action == UserAction::kSave;
  }
  // Applies to a reused grant too, so choosing a file again lifts an earlier denial.
  if (grants) grant->SetStatus(FileSystemGrantStatus::kGranted);
  return grant;
}

bool FileSystemAccessPermissions::AncestorHasGrantedAccess(const std::string& origin,
                                                           const FilePath& path,
                                                           FileSystemAccess access) const {
  auto state = origins_.find(origin);
  if (state == origins_.end()) return false;
  const auto& map = access == FileSystemAccess::kRead ? state->second.read_grants
                                                      : state->second.write_grants;
  if (map.empty()) return false;
  // Starts at the parent, so the path's own entry, which GetGrant has just added, is not
  // consulted. For /home/u/a.txt it looks at /home/u and then /home, and stops at the root.
  FilePath parent = path.StripTrailingSeparators().DirName();
  // Up to, not including, the root: a grant of "/" opens nothing more.
  while (parent.DirName() != parent) {
    // Only grants still held by someone are in the map, so a folder's grant covers new entries for
    // as long as that folder's grant object lives. Paths are compared as given, with no links
    // resolved.
    auto it = map.find(parent);
    if (it != map.end() && it->second &&
        it->second->GetStatus() == FileSystemGrantStatus::kGranted)
      return true;
    parent = parent.DirName();
  }
  return false;
}

void FileSystemAccessPermissions::OnGrantDestroyed(FileAccessGrant* grant) {
  auto state = origins_.find(grant->origin());
  if (state == origins_.end()) return;
  auto& map = grant->access() == FileSystemAccess::kRead ? state->second.read_grants
                                                          : state->second.write_grants;
  auto it = map.find(grant->GetPath());
  // The pointer is compared because another grant may hold this path by now: GetGrant replaces one
  // of the other kind, and a move can end on a path already taken. Erasing by path alone would
  // drop a live grant from the map.
  if (it != map.end() && it->second == grant) map.erase(it);
}

void FileSystemAccessPermissions::SetPermissionRequester(PermissionRequester requester) {
  permission_requester_ = std::move(requester);
}

// Starts a check that ends in exactly one of allow, try again or abort. No outcome is delivered
// inside this call: the immediate ones are posted and the others wait for the worker, so the
// caller never has its callback run while it is still setting up.
void FileSystemAccessPermissions::ConfirmSensitiveEntryAccess(
    const std::string& origin, PathKind path_kind, const FilePath& path, HandleKind kind,
    UserAction user_action, content::GlobalFrameId frame, SensitiveEntryCallback callback) {
  // Each check keeps its own answer: one check never hears another's.
  const int check = next_check_++;
  PendingCheck& pending = pending_[check];
  pending.callback = std::move(callback);
  pending.frame = frame;
  // The closed places are local paths, so a path of another kind has nothing to be compared with.
  if (path_kind != PathKind::kLocal) {
    FinishCheckSoon(check, SensitiveEntryResult::kAllowed);
    return;
  }
  std::vector<BlockRow> extra;
  FilePath storage = context_->GetPath();
  // Closes the folder above the session's storage, not just the storage: for /data/app/main,
  // everything under /data/app. Trailing separators go first, so that DirName steps up from the
  // last real component.
  if (!storage.empty()) extra.push_back({storage.StripTrailingSeparators().DirName(),
                                         BlockKind::kWholeTree});
  // The rows are built anew for each check and on the worker, since resolving them touches the
  // disk. The task works on copies alone and needs nothing from the service, which may be gone
  // before it finishes.
  auto block_check = base::BindOnce(
      [](FilePath path, HandleKind kind, std::vector<BlockRow> extra) {
        return ShouldBlockPath(path, kind, BuildBlockRows(std::move(extra), kFileSystemBlockList));
      },
      path, kind, std::move(extra));
  auto reply = base::BindOnce(&FileSystemAccessPermissions::OnBlockCheckDone,
                              weak_factory_.GetWeakPtr(), check, origin, path, kind, user_action);
  base::ThreadPool* pool = base::ThreadPool::Get();
  if (!pool || !pool->PostTaskAndReplyWithResult(std::move(block_check), std::move(reply))) {
    // No worker to ask: nothing is let through unchecked.
    FinishCheckSoon(check, SensitiveEntryResult::kAbort);
  }
}

void FileSystemAccessPermissions::OnBlockCheckDone(int check, std::string origin, FilePath path,
                                                   HandleKind kind, UserAction user_action,
                                                   bool blocked) {
  // The check may have been ended while the worker was busy, for example by Shutdown.
  // AskApplication indexes pending_ with this number and would otherwise create an empty record.
  if (!pending_.contains(check)) return;
  if (!blocked) return FinishCheck(check, SensitiveEntryResult::kAllowed);
  // Nobody to ask: the platform's own pass over what it already holds.
  if (user_action == UserAction::kNone) return FinishCheck(check, SensitiveEntryResult::kAbort);
  AskApplication(check, origin, path, kind);
}

namespace {

// Bound into the answer function: when the function goes unanswered (the
// listener dropped it and it was collected), the check is aborted.
class AbandonedAnswer {
 public:
  AbandonedAnswer(base::WeakPtr<FileSystemAccessPermissions> context, int check)
      : context_(std::move(context)), check_(check) {}
  ~AbandonedAnswer() {
    // Posted rather than run here, because this destructor can be reached from V8's garbage
    // collection, where script must not run. After a real answer the check has left pending_, so
    // this does nothing.
    if (context_) context_->FinishCheckSoon(check_, SensitiveEntryResult::kAbort);
  }

 private:
  base::WeakPtr<FileSystemAccessPermissions> context_;
  const int check_;
};

}  // namespace

void FileSystemAccessPermissions::AskApplication(int check, const std::string& origin,
                                                 const FilePath& path, HandleKind kind) {
  PendingCheck& pending = pending_[check];
  // Looked up again by id, since the frame may have gone while the worker was checking the path.
  content::RenderFrameHost* frame =
      content::RenderFrameHost::FromID(pending.frame.process_id, pending.frame.routing_id);
  content::WebContents* contents = frame ? frame->GetWebContents() : nullptr;
  Session* session = Session::FromBrowserContext(context_);
  if (!contents || !session) return FinishCheck(check, SensitiveEntryResult::kAbort);
  // The watch ends the check through FinishCheckSoon. FinishCheck destroys the watch, and calling
  // it directly would delete the watch in the middle of its own observer call.
  pending.watch = std::make_unique<FrameWatch>(
      contents, pending.frame,
      base::BindOnce(&FileSystemAccessPermissions::FinishCheckSoon, weak_factory_.GetWeakPtr(),
                     check, SensitiveEntryResult::kAbort));

  Value::Dict details;
  details.Set(kRestrictedEntryOriginKey, origin.ends_with('/') ? origin : origin + "/");
  details.Set(kRestrictedEntryIsDirectoryKey, kind == HandleKind::kDirectory);
  details.Set(kRestrictedEntryPathKey, path.AsUTF8Unsafe());
  // Handed over to the answer function, which becomes its only holder. When the last copy of that
  // function is released, the destructor aborts a check that is still open.
  auto abandoned = std::make_shared<AbandonedAnswer>(weak_factory_.GetWeakPtr(), check);
  NativeFunctionCallback answer = base::BindRepeating(
      [](base::WeakPtr<FileSystemAccessPermissions> context, int check,
         std::shared_ptr<AbandonedAnswer>, platform::binding::ScriptArguments* args) {
        OnAppAnswer(context, check, args);
      },
      weak_factory_.GetWeakPtr(), check, std::move(abandoned));
  bool heard = false;
  // A listener may answer before this returns, and that erases the record, so pending must not be
  // used from here on.
  Session::EmitWithDetailsAndCallback(session, kFileSystemAccessRestrictedEvent,
                                      std::move(details), std::move(answer), &heard);
  // No listener (or none that could run): nobody will answer.
  if (!heard) FinishCheckSoon(check, SensitiveEntryResult::kAbort);
}

void FileSystemAccessPermissions::OnAppAnswer(base::WeakPtr<FileSystemAccessPermissions> context,
                                              int check, platform::binding::ScriptArguments* args) {
  v8::Local<v8::Value> value;
  std::optional<SensitiveEntryResult> result;
  // A call without arguments leaves result empty, which ends in the same abort as an unknown
  // answer.
  if (args->TakeNext(&value)) result = ParseFileAccessAnswer(args->isolate(), value);
  if (context) context->FinishCheck(check, result.value_or(SensitiveEntryResult::kAbort));
}

// The first result for a check wins. Later ones, such as a second call of the answer function, a
// posted abort or a frame going away, find no record and are ignored.
void FileSystemAccessPermissions::FinishCheck(int check, SensitiveEntryResult result) {
  auto it = pending_.find(check);
  if (it == pending_.end()) return;
  // Moved out and erased before the callback runs, because the callback may start another check or
  // end the service, and a reference into pending_ would not survive that.
  PendingCheck pending = std::move(it->second);
  pending_.erase(it);
  pending.watch.reset();
  if (pending.callback) std::move(pending.callback).Run(result);
}

void FileSystemAccessPermissions::FinishCheckSoon(int check, SensitiveEntryResult result) {
  // Spares a task for a check that is already settled. FinishCheck looks again when the task runs,
  // as an answer can arrive in between.
  if (!pending_.contains(check) || !base::SingleThreadTaskRunner::HasCurrentDefault()) return;
  base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      base::BindOnce(&FileSystemAccessPermissions::FinishCheck, weak_factory_.GetWeakPtr(), check,
                     result));
}

void FileSystemAccessPermissions::SetLastPickedDirectory(const std::string& origin,
                                                         const std::string& id,
                                                         const FilePath& path, PathKind kind) {
  Value::Dict entry;
  entry.Set(kPickedDirectoryPathKey, path.AsUTF8Unsafe());
  entry.Set(kPickedDirectoryKindKey, static_cast<int>(kind));
  // Stored as text because microseconds counted from 1601 do not fit a 32-bit integer value.
  // EvictOldPickedDirectories parses it back.
  entry.Set(kPickedDirectoryTimeKey,
            base::NumberToString(clock_->Now().ToDeltaSinceWindowsEpoch().InMicroseconds()));
  // Picking again under the same id replaces the record and its time, so an id in regular use
  // stays clear of eviction.
  last_picked_[origin].Set(LastPickedDirectoryKey(id), std::move(entry));
  EvictOldPickedDirectories(origin);
}

void FileSystemAccessPermissions::EvictOldPickedDirectories(const std::string& origin) {
  auto found = last_picked_.find(origin);
  if (found == last_picked_.end()) return;
  Value::Dict& dict = found->second;
  std::vector<std::pair<int64_t, std::string>> keys;
  for (const auto& [key, value] : dict) {
    // The default record neither counts towards the limit nor gets evicted.
    if (key == kDefaultPickerIdKey) continue;
    // A record without a readable time counts as the oldest and is the first to go.
    int64_t time = std::numeric_limits<int64_t>::min();
    const std::string* text = value.is_dict() ? value.GetDict().FindString(kPickedDirectoryTimeKey)
                                              : nullptr;
    int64_t parsed = 0;
    if (text && base::StringToInt64(*text, &parsed)) time = parsed;
    // Keys are copied out first, since removing entries while walking the dictionary would upset
    // the iteration.
    keys.emplace_back(time, key);
  }
  if (keys.size() <= kMaxPickerIds) return;
  // Oldest first, with equal times ordered by key. With two keys more than kMaxPickerIds, the loop
  // below removes the first two.
  std::sort(keys.begin(), keys.end());
  for (size_t i = 0; i < keys.size() - kMaxPickerIds; ++i) dict.Remove(keys[i].second);
}

content::FileSystemAccessPermissionContext::PathInfo
FileSystemAccessPermissions::GetLastPickedDirectory(const std::string& origin,
                                                    const std::string& id) {
  PathInfo info;
  auto found = last_picked_.find(origin);
  if (found == last_picked_.end()) return info;
  const Value::Dict* entry = found->second.FindDict(LastPickedDirectoryKey(id));
  if (!entry) return info;
  // Only the external kind is taken over from the record; anything else, a missing number
  // included, leaves PathInfo's default kind.
  if (entry->FindInt(kPickedDirectoryKindKey) == static_cast<int>(PathKind::kExternal))
    info.kind = PathKind::kExternal;
  if (const std::string* path = entry->FindString(kPickedDirectoryPathKey))
    info.path = FilePath(*path);
  return info;
}

FilePath FileSystemAccessPermissions::GetWellKnownDirectoryPath(
    content::WellKnownDirectory directory, const std::string& origin) {
  int key = base::DIR_CURRENT;
  switch (directory) {
    case content::WellKnownDirectory::kDesktop: key = base::DIR_USER_DESKTOP; break;
    case content::WellKnownDirectory::kDocuments: key = base::DIR_DOCUMENTS; break;
    case content::WellKnownDirectory::kDownloads: key = base::DIR_DOWNLOADS; break;
    case content::WellKnownDirectory::kMusic: key = base::DIR_MUSIC; break;
    case content::WellKnownDirectory::kPictures: key = base::DIR_PICTURES; break;
    case content::WellKnownDirectory::kVideos: key = base::DIR_VIDEOS; break;
  }
  FilePath path;
  // An empty path tells the caller that this system has no such folder.
  if (!base::PathService::Get(key, &path)) return FilePath();
  return path;
}

std::u16string FileSystemAccessPermissions::GetPickerTitle(
    const content::FilePickerOptions& options) {
  switch (options.kind) {
    case content::FilePickerKind::kDirectory:
      return base::UTF8ToUTF16(kDirectoryPickerTitle);
    case content::FilePickerKind::kSave:
      return base::UTF8ToUTF16(options.save_option ? kSaveAndEditPickerTitle : kSavePickerTitle);
    default:
      return std::u16string();
  }
}

// Carries an origin's read and write grants on exactly old_path over to new_path, so access
// follows an entry that was renamed or moved.
void FileSystemAccessPermissions::NotifyEntryMoved(const std::string& origin,
                                                   const FilePath& old_path,
                                                   const FilePath& new_path) {
  if (old_path == new_path) return;
  auto state = origins_.find(origin);
  if (state == origins_.end()) return;
  for (auto* map : {&state->second.write_grants, &state->second.read_grants}) {
    auto it = map->find(old_path);
    if (it == map->end()) continue;
    FileAccessGrant* grant = it->second;
    // The key changes before SetPath, which notifies observers. OnGrantDestroyed finds a grant by
    // its current path, so key and path must agree by the time anyone can react. If new_path was
    // already taken, this grant stays out of the map and its later destruction leaves the other
    // entry alone.
    map->erase(it);
    // An entry already kept under the new path stays.
    map->try_emplace(new_path, grant);
    if (grant && grant->GetPath() != new_path) grant->SetPath(new_path);
  }
}

// ---------------------------------------------------------------------------
// Factory

FileSystemAccessPermissions* FileSystemAccessPermissionsFactory::GetForBrowserContext(
    content::BrowserContext* context) {
  // A context being torn down gets no service, since asking for one here could create it anew
  // after the others have been shut down.
  if (!context || context->is_being_destroyed()) return nullptr;
  // A function-local static, so the factory is registered once, on first use and before the lookup
  // below needs it.
  static const bool registered = [] {
    content::KeyedServiceRegistry::GetInstance()->RegisterFactory(
        kFileSystemAccessServiceName,
        base::BindRepeating([](content::BrowserContext* context)
                                -> std::unique_ptr<content::KeyedService> {
          return std::make_unique<FileSystemAccessPermissions>(
              context, base::DefaultClock::GetInstance());
        }));
    return true;
  }();
  (void)registered;
  // The cast is valid because the factory registered above under this name makes only this type.
  return static_cast<FileSystemAccessPermissions*>(
      content::KeyedServiceRegistry::GetInstance()->GetServiceForContext(
          context, kFileSystemAccessServiceName, /*create=*/true));
}

}  // namespace brivanel
