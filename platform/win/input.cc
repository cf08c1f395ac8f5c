/*
 * Checks a batch of synthesised inputs and appends it to one process-wide list, which tests read
 * as a copy and clear; a mutex guards the list.
 */
#include "platform/win/input.h"

#include "platform/win/power.h"

#include <mutex>

#include "platform/base/strings.h"
#include "platform/win/internal.h"
#include "platform/win/shim.h"

namespace platform::win {

namespace {

struct Sent {
  std::mutex lock;
  std::vector<INPUT> inputs;
};

Sent& S() {
  static auto* sent = new Sent;
  return *sent;
}

}  // namespace

UINT SendInput(UINT count, const INPUT* inputs, int32_t size) {
  internal::LogCall("SendInput", base::StringPrintf("%u, %d", count, size));
  if (!inputs || size != static_cast<int32_t>(sizeof(INPUT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Synthesised input counts as the user's, as on Windows.
  if (count) NoteUserInput();
  // The whole batch is checked before the insert, so a bad type in the last input still leaves
  // nothing recorded.
  for (UINT i = 0; i < count; ++i) {
    if (inputs[i].type > INPUT_HARDWARE) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  std::lock_guard lock(S().lock);
  // One insert under one lock keeps a batch together when several threads send.
  S().inputs.insert(S().inputs.end(), inputs, inputs + count);
  return count;
}

std::vector<INPUT> GetSentInputsForTesting() {
  std::lock_guard lock(S().lock);
  return S().inputs;
}

void ClearSentInputsForTesting() {
  std::lock_guard lock(S().lock);
  S().inputs.clear();
}

}  // namespace platform::win
