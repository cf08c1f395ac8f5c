// The identifier under which capture sources name a screen or a window,
// and its text form "<kind>:<id>:<window id>" ("screen:-1:0" is the whole
// screen, "window:4242:0" a window by its handle). The window-placement
// members that take a source's text parse it here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::content {

struct DesktopMediaId {
  enum class Type : int32_t { kNone = 0, kScreen = 1, kWindow = 2, kWebContents = 3 };
  // The id of the whole screen, and of no window.
  static constexpr int64_t kNullId = -1;
  static constexpr int64_t kFakeId = -2;

  Type type = Type::kNone;
  int64_t id = 0;
  // The id under which the window is registered for capture; 0 for none.
  int64_t window_id = 0;
  bool audio_share = false;
  // The page of a page source; kFakeId for others.
  int32_t render_process_id = kFakeId;
  int32_t render_frame_id = kFakeId;

  bool is_null() const { return type == Type::kNone; }
  // The text form of a screen or window source; empty for any other.
  std::string ToString() const;
  // The screen or window source a text names: the kind word, then the id
  // and the window id as whole decimal numbers, each after one ":".
  // Anything else (another kind, a missing, extra or malformed number)
  // gives the null id.
  static DesktopMediaId Parse(std::string_view text);

  bool operator==(const DesktopMediaId&) const = default;
};

}  // namespace platform::content
