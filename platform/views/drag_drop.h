// Drags of files out of a window. Nothing is dragged here (no XDND): a
// drag is recorded (its files, icon size and allowed operations) and its
// nested message loop runs, so that the caller returns only when the drag
// ends, as a system drag's loop would. What ends it is a test driver's
// queued answer (a drop with an operation, or a cancel); with none queued
// the drag is cancelled at once, since no user can drop anything.
// UI thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/file_path.h"

namespace platform::views {

// The operations, by the shell's drop-effect bits.
enum DragOperation : int32_t {
  kDragOperationNone = 0,
  kDragOperationCopy = 1,
  kDragOperationMove = 2,
  kDragOperationLink = 4,
};

struct FileDragRecord {
  std::vector<base::FilePath> files;
  uint32_t icon_width = 0;
  uint32_t icon_height = 0;
  // Allowed operations (DragOperation bits).
  int32_t operations = kDragOperationNone;
  // How the drag ended: the operation of the drop, kDragOperationNone for
  // a cancel (or a drop with an operation the drag did not allow).
  int32_t result = kDragOperationNone;
  // Whether its nested loop ran (the drag did not end before it started).
  bool nested_loop_ran = false;
};

// Runs one drag to its end and answers how it ended. A drag started while
// another runs is cancelled at once.
int32_t RunFileDrag(std::vector<base::FilePath> files, uint32_t icon_width, uint32_t icon_height,
                    int32_t operations);

// Test drivers: how the next drags end, in order (an operation: a drop
// with it; kDragOperationNone: a cancel), and the drags so far.
void QueueDragAnswer(int32_t operation);
const std::vector<FileDragRecord>& RecordedFileDrags();
bool IsFileDragRunning();

}  // namespace platform::views
