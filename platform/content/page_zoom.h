// The engine's conversions between a zoom factor (1 is 100 %) and a zoom
// level (0 is 100 %, each step a factor of kPageZoomRatio). The renderer
// and the browser both convert with these, so that they agree.
#pragma once

#include <cmath>

namespace platform::content {

inline constexpr double kPageZoomRatio = 1.2;

inline double ZoomLevelToZoomFactor(double level) { return std::pow(kPageZoomRatio, level); }
inline double ZoomFactorToZoomLevel(double factor) {
  return std::log(factor) / std::log(kPageZoomRatio);
}

}  // namespace platform::content
