#include "platform/net/file_url_loader.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "platform/base/thread_pool.h"
#include "platform/base/time.h"
#include "platform/base/weak_ptr.h"
#include "platform/net/http_byte_range.h"
#include "platform/net/mime_sniffer.h"
#include "platform/net/mime_util.h"
#include "platform/net/names.h"
#include "platform/net/net_errors.h"

namespace platform::net {
namespace {

int ErrorForErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ERR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERR_ACCESS_DENIED;
    case ENOMEM:
    case EMFILE:
    case ENFILE:
      return ERR_INSUFFICIENT_RESOURCES;
    case ECANCELED:
      return ERR_ABORTED;
    default:
      return ERR_FAILED;
  }
}

// What the pool sequence prepares and the loader's thread sends.
struct Prepared {
  // Inputs.
  ResourceRequest request;
  std::shared_ptr<HttpResponseHeaders> headers;
  FileBodyResolver resolve;
  // Outputs.
  int error = OK;
  URLResponseHead head;
  ipc::DataPipeConsumerHandle consumer;
  ipc::DataPipeProducerHandle producer;
  // The rest of the body to stream; absent when everything was written.
  std::unique_ptr<ipc::DataSource> source;
  uint64_t total = 0;
};

// Reads `length` bytes at `at` (an absolute file offset) through `source`,
// into `out` (resized) or discarded; 0 or a network error.
int ReadExactly(ipc::DataSource* source, uint64_t at, uint64_t length,
                std::vector<uint8_t>* out) {
  std::vector<uint8_t> scratch;
  if (out) {
    out->resize(static_cast<size_t>(length));
  } else {
    scratch.resize(static_cast<size_t>(std::min<uint64_t>(length, 64 * 1024)));
  }
  uint64_t done = 0;
  while (done < length) {
    std::span<uint8_t> into =
        out ? std::span<uint8_t>(out->data() + done, static_cast<size_t>(length - done))
            : std::span<uint8_t>(scratch.data(),
                                 static_cast<size_t>(std::min<uint64_t>(length - done,
                                                                        scratch.size())));
    ipc::DataSource::ReadResult result = source->Read(at + done, into);
    if (!result.ok()) return ErrorForErrno(result.error);
    if (result.bytes_read == 0) return ERR_FAILED;
    done += result.bytes_read;
  }
  return OK;
}

void Fail(Prepared* p, int error, ipc::FilteredDataSource* filtered) {
  // The checker never saw its range: no end-of-data check.
  if (filtered) filtered->DropObserver();
  p->error = error;
  p->source.reset();
  p->consumer.reset();
  p->producer.reset();
}

// The whole start of a load, on its pool sequence.
void Prepare(Prepared* p) {
  p->head.request_start = p->head.response_start = base::TimeTicks::Now();
  p->head.request_time = p->head.response_time = base::Time::Now();
  if (!p->headers) p->headers = HttpResponseHeaders::Create(names::kDefaultStatusLine);
  p->head.headers = p->headers;

  base::FilePath path;
  if (!base::FileUrlToFilePath(p->request.url, &path)) return Fail(p, ERR_FAILED, nullptr);
  FileBody body;
  if (int error = std::move(p->resolve).Run(path, &body); error != OK) {
    return Fail(p, error, nullptr);
  }

  std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe();
  if (!pipe) return Fail(p, ERR_FAILED, nullptr);
  p->consumer = std::move(pipe->consumer);
  p->producer = std::move(pipe->producer);

  auto file_source = std::make_unique<ipc::FileDataSource>(std::move(body.file));
  ipc::FileDataSource* file = file_source.get();
  BlockChecker* checker = body.checker.get();
  ipc::FilteredDataSource* filtered = nullptr;
  if (body.checker) {
    auto wrapped = std::make_unique<ipc::FilteredDataSource>(std::move(file_source),
                                                             std::move(body.checker));
    filtered = wrapped.get();
    p->source = std::move(wrapped);
  } else {
    p->source = std::move(file_source);
  }
  if (file->error() != 0) return Fail(p, ErrorForErrno(file->error()), filtered);

  // The first bytes, for the MIME type and often the whole answer.
  const uint64_t size = body.size;
  std::vector<uint8_t> sniffed;
  if (int error = ReadExactly(p->source.get(), body.offset, std::min<uint64_t>(size, kFileSniffSize),
                              &sniffed);
      error != OK) {
    return Fail(p, error, filtered);
  }
  uint64_t shown = sniffed.size();

  // One satisfiable range, or the whole body.
  uint64_t first = 0;
  uint64_t total = size;
  std::optional<HttpByteRange> range;
  if (std::optional<std::string> value = p->request.headers.GetHeader(names::kRange)) {
    std::vector<HttpByteRange> ranges;
    if (!ParseRangeHeader(*value, &ranges) || ranges.size() != 1 ||
        !ranges[0].ComputeBounds(static_cast<int64_t>(size))) {
      return Fail(p, ERR_REQUEST_RANGE_NOT_SATISFIABLE, filtered);
    }
    range = ranges[0];
    first = static_cast<uint64_t>(range->first_byte_position());
    total = static_cast<uint64_t>(range->length());
  }
  p->total = total;
  p->head.content_length = static_cast<int64_t>(total);

  // What the sniffed bytes already hold of the answer goes at once; a pipe
  // of at least kFileSniffSize bytes takes it whole.
  uint64_t position = first;
  uint64_t remaining = total;
  if (sniffed.size() > first) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(sniffed.size() - first, total));
    size_t written = 0;
    if (count > 0) {
      ipc::DataPipeResult result = p->producer.WriteData(
          std::span<const uint8_t>(sniffed.data() + first, count), &written);
      if (result != ipc::DataPipeResult::kOk || written != count) {
        return Fail(p, ERR_FAILED, filtered);
      }
    }
    position = sniffed.size();
    remaining = total - count;
  }

  // MIME type: from the request's path, else from the bytes.
  std::string mime_type;
  if (!GetMimeTypeFromFile(body.mime_path, &mime_type)) {
    SniffMimeType(std::string_view(reinterpret_cast<const char*>(sniffed.data()), sniffed.size()),
                  p->request.url, "", ForceSniffFileUrlsForHtml::kDisabled, &mime_type);
    p->head.did_mime_sniff = true;
  }
  p->head.mime_type = mime_type;
  // The creator's own type wins.
  if (!p->headers->HasHeader(names::kContentType)) {
    p->headers->AddHeader(names::kContentType, mime_type);
  }
  // Part of the body is not the whole of it: a 200 says it is.
  if (range && p->headers->response_code() == 200) {
    p->headers->ReplaceStatusLine(names::kPartialContentStatusLine);
    p->headers->SetHeader(names::kContentRange,
                          ContentRangeHeaderValue(*range, static_cast<int64_t>(size)));
  }

  // A checker sees every byte of the block streaming starts in before the
  // first streamed one. The sniff showed it [0, shown); if the start block
  // begins after that, the block in progress is finished first (the rest of
  // the first block when blocks are larger than the sniff), then the start
  // block is caught up from its beginning.
  if (checker && remaining > 0) {
    const uint64_t block = checker->block_size();
    const uint64_t start_block = position / block;
    uint64_t catch_up = shown;
    if (start_block * block > shown) {
      const uint64_t block_end = std::min<uint64_t>((shown + block - 1) / block * block, size);
      if (block_end > shown) {
        if (int error = ReadExactly(p->source.get(), body.offset + shown, block_end - shown,
                                    nullptr);
            error != OK) {
          return Fail(p, error, filtered);
        }
        shown += block_end - shown;
      }
      checker->SetCurrentBlock(static_cast<int64_t>(start_block));
      catch_up = start_block * block;
    }
    if (position > catch_up) {
      if (int error = ReadExactly(p->source.get(), body.offset + catch_up, position - catch_up,
                                  nullptr);
          error != OK) {
        return Fail(p, error, filtered);
      }
      shown += position - catch_up;
    }
  }
  if (checker) checker->SetRange(body.offset + position, shown, body.offset + size);

  if (remaining == 0) {
    // Released here, where blocking is allowed: the checker's end check.
    p->source.reset();
    return;
  }
  file->SetRange(body.offset + position, body.offset + position + remaining);
}

class FileBodyLoader;

// A loader lives until its client and its page's end of the loader pipe
// are both gone; a page may hold a completed load's pipe to its own end.
std::set<FileBodyLoader*>& LiveLoaders() {
  thread_local std::set<FileBodyLoader*> live;
  return live;
}

class FileBodyLoader : public URLLoader {
 public:
  FileBodyLoader(ResourceRequest request, PendingReceiver<URLLoader> loader,
                 PendingRemote<URLLoaderClient> client,
                 std::shared_ptr<HttpResponseHeaders> headers, FileBodyResolver resolve)
      : receiver_(this) {
    LiveLoaders().insert(this);
    if (loader.is_valid() && receiver_.Bind(std::move(loader))) {
      receiver_.set_disconnect_handler(
          base::BindOnce(&FileBodyLoader::OnConnectionLost, base::Unretained(this)));
    }
    client_.Bind(std::move(client));
    client_.set_disconnect_handler(
        base::BindOnce(&FileBodyLoader::OnClientGone, base::Unretained(this)));
    auto prepared = std::make_shared<Prepared>();
    prepared->request = std::move(request);
    prepared->headers = std::move(headers);
    prepared->resolve = std::move(resolve);
    base::ThreadPool* pool = base::ThreadPool::Get();
    CHECK(pool);
    busy_ = true;
    pool->CreateSequencedTaskRunner()->PostTaskAndReply(
        FROM_HERE, base::BindOnce([](std::shared_ptr<Prepared> p) { Prepare(p.get()); }, prepared),
        base::BindOnce(&FileBodyLoader::OnPrepared, weak_factory_.GetWeakPtr(), prepared));
  }

  ~FileBodyLoader() override { LiveLoaders().erase(this); }

  // A file never redirects, and there is no network to pace.
  void FollowRedirect(std::vector<std::string>, HttpRequestHeaders, HttpRequestHeaders,
                      std::optional<base::Url>) override {}

 private:
  void OnPrepared(std::shared_ptr<Prepared> p) {
    busy_ = false;
    if (p->error != OK) return Complete(URLLoaderCompletionStatus(p->error));
    total_ = p->total;
    if (client_.is_bound()) {
      client_->OnReceiveResponse(std::move(p->head), std::move(p->consumer));
    }
    if (!p->source) return OnFileWritten(ipc::DataPipeResult::kOk);
    producer_ = std::make_unique<ipc::DataPipeProducer>(std::move(p->producer));
    producer_->Write(std::move(p->source),
                     base::BindOnce(&FileBodyLoader::OnFileWritten, base::Unretained(this)));
  }

  void OnFileWritten(ipc::DataPipeResult result) {
    producer_.reset();
    if (result != ipc::DataPipeResult::kOk) return Complete(URLLoaderCompletionStatus(ERR_FAILED));
    URLLoaderCompletionStatus status(OK);
    status.encoded_data_length = status.encoded_body_length = status.decoded_body_length =
        static_cast<int64_t>(total_);
    Complete(status);
  }

  void Complete(URLLoaderCompletionStatus status) {
    status.completion_time = base::TimeTicks::Now();
    if (client_.is_bound()) client_->OnComplete(status);
    client_.reset();
    MaybeDelete();
  }

  void OnConnectionLost() {
    receiver_.reset();
    MaybeDelete();
  }

  // The client may go while the body is still read: a navigation hands
  // the body's consumer to the renderer and drops its client when the
  // document commits. The writing goes on until the body is whole or its
  // reader closes the consumer.
  void OnClientGone() {
    client_.reset();
    MaybeDelete();
  }

  void MaybeDelete() {
    if (!busy_ && !producer_ && !client_.is_bound() && !receiver_.is_bound()) delete this;
  }

  ipc::Receiver<URLLoader> receiver_;
  ipc::Remote<URLLoaderClient> client_;
  std::unique_ptr<ipc::DataPipeProducer> producer_;
  uint64_t total_ = 0;
  bool busy_ = false;
  // A loader deleted at the end of the loop may still be preparing.
  base::WeakPtrFactory<FileBodyLoader> weak_factory_{this};
};

}  // namespace

int ResolvePlainFile(const base::FilePath& path, FileBody* body) {
  const int fd = open(path.value().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrorForErrno(errno);
  ipc::ScopedFd file(fd);
  struct stat info;
  if (fstat(fd, &info) != 0) return ErrorForErrno(errno);
  // A folder has no body; listings are not served.
  if (!S_ISREG(info.st_mode)) return ERR_FILE_NOT_FOUND;
  body->file = std::move(file);
  body->offset = 0;
  body->size = static_cast<uint64_t>(info.st_size);
  body->mime_path = path;
  return OK;
}

void StartFileBodyLoader(ResourceRequest request, PendingReceiver<URLLoader> loader,
                         PendingRemote<URLLoaderClient> client,
                         std::shared_ptr<HttpResponseHeaders> headers, FileBodyResolver resolve) {
  new FileBodyLoader(std::move(request), std::move(loader), std::move(client), std::move(headers),
                     std::move(resolve));
}

void CreateFileURLLoader(ResourceRequest request, PendingReceiver<URLLoader> loader,
                         PendingRemote<URLLoaderClient> client,
                         std::shared_ptr<HttpResponseHeaders> headers) {
  StartFileBodyLoader(std::move(request), std::move(loader), std::move(client), std::move(headers),
                      base::BindOnce(&ResolvePlainFile));
}

void DeleteFileLoadersOnThisThread() {
  // One at a time: each leaves the set as it goes.
  while (!LiveLoaders().empty()) delete *LiveLoaders().begin();
}

}  // namespace platform::net
