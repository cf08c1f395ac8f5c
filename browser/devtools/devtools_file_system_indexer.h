// The front end's indexing and search of a workspace folder: a walk of the
// folder on a sequence that may block, answered on the calling sequence.
// A job stopped before it ends reports nothing more.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/task_runner.h"

namespace brivanel {

class DevToolsFileSystemIndexer {
 public:
  class Job {
   public:
    void Stop() { stopped_->store(true); }

   private:
    friend class DevToolsFileSystemIndexer;
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
  };
  using TotalWork = std::function<void(int)>;
  using Worked = std::function<void(int)>;
  using Done = std::function<void()>;
  using Found = std::function<void(std::vector<std::string>)>;

  explicit DevToolsFileSystemIndexer(std::shared_ptr<platform::base::SequencedTaskRunner> runner)
      : runner_(std::move(runner)) {}

  // Counts the regular files under `folder` (leaving out `excluded` folders
  // and what lies below them): the total, then progress, then done.
  std::shared_ptr<Job> IndexPath(const std::string& folder, std::vector<std::string> excluded,
                                 TotalWork total, Worked worked, Done done);
  // The files under `folder` whose contents hold `query`, sorted.
  void SearchInPath(const std::string& folder, const std::string& query, Found found);

 private:
  std::shared_ptr<platform::base::SequencedTaskRunner> runner_;
};

}  // namespace brivanel
