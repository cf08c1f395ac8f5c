/*
 * Carries out the shell requests: revealing and opening items, opening URLs, trashing, the alert
 * sound and thumbnails. The first three run off the calling thread: a public function binds its
 * arguments into a task, PostTaskToPoolWithReply picks where that task runs, and a reply brings
 * the outcome back. Opening reports through a string that is empty on success and otherwise holds
 * the error. Trashing, the sound and thumbnails do their work within the call, so the caller waits
 * for them.
 */
#include "common/win/shell_operations.h"

#include <memory>
#include <thread>

#include <node.h>
#include <uv.h>
#include <v8.h>

#include "common/api/image_names.h"
#include "common/api/script_image.h"
#include "common/bindings/pending_promise.h"
#include "common/win/shell_names.h"
#include "common/win/thumbnail_names.h"
#include "platform/base/file_util.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread_pool.h"
#include "platform/binding/converter.h"
#include "platform/ui/geometry.h"
#include "platform/ui/thumbnail_cache.h"
#include "platform/win/shell_exec.h"
#include "platform/win/shim.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace win = platform::win;

void RevealItemInFolderOnWorker(const base::FilePath& path) {
  std::u16string folder = base::UTF8ToUTF16(path.DirName().AsEndingWithSeparator().value());
  std::u16string item = base::UTF8ToUTF16(path.value());
  // The folder goes in with a trailing separator, the item as its full path. A failure is only
  // logged, since RevealItemInFolder has no callback to report it to.
  if (win::SHOpenFolderAndSelectPath(folder.c_str(), item.c_str(), 0) != win::S_OK)
    LOG(WARNING) << "Could not reveal " << path.value();
}

std::string OpenPathOnWorker(const base::FilePath& path) {
  // A missing item fails here as the shell would fail it: the desktop's
  // handler may answer a missing file with a dialog of its own.
  if (path.empty() || !base::PathExists(path)) return std::string(kOpenPathError);
  win::SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = win::SEE_MASK_NOASYNC;
  info.nShow = win::SW_SHOWNORMAL;
  // info stores bare pointers into file and directory, so both strings must stay alive and
  // unchanged until ShellExecuteExW returns. That is why directory is declared outside the
  // branches that fill it.
  std::u16string file = base::UTF8ToUTF16(path.value());
  std::u16string directory;
  static constexpr char16_t kExplore[] = u"explore";
  static constexpr char16_t kFolderClass[] = u"folder";
  info.lpFile = file.c_str();
  if (base::DirectoryExists(path)) {
    // lpClass counts only with this mask bit set, so the bit, the verb and the class belong
    // together. A folder also becomes its own working directory, whereas a file is opened with its
    // parent directory as the working directory.
    info.fMask |= win::SEE_MASK_CLASSNAME;
    info.lpVerb = kExplore;
    info.lpClass = kFolderClass;
    directory = file;
  } else {
    directory = base::UTF8ToUTF16(path.DirName().value());
  }
  info.lpDirectory = directory.c_str();
  return win::ShellExecuteExW(&info) ? std::string() : std::string(kOpenPathError);
}

std::string OpenLinkExternallyOnWorker(const base::Url& url, const OpenLinkOptions& options) {
  static constexpr char16_t kOpenVerb[] = u"open";
  win::SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = win::SEE_MASK_NOASYNC | win::SEE_MASK_FLAG_NO_UI;
  if (options.log_usage) info.fMask |= win::SEE_MASK_FLAG_LOG_USAGE;
  info.lpVerb = kOpenVerb;
  // Handed over as one argument of an argument vector: no quoting, and
  // nothing in the URL can reach a shell.
  std::u16string file = base::UTF8ToUTF16(url.is_valid() ? url.spec() : std::string());
  info.lpFile = file.c_str();
  std::u16string directory = base::UTF8ToUTF16(options.working_directory.value());
  // Without a working directory lpDirectory stays null from the zero initialisation instead of
  // pointing at an empty string.
  if (!directory.empty()) info.lpDirectory = directory.c_str();
  info.nShow = win::SW_SHOWNORMAL;
  // An invalid URL never reaches the shell. Setting the last error by hand lets it share the
  // failure line below, which then describes it like any failed launch.
  if (!url.is_valid()) {
    win::SetLastError(win::ERROR_INVALID_PARAMETER);
  } else if (win::ShellExecuteExW(&info)) {
    return {};
  }
  // The error code is turned into text here on the worker, because Windows keeps the last error
  // per thread and the reply runs elsewhere.
  return std::string(kOpenExternalErrorPrefix) + win::DescribeSystemError(win::GetLastError());
}

}  // namespace

void PostTaskToPoolWithReply(base::OnceClosure task, base::OnceClosure reply) {
  if (base::ThreadPool* pool = base::ThreadPool::Get()) {
    pool->PostTaskAndReply(std::move(task), std::move(reply));
    return;
  }
  // Without a pool (renderers, utility processes) the work goes to the
  // calling environment's libuv pool, as Node.js's own requests do: the
  // pending request keeps the loop, and so the process, alive until the
  // reply has run on the loop's thread.
  v8::Isolate* isolate = v8::Isolate::TryGetCurrent();
  if (uv_loop_t* loop = isolate ? node::GetCurrentEventLoop(isolate) : nullptr) {
    struct Work {
      uv_work_t request;
      base::OnceClosure task;
      base::OnceClosure reply;
    };
    // libuv needs the request to stay at one address until it is done, so it lives on the heap
    // with both closures. The completion callback below owns and frees it.
    auto* work = new Work{{}, std::move(task), std::move(reply)};
    work->request.data = work;
    const int queued = uv_queue_work(
        loop, &work->request,
        [](uv_work_t* request) { std::move(static_cast<Work*>(request->data)->task).Run(); },
        [](uv_work_t* request, int) {
          // Taking ownership before the reply runs frees the Work on every way out, including when
          // there is no reply.
          std::unique_ptr<Work> done(static_cast<Work*>(request->data));
          if (done->reply) std::move(done->reply).Run();
        });
    // On a nonzero result libuv calls neither callback, so the closures are taken back for the
    // thread below and the Work is deleted by hand.
    if (queued == 0) return;
    task = std::move(work->task);
    reply = std::move(work->reply);
    delete work;
  }
  // Must be read before the thread starts: inside it, the current default would no longer be the
  // caller's. Without an origin the task still runs, but the reply is dropped.
  std::shared_ptr<base::SequencedTaskRunner> origin = base::SequencedTaskRunner::GetCurrentDefault();
  std::thread([task = std::move(task), reply = std::move(reply), origin]() mutable {
    std::move(task).Run();
    if (origin && reply) origin->PostTask(std::move(reply));
  }).detach();
}

void RevealItemInFolder(const base::FilePath& path) {
  PostTaskToPoolWithReply(base::BindOnce(&RevealItemInFolderOnWorker, path), base::BindOnce([] {}));
}

void OpenPathAsync(const base::FilePath& path, ShellErrorCallback callback) {
  // Task and reply share ownership of this string, as either closure may be destroyed first. It
  // needs no lock, because the reply is run or posted only after the task has finished writing.
  auto error = std::make_shared<std::string>();
  PostTaskToPoolWithReply(
      base::BindOnce([](base::FilePath path, std::shared_ptr<std::string> error) {
                       *error = OpenPathOnWorker(path);
                     },
                     path, error),
      base::BindOnce([](ShellErrorCallback callback,
                        std::shared_ptr<std::string> error) { std::move(callback).Run(*error); },
                     std::move(callback), error));
}

void OpenLinkExternallyAsync(const base::Url& url, const OpenLinkOptions& options,
                             ShellErrorCallback callback) {
  // Passes the result as OpenPathAsync does; url and options are bound into the task, so the
  // caller's objects need not outlive this call.
  auto error = std::make_shared<std::string>();
  PostTaskToPoolWithReply(
      base::BindOnce([](base::Url url, OpenLinkOptions options,
                        std::shared_ptr<std::string> error) {
                       *error = OpenLinkExternallyOnWorker(url, options);
                     },
                     url, options, error),
      base::BindOnce([](ShellErrorCallback callback,
                        std::shared_ptr<std::string> error) { std::move(callback).Run(*error); },
                     std::move(callback), error));
}

// The unnamed flag has no effect. *error is written only on failure and stays as it was on
// success, so callers should go by the return value; error must point to a string.
bool MoveItemToTrashWithOptions(const base::FilePath& path, bool, std::string* error) {
  switch (win::MoveToTrash(path.value())) {
    case win::TrashResult::kTrashed:
      return true;
    case win::TrashResult::kNoItem:
      *error = std::string(kTrashNoItemError);
      return false;
    case win::TrashResult::kNoTrash:
      *error = std::string(kTrashAbortedError);
      return false;
    case win::TrashResult::kInfoFailed:
      *error = std::string(kTrashRecordError);
      return false;
    case win::TrashResult::kMoveFailed:
      *error = std::string(kTrashMoveError);
      return false;
  }
  // Reached only for a value outside the cases above; it counts as a failure but leaves *error
  // untouched.
  return false;
}

bool MoveItemToTrash(const base::FilePath& path, std::string* error) {
  return MoveItemToTrashWithOptions(path, false, error);
}

void PlayAlertSound() { win::MessageBeep(0); }

// Bad sizes and missing thumbnails reject the returned promise rather than throw. The thumbnail is
// fetched before the function returns, so the promise is already settled when the script receives
// a resolved or rejected one.
v8::Local<v8::Promise> CreateThumbnailFromPath(v8::Isolate* isolate, const base::FilePath& path,
                                               const platform::ui::Size& size) {
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  if (promise.IsEmpty()) return handle;
  // The thumbnail is a square of the width at most; the height is only
  // checked as the width is.
  if (size.width() <= 0 || size.height() <= 0) {
    promise.RejectWithErrorMessage(kThumbnailSizeError);
    return handle;
  }
  // A request for 200 by 50 is checked as a 200 by 200 bitmap, and 50 is only compared with the
  // largest dimension. GetThumbnail then receives 200 alone, so the height does not shape the
  // result.
  if (!platform::ui::BitmapByteSize(size.width(), size.width()) ||
      size.height() > static_cast<int32_t>(platform::ui::kMaxBitmapDimension)) {
    promise.Reject(
        v8::Exception::RangeError(platform::binding::StringToV8(isolate, kImageSizeLimitError)));
    return handle;
  }
  platform::ui::Thumbnail thumbnail = platform::ui::GetThumbnail(path, size.width());
  switch (thumbnail.status) {
    case platform::ui::ThumbnailStatus::kNoItem:
      promise.RejectWithErrorMessage(kThumbnailNoItemError);
      return handle;
    case platform::ui::ThumbnailStatus::kNoThumbnail:
      promise.RejectWithErrorMessage(kThumbnailNoneError);
      return handle;
    case platform::ui::ThumbnailStatus::kOk:
      break;
  }
  platform::ui::Image image;
  // The bitmap becomes the image's representation at scale 1, so its pixels count one to one as
  // the image's size.
  image.AddRepresentation(std::move(thumbnail.bitmap), 1.0f);
  ScriptImage::Created created = ScriptImage::Create(isolate, image);
  if (created.wrapper.IsEmpty()) return handle;
  ResolvePromiseWithValue(promise, created.wrapper.As<v8::Value>());
  return handle;
}

}  // namespace brivanel
