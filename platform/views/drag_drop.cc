#include "platform/views/drag_drop.h"

#include <deque>
#include <utility>

#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"

namespace platform::views {
namespace {

struct DragState {
  std::deque<int32_t> answers;
  std::vector<FileDragRecord> records;
  bool running = false;
};

DragState& State() {
  static DragState* state = new DragState();
  return *state;
}

}  // namespace

int32_t RunFileDrag(std::vector<base::FilePath> files, uint32_t icon_width, uint32_t icon_height,
                    int32_t operations) {
  DragState& state = State();
  FileDragRecord record;
  record.files = std::move(files);
  record.icon_width = icon_width;
  record.icon_height = icon_height;
  record.operations = operations;
  if (state.running) {
    state.records.push_back(std::move(record));
    return kDragOperationNone;
  }
  int32_t answer = kDragOperationNone;
  if (!state.answers.empty()) {
    answer = state.answers.front();
    state.answers.pop_front();
  }
  // A drop with an operation the drag does not allow is none.
  if ((answer & operations) != answer) answer = kDragOperationNone;
  state.running = true;
  base::RunLoop loop;
  bool ran = false;
  // The answer comes as the user's drop would: from a task of the loop.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](bool* ran, base::RepeatingClosure quit) {
        *ran = true;
        quit.Run();
      },
      &ran, loop.QuitClosure()));
  loop.Run();
  state.running = false;
  record.result = answer;
  record.nested_loop_ran = ran;
  state.records.push_back(std::move(record));
  return answer;
}

void QueueDragAnswer(int32_t operation) { State().answers.push_back(operation); }

const std::vector<FileDragRecord>& RecordedFileDrags() { return State().records; }

bool IsFileDragRunning() { return State().running; }

}  // namespace platform::views
