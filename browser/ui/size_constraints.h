// Size limits of a window or of its client area: a minimum and a maximum
// size, where a maximum dimension of 0 means no limit in that dimension.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/ui/geometry.h"

namespace brivanel {

class SizeConstraints {
 public:
  // A maximum dimension with this value puts no limit on it.
  static constexpr int32_t kUnbounded = 0;
  // What the window options write for a maximum that is not limited.
  static constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();

  SizeConstraints() = default;
  SizeConstraints(const platform::ui::Size& minimum, const platform::ui::Size& maximum)
      : minimum_(minimum), maximum_(maximum) {}

  const platform::ui::Size& GetMinimumSize() const { return minimum_; }
  const platform::ui::Size& GetMaximumSize() const { return maximum_; }
  void set_minimum_size(const platform::ui::Size& size) { minimum_ = size; }
  void set_maximum_size(const platform::ui::Size& size) { maximum_ = size; }

  // Either dimension limited.
  bool HasMinimumSize() const { return minimum_.width() > 0 || minimum_.height() > 0; }
  bool HasMaximumSize() const { return maximum_.width() > 0 || maximum_.height() > 0; }
  bool HasNoConstraints() const { return !HasMinimumSize() && !HasMaximumSize(); }
  // Minimum equal to a limited maximum in both dimensions.
  bool HasFixedSize() const {
    return maximum_.width() > 0 && maximum_.height() > 0 && minimum_ == maximum_;
  }

  // `size` brought within the limits; the maximum wins where the two cross.
  platform::ui::Size ClampSize(const platform::ui::Size& size) const;

  bool operator==(const SizeConstraints&) const = default;

 private:
  platform::ui::Size minimum_;
  platform::ui::Size maximum_;
};

inline platform::ui::Size SizeConstraints::ClampSize(const platform::ui::Size& size) const {
  int32_t width = size.width() < minimum_.width() ? minimum_.width() : size.width();
  int32_t height = size.height() < minimum_.height() ? minimum_.height() : size.height();
  if (maximum_.width() > 0 && width > maximum_.width()) width = maximum_.width();
  if (maximum_.height() > 0 && height > maximum_.height()) height = maximum_.height();
  return {width, height};
}

}  // namespace brivanel
