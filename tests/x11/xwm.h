// A stand-in window manager and reader for tests under Xvfb: it finds
// windows, reads their properties and pixels, and does to them what a
// window manager or a user would (configure, ask to close).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

namespace brivanel::xwm {

struct Geometry {
  int32_t x = 0, y = 0, width = 0, height = 0;  // x, y on the root
  bool mapped = false;
  bool operator==(const Geometry&) const = default;
};

struct SizeHints {
  uint32_t flags = 0;  // ICCCM P* bits
  int32_t min_width = 0, min_height = 0, max_width = 0, max_height = 0;
};

class WindowManager {
 public:
  WindowManager() = default;
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // `display` empty: $DISPLAY.
  bool Connect(const std::string& display = std::string());

  // A top-level window whose _NET_WM_NAME (else WM_NAME) is `name`; 0 if none.
  uint32_t FindByName(const std::string& name);
  std::optional<Geometry> GetGeometry(uint32_t window);
  // A text property (_NET_WM_NAME, WM_NAME, WM_CLASS ...) as its bytes.
  std::string GetText(uint32_t window, const std::string& property);
  std::optional<SizeHints> GetNormalHints(uint32_t window);
  // The 32-bit values of a property (_NET_WM_STATE, _MOTIF_WM_HINTS ...).
  std::vector<uint32_t> GetCardinals(uint32_t window, const std::string& property);
  uint32_t Atom(const std::string& name);
  // 0xRRGGBB of a pixel of a mapped window.
  std::optional<uint32_t> GetPixel(uint32_t window, int32_t x, int32_t y);

  // Writes 32-bit values (of `type`), as a window manager writes a
  // window's _NET_WM_STATE or WM_STATE.
  void SetCardinals(uint32_t window, const std::string& property, const std::string& type,
                    const std::vector<uint32_t>& values);
  void Focus(uint32_t window);
  void Configure(uint32_t window, int32_t x, int32_t y, int32_t width, int32_t height);
  // WM_PROTOCOLS / WM_DELETE_WINDOW, as a close button sends it.
  void SendDelete(uint32_t window);
  // Closes the connection of the client that made `window`, as a server
  // going away would.
  void KillClient(uint32_t window);
  // Waits until the server has handled everything sent.
  void Sync();

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  uint32_t masks_[3] = {0xff0000, 0x00ff00, 0x0000ff};
};

}  // namespace brivanel::xwm
