// What the file-system access feature asks its embedder: the read and write
// grants an origin holds for a path, whether a picked or dropped entry lies
// in a restricted place, where a picker starts and what it is titled, and
// what becomes of grants when an entry moves. One context per browser
// context (BrowserContext::GetFileSystemAccessPermissionContext). The
// feature itself (pickers, handles, reads and writes) is not here: page
// script has no pickers yet, and test hooks ask these questions in its
// place. UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/file_path.h"
#include "platform/base/observer_list.h"

namespace platform::content {

enum class FileSystemHandleKind : int32_t { kFile = 0, kDirectory = 1 };
enum class FileSystemAccess : int32_t { kRead = 0, kWrite = 1 };
enum class FileSystemGrantStatus : int32_t { kGranted = 0, kDenied = 1, kAsk = 2 };
// How a path reached the page.
enum class FileSystemUserAction : int32_t {
  kOpen = 0,
  kSave = 1,
  kLoadFromStorage = 2,
  kDragAndDrop = 3,
  kNone = 4,
};
// A local path is checked against the block list; any other is not.
enum class FileSystemPathKind : int32_t { kLocal = 0, kExternal = 1 };
enum class SensitiveEntryResult : int32_t { kAllowed = 0, kTryAgain = 1, kAbort = 2 };
// The answer to a grant's permission request.
enum class FileSystemRequestOutcome : int32_t {
  kInvalidFrame = 1,
  kNoUserActivation = 2,
  kThirdPartyContext = 3,
  kUserGranted = 4,
  kUserDenied = 5,
  kNoRequestMade = 7,
};
// Whether the request needs the frame's transient user activation.
enum class UserActivationRequirement : int32_t { kRequired = 0, kNotRequired = 1 };
// The user folders a picker can start in.
enum class WellKnownDirectory : int32_t {
  kDesktop = 0,
  kDocuments = 1,
  kDownloads = 2,
  kMusic = 3,
  kPictures = 4,
  kVideos = 5,
};
enum class FilePickerKind : int32_t { kNone = 0, kDirectory = 1, kSave = 2, kOpen = 3 };

struct FilePickerOptions {
  FilePickerKind kind = FilePickerKind::kNone;
  // The one option a save picker has: whether the page may write to
  // what it picks as well.
  bool save_option = false;
};

// A frame by its process and routing ids.
struct GlobalFrameId {
  int process_id = 0;
  int routing_id = 0;
};

// One grant: an origin's read or write access to one path, with observers
// told when its status changes. Kept alive by whoever holds it.
class FileSystemAccessPermissionGrant {
 public:
  class Observer {
   public:
    virtual void OnPermissionStatusChanged() = 0;

   protected:
    virtual ~Observer() = default;
  };
  using RequestCallback = base::OnceCallback<void(FileSystemRequestOutcome)>;

  virtual ~FileSystemAccessPermissionGrant() = default;

  virtual FileSystemGrantStatus GetStatus() const = 0;
  virtual base::FilePath GetPath() const = 0;
  virtual void RequestPermission(GlobalFrameId frame, UserActivationRequirement requirement,
                                 RequestCallback callback) = 0;

  void AddObserver(Observer* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(Observer* observer) { observers_.RemoveObserver(observer); }

 protected:
  void NotifyPermissionStatusChanged() {
    for (Observer& observer : observers_) observer.OnPermissionStatusChanged();
  }

 private:
  base::ObserverList<Observer> observers_;
};

class FileSystemAccessPermissionContext {
 public:
  using Grant = std::shared_ptr<FileSystemAccessPermissionGrant>;
  using SensitiveEntryCallback = base::OnceCallback<void(SensitiveEntryResult)>;

  virtual Grant GetReadPermissionGrant(const std::string& origin, const base::FilePath& path,
                                       FileSystemHandleKind kind,
                                       FileSystemUserAction user_action) = 0;
  virtual Grant GetWritePermissionGrant(const std::string& origin, const base::FilePath& path,
                                        FileSystemHandleKind kind,
                                        FileSystemUserAction user_action) = 0;
  // Answered exactly once, never inside the call.
  virtual void ConfirmSensitiveEntryAccess(const std::string& origin, FileSystemPathKind path_kind,
                                           const base::FilePath& path, FileSystemHandleKind kind,
                                           FileSystemUserAction user_action, GlobalFrameId frame,
                                           SensitiveEntryCallback callback) = 0;
  virtual void SetLastPickedDirectory(const std::string& origin, const std::string& id,
                                      const base::FilePath& path, FileSystemPathKind kind) = 0;
  struct PathInfo {
    FileSystemPathKind kind = FileSystemPathKind::kLocal;
    base::FilePath path;
  };
  virtual PathInfo GetLastPickedDirectory(const std::string& origin, const std::string& id) = 0;
  virtual base::FilePath GetWellKnownDirectoryPath(WellKnownDirectory directory,
                                                   const std::string& origin) = 0;
  virtual std::u16string GetPickerTitle(const FilePickerOptions& options) = 0;
  virtual void NotifyEntryMoved(const std::string& origin, const base::FilePath& old_path,
                                const base::FilePath& new_path) = 0;

 protected:
  virtual ~FileSystemAccessPermissionContext() = default;
};

}  // namespace platform::content
