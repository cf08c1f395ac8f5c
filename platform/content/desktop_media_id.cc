/*
 * Writes screen and window ids as text and reads them back. Only the kind and the two numbers make
 * the trip; the audio flag and the render ids return to their defaults.
 */
#include "platform/content/desktop_media_id.h"

#include <charconv>

#include "platform/content/names.h"

namespace platform::content {
namespace {

// from_chars takes a minus sign but no plus or leading space, and reports overflow as an error.
// Comparing with the end rejects "42x".
bool ParseWhole(std::string_view text, int64_t* out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, *out);
  return error == std::errc() && at == end;
}

}  // namespace

std::string DesktopMediaId::ToString() const {
  std::string_view kind;
  if (type == Type::kScreen)
    kind = kScreenMediaKind;
  else if (type == Type::kWindow)
    kind = kWindowMediaKind;
  else
    return {};
  std::string text(kind);
  text += ':';
  text += std::to_string(id);
  text += ':';
  text += std::to_string(window_id);
  return text;
}

DesktopMediaId DesktopMediaId::Parse(std::string_view text) {
  // In "window:42:7" the colons are at 6 and 9, which leaves "42" and "7" as the numbers.
  const size_t first = text.find(':');
  if (first == std::string_view::npos) return {};
  const size_t second = text.find(':', first + 1);
  if (second == std::string_view::npos) return {};
  DesktopMediaId result;
  const std::string_view kind = text.substr(0, first);
  if (kind == kScreenMediaKind)
    result.type = Type::kScreen;
  else if (kind == kWindowMediaKind)
    result.type = Type::kWindow;
  else
    return {};
  // A third ":" makes the window id malformed.
  if (!ParseWhole(text.substr(first + 1, second - first - 1), &result.id) ||
      !ParseWhole(text.substr(second + 1), &result.window_id))
    return {};
  return result;
}

}  // namespace platform::content
