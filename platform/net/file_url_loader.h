// Loading file: URLs, and the body loader that serves a run of bytes of a
// file as a URL response: byte ranges (RFC 9110 §14), a MIME type from the
// extension or sniffed from the first bytes, and, for readers that check
// what they serve, every byte read shown to a block checker in file order.
//
// A load runs its file access on a sequence of its own in the thread pool
// (which must be started); its pipe ends (loader and client) stay on the
// thread that started it, which needs a run loop.
//
// What a response carries: the head with the header object handed in (a
// "200 OK" one when none), its Content-Type set from the MIME type when it
// has none, and for a range a 200 turned into 206 with Content-Range; the
// body in a data pipe; a completion of 0 with the byte count, or an error:
//   the URL is not a file URL that names a path        -2
//   no such file, or a folder                            -6
//   no permission                                        -10
//   a Range header with more than one range, or one not satisfiable
//   (an empty file satisfies none)                       -328
//   the body cannot be written                           -2
#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/callback.h"
#include "platform/base/file_path.h"
#include "platform/ipc/data_pipe_producer.h"
#include "platform/ipc/scoped_fd.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/url_loader_interfaces.h"

namespace platform::net {

// The most bytes read for MIME sniffing, and so the most written to the
// pipe before streaming starts.
inline constexpr size_t kFileSniffSize = 1024;

// Shown every byte read from the file, in order, by the pool sequence that
// reads; knows its blocks. Before streaming it is told the block the range
// starts in (after being shown the bytes of earlier blocks it must finish)
// and then the range; its OnDone runs when the source is released after
// the last read, and never when the load fails before the range was set.
class BlockChecker : public ipc::FilteredDataSource::Observer {
 public:
  virtual uint64_t block_size() const = 0;
  virtual void SetCurrentBlock(int64_t index) = 0;
  // The absolute offset of the first streamed byte, the number of bytes
  // shown before streaming, and the absolute offset just past the data.
  virtual void SetRange(uint64_t range_start, uint64_t shown_before, uint64_t data_end) = 0;
};

// The bytes a load serves.
struct FileBody {
  ipc::ScopedFd file;
  // The run of the file that is the body: [offset, offset + size).
  uint64_t offset = 0;
  uint64_t size = 0;
  // The path whose extension names the MIME type.
  base::FilePath mime_path;
  // Absent when the bytes are not checked.
  std::unique_ptr<BlockChecker> checker;
};

// Finds the body of the file at `path` (run on the load's pool sequence,
// where it may block): 0 with `body` filled, or a network error.
using FileBodyResolver = base::OnceCallback<int(const base::FilePath& path, FileBody* body)>;

// The plain file at `path`, whole; -6 for a folder or a missing file.
int ResolvePlainFile(const base::FilePath& path, FileBody* body);

// Starts a load of `request` (a file: URL) whose body `resolve` finds.
void StartFileBodyLoader(ResourceRequest request, PendingReceiver<URLLoader> loader,
                         PendingRemote<URLLoaderClient> client,
                         std::shared_ptr<HttpResponseHeaders> headers, FileBodyResolver resolve);

// A load of a plain file: URL.
void CreateFileURLLoader(ResourceRequest request, PendingReceiver<URLLoader> loader,
                         PendingRemote<URLLoaderClient> client,
                         std::shared_ptr<HttpResponseHeaders> headers = nullptr);

// Deletes the file loaders of the calling thread that are still alive, in
// flight or waiting for their page to close a completed load: at the end of
// a thread's loop nothing would hear those pipes close any more.
void DeleteFileLoadersOnThisThread();

}  // namespace platform::net
