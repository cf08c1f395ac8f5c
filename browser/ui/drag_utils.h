// A drag of files out of the application, started by a page: the
// platform's drag runs its nested loop (the application's tasks keep
// running in it) and this returns when the drag ends.
#pragma once

#include <vector>

#include "platform/base/file_path.h"
#include "platform/ui/image.h"

namespace brivanel {

// The files may be copied or linked where they are dropped. Answers the
// drop's operation (0: cancelled).
int DragFileItems(const std::vector<platform::base::FilePath>& files,
                  const platform::ui::Image& icon);

}  // namespace brivanel
