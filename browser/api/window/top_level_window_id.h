// Ids of top-level window objects: a process-wide counter on the UI thread,
// never reused; the first window gets 1.
#pragma once

#include <cstdint>

namespace brivanel {

inline int32_t TakeNextTopLevelWindowId() {
  static int32_t last_id = 0;
  return ++last_id;
}

}  // namespace brivanel
