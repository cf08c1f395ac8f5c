// Archives: how long opening an archive takes (reading and parsing its
// header) for a 10,000-entry archive, and how long lookups and whole-entry
// reads take once it is open.
#include <benchmark/benchmark.h>

#include <string>

#include "common/archive/vesk_archive.h"
#include "platform/base/file_util.h"
#include "platform/base/logging.h"
#include "platform/base/scoped_temp_dir.h"
#include "tools/vesk/vesk_pack.h"

namespace {

using platform::base::FilePath;

// 10,000 files of 100 bytes in 100 folders, packed once per process.
const FilePath& TenThousandEntryArchive() {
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
    CHECK_EQ(brivanel::vesk_tool::Pack(options), "");
    return new FilePath(options.output);
  }();
  return *archive;
}

void BM_VeskOpenTenThousandEntries(benchmark::State& state) {
  const FilePath& path = TenThousandEntryArchive();
  for (auto _ : state) {
    brivanel::VeskArchive archive(path);
    benchmark::DoNotOptimize(archive.Init());
  }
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
  const FilePath inner("dir57/file42.js");
  std::string bytes;
  for (auto _ : state) {
    brivanel::VeskFileInfo info;
    CHECK(archive.GetFileInfo(inner, &info));
    bytes.resize(info.size);
    CHECK(archive.ReadEntry(info, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size())));
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_VeskLookupAndRead);

}  // namespace
