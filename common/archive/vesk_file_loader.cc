/*
 * Turns a requested path into a FileBody: an open descriptor, an offset, a size and, for packed
 * entries with integrity data, a block checker. Both StartVeskFileLoader and the factory lead to
 * ResolveVeskFileBody, which they hand to the platform's loader as a callback. That function
 * splits the path, finds the archive in the shared cache and picks between plain file, side-folder
 * copy and a window into the archive.
 */
#include "common/archive/vesk_file_loader.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "common/archive/vesk_archive.h"
#include "common/archive/vesk_block_validator.h"
#include "common/archive/vesk_cache.h"
#include "platform/net/names.h"
#include "platform/net/net_errors.h"

namespace brivanel {
namespace {

namespace net = platform::net;
using platform::base::FilePath;

class VeskBlockChecker : public net::BlockChecker {
 public:
  // Members are initialised in declaration order, so block_size_ is read before validator_ takes
  // the integrity record by move. Keep it declared first.
  VeskBlockChecker(VeskIntegrity integrity, int descriptor)
      : block_size_(static_cast<uint64_t>(integrity.block_size)),
        validator_(std::move(integrity), descriptor) {}

  uint64_t block_size() const override { return block_size_; }
  // The narrowing loses nothing for entries from HeaderTree: their size is read as an int and
  // their block size is at least 1, so a block index stays below 2^31.
  void SetCurrentBlock(int64_t index) override {
    validator_.SetCurrentBlock(static_cast<int32_t>(index));
  }
  void SetRange(uint64_t range_start, uint64_t shown_before, uint64_t data_end) override {
    validator_.SetRange(range_start, shown_before, data_end);
  }
  void OnRead(std::span<const uint8_t> bytes) override { validator_.OnRead(bytes); }
  void OnDone() override { validator_.OnDone(); }

 private:
  const uint64_t block_size_;
  VeskBlockValidator validator_;
};

// Leaves `file` untouched on failure. EACCES is reported as access denied, and any other errno as
// not found.
int OpenForReading(const FilePath& path, platform::ipc::ScopedFd* file) {
  const int fd = open(path.value().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES ? net::ERR_ACCESS_DENIED : net::ERR_FILE_NOT_FOUND;
  *file = platform::ipc::ScopedFd(fd);
  return net::OK;
}

}  // namespace

std::unique_ptr<net::BlockChecker> CreateVeskBlockChecker(VeskIntegrity integrity,
                                                          int descriptor) {
  return std::make_unique<VeskBlockChecker>(std::move(integrity), descriptor);
}

int ResolveVeskFileBody(const FilePath& path, net::FileBody* body) {
  FilePath archive_path, inner_path;
  if (!SplitVeskPath(path, &archive_path, &inner_path, /*allow_root=*/false)) {
    return net::ResolvePlainFile(path, body);
  }
  std::shared_ptr<VeskArchive> archive = GetOrOpenVeskArchive(archive_path);
  VeskFileInfo info;
  if (!archive || !archive->GetFileInfo(inner_path, &info)) return net::ERR_FILE_NOT_FOUND;
  // The MIME type follows the path the page asked for.
  body->mime_path = path;
  // Set before the branch, so an unpacked entry also reports the size listed in the header, not
  // that of the file on disk.
  body->size = info.size;
  if (info.unpacked) {
    // Read from the side folder, never checked.
    FilePath real;
    if (!archive->CopyFileOut(inner_path, &real)) return net::ERR_FILE_NOT_FOUND;
    body->offset = 0;
    return OpenForReading(real, &body->file);
  }
  body->offset = info.offset;
  if (int error = OpenForReading(archive->path(), &body->file); error != net::OK) return error;
  if (info.integrity) {
    // The body and the checker each close the descriptor they own, so the checker gets a
    // duplicate; sharing one number would close it twice.
    const int own = fcntl(body->file.get(), F_DUPFD_CLOEXEC, 0);
    if (own < 0) return net::ERR_INSUFFICIENT_RESOURCES;
    body->checker = CreateVeskBlockChecker(std::move(*info.integrity), own);
  }
  return net::OK;
}

void StartVeskFileLoader(net::ResourceRequest request,
                         net::PendingReceiver<net::URLLoader> loader,
                         net::PendingRemote<net::URLLoaderClient> client,
                         std::shared_ptr<net::HttpResponseHeaders> headers) {
  // The path is not touched here: resolving blocks on file access, so it is left to the callback.
  net::StartFileBodyLoader(std::move(request), std::move(loader), std::move(client),
                           std::move(headers),
                           platform::base::BindOnce(&ResolveVeskFileBody));
}

net::PendingRemote<net::URLLoaderFactory> VeskFileLoaderFactory::Create() {
  auto [remote, receiver] = platform::ipc::CreateInterfacePipe<net::URLLoaderFactory>();
  if (!remote) return {};
  // Nothing here keeps a pointer to the new factory; its lifetime is left to the self-deleting
  // base class.
  new VeskFileLoaderFactory(std::move(receiver));
  return std::move(remote);
}

void VeskFileLoaderFactory::CreateLoaderAndStart(net::PendingReceiver<net::URLLoader> loader,
                                                 int32_t, uint32_t, net::ResourceRequest request,
                                                 net::PendingRemote<net::URLLoaderClient> client) {
  StartVeskFileLoader(std::move(request), std::move(loader), std::move(client),
                      net::HttpResponseHeaders::Create(net::names::kDefaultStatusLine));
}

}  // namespace brivanel
