// A canvas that records what is painted on it, in order, as text: fills,
// rectangles, lines, paths, clips, transforms and the paint each used. No
// pixels exist; painting code is checked by the operations it records.
//
// Text forms (numbers as %g, colours as #AARRGGBB):
//   "save", "restore", "scale SX,SY", "translate DX,DY",
//   "clip-rect X,Y WxH intersect|difference",
//   "clip-path PATH intersect|difference[ aa]",
//   "fill-rect X,Y WxH #C",
//   "rect X,Y WxH PAINT", "round-rect X,Y WxH rR PAINT",
//   "line X1,Y1 X2,Y2 PAINT", "path PATH PAINT",
// where PAINT is "fill #C" or "stroke W #C", followed by " aa" when
// anti-aliased, and PATH is the path's own text (Path::ToString).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace platform::views {

struct PaintFlags {
  enum class Style { kFill, kStroke };
  uint32_t color = 0xFF000000;  // ARGB
  Style style = Style::kFill;
  float stroke_width = 0;
  bool anti_alias = false;
};

// A path of figures. Text: "M x,y", "L x,y", "Z", "R x,y wxh" and
// "RR x,y wxh r tl,tr,br,bl", separated by spaces.
class Path {
 public:
  Path& MoveTo(float x, float y);
  Path& LineTo(float x, float y);
  Path& Close();
  Path& AddRect(const ui::RectF& rect);
  // Corner radii top-left, top-right, bottom-right, bottom-left.
  Path& AddRoundRect(const ui::RectF& rect, const std::array<float, 4>& radii);
  Path& AddRoundRect(const ui::RectF& rect, float radius) {
    return AddRoundRect(rect, {radius, radius, radius, radius});
  }
  bool empty() const { return text_.empty(); }
  const std::string& ToString() const { return text_; }

 private:
  void Append(const std::string& part);
  std::string text_;
};

class Canvas {
 public:
  enum class ClipOp { kIntersect, kDifference };

  explicit Canvas(float image_scale = 1.0f);

  // The device scale the canvas was made with, and the total scale now.
  float image_scale() const { return image_scale_; }
  float scale() const { return matrix_.back().scale; }

  void Save();
  // A restore without a save is ignored (and not recorded).
  void Restore();
  void Scale(float sx, float sy);
  void Translate(float dx, float dy);
  // Undoes the device scale for what follows (until the next Restore):
  // later operations are in pixels. Answers the scale undone.
  float UndoDeviceScaleFactor();

  void ClipRect(const ui::RectF& rect, ClipOp op = ClipOp::kIntersect);
  void ClipPath(const Path& path, ClipOp op, bool anti_alias);

  void FillRect(const ui::Rect& rect, uint32_t color);
  void DrawRect(const ui::RectF& rect, const PaintFlags& flags);
  void DrawRoundRect(const ui::RectF& rect, float radius, const PaintFlags& flags);
  void DrawLine(const ui::PointF& from, const ui::PointF& to, const PaintFlags& flags);
  void DrawPath(const Path& path, const PaintFlags& flags);

  const std::vector<std::string>& ops() const { return ops_; }
  // The drawing operations only (fills, rectangles, lines, paths).
  std::vector<std::string> DrawOps() const;
  void ClearOps() { ops_.clear(); }

 private:
  struct State {
    float scale = 1.0f;
  };
  void Record(std::string op) { ops_.push_back(std::move(op)); }

  float image_scale_;
  std::vector<State> matrix_;
  std::vector<std::string> ops_;
};

// Text helpers of the record, shared by the path and the canvas.
std::string ColorText(uint32_t argb);
std::string PaintText(const PaintFlags& flags);

}  // namespace platform::views
