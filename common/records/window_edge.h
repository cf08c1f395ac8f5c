// The edge or corner a window is being resized from.
#pragma once

#include <cstdint>

namespace brivanel {

enum class WindowEdge : int32_t {
  kLeft = 0,
  kRight = 1,
  kTop = 2,
  kBottom = 3,
  kTopLeft = 4,
  kTopRight = 5,
  kBottomLeft = 6,
  kBottomRight = 7,
};

}  // namespace brivanel
