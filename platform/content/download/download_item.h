// One download of the download manager: its request, its file and its
// state, as the embedder and script see it.
//
// The body goes to a temporary file beside the target (created exclusively,
// mode 0600) and is renamed over the target only when every byte arrived,
// so a file already at the target stays untouched until then and a
// cancelled or failed download never leaves a partial file under the final
// name. Cancel removes the temporary file; an interruption (a lost
// connection, a 5xx, shutdown) keeps it so the download can resume with
// `Range: bytes=N-` and `If-Range`: a 206 appends, a 200 starts over.
//
// Pausing stops reading the body pipe, so the network stops at the pipe's
// capacity (back-pressure) and the same request goes on after a resume.
// UI thread; file work runs on a blocking pool sequence.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/file_path.h"
#include "platform/base/observer_list.h"
#include "platform/base/supports_user_data.h"
#include "platform/base/time.h"
#include "platform/base/url.h"
#include "platform/base/weak_ptr.h"
#include "platform/ipc/data_pipe.h"

namespace platform::net {
class HttpResponseHeaders;
}

namespace platform::content {

class DownloadManager;

enum class DownloadState : int {
  kInProgress = 0,
  kComplete = 1,
  kCancelled = 2,
  kInterrupted = 3,
};

// Why a download stopped before its end. The numbers are kept stable: an
// application stores them with a download it means to restore.
enum DownloadInterruptReason : int {
  kInterruptNone = 0,
  kInterruptFileFailed = 1,
  kInterruptFileAccessDenied = 2,
  kInterruptFileNoSpace = 3,
  kInterruptNetworkFailed = 20,
  kInterruptNetworkTimeout = 21,
  kInterruptNetworkDisconnected = 22,
  kInterruptServerFailed = 30,
  kInterruptServerNoRange = 31,
  kInterruptServerBadContent = 33,
  kInterruptUserCanceled = 40,
  kInterruptUserShutdown = 41,
};

// How a target path was decided.
enum class TargetDisposition : int { kOverwrite = 0, kPrompt = 1 };

// What the delegate answers for where a download goes. An empty target
// path cancels the download with `interrupt_reason`.
struct DownloadTargetInfo {
  base::FilePath target_path;
  // Kept for delegates that name one; the item always writes to its own
  // temporary file beside the target.
  base::FilePath intermediate_path;
  TargetDisposition disposition = TargetDisposition::kOverwrite;
  int danger_type = 0;
  int interrupt_reason = kInterruptNone;
};
using DownloadTargetCallback = base::OnceCallback<void(DownloadTargetInfo)>;

class DownloadItem : public base::SupportsUserData {
 public:
  class Observer {
   public:
    virtual ~Observer() = default;
    virtual void OnDownloadUpdated(DownloadItem* item) {}
    virtual void OnDownloadOpened(DownloadItem* item) {}
    virtual void OnDownloadRemoved(DownloadItem* item) {}
    virtual void OnDownloadDestroyed(DownloadItem* item) {}
  };

  // What a new download is made from (DownloadManager::DownloadUrl).
  struct Request {
    base::Url url;
    // Extra request headers, in order; checked by the caller.
    std::vector<std::pair<std::string, std::string>> headers;
    base::Url referrer;
    // The name the page suggested (`<a download="name">`).
    std::string suggested_name;
    // A path decided by the embedder itself (saving a page); no question
    // is asked about the target.
    base::FilePath forced_file_path;
    bool is_save_page = false;
    bool has_user_gesture = false;
    // Anything but GET came from a handed-over response: asking again
    // would send the request anew, so such a download does not resume.
    std::string method = "GET";
    // The page that started it, 0 for none (an embedder's own).
    int64_t page_id = 0;
    // The origin of the document whose link asked for it; its cookies
    // then go as for a navigation that document started. None for the
    // embedder's own downloads (every cookie of the URL goes).
    std::optional<base::Url> initiator;
  };

  // A response another load already started (a navigation's), handed
  // over with its body still arriving instead of asked for again: a form's
  // POST is sent once.
  class ResponseSource {
   public:
    virtual ~ResponseSource() = default;
    // `done` runs once with how the load ended (net error, OK for a whole
    // body); at once if it already did. Destroying the source stops it.
    virtual void OnceComplete(base::OnceCallback<void(int)> done) = 0;
  };
  struct StartedResponse {
    std::shared_ptr<net::HttpResponseHeaders> headers;
    std::string mime_type;
    int64_t content_length = -1;
    ipc::DataPipeConsumerHandle body;
    std::unique_ptr<ResponseSource> source;
  };

  // What a restored item starts from (DownloadManager::CreateDownloadItem).
  struct Record {
    std::string guid;
    uint32_t id = 0;
    base::FilePath current_path;
    base::FilePath target_path;
    std::vector<base::Url> url_chain;
    std::string mime_type;
    std::string original_mime_type;
    base::Time start_time;
    base::Time end_time;
    std::string etag;
    std::string last_modified;
    int64_t received_bytes = 0;
    int64_t total_bytes = 0;
    DownloadState state = DownloadState::kInterrupted;
    int danger_type = 0;
    int interrupt_reason = kInterruptNetworkTimeout;
    bool opened = false;
    bool transient = false;
  };

  DownloadItem(DownloadManager* manager, uint32_t id, Request request);
  DownloadItem(DownloadManager* manager, Record record);
  ~DownloadItem() override;
  DownloadItem(const DownloadItem&) = delete;
  DownloadItem& operator=(const DownloadItem&) = delete;

  void AddObserver(Observer* observer);
  void RemoveObserver(Observer* observer);

  void Pause();
  // Goes on after a pause, or starts again after an interruption that can
  // be resumed. `user_resume`: the user asked (as opposed to a retry).
  void Resume(bool user_resume);
  void Cancel(bool user_cancel);
  // Takes the item out of its manager and destroys it (a running download
  // is cancelled first).
  void Remove();

  // A save-page item (DownloadManager::CreateSavePageItem) learns its
  // progress and end from whoever writes the page. Nothing happens once it
  // is no longer in progress (a cancel came first).
  void SavePageProgress(int64_t received_bytes, int64_t total_bytes);
  void SavePageCompleted(int64_t total_bytes);
  void SavePageFailed(int reason);

  bool IsPaused() const { return paused_; }
  bool CanResume() const;
  // Complete, cancelled, or interrupted in a way that cannot resume.
  bool IsDone() const;

  uint32_t GetId() const { return id_; }
  const std::string& GetGuid() const { return guid_; }
  DownloadState GetState() const { return state_; }
  int GetLastReason() const { return last_reason_; }
  const base::Url& GetURL() const;
  const std::vector<base::Url>& GetUrlChain() const { return url_chain_; }
  const base::Url& GetReferrerUrl() const { return request_.referrer; }
  const std::string& GetMimeType() const { return mime_type_; }
  const std::string& GetContentDisposition() const { return content_disposition_; }
  const std::string& GetSuggestedFilename() const { return request_.suggested_name; }
  const std::string& GetETag() const { return etag_; }
  const std::string& GetLastModifiedTime() const { return last_modified_; }
  bool HasUserGesture() const { return request_.has_user_gesture; }
  const base::FilePath& GetForcedFilePath() const { return request_.forced_file_path; }
  bool IsSavePackageDownload() const { return request_.is_save_page; }
  int64_t GetPageId() const { return request_.page_id; }
  const base::FilePath& GetTargetFilePath() const { return target_path_; }
  // Where the bytes are now: the temporary file while running, the target
  // once complete; empty before the target is known and after a cancel.
  const base::FilePath& GetFullPath() const { return full_path_; }
  int64_t GetReceivedBytes() const { return received_bytes_; }
  // -1 when the server did not say.
  int64_t GetTotalBytes() const { return total_bytes_; }
  // 0 to 100; -1 when the size is unknown.
  int GetPercentComplete() const;
  // Bytes per second over the last second while running; 0 otherwise.
  int64_t CurrentSpeed() const;
  base::Time GetStartTime() const { return start_time_; }
  base::Time GetEndTime() const { return end_time_; }
  int GetDangerType() const { return danger_type_; }

  // The temporary file a download to `target` writes before its rename;
  // `attempt` > 0 picks another when the first is taken.
  static base::FilePath TemporaryPathFor(const base::FilePath& target, int attempt = 0);

 private:
  friend class DownloadManager;
  class Job;
  class File;

  void StartRequest();
  void StartFromResponse(StartedResponse response);
  void OnResponseStarted(int response_code, std::string mime_type, std::string disposition,
                         std::string etag, std::string last_modified, int64_t content_length,
                         int64_t range_start, bool has_range);
  void OnTargetDetermined(DownloadTargetInfo info);
  void OpenFileAndRead(bool start_over);
  void OnFileOpened(int64_t size_or_error);
  void ReadBody();
  void PostBatch();
  void OnWritten(bool ok, std::unique_ptr<uint8_t[]> batch);
  bool FileBusy() const { return opening_ || writes_in_flight_ > 0; }
  void OnBodyEnded();
  void OnNetworkComplete(int error);
  void MaybeFinish();
  void OnRenamed(bool ok);
  void Interrupt(int reason);
  void StopNetwork();
  void NotifyUpdated();
  void NotifyDestroyed();

  DownloadManager* manager_;
  const uint32_t id_;
  std::string guid_;
  Request request_;
  std::vector<base::Url> url_chain_;
  DownloadState state_ = DownloadState::kInProgress;
  int last_reason_ = kInterruptNone;
  bool paused_ = false;
  std::string mime_type_;
  std::string original_mime_type_;
  std::string content_disposition_;
  std::string etag_;
  std::string last_modified_;
  base::FilePath target_path_;
  base::FilePath full_path_;
  int64_t received_bytes_ = 0;
  int64_t total_bytes_ = -1;
  base::Time start_time_;
  base::Time end_time_;
  int danger_type_ = 0;
  bool target_asked_ = false;
  bool body_ended_ = false;
  bool network_done_ = false;
  int network_error_ = 0;
  // The file is being opened; nothing is read meanwhile.
  bool opening_ = false;
  size_t writes_in_flight_ = 0;
  // The batch being filled from the body pipe, and emptied ones to reuse.
  std::unique_ptr<uint8_t[]> batch_;
  size_t batch_size_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> spare_batches_;
  bool finishing_ = false;
  // Resuming asks for the rest; a 200 answer starts the file over.
  bool resuming_ = false;
  base::TimeTicks speed_window_start_;
  base::TimeTicks last_progress_notice_;
  bool progress_notice_pending_ = false;
  int64_t speed_window_bytes_ = 0;
  int64_t last_speed_ = 0;
  std::unique_ptr<Job> job_;
  std::shared_ptr<File> file_;
  base::ObserverList<Observer> observers_;
  base::WeakPtrFactory<DownloadItem> weak_factory_{this};
};

}  // namespace platform::content
