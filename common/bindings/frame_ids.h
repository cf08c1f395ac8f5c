// A frame named by its (process id, routing id), as details objects keep
// it: the identifier outlives the frame, and resolves to the frame's script
// object only while the frame lives.
#pragma once

#include <cstdint>

namespace brivanel {

struct FrameIds {
  int32_t process_id = 0;
  int32_t routing_id = 0;
};

}  // namespace brivanel
