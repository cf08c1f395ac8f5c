// The shell operations script asks for: reveal, open a path, open a URL,
// trash, the alert sound. Reveal and the two opens run on a pool worker and
// answer on the calling sequence; MoveItemToTrash blocks its caller. Error
// texts are UTF-8, empty on success.
#pragma once

#include <string>

#include <v8-forward.h>

#include "platform/base/callback.h"
#include "platform/base/file_path.h"
#include "platform/base/url.h"

namespace platform::ui {
class Size;
}

namespace brivanel {

struct OpenLinkOptions {
  bool activate = true;
  platform::base::FilePath working_directory;
  bool log_usage = false;
};

using ShellErrorCallback = platform::base::OnceCallback<void(std::string)>;

void RevealItemInFolder(const platform::base::FilePath& path);
void OpenPathAsync(const platform::base::FilePath& path, ShellErrorCallback callback);
// `url` must be valid and free of control characters (an invalid one fails
// with the prefix and the description of ERROR_INVALID_PARAMETER).
void OpenLinkExternallyAsync(const platform::base::Url& url, const OpenLinkOptions& options,
                             ShellErrorCallback callback);
bool MoveItemToTrash(const platform::base::FilePath& path, std::string* error);
bool MoveItemToTrashWithOptions(const platform::base::FilePath& path, bool delete_on_fail,
                                std::string* error);
void PlayAlertSound();

// Runs `task` on the thread pool (a thread of its own where a process has
// no pool) and `reply` on the calling sequence afterwards.
void PostTaskToPoolWithReply(platform::base::OnceClosure task, platform::base::OnceClosure reply);

// A promise of an image of the system's thumbnail of the file at `path`,
// its longer side `size.width()` pixels (the height only has to be above
// 0), settled before this returns. Rejected for a side of 0 or below, a
// square past the bitmap limits (a RangeError, nothing allocated), a path
// with nothing at it and a file with no thumbnail.
v8::Local<v8::Promise> CreateThumbnailFromPath(v8::Isolate* isolate,
                                               const platform::base::FilePath& path,
                                               const platform::ui::Size& size);

}  // namespace brivanel
