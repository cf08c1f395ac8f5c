// Loading an unpacked extension of 100 files (manifest read, checked, every
// named file resolved inside the folder) against a plain walk of the same
// folder that reads every file.
#include <dirent.h>

#include <string>

#include <benchmark/benchmark.h>

#include "browser/extensions/extension_loader.h"
#include "platform/base/file_util.h"
#include "platform/base/scoped_temp_dir.h"

namespace {

using platform::base::FilePath;

// A folder with a manifest whose content scripts name 100 files.
const FilePath& HundredFileExtension() {
  // The lambda runs once, on the first call, and the pointer keeps its result, so both benchmarks
  // work on the same folder and neither rebuilds it.
  static platform::base::ScopedTempDir* dir = [] {
    auto* temp = new platform::base::ScopedTempDir();
    (void)temp->CreateUniqueTempDir();
    std::string js;
    for (int i = 0; i < 100; ++i) {
      // Every script is 2048 bytes of a single letter, chosen by i % 26: script0.js and
      // script26.js are all 'a', script27.js all 'b'.
      const std::string name = "script" + std::to_string(i) + ".js";
      (void)platform::base::WriteFile(temp->GetPath().Append(name),
                                      std::string(2048, 'a' + i % 26));
      // Builds the inside of a JSON array; only the first name goes in without a leading comma.
      js += (i ? ", \"" : "\"") + name + "\"";
    }
    (void)platform::base::WriteFile(
        temp->GetPath().Append("manifest.json"),
        "{\"manifest_version\": 3, \"name\": \"Bench\", \"version\": \"1\", \"content_scripts\": "
        "[{\"matches\": [\"<all_urls>\"], \"js\": [" + js + "]}]}");
    return temp;
  }();
  return dir->GetPath();
}

void BM_LoadHundredFileExtension(benchmark::State& state) {
  const FilePath& folder = HundredFileExtension();
  for (auto _ : state) {
    brivanel::ExtensionLoader::LoadResult result =
        brivanel::ExtensionLoader::LoadUnpackedFolder(folder, 0);
    // A failed load ends the benchmark with the loader's own text, so the time of a rejected
    // folder never passes for a result.
    if (!result.extension) state.SkipWithError(result.text.c_str());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_LoadHundredFileExtension);

void BM_WalkAndReadHundredFileFolder(benchmark::State& state) {
  const FilePath& folder = HundredFileExtension();
  for (auto _ : state) {
    size_t bytes = 0;
    DIR* dir = opendir(folder.value().c_str());
    while (dirent* entry = readdir(dir)) {
      // Skips "." and "..", which readdir also returns; the manifest and the 100 scripts remain.
      if (entry->d_name[0] == '.') continue;
      std::string contents;
      platform::base::ReadFileToString(folder.Append(entry->d_name), &contents);
      // Summing the sizes gives DoNotOptimize a value that depends on each file read.
      bytes += contents.size();
    }
    closedir(dir);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_WalkAndReadHundredFileFolder);

}  // namespace
