// A host window that records the operations called on it, in order, and
// keeps just the state the base's helpers read back: bounds, constraints,
// closability. Its frame adds 8 DIP left, right and bottom and 31 on top,
// so an 800 x 600 client area is an 816 x 639 window.
#pragma once

#include <string>
#include <vector>

#include "browser/ui/all_windows_list.h"
#include "browser/ui/host_window.h"

namespace brivanel::test {

// Setters log their call before they change state, so the log keeps call order even when a call
// leads to another one. An entry is the method name followed by its arguments as text, which tests
// compare literally.
class RecordingHostWindow : public HostWindow {
 public:
  using HostWindow::HostWindow;
  RecordingHostWindow() = default;
  ~RecordingHostWindow() override {
    // The closed notice from here, while the overrides still exist.
    NotifyWindowClosed();
  }

  static std::string RectText(const Rect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + SizeText(r.size());
  }
  static std::string SizeText(const Size& s) {
    return std::to_string(s.width()) + "x" + std::to_string(s.height());
  }
  static std::string ConstraintsText(const SizeConstraints& c) {
    return SizeText(c.GetMinimumSize()) + "-" + SizeText(c.GetMaximumSize());
  }

  // The calls since the last Take.
  std::vector<std::string> TakeLog() { return std::exchange(log_, {}); }

  // Gives the widget a headless native widget, so that it has states and
  // a compositor.
  void InitWidget() {
    platform::views::Widget::InitParams params;
    params.delegate = this;
    // Taken as they are at this call, so bounds meant for the widget must be set first; a later
    // SetBounds changes only the stored rectangle.
    params.bounds = bounds_;
    GetWidget()->Init(std::move(params));
  }

  // The code is returned by the border hit test for every point, whatever the bounds are.
  void set_resize_border_code(int32_t code) { resize_border_code_ = code; }

  // HostWindow:
  void Close() override {
    // Logged even when the close is refused. A window that is not closable reports the
    // cancellation to the list of all windows and stops there; a closable one goes on as if its
    // close button had been clicked.
    Record("Close");
    if (!closable_) {
      AllWindowsList::WindowCloseCancelled(this);
      return;
    }
    NotifyWindowCloseButtonClicked();
  }
  // Does not look at closable_: even a window that refuses Close sends its closed notice from
  // here.
  void CloseImmediately() override {
    Record("CloseImmediately");
    NotifyWindowClosed();
  }
  void Show() override { Record("Show"); }
  void Center() override { Record("Center"); }
  void SetBounds(const Rect& bounds, bool animate) override {
    // The animate flag is not logged, so a test cannot tell animated moves from plain ones.
    Record("SetBounds " + RectText(bounds));
    bounds_ = bounds;
  }
  Rect GetBounds() const override { return bounds_; }
  void SetSizeConstraints(const SizeConstraints& c) override {
    Record("SetSizeConstraints " + ConstraintsText(c));
    // The base keeps the limits, so its getters and conversions work on them as in a real window.
    SetSizeConstraintsBase(c);
  }
  void SetContentSizeConstraints(const SizeConstraints& c) override {
    Record("SetContentSizeConstraints " + ConstraintsText(c));
    SetContentSizeConstraintsBase(c);
  }
  void SetResizable(bool on) override { Record("SetResizable", on); resizable_ = on; }
  bool IsResizable() const override { return resizable_; }
  void SetMovable(bool on) override { Record("SetMovable", on); }
  void SetClosable(bool on) override {
    Record("SetClosable", on);
    closable_ = on;
  }
  bool IsClosable() const override { return closable_; }
  void SetHasShadow(bool on) override { Record("SetHasShadow", on); }
  // std::to_string prints six decimals, so 0.5 is logged as "SetOpacity 0.500000".
  void SetOpacity(double opacity) override { Record("SetOpacity " + std::to_string(opacity)); }
  void SetAlwaysOnTop(bool on, const std::string& level, int32_t relative) override {
    // With level "floating" and offset 1 the entry reads "SetAlwaysOnTop true floating 1".
    Record("SetAlwaysOnTop " + std::string(on ? "true " : "false ") + level + " " +
           std::to_string(relative));
  }
  void SetFullScreenable(bool on) override { Record("SetFullScreenable", on); }
  void SetFullScreen(bool on) override { Record("SetFullScreen", on); }
  void SetFullScreenSwitch(bool on) override { Record("SetFullScreenSwitch", on); }
  void SetSkipTaskbar(bool on) override { Record("SetSkipTaskbar", on); }
  void SetBackgroundMaterial(const std::string& material) override {
    Record("SetBackgroundMaterial " + material);
    SetBackgroundMaterialText(material);
  }
  void SetBackgroundColor(uint32_t color) override {
    char text[16];
    // Eight hex digits with leading zeros, so 0x00FF8000 is logged as 00FF8000; with the
    // terminator that needs 9 of the 16 bytes.
    snprintf(text, sizeof text, "%08X", color);
    Record(std::string("SetBackgroundColor ") + text);
  }
  void SetTitle(const std::string& title) override { Record("SetTitle " + title); }
  Rect ContentBoundsToWindowBounds(const Rect& r) const override {
    using platform::ui::ClampAdd;
    using platform::ui::ClampSub;
    // Content at 100,100 sized 800x600 becomes a window at 92,69 sized 816x639. The clamping
    // helpers keep values near the integer limits from overflowing.
    return Rect(ClampSub(r.x(), 8), ClampSub(r.y(), 31), ClampAdd(r.width(), 16),
                ClampAdd(r.height(), 39));
  }
  Rect WindowBoundsToContentBounds(const Rect& r) const override {
    // Undoes the mapping above wherever nothing was clamped: 92,69 816x639 gives 100,100 800x600
    // again.
    return Rect(r.x() + 8, r.y() + 31, r.width() - 16, r.height() - 39);
  }

 protected:
  int32_t ResizingBorderHitTest(const Point&) override { return resize_border_code_; }

 private:
  void Record(std::string entry) { log_.push_back(std::move(entry)); }
  void Record(const char* name, bool on) {
    log_.push_back(std::string(name) + (on ? " true" : " false"));
  }

  std::vector<std::string> log_;
  Rect bounds_{0, 0, 800, 600};
  bool closable_ = true;
  bool resizable_ = true;
  int32_t resize_border_code_ = 0;
};

}  // namespace brivanel::test
