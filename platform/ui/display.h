// One monitor as the screen reports it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/geometry.h"

namespace platform::ui {

// How a display encodes colour. Only what is reported to applications.
class ColorSpace {
 public:
  // kInvalid is the zero value in both enums, so a zeroed or default space counts as invalid.
  enum class Primaries : uint8_t { kInvalid, kBt709, kDisplayP3, kBt2020 };
  enum class Transfer : uint8_t { kInvalid, kSrgb, kLinear, kPq, kHlg };

  constexpr ColorSpace() = default;
  constexpr ColorSpace(Primaries primaries, Transfer transfer)
      : primaries_(primaries), transfer_(transfer) {}
  static constexpr ColorSpace CreateSrgb() { return {Primaries::kBt709, Transfer::kSrgb}; }

  // Both halves must be known: {kBt709, kInvalid} is invalid and prints as "invalid", though its
  // primaries are set.
  bool IsValid() const {
    return primaries_ != Primaries::kInvalid && transfer_ != Transfer::kInvalid;
  }
  Primaries primaries() const { return primaries_; }
  Transfer transfer() const { return transfer_; }

  // "{primaries:BT709, transfer:SRGB}", or "invalid".
  std::string ToString() const;

  // Compares member by member, so two invalid spaces can differ: {kBt709, kInvalid} is not equal
  // to ColorSpace().
  bool operator==(const ColorSpace&) const = default;

 private:
  Primaries primaries_ = Primaries::kInvalid;
  Transfer transfer_ = Transfer::kInvalid;
};

// A plain value whose setters store what they are given, without checks and without adjusting
// other fields; whoever fills it keeps related fields in step.
class Display {
 public:
  enum class Rotation : uint8_t { k0, k90, k180, k270 };
  // Touch screens and accelerometers: whether the display has one.
  enum class Support : uint8_t { kUnknown = 0, kAvailable = 1, kUnavailable = 2 };

  Display() = default;
  explicit Display(int64_t id) : id_(id) {}
  // The work area starts as the whole of the bounds, until set_work_area replaces it.
  Display(int64_t id, const Rect& bounds) : id_(id), bounds_(bounds), work_area_(bounds) {}

  int64_t id() const { return id_; }
  void set_id(int64_t id) { id_ = id; }

  const Rect& bounds() const { return bounds_; }
  // Leaves work_area_ alone: on a display constructed with bounds of 1920x1080, setting bounds of
  // 2560x1440 leaves work_area() at 1920x1080 until set_work_area is called too.
  void set_bounds(const Rect& bounds) { bounds_ = bounds; }
  // A reference into bounds_, so it shows later set_bounds calls and must not outlive the Display.
  const Size& size() const { return bounds_.size(); }
  const Rect& work_area() const { return work_area_; }
  void set_work_area(const Rect& work_area) { work_area_ = work_area; }
  const Size& work_area_size() const { return work_area_.size(); }
  const Point& native_origin() const { return native_origin_; }
  void set_native_origin(const Point& origin) { native_origin_ = origin; }

  float device_scale_factor() const { return device_scale_factor_; }
  void set_device_scale_factor(float factor) { device_scale_factor_ = factor; }
  Rotation rotation() const { return rotation_; }
  void set_rotation(Rotation rotation) { rotation_ = rotation; }
  // Relies on the order of the enumerators, each one a quarter turn: k270 is 3, and 3 * 90 gives
  // 270.
  int RotationAsDegree() const { return static_cast<int>(rotation_) * 90; }

  Support touch_support() const { return touch_support_; }
  void set_touch_support(Support support) { touch_support_ = support; }
  Support accelerometer_support() const { return accelerometer_support_; }
  void set_accelerometer_support(Support support) { accelerometer_support_ = support; }

  const Size& maximum_cursor_size() const { return maximum_cursor_size_; }
  void set_maximum_cursor_size(const Size& size) { maximum_cursor_size_ = size; }
  const ColorSpace& color_space() const { return color_space_; }
  void set_color_space(const ColorSpace& color_space) { color_space_ = color_space; }
  int32_t color_depth() const { return color_depth_; }
  void set_color_depth(int32_t depth) { color_depth_ = depth; }
  int32_t depth_per_component() const { return depth_per_component_; }
  void set_depth_per_component(int32_t depth) { depth_per_component_ = depth; }
  bool is_monochrome() const { return is_monochrome_; }
  void set_is_monochrome(bool monochrome) { is_monochrome_ = monochrome; }
  bool detected() const { return detected_; }
  void set_detected(bool detected) { detected_ = detected; }
  float display_frequency() const { return display_frequency_; }
  void set_display_frequency(float frequency) { display_frequency_ = frequency; }
  const std::string& label() const { return label_; }
  void set_label(std::string label) { label_ = std::move(label); }
  // A panel built into the device (a laptop's own screen).
  bool IsInternal() const { return is_internal_; }
  void set_is_internal(bool internal) { is_internal_ = internal; }

 private:
  // Stays -1 until an id is given; the constructors that take one store it unchecked.
  int64_t id_ = -1;
  Rect bounds_;
  Rect work_area_;
  Point native_origin_;
  float device_scale_factor_ = 1.0f;
  Rotation rotation_ = Rotation::k0;
  Support touch_support_ = Support::kUnknown;
  Support accelerometer_support_ = Support::kUnknown;
  Size maximum_cursor_size_;
  // Unlike a bare ColorSpace, which starts invalid, a new display reports sRGB.
  ColorSpace color_space_ = ColorSpace::CreateSrgb();
  // The two default depths agree as three components of 8 bits; a caller that changes one must set
  // the other itself.
  int32_t color_depth_ = 24;
  int32_t depth_per_component_ = 8;
  bool is_monochrome_ = false;
  bool detected_ = false;
  // Zero until a rate is set, so check it before dividing by it.
  float display_frequency_ = 0;
  std::string label_;
  bool is_internal_ = false;
};

}  // namespace platform::ui
