// The open and save file dialogs on the system's common item dialogs, and
// the dialog thread the asynchronous dialogs (these and message boxes) run
// on.
#pragma once

#include <utility>
#include <vector>

#include "common/bindings/pending_promise.h"
#include "common/records/file_dialog_options.h"
#include "platform/base/callback.h"
#include "platform/base/file_path.h"
#include "platform/base/task_runner.h"
#include "platform/win/dialogs.h"

namespace brivanel {

// Modal on the calling thread. True with the chosen paths appended; false
// when cancelled or failed, and then nothing is appended.
bool RunOpenFileDialog(const FileDialogOptions& options,
                       std::vector<platform::base::FilePath>* paths);
bool RunSaveFileDialog(const FileDialogOptions& options, platform::base::FilePath* path);

// On a dialog thread of their own; the promise is resolved on this thread
// with {canceled, filePaths} / {canceled, filePath}, never rejected.
void StartOpenFileDialog(const FileDialogOptions& options, PendingPromise promise);
void StartSaveFileDialog(const FileDialogOptions& options, PendingPromise promise);

// The same for native callers (a download's save dialog): the callback runs
// on this thread with the dialog's answer and what was chosen (nothing
// when it answered false).
void StartOpenFileDialog(
    const FileDialogOptions& options,
    platform::base::OnceCallback<void(bool, std::vector<platform::base::FilePath>)> done);
void StartSaveFileDialog(const FileDialogOptions& options,
                         platform::base::OnceCallback<void(bool, platform::base::FilePath)> done);

// The settings both dialogs share (exposed for tests).
void ApplyFileDialogOptions(platform::win::FileDialog* dialog, const FileDialogOptions& options);
// The owner window handle of a dialog's parent; null for none.
platform::win::HWND OwnerWindowHandle(HostWindow* window);

// Runs `task` on a new dialog thread, then `reply` with its result on the
// calling thread; the dialog thread ends after the reply ran.
template <typename R>
void PostDialogTaskAndReply(platform::base::OnceCallback<R()> task,
                            platform::base::OnceCallback<void(R)> reply) {
  namespace base = platform::base;
  auto origin = base::SingleThreadTaskRunner::GetCurrentDefault();
  auto runner = platform::win::CreateDialogTaskRunner();
  runner->PostTask(base::BindOnce(
      [](base::OnceCallback<R()> task, base::OnceCallback<void(R)> reply,
         std::shared_ptr<base::SingleThreadTaskRunner> runner,
         std::shared_ptr<base::SingleThreadTaskRunner> origin) {
        R result = std::move(task).Run();
        origin->PostTask(base::BindOnce(
            [](base::OnceCallback<void(R)> reply, R result,
               std::shared_ptr<base::SingleThreadTaskRunner> runner) {
              std::move(reply).Run(std::move(result));
              // The dialog thread ends with the last reference, here.
              runner.reset();
            },
            std::move(reply), std::move(result), std::move(runner)));
      },
      std::move(task), std::move(reply), runner, origin));
}

}  // namespace brivanel
