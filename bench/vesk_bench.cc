// Archives: how long opening an archive takes (reading and parsing its
// header) for a 10,000-entry archive, how long lookups and whole-entry
// reads take once it is open, and how long streaming a 50 MB entry in
// 64 KiB reads takes with and without its block hashes checked.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/archive/vesk_archive.h"
#include "common/archive/vesk_block_reader.h"
#include "platform/base/file_util.h"
#include "platform/base/logging.h"
#include "platform/base/scoped_temp_dir.h"
#include "tools/vesk/vesk_pack.h"

namespace {

using platform::base::FilePath;

// 10,000 files of 100 bytes in 100 folders, packed once per process.
const FilePath& TenThousandEntryArchive() {
  // A function-local static runs the lambda once, on the first call, so both benchmarks that use
  // this archive share one packing. The temp folder object is never deleted, so its destructor
  // cannot run while the archive is still being read.
  static const FilePath* archive = [] {
    auto* dir = new platform::base::ScopedTempDir;
    CHECK(dir->CreateUniqueTempDir());
    const FilePath source = dir->GetPath().Append("app");
    for (int d = 0; d < 100; ++d) {
      const FilePath folder = source.Append("dir" + std::to_string(d));
      CHECK(platform::base::CreateDirectory(folder));
      for (int f = 0; f < 100; ++f) {
        CHECK(platform::base::WriteFile(folder.Append("file" + std::to_string(f) + ".js"),
                                        std::string(100, 'x')));
      }
    }
    brivanel::vesk_tool::PackOptions options;
    options.source = source;
    options.output = dir->GetPath().Append("app.vesk");
    // An empty string is taken as success; any other text ends the run here with that text.
    CHECK_EQ(brivanel::vesk_tool::Pack(options), "");
    return new FilePath(options.output);
  }();
  return *archive;
}

void BM_VeskOpenTenThousandEntries(benchmark::State& state) {
  const FilePath& path = TenThousandEntryArchive();
  for (auto _ : state) {
    // A new object per iteration, so each Init starts without a header parsed earlier.
    brivanel::VeskArchive archive(path);
    benchmark::DoNotOptimize(archive.Init());
  }
  // One more open outside the timed loop, since the header size is read from an archive that has
  // been initialised.
  state.counters["header_bytes"] =
      static_cast<double>([&] {
        brivanel::VeskArchive archive(path);
        CHECK(archive.Init());
        return archive.header_size();
      }());
}
BENCHMARK(BM_VeskOpenTenThousandEntries)->Unit(benchmark::kMillisecond);

void BM_VeskLookupAndRead(benchmark::State& state) {
  brivanel::VeskArchive archive(TenThousandEntryArchive());
  CHECK(archive.Init());
  // One of the files packed above, from the turn d = 57, f = 42.
  const FilePath inner("dir57/file42.js");
  std::string bytes;
  for (auto _ : state) {
    brivanel::VeskFileInfo info;
    CHECK(archive.GetFileInfo(inner, &info));
    // The size is the same on each turn, so the buffer is allocated at most once and the loop
    // measures the lookup and the read.
    bytes.resize(info.size);
    CHECK(archive.ReadEntry(info, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size())));
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_VeskLookupAndRead);

// One 50 MB entry in 4 MiB blocks, packed once per process.
const FilePath& FiftyMegabyteArchive() {
  static const FilePath* archive = [] {
    auto* dir = new platform::base::ScopedTempDir;
    CHECK(dir->CreateUniqueTempDir());
    const FilePath source = dir->GetPath().Append("app");
    CHECK(platform::base::CreateDirectory(source));
    std::string data(50 * 1000 * 1000, '\0');
    // Fills the entry with varying bytes instead of one repeated value. For i = 1 the product
    // 2654435761 shifted right by 13 is 324027, whose low byte is 187.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
    CHECK(platform::base::WriteFile(source.Append("big.bin"), data));
    brivanel::vesk_tool::PackOptions options;
    options.source = source;
    options.output = dir->GetPath().Append("app.vesk");
    // 50,000,000 bytes in blocks of 4,194,304 make 12 blocks, the last one holding 3,862,656
    // bytes. The block size in BM_VeskStreamEntry repeats this number.
    options.block_size = 4 * 1024 * 1024;
    CHECK_EQ(brivanel::vesk_tool::Pack(options), "");
    return new FilePath(options.output);
  }();
  return *archive;
}

// Arg 0: unchecked; arg 1: every block checked. The checked stream should
// cost one SHA-256 pass over the entry on top of the reads.
void BM_VeskStreamEntry(benchmark::State& state) {
  brivanel::VeskArchive archive(FiftyMegabyteArchive());
  CHECK(archive.Init());
  brivanel::VeskFileInfo info;
  CHECK(archive.GetFileInfo(FilePath("big.bin"), &info));
  // For the checked run the entry is read whole once, outside the timing, and its hashes are
  // computed here. They replace whatever integrity GetFileInfo put into `info`; the unchecked run
  // streams with `info` as it came.
  if (state.range(0)) {
    std::string data(info.size, '\0');
    CHECK(archive.ReadEntry(info, std::span(reinterpret_cast<uint8_t*>(data.data()), data.size())));
    brivanel::VeskIntegrity integrity;
    integrity.algorithm = brivanel::VeskAlgorithm::kSha256;
    integrity.hash = brivanel::vesk::Sha256Hex(data);
    integrity.block_size = 4 * 1024 * 1024;
    for (size_t at = 0; at < data.size(); at += integrity.block_size) {
      // substr stops at the end of the data, so the short last block is hashed over its real
      // length.
      integrity.blocks.push_back(brivanel::vesk::Sha256Hex(std::string_view(data).substr(at, integrity.block_size)));
    }
    info.integrity = std::move(integrity);
  }
  std::vector<uint8_t> chunk(64 * 1024);
  for (auto _ : state) {
    // A reader per iteration, so nothing one reader may remember of blocks it has checked carries
    // over to the next pass.
    std::unique_ptr<brivanel::VeskBlockReader> reader = archive.OpenReader(info);
    CHECK(reader);
    for (uint64_t at = 0; at < info.size; at += chunk.size()) {
      // The last read is cut to what is left: 50,000,000 bytes take 763 reads, the last of 61,568
      // bytes.
      const size_t take = static_cast<size_t>(std::min<uint64_t>(chunk.size(), info.size - at));
      CHECK(reader->Read(at, std::span(chunk.data(), take)));
    }
    benchmark::DoNotOptimize(chunk.data());
  }
  // Lets the result be shown as throughput, so the checked and unchecked streams can be compared
  // per byte.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * info.size);
}
BENCHMARK(BM_VeskStreamEntry)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
