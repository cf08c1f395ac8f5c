// Loads unpacked extension folders into one session context and keeps
// them registered: the folder is read and checked on the file sequence,
// the extension is added on the UI thread, where the caller's reply runs.
// The registrar's delegate. One per on-disk session.
#pragma once

#include <memory>
#include <string>

#include "platform/base/callback.h"
#include "platform/base/file_path.h"
#include "platform/base/task_runner.h"
#include "platform/base/weak_ptr.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/extension_registrar.h"

namespace platform::extensions {
class ExtensionPrefs;
class ExtensionRegistry;
}  // namespace platform::extensions

namespace brivanel {

class ExtensionLoader : public platform::extensions::ExtensionRegistrar::Delegate {
 public:
  // The extension or none, and the error (none) or the collected warnings.
  struct LoadResult {
    std::shared_ptr<const platform::extensions::Extension> extension;
    std::string text;
  };
  using LoadReply = platform::base::OnceCallback<void(
      std::shared_ptr<const platform::extensions::Extension> extension, const std::string& text)>;
  // Hears what a reload had to say: its error, or its warnings.
  using ProblemReporter = platform::base::RepeatingCallback<void(const std::string& text)>;

  ExtensionLoader(platform::extensions::ExtensionRegistry* registry,
                  platform::extensions::ExtensionPrefs* prefs,
                  platform::base::SequencedTaskRunnerPtr file_runner);
  ~ExtensionLoader() override;

  // `path` is a folder; `flags` the framework's creation flags. Returns at
  // once; `reply` runs later on this thread (never when the loader is gone
  // by then).
  void LoadExtension(const platform::base::FilePath& path, int flags, LoadReply reply);
  // Loads an installed extension again from its folder, quietly.
  void ReloadExtension(const std::string& id);
  void set_problem_reporter(ProblemReporter reporter) { problem_reporter_ = std::move(reporter); }

  platform::extensions::ExtensionRegistrar* registrar() { return &registrar_; }

  // The blocking step (any thread that may block).
  static LoadResult LoadUnpackedFolder(const platform::base::FilePath& path, int flags);

  // ExtensionRegistrar::Delegate:
  void PreAddExtension(const platform::extensions::Extension& extension,
                       const platform::extensions::Extension* previous) override;
  void LoadExtensionForReload(const std::string& id, const platform::base::FilePath& path,
                              platform::extensions::ExtensionRegistrar::LoadErrorBehavior) override;

 private:
  void FinishLoad(int flags, LoadReply reply, LoadResult result);
  void FinishReload(const std::string& id, LoadResult result);

  platform::extensions::ExtensionPrefs* prefs_;
  platform::extensions::ExtensionRegistrar registrar_;
  platform::base::SequencedTaskRunnerPtr file_runner_;
  bool did_schedule_reload_ = false;
  ProblemReporter problem_reporter_;
  platform::base::WeakPtrFactory<ExtensionLoader> weak_factory_{this};
};

}  // namespace brivanel
