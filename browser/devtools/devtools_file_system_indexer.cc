/*
 * Walks a workspace folder on runner_ and posts the results back to the sequence that asked, which
 * must therefore have a current task runner. Indexing opens no file: it lists them, then reports
 * the total, the progress and the end. Searching reads each file whole and answers once. A flag
 * shared by the job, the worker and the posted answers lets indexing be stopped.
 */
#include "browser/devtools/devtools_file_system_indexer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace brivanel {

namespace fs = std::filesystem;
namespace base = platform::base;

namespace {

// The regular files under `folder`, outside the excluded folders.
std::vector<fs::path> FilesUnder(const std::string& folder, const std::vector<std::string>& excluded) {
  std::vector<fs::path> files;
  std::vector<fs::path> skip;
  // Normalised like the walked paths, since whole paths are compared: /w/a/../b becomes /w/b and
  // matches that folder.
  for (const std::string& e : excluded) skip.push_back(fs::path(e).lexically_normal());
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  // A folder that cannot be opened gives an empty list; an error during the walk ends it and keeps
  // the files found so far.
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path path = it->path().lexically_normal();
    if (std::find(skip.begin(), skip.end(), path) != skip.end()) {
      it.disable_recursion_pending();
      continue;
    }
    // Separate from the walk's error, so an entry whose type cannot be read is passed over without
    // ending the walk.
    std::error_code e;
    if (it->is_regular_file(e)) files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::shared_ptr<DevToolsFileSystemIndexer::Job> DevToolsFileSystemIndexer::IndexPath(
    const std::string& folder, std::vector<std::string> excluded, TotalWork total, Worked worked,
    Done done) {
  auto job = std::make_shared<Job>();
  auto origin = base::SequencedTaskRunner::GetCurrentDefault();
  // The flag is held apart from the job, so the work goes on even if the caller drops the job.
  auto stopped = job->stopped_;
  // Each answer runs on the caller's sequence, and not once stopped.
  auto answer = [origin, stopped](std::function<void()> call) {
    origin->PostTask(base::BindOnce(
        [](std::shared_ptr<std::atomic<bool>> stopped, std::function<void()> call) {
          // Tested when the answer runs, so one already queued when Stop is called is dropped too.
          if (!stopped->load()) call();
        },
        stopped, std::move(call)));
  };
  runner_->PostTask(base::BindOnce(
      [](std::string folder, std::vector<std::string> excluded, TotalWork total, Worked worked,
         Done done, std::shared_ptr<std::atomic<bool>> stopped, decltype(answer) answer) {
        std::vector<fs::path> files = FilesUnder(folder, excluded);
        const int count = static_cast<int>(files.size());
        answer([total, count] { total(count); });
        int step = 0;
        // 250 files give reports of 100, 100 and 50, which add up to the total. An empty folder
        // gives a total of 0 and then done, without progress.
        for (size_t i = 0; i < files.size() && !stopped->load(); ++i) {
          // Each file counts one unit of work; progress goes in batches.
          if (++step == 100 || i + 1 == files.size()) {
            answer([worked, step] { worked(step); });
            step = 0;
          }
        }
        answer([done] { done(); });
      },
      folder, std::move(excluded), std::move(total), std::move(worked), std::move(done), stopped,
      answer));
  return job;
}

void DevToolsFileSystemIndexer::SearchInPath(const std::string& folder, const std::string& query,
                                             Found found) {
  auto origin = base::SequencedTaskRunner::GetCurrentDefault();
  runner_->PostTask(base::BindOnce(
      [](std::string folder, std::string query, Found found,
         std::shared_ptr<base::SequencedTaskRunner> origin) {
        std::vector<std::string> hits;
        for (const fs::path& path : FilesUnder(folder, {})) {
          std::ifstream in(path, std::ios::binary);
          std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
          // Matches exact bytes, case included. An empty query finds nothing, and a file that
          // cannot be opened reads as empty.
          if (!query.empty() && text.find(query) != std::string::npos) hits.push_back(path.string());
        }
        origin->PostTask(base::BindOnce(
            [](Found found, std::vector<std::string> hits) { found(std::move(hits)); },
            std::move(found), std::move(hits)));
      },
      folder, query, std::move(found), origin));
}

}  // namespace brivanel
