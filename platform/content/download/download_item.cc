#include "platform/content/download/download_item.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <random>

#include "platform/base/file_util.h"
#include "platform/base/strings.h"
#include "platform/content/download/download_manager.h"
#include "platform/ipc/data_pipe.h"
#include "platform/net/filename_util.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/net_errors.h"
#include "platform/net/url_loader_interfaces.h"

namespace platform::content {
namespace {

// Bytes read from the body pipe before they go to the file in one task.
constexpr size_t kWriteBatch = 1024 * 1024;
// Batches on their way to the file at once: reading goes on while the file
// sequence writes, so the network does not wait for the disk.
constexpr size_t kMaxWritesInFlight = 4;
// How often progress is told at most while bytes arrive.
constexpr base::TimeDelta kProgressInterval = base::TimeDelta::FromMilliseconds(50);

std::string NewGuid() {
  std::random_device device;
  std::uniform_int_distribution<int> hex(0, 15);
  std::string guid = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
  for (char& c : guid) {
    if (c == 'x' || c == 'y') {
      int v = hex(device);
      if (c == 'y') v = 8 | (v & 3);
      c = "0123456789abcdef"[v];
    }
  }
  return guid;
}

// The start of a "bytes N-M/T" Content-Range; nullopt when it has none.
std::optional<int64_t> ContentRangeStart(const std::string& value) {
  std::string_view v = base::TrimWhitespaceASCII(value);
  if (!base::StartsWith(v, "bytes ", base::CompareCase::INSENSITIVE_ASCII)) return std::nullopt;
  v.remove_prefix(6);
  size_t dash = v.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  int64_t start = 0;
  if (!base::StringToInt64(v.substr(0, dash), &start) || start < 0) return std::nullopt;
  return start;
}

}  // namespace

// The file, on the file sequence: opened once per attempt, written in
// order, renamed or deleted at the end. Held by shared pointer so a task
// still queued keeps it alive after the item went.
class DownloadItem::File {
 public:
  ~File() { CloseNow(); }
  // Creates `path` exclusively (0600), or with `append` opens the one an
  // earlier attempt left, cut to `keep` bytes. The size it now has, or
  // -errno.
  int64_t Open(const base::FilePath& path, bool append, int64_t keep) {
    CloseNow();
    if (append) {
      fd_ = open(path.value().c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd_ < 0) return -errno;
      struct stat st;
      if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        CloseNow();
        return -EINVAL;
      }
      int64_t size = st.st_size;
      if (size > keep) {
        if (ftruncate(fd_, keep) != 0) return -errno;
        size = keep;
      }
      if (lseek(fd_, size, SEEK_SET) < 0) return -errno;
      return size;
    }
    fd_ = open(path.value().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return -errno;
    return 0;
  }
  bool Write(const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
      ssize_t n = write(fd_, data + done, size - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<size_t>(n);
    }
    return true;
  }
  bool CloseAndRename(const base::FilePath& from, const base::FilePath& to) {
    // No fsync: the rename is what keeps a half-written body from the
    // target; forcing 100 MiB to the disk first would double the time of
    // a big download for a guarantee only a power cut tests.
    bool ok = fd_ >= 0;
    ok = CloseNow() && ok;
    return ok && rename(from.value().c_str(), to.value().c_str()) == 0;
  }
  bool CloseNow() {
    if (fd_ < 0) return true;
    int result = close(fd_);
    fd_ = -1;
    return result == 0;
  }
  void CloseAndDelete(const base::FilePath& path) {
    CloseNow();
    if (!path.empty()) unlink(path.value().c_str());
  }

 private:
  int fd_ = -1;
};

// The request of one attempt: the loader, its client end and the body
// pipe. Destroying it stops the request.
class DownloadItem::Job : public net::URLLoaderClient {
 public:
  explicit Job(DownloadItem* item) : item_(item) {}
  void Start(net::ResourceRequest request) {
    auto factory_pending = item_->manager_->MakeFactory();
    if (!factory_pending) {
      item_->Interrupt(kInterruptNetworkFailed);
      return;
    }
    factory_.Bind(std::move(factory_pending));
    auto [loader_remote, loader_receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
    auto [client_remote, client_receiver] = ipc::CreateInterfacePipe<net::URLLoaderClient>();
    loader_.Bind(std::move(loader_remote));
    client_.Bind(std::move(client_receiver));
    // A loader that goes away before it said how the load ended lost it.
    client_.set_disconnect_handler(base::BindOnce(&Job::OnClientGone, base::Unretained(this)));
    factory_->CreateLoaderAndStart(std::move(loader_receiver), 0, 0, std::move(request),
                                   std::move(client_remote));
  }
  // Reads a response another load started; its source says how it ends.
  void Adopt(StartedResponse response) {
    source_ = std::move(response.source);
    net::URLResponseHead head;
    head.headers = std::move(response.headers);
    head.mime_type = std::move(response.mime_type);
    head.content_length = response.content_length;
    // The response first, then how the load ended (which may be known
    // already); the item may have let go of this job in between.
    base::WeakPtr<Job> self = weak_factory_.GetWeakPtr();
    OnReceiveResponse(std::move(head), std::move(response.body));
    if (!self || !source_) return;
    source_->OnceComplete(base::BindOnce(
        [](base::WeakPtr<Job> job, int error) {
          if (!job || job->completed_) return;
          job->completed_ = true;
          job->item_->OnNetworkComplete(error);
        },
        self));
  }
  void OnReceiveRedirect(net::RedirectInfo info, net::URLResponseHead) override {
    item_->url_chain_.push_back(info.new_url);
    if (!info.new_url.SchemeIsHTTPOrHTTPS()) {
      item_->Interrupt(kInterruptNetworkFailed);
      return;
    }
    loader_->FollowRedirect({}, {}, {}, std::nullopt);
  }
  void OnReceiveResponse(net::URLResponseHead head, ipc::DataPipeConsumerHandle body) override {
    body_ = std::move(body);
    int code = head.headers ? head.headers->response_code() : 200;
    std::string disposition, etag, modified, range;
    int64_t range_start = -1;
    bool has_range = false;
    if (head.headers) {
      disposition = head.headers->GetNormalizedHeader("Content-Disposition").value_or("");
      etag = head.headers->GetNormalizedHeader("ETag").value_or("");
      modified = head.headers->GetNormalizedHeader("Last-Modified").value_or("");
      if (auto value = head.headers->GetNormalizedHeader("Content-Range")) {
        if (auto start = ContentRangeStart(*value)) {
          has_range = true;
          range_start = *start;
        }
      }
    }
    std::string mime = head.mime_type;
    item_->OnResponseStarted(code, std::move(mime), std::move(disposition), std::move(etag),
                             std::move(modified), head.content_length, range_start, has_range);
  }
  void OnComplete(net::URLLoaderCompletionStatus status) override {
    completed_ = true;
    item_->OnNetworkComplete(status.error_code);
  }
  void OnClientGone() {
    if (!completed_) {
      completed_ = true;
      item_->OnNetworkComplete(net::ERR_FAILED);
    }
  }
  void Pause() {
    if (loader_.is_bound()) loader_->PauseReadingBodyFromNet();
  }
  void Unpause() {
    if (loader_.is_bound()) loader_->ResumeReadingBodyFromNet();
  }
  ipc::DataPipeConsumerHandle& body() { return body_; }
  ipc::HandleWatcher& watcher() { return watcher_; }

 private:
  DownloadItem* const item_;
  bool completed_ = false;
  ipc::Remote<net::URLLoaderFactory> factory_;
  ipc::Remote<net::URLLoader> loader_;
  ipc::Receiver<net::URLLoaderClient> client_{this};
  std::unique_ptr<ResponseSource> source_;
  ipc::DataPipeConsumerHandle body_;
  // After the handle it watches.
  ipc::HandleWatcher watcher_;
  base::WeakPtrFactory<Job> weak_factory_{this};
};

DownloadItem::DownloadItem(DownloadManager* manager, uint32_t id, Request request)
    : manager_(manager), id_(id), guid_(NewGuid()), request_(std::move(request)) {
  url_chain_.push_back(request_.url);
  start_time_ = base::Time::Now();
}

DownloadItem::DownloadItem(DownloadManager* manager, Record record)
    : manager_(manager), id_(record.id), guid_(record.guid.empty() ? NewGuid() : record.guid) {
  url_chain_ = std::move(record.url_chain);
  if (!url_chain_.empty()) request_.url = url_chain_.front();
  target_path_ = record.target_path;
  // The bytes an earlier run kept are in the temporary file beside the
  // target, never in the target itself.
  full_path_ = record.current_path == record.target_path ? TemporaryPathFor(record.target_path)
                                                          : record.current_path;
  mime_type_ = record.mime_type;
  original_mime_type_ = record.original_mime_type;
  start_time_ = record.start_time;
  end_time_ = record.end_time;
  etag_ = record.etag;
  last_modified_ = record.last_modified;
  received_bytes_ = record.received_bytes;
  total_bytes_ = record.total_bytes;
  state_ = record.state;
  danger_type_ = record.danger_type;
  last_reason_ = record.interrupt_reason;
  target_asked_ = true;
}

DownloadItem::~DownloadItem() {
  StopNetwork();
  NotifyDestroyed();
}

base::FilePath DownloadItem::TemporaryPathFor(const base::FilePath& target, int attempt) {
  std::string name = "." + target.BaseName().value();
  if (attempt > 0) name += "-" + std::to_string(attempt);
  name += ".partial";
  return target.DirName().Append(name);
}

void DownloadItem::AddObserver(Observer* observer) { observers_.AddObserver(observer); }
void DownloadItem::RemoveObserver(Observer* observer) { observers_.RemoveObserver(observer); }

const base::Url& DownloadItem::GetURL() const {
  static const base::Url* empty = new base::Url();
  return url_chain_.empty() ? *empty : url_chain_.back();
}

bool DownloadItem::CanResume() const {
  // A saved page is written in one go from the document; nothing resumes it.
  if (request_.is_save_page) return false;
  if (request_.method != "GET") return false;
  if (state_ == DownloadState::kInProgress) return paused_;
  if (state_ != DownloadState::kInterrupted) return false;
  if (!GetURL().SchemeIsHTTPOrHTTPS()) return false;
  switch (last_reason_) {
    case kInterruptNetworkFailed:
    case kInterruptNetworkTimeout:
    case kInterruptNetworkDisconnected:
    case kInterruptServerFailed:
    case kInterruptServerNoRange:
    case kInterruptUserShutdown:
    case kInterruptFileNoSpace:
      return true;
    default:
      return false;
  }
}

bool DownloadItem::IsDone() const {
  switch (state_) {
    case DownloadState::kInProgress:
      return false;
    case DownloadState::kComplete:
    case DownloadState::kCancelled:
      return true;
    case DownloadState::kInterrupted:
      return !CanResume();
  }
  return false;
}

int DownloadItem::GetPercentComplete() const {
  if (state_ == DownloadState::kComplete) return 100;
  if (total_bytes_ <= 0) return -1;
  return static_cast<int>(received_bytes_ * 100 / total_bytes_);
}

int64_t DownloadItem::CurrentSpeed() const {
  if (state_ != DownloadState::kInProgress || paused_) return 0;
  return last_speed_;
}

void DownloadItem::SavePageProgress(int64_t received_bytes, int64_t total_bytes) {
  if (!request_.is_save_page || state_ != DownloadState::kInProgress) return;
  received_bytes_ = received_bytes;
  total_bytes_ = total_bytes;
  NotifyUpdated();
}

void DownloadItem::SavePageCompleted(int64_t total_bytes) {
  if (!request_.is_save_page || state_ != DownloadState::kInProgress) return;
  received_bytes_ = total_bytes_ = total_bytes;
  full_path_ = target_path_;
  state_ = DownloadState::kComplete;
  end_time_ = base::Time::Now();
  NotifyUpdated();
}

void DownloadItem::SavePageFailed(int reason) {
  if (!request_.is_save_page) return;
  Interrupt(reason);
}

void DownloadItem::Pause() {
  if (request_.is_save_page) return;
  if (state_ != DownloadState::kInProgress || paused_) return;
  paused_ = true;
  if (job_) {
    job_->watcher().Cancel();
    job_->Pause();
  }
  NotifyUpdated();
}

void DownloadItem::Resume(bool user_resume) {
  if (state_ == DownloadState::kInProgress) {
    if (!paused_) return;
    paused_ = false;
    if (job_) {
      job_->Unpause();
      if (file_ && !opening_ && job_->body().is_valid()) ReadBody();
    }
    NotifyUpdated();
    return;
  }
  if (!CanResume()) return;
  state_ = DownloadState::kInProgress;
  last_reason_ = kInterruptNone;
  paused_ = false;
  body_ended_ = network_done_ = false;
  network_error_ = 0;
  finishing_ = false;
  resuming_ = received_bytes_ > 0;
  end_time_ = base::Time();
  NotifyUpdated();
  StartRequest();
}

void DownloadItem::Cancel(bool user_cancel) {
  if (state_ == DownloadState::kComplete || state_ == DownloadState::kCancelled) return;
  StopNetwork();
  state_ = DownloadState::kCancelled;
  batch_size_ = 0;
  last_reason_ = user_cancel ? kInterruptUserCanceled : kInterruptUserShutdown;
  paused_ = false;
  end_time_ = base::Time::Now();
  // Only the temporary file goes: the target was never touched.
  base::FilePath temporary = full_path_;
  full_path_ = base::FilePath();
  std::shared_ptr<File> file = std::move(file_);
  if (!file) file = std::make_shared<File>();
  if (!temporary.empty()) {
    manager_->file_runner()->PostTask(
        base::BindOnce([](std::shared_ptr<File> f, base::FilePath p) { f->CloseAndDelete(p); },
                       std::move(file), std::move(temporary)));
  }
  NotifyUpdated();
}

void DownloadItem::Remove() {
  if (state_ == DownloadState::kInProgress || state_ == DownloadState::kInterrupted) Cancel(true);
  for (Observer& o : observers_) o.OnDownloadRemoved(this);
  manager_->RemoveItem(this);  // Destroys this.
}

void DownloadItem::StartRequest() {
  net::ResourceRequest request;
  request.url = GetURL();
  if (request_.referrer.is_valid()) request.referrer = request_.referrer;
  if (request_.initiator && request_.initiator->is_valid()) {
    // Like a top-level navigation the document started: a cross-site one
    // takes the Lax cookies of the URL, not the Strict ones.
    request.request_initiator = *request_.initiator;
    request.mode = net::RequestMode::kNavigate;
    request.resource_type = net::ResourceType::kMainFrame;
  }
  for (const auto& [name, value] : request_.headers) request.headers.SetHeader(name, value);
  if (resuming_) {
    request.headers.SetHeader("Range", "bytes=" + std::to_string(received_bytes_) + "-");
    // A changed entity answers 200 with the whole new body.
    const std::string& validator = !etag_.empty() ? etag_ : last_modified_;
    if (!validator.empty()) request.headers.SetHeader("If-Range", validator);
  }
  // A new attempt follows the chain from its last URL.
  if (url_chain_.size() > 1) url_chain_.erase(url_chain_.begin(), url_chain_.end() - 1);
  if (url_chain_.empty()) url_chain_.push_back(request.url);
  job_ = std::make_unique<Job>(this);
  job_->Start(std::move(request));
}

void DownloadItem::StartFromResponse(StartedResponse response) {
  job_ = std::make_unique<Job>(this);
  job_->Adopt(std::move(response));
}

void DownloadItem::OnResponseStarted(int code, std::string mime_type, std::string disposition,
                                     std::string etag, std::string last_modified,
                                     int64_t content_length, int64_t range_start, bool has_range) {
  bool start_over = false;
  if (resuming_) {
    if (code == 206) {
      if (!has_range || range_start != received_bytes_) {
        Interrupt(kInterruptServerNoRange);
        return;
      }
    } else if (code >= 200 && code < 300) {
      start_over = true;
    }
  }
  if (code >= 500) {
    Interrupt(kInterruptServerFailed);
    return;
  }
  if (code < 200 || code >= 300) {
    Interrupt(kInterruptServerBadContent);
    return;
  }
  if (!resuming_ || start_over) {
    content_disposition_ = std::move(disposition);
    if (mime_type_.empty() || start_over) mime_type_ = mime_type;
    if (original_mime_type_.empty()) original_mime_type_ = mime_type;
  }
  etag_ = std::move(etag);
  last_modified_ = std::move(last_modified);
  if (start_over) received_bytes_ = 0;
  total_bytes_ = content_length < 0 ? -1 : content_length + (start_over ? 0 : received_bytes_);
  resuming_ = false;
  if (target_path_.empty()) {
    if (target_asked_) return;
    target_asked_ = true;
    if (!request_.forced_file_path.empty()) {
      DownloadTargetInfo info;
      info.target_path = request_.forced_file_path;
      OnTargetDetermined(std::move(info));
      return;
    }
    DownloadTargetCallback callback =
        base::BindOnce(&DownloadItem::OnTargetDetermined, weak_factory_.GetWeakPtr());
    if (!manager_->GetDelegate()->DetermineTarget(this, &callback)) {
      DownloadTargetInfo info;
      info.target_path = manager_->default_folder().Append(
          net::GenerateFileName(GetURL(), content_disposition_, "", request_.suggested_name,
                                mime_type_, "download")
              .value());
      std::move(callback).Run(std::move(info));
    }
    return;
  }
  OpenFileAndRead(start_over);
}

void DownloadItem::OnTargetDetermined(DownloadTargetInfo info) {
  if (state_ != DownloadState::kInProgress) return;
  danger_type_ = info.danger_type;
  if (info.target_path.empty()) {
    Cancel(info.interrupt_reason == kInterruptUserCanceled || info.interrupt_reason == kInterruptNone);
    return;
  }
  target_path_ = info.target_path;
  NotifyUpdated();
  if (state_ != DownloadState::kInProgress) return;
  OpenFileAndRead(true);
}

void DownloadItem::OpenFileAndRead(bool start_over) {
  bool append = !start_over && !full_path_.empty();
  if (!append && full_path_.empty()) full_path_ = TemporaryPathFor(target_path_);
  if (!file_) file_ = std::make_shared<File>();
  int64_t keep = received_bytes_;
  base::FilePath target = target_path_;
  base::FilePath path = full_path_;
  auto open = [](std::shared_ptr<File> file, base::FilePath target, base::FilePath path,
                 bool append, int64_t keep, bool start_over) -> std::pair<int64_t, base::FilePath> {
    if (append) {
      int64_t size = file->Open(path, true, keep);
      if (size >= 0) return {size, path};
      if (size != -ENOENT) return {size, path};
      // Nothing kept after all: start a new file below.
    } else if (start_over && base::PathExists(path) && !base::IsLink(path)) {
      // A restart of our own attempt: its file is replaced, not appended to.
      unlink(path.value().c_str());
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      base::FilePath candidate = attempt == 0 && !append ? path : TemporaryPathFor(target, attempt);
      int64_t result = file->Open(candidate, false, 0);
      if (result == -EEXIST) continue;
      return {result, candidate};
    }
    return {-EEXIST, path};
  };
  opening_ = true;
  manager_->file_runner()->PostTaskAndReplyWithResult(
      base::BindOnce(open, file_, target, path, append, keep, start_over),
      base::BindOnce(
          [](base::WeakPtr<DownloadItem> item, std::pair<int64_t, base::FilePath> result) {
            if (!item) return;
            item->full_path_ = result.second;
            item->OnFileOpened(result.first);
          },
          weak_factory_.GetWeakPtr()));
}

void DownloadItem::OnFileOpened(int64_t size_or_error) {
  opening_ = false;
  if (state_ != DownloadState::kInProgress) return;
  if (size_or_error < 0) {
    int reason = size_or_error == -EACCES || size_or_error == -EPERM ? kInterruptFileAccessDenied
                 : size_or_error == -ENOSPC                           ? kInterruptFileNoSpace
                                                                      : kInterruptFileFailed;
    Interrupt(reason);
    return;
  }
  if (size_or_error < received_bytes_) {
    // The kept file is shorter than the record says: ask again from there.
    received_bytes_ = size_or_error;
    if (job_) {
      StopNetwork();
      resuming_ = received_bytes_ > 0;
      StartRequest();
      return;
    }
  }
  speed_window_start_ = base::TimeTicks::Now();
  speed_window_bytes_ = 0;
  ReadBody();
}

void DownloadItem::ReadBody() {
  if (!job_ || paused_ || opening_ || body_ended_ || state_ != DownloadState::kInProgress) return;
  bool ended = false;
  for (;;) {
    if (!batch_) {
      if (!spare_batches_.empty()) {
        batch_ = std::move(spare_batches_.back());
        spare_batches_.pop_back();
      } else {
        batch_ = std::make_unique<uint8_t[]>(kWriteBatch);
      }
      batch_size_ = 0;
    }
    if (batch_size_ == kWriteBatch) {
      // A full batch waits for room on the file sequence; its write's end
      // reads on.
      if (writes_in_flight_ >= kMaxWritesInFlight) return;
      PostBatch();
      continue;
    }
    size_t read = 0;
    ipc::DataPipeResult result = job_->body().ReadData(
        std::span<uint8_t>(batch_.get() + batch_size_, kWriteBatch - batch_size_), &read);
    if (result == ipc::DataPipeResult::kOk) {
      batch_size_ += read;
      received_bytes_ += static_cast<int64_t>(read);
      speed_window_bytes_ += static_cast<int64_t>(read);
      continue;
    }
    if (result != ipc::DataPipeResult::kShouldWait) ended = true;
    break;
  }
  if (ended) {
    body_ended_ = true;
    job_->watcher().Cancel();
    if (batch_size_ > 0 && writes_in_flight_ < kMaxWritesInFlight) PostBatch();
    // A batch left over goes when a write ends; the end waits for it.
    if (writes_in_flight_ == 0 && batch_size_ == 0) OnBodyEnded();
    return;
  }
  // Nothing more for now. A part batch goes to the file when the file has
  // nothing else to do or it is big enough to be worth a write of its own;
  // otherwise it waits to fill.
  if (batch_size_ > 0 && writes_in_flight_ < kMaxWritesInFlight &&
      (writes_in_flight_ == 0 || batch_size_ >= kWriteBatch / 4)) {
    PostBatch();
  }
  job_->watcher().Watch(job_->body(), ipc::kSignalReadable | ipc::kSignalPeerClosed,
                        base::BindRepeating(
                            [](DownloadItem* item, ipc::DataPipeResult, ipc::HandleSignalsState) {
                              item->ReadBody();
                            },
                            base::Unretained(this)));
  job_->watcher().Arm();
}

void DownloadItem::PostBatch() {
  ++writes_in_flight_;
  size_t size = batch_size_;
  batch_size_ = 0;
  manager_->file_runner()->PostTaskAndReplyWithResult(
      base::BindOnce(
          [](std::shared_ptr<File> file, std::unique_ptr<uint8_t[]> data, size_t size) {
            bool ok = file->Write(data.get(), size);
            return std::make_pair(ok, std::move(data));
          },
          file_, std::move(batch_), size),
      base::BindOnce(
          [](base::WeakPtr<DownloadItem> item, std::pair<bool, std::unique_ptr<uint8_t[]>> result) {
            if (item) item->OnWritten(result.first, std::move(result.second));
          },
          weak_factory_.GetWeakPtr()));
}

void DownloadItem::OnWritten(bool ok, std::unique_ptr<uint8_t[]> batch) {
  --writes_in_flight_;
  // The buffers go round instead of being made anew for every batch.
  if (batch && spare_batches_.size() < kMaxWritesInFlight) spare_batches_.push_back(std::move(batch));
  if (state_ != DownloadState::kInProgress) return;
  if (!ok) {
    Interrupt(kInterruptFileFailed);
    return;
  }
  base::TimeTicks now = base::TimeTicks::Now();
  base::TimeDelta elapsed = now - speed_window_start_;
  if (elapsed >= base::TimeDelta::FromSeconds(1)) {
    last_speed_ = static_cast<int64_t>(speed_window_bytes_ / elapsed.InSecondsF());
    speed_window_start_ = now;
    speed_window_bytes_ = 0;
  }
  // Progress is told every so often, not for every write: a fast download
  // would otherwise spend its time telling script about itself. What is
  // not told now is told when the interval ends, so the last bytes before
  // a stall are never kept back.
  if (last_progress_notice_.is_null() || now - last_progress_notice_ >= kProgressInterval) {
    last_progress_notice_ = now;
    NotifyUpdated();
    if (state_ != DownloadState::kInProgress) return;
  } else if (!progress_notice_pending_) {
    progress_notice_pending_ = true;
    base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(
        FROM_HERE,
        base::BindOnce(
            [](base::WeakPtr<DownloadItem> item) {
              if (!item) return;
              item->progress_notice_pending_ = false;
              if (item->state_ != DownloadState::kInProgress) return;
              item->last_progress_notice_ = base::TimeTicks::Now();
              item->NotifyUpdated();
            },
            weak_factory_.GetWeakPtr()),
        kProgressInterval - (now - last_progress_notice_));
  }
  if (body_ended_) {
    if (batch_size_ > 0) {
      PostBatch();
      return;
    }
    if (writes_in_flight_ == 0) OnBodyEnded();
    return;
  }
  ReadBody();
}

void DownloadItem::OnBodyEnded() {
  body_ended_ = true;
  if (job_) job_->watcher().Cancel();
  MaybeFinish();
}

void DownloadItem::OnNetworkComplete(int error) {
  network_done_ = true;
  network_error_ = error;
  if (error != net::OK && state_ == DownloadState::kInProgress && !FileBusy()) {
    // Whatever reached the pipe before the failure is kept in the file
    // first, so a resume asks only for the rest.
    if (job_ && job_->body().is_valid() && file_) {
      MaybeFinish();
      return;
    }
    Interrupt(kInterruptNetworkFailed);
    return;
  }
  MaybeFinish();
}

void DownloadItem::MaybeFinish() {
  if (state_ != DownloadState::kInProgress || finishing_ || FileBusy()) return;
  if (!network_done_) return;
  if (!body_ended_) {
    // The loader said how it ended; read what is left of the body first.
    if (job_ && job_->body().is_valid() && file_) ReadBody();
    else if (network_error_ != net::OK) Interrupt(kInterruptNetworkFailed);
    return;
  }
  if (network_error_ != net::OK || (total_bytes_ >= 0 && received_bytes_ != total_bytes_)) {
    Interrupt(network_error_ == net::ERR_TIMED_OUT ? kInterruptNetworkTimeout : kInterruptNetworkFailed);
    return;
  }
  finishing_ = true;
  job_.reset();
  manager_->file_runner()->PostTaskAndReplyWithResult(
      base::BindOnce([](std::shared_ptr<File> file, base::FilePath from,
                        base::FilePath to) { return file->CloseAndRename(from, to); },
                     file_, full_path_, target_path_),
      base::BindOnce(&DownloadItem::OnRenamed, weak_factory_.GetWeakPtr()));
}

void DownloadItem::OnRenamed(bool ok) {
  finishing_ = false;
  if (state_ != DownloadState::kInProgress) return;
  if (!ok) {
    Interrupt(kInterruptFileFailed);
    return;
  }
  file_.reset();
  full_path_ = target_path_;
  state_ = DownloadState::kComplete;
  if (total_bytes_ < 0) total_bytes_ = received_bytes_;
  end_time_ = base::Time::Now();
  NotifyUpdated();
}

void DownloadItem::Interrupt(int reason) {
  if (state_ != DownloadState::kInProgress) return;
  StopNetwork();
  state_ = DownloadState::kInterrupted;
  last_reason_ = reason;
  paused_ = false;
  end_time_ = base::Time::Now();
  if (file_ && batch_ && batch_size_ > 0) {
    // Bytes read but not yet written are counted as received: they go to
    // the file before it closes, so a resume asks only for the rest.
    manager_->file_runner()->PostTask(base::BindOnce(
        [](std::shared_ptr<File> file, std::unique_ptr<uint8_t[]> data, size_t size) {
          file->Write(data.get(), size);
        },
        file_, std::move(batch_), batch_size_));
  }
  batch_size_ = 0;
  if (file_) {
    // The bytes so far stay in the temporary file for a resume.
    manager_->file_runner()->PostTask(
        base::BindOnce([](std::shared_ptr<File> file) { file->CloseNow(); }, std::move(file_)));
  }
  if (!CanResume() && !full_path_.empty() && full_path_ != target_path_) {
    // Nothing can come of it: do not leave the partial file behind.
    manager_->file_runner()->PostTask(base::BindOnce(
        [](base::FilePath path) { unlink(path.value().c_str()); }, full_path_));
    full_path_ = base::FilePath();
  }
  NotifyUpdated();
}

void DownloadItem::StopNetwork() {
  if (job_) job_->watcher().Cancel();
  job_.reset();
}

void DownloadItem::NotifyUpdated() {
  base::WeakPtr<DownloadItem> self = weak_factory_.GetWeakPtr();
  for (Observer& o : observers_) {
    o.OnDownloadUpdated(this);
    if (!self) return;
  }
}

void DownloadItem::NotifyDestroyed() {
  for (Observer& o : observers_) o.OnDownloadDestroyed(this);
}

}  // namespace platform::content
