// A 64 MiB archive entry served through the archive file loader, with and
// without block checking, against the same bytes as a plain file through
// the file loader; each load read to its end by a client over its pipes.
// bench/file_loader prints the ratios.
#include <fcntl.h>
#include <signal.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "common/archive/vesk_file_loader.h"
#include "common/archive/vesk_format.h"
#include "platform/base/file_util.h"
#include "platform/base/run_loop.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/thread_pool.h"
#include "platform/base/url.h"
#include "platform/net/file_url_loader.h"
#include "platform/net/test_url_loader_client.h"
#include "tools/vesk/vesk_pack.h"

namespace {

namespace net = platform::net;
using platform::base::FilePath;

// The entry divides evenly into 16 blocks of 4 MiB, so there is no short last block.
constexpr size_t kEntry = 64u << 20;
constexpr int32_t kBlock = 4 << 20;

// Writes the same bytes twice, once as a plain file and once in a folder packed into an archive,
// so the loads differ only in how the bytes are served.
struct Fixture {
  Fixture() {
    signal(SIGPIPE, SIG_IGN);
    platform::base::ThreadPool::StartDefault(4);
    temp.CreateUniqueTempDir();
    data.resize(kEntry);
    // A fixed pattern that needs no random source: i = 1 gives 131 >> 7 = 1 and i = 100 gives
    // 13100 >> 7 = 102, with just the low byte kept.
    for (size_t i = 0; i < kEntry; ++i) data[i] = static_cast<char>((i * 131) >> 7);
    const FilePath folder = temp.GetPath().Append("app");
    platform::base::CreateDirectory(folder);
    plain = temp.GetPath().Append("entry.bin");
    platform::base::WriteFile(plain, data);
    platform::base::WriteFile(folder.Append("entry.bin"), data);
    brivanel::vesk_tool::PackOptions options;
    options.source = folder;
    options.output = temp.GetPath().Append("app.vesk");
    options.block_size = kBlock;
    // Pack reports success as an empty result; Load checks this flag before it times anything.
    ok = brivanel::vesk_tool::Pack(options).empty();
    // The entry is addressed as if the archive were a directory: app.vesk/entry.bin.
    entry = options.output.Append("entry.bin");
    // The hashes are computed here from the bytes in memory, one for the whole entry and one per
    // block, in file order.
    integrity.algorithm = brivanel::VeskAlgorithm::kSha256;
    integrity.hash = brivanel::vesk::Sha256Hex(data);
    integrity.block_size = kBlock;
    for (size_t at = 0; at < kEntry; at += kBlock) {
      integrity.blocks.push_back(
          brivanel::vesk::Sha256Hex(std::string_view(data).substr(at, kBlock)));
    }
  }
  platform::base::SingleThreadTaskExecutor executor;
  platform::base::ScopedTempDir temp;
  std::string data;
  FilePath plain, entry;
  brivanel::VeskIntegrity integrity;
  bool ok = false;
};

// Built on the first call and never deleted. Load calls this before its timed loop, so packing and
// hashing stay out of the figures.
Fixture& Get() {
  static Fixture* fixture = new Fixture;
  return *fixture;
}

enum class Kind { kPlainFile, kArchive, kArchiveChecked };

void Load(benchmark::State& state, Kind kind) {
  Fixture& f = Get();
  if (!f.ok) return state.SkipWithError("pack");
  for (auto _ : state) {
    net::TestURLLoaderClient client;
    // The body is not kept; the check after the run needs just its size.
    client.set_keep_body(false);
    auto [loader, loader_receiver] = platform::ipc::CreateInterfacePipe<net::URLLoader>();
    net::ResourceRequest request;
    request.url = platform::base::FilePathToFileUrl(kind == Kind::kPlainFile ? f.plain : f.entry);
    switch (kind) {
      case Kind::kPlainFile:
        net::CreateFileURLLoader(std::move(request), std::move(loader_receiver),
                                 client.CreateRemote());
        break;
      case Kind::kArchive:
        brivanel::StartVeskFileLoader(std::move(request), std::move(loader_receiver),
                                      client.CreateRemote(), nullptr);
        break;
      case Kind::kArchiveChecked:
        // As a checked archive serves it.
        net::StartFileBodyLoader(
            std::move(request), std::move(loader_receiver), client.CreateRemote(), nullptr,
            platform::base::BindOnce(
                [](brivanel::VeskIntegrity integrity, const FilePath& path, net::FileBody* body) {
                  // Resolves the path to the file body first. The checker is attached only on
                  // success, because it needs the file that was opened; an error is returned
                  // unchanged.
                  int error = brivanel::ResolveVeskFileBody(path, body);
                  if (error == 0) {
                    // The checker gets a descriptor of its own, so closing one leaves the other
                    // usable. Duplicates still share one file offset.
                    body->checker = brivanel::CreateVeskBlockChecker(
                        std::move(integrity), fcntl(body->file.get(), F_DUPFD_CLOEXEC, 0));
                  }
                  return error;
                },
                f.integrity));
        // The lambda takes the hashes by value and moves from its own parameter, so the fixture's
        // set stays whole for the next iteration.
        break;
    }
    // A load counts only if it ran to completion without an error and delivered the full 64 MiB; a
    // short body would otherwise look like a fast one.
    if (!client.RunUntilComplete() || client.completion_status().error_code != 0 ||
        client.body_size() != kEntry) {
      return state.SkipWithError("load");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kEntry));
}

void BM_FileLoaderPlainFile(benchmark::State& state) { Load(state, Kind::kPlainFile); }
void BM_FileLoaderArchiveEntry(benchmark::State& state) { Load(state, Kind::kArchive); }
void BM_FileLoaderArchiveEntryChecked(benchmark::State& state) {
  Load(state, Kind::kArchiveChecked);
}
BENCHMARK(BM_FileLoaderPlainFile)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileLoaderArchiveEntry)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileLoaderArchiveEntryChecked)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
