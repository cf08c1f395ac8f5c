/*
 * Turns painting calls into lines of text and keeps them in call order. A call formats its
 * arguments with the helpers at the top and hands one line to Record; a path builds its own text
 * first, which then goes into the line of the call that uses it. Beside the text only a stack of
 * scales is kept, pushed by Save and popped by Restore, so clips and translations are recorded but
 * change no state.
 */
#include "platform/views/canvas.h"

#include "platform/base/strings.h"

namespace platform::views {

namespace {

using base::StringPrintf;

std::string Pt(float x, float y) { return StringPrintf("%g,%g", x, y); }
std::string RectText(float x, float y, float w, float h) {
  return StringPrintf("%g,%g %gx%g", x, y, w, h);
}
std::string RectText(const ui::RectF& r) { return RectText(r.x(), r.y(), r.width(), r.height()); }
const char* OpText(Canvas::ClipOp op) {
  return op == Canvas::ClipOp::kIntersect ? "intersect" : "difference";
}

bool IsDrawOp(const std::string& op) {
  // The match at the start matters: "clip-rect ..." and "clip-path ..." contain "rect " and "path
  // " but do not begin with them, so clips stay out.
  for (const char* prefix : {"fill-rect ", "rect ", "round-rect ", "line ", "path "})
    if (op.rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace

// Padded to eight digits, so a zero alpha still shows: 0x80FF gives "#000080FF".
std::string ColorText(uint32_t argb) { return StringPrintf("#%08X", argb); }

std::string PaintText(const PaintFlags& flags) {
  std::string text = flags.style == PaintFlags::Style::kFill
                         ? "fill " + ColorText(flags.color)
                         : StringPrintf("stroke %g ", flags.stroke_width) + ColorText(flags.color);
  if (flags.anti_alias) text += " aa";
  return text;
}

void Path::Append(const std::string& part) {
  // The space goes between parts only: a move to 0,0, a line to 10,0 and a close give "M 0,0 L
  // 10,0 Z".
  if (!text_.empty()) text_ += ' ';
  text_ += part;
}
Path& Path::MoveTo(float x, float y) {
  Append("M " + Pt(x, y));
  return *this;
}
Path& Path::LineTo(float x, float y) {
  Append("L " + Pt(x, y));
  return *this;
}
Path& Path::Close() {
  Append("Z");
  return *this;
}
Path& Path::AddRect(const ui::RectF& rect) {
  Append("R " + RectText(rect));
  return *this;
}
Path& Path::AddRoundRect(const ui::RectF& rect, const std::array<float, 4>& radii) {
  Append("RR " + RectText(rect) +
         StringPrintf(" r %g,%g,%g,%g", radii[0], radii[1], radii[2], radii[3]));
  return *this;
}

Canvas::Canvas(float image_scale) : image_scale_(image_scale), matrix_{State{image_scale}} {}

void Canvas::Save() {
  matrix_.push_back(matrix_.back());
  Record("save");
}

void Canvas::Restore() {
  // The entry the constructor put in is never popped, so matrix_.back() is valid at any time.
  if (matrix_.size() <= 1) return;
  matrix_.pop_back();
  Record("restore");
}

void Canvas::Scale(float sx, float sy) {
  matrix_.back().scale *= sx;
  Record("scale " + Pt(sx, sy));
}

void Canvas::Translate(float dx, float dy) { Record("translate " + Pt(dx, dy)); }

float Canvas::UndoDeviceScaleFactor() {
  const float undone = image_scale_;
  // Recorded as an ordinary scale: a canvas made at 1.25 records "scale 0.8,0.8", and its total
  // scale goes from 1.25 to 1.
  Scale(1.0f / undone, 1.0f / undone);
  return undone;
}

void Canvas::ClipRect(const ui::RectF& rect, ClipOp op) {
  Record("clip-rect " + RectText(rect) + " " + OpText(op));
}

void Canvas::ClipPath(const Path& path, ClipOp op, bool anti_alias) {
  Record("clip-path " + path.ToString() + " " + OpText(op) + (anti_alias ? " aa" : ""));
}

void Canvas::FillRect(const ui::Rect& rect, uint32_t color) {
  Record("fill-rect " + RectText(static_cast<float>(rect.x()), static_cast<float>(rect.y()),
                                 static_cast<float>(rect.width()), static_cast<float>(rect.height())) +
         " " + ColorText(color));
}

void Canvas::DrawRect(const ui::RectF& rect, const PaintFlags& flags) {
  Record("rect " + RectText(rect) + " " + PaintText(flags));
}

void Canvas::DrawRoundRect(const ui::RectF& rect, float radius, const PaintFlags& flags) {
  Record("round-rect " + RectText(rect) + StringPrintf(" r%g ", radius) + PaintText(flags));
}

void Canvas::DrawLine(const ui::PointF& from, const ui::PointF& to, const PaintFlags& flags) {
  Record("line " + Pt(from.x, from.y) + " " + Pt(to.x, to.y) + " " + PaintText(flags));
}

void Canvas::DrawPath(const Path& path, const PaintFlags& flags) {
  Record("path " + path.ToString() + " " + PaintText(flags));
}

std::vector<std::string> Canvas::DrawOps() const {
  std::vector<std::string> out;
  for (const auto& op : ops_)
    if (IsDrawOp(op)) out.push_back(op);
  return out;
}

}  // namespace platform::views
