/*
 * Keeps the program's one current window back end and implements the headless one, which mirrors
 * what it is told into a map keyed by window handle. OnCreated makes the entry, the change
 * handlers update it in place, and OnDestroyed removes it, so a window must be announced before
 * its changes can stick. Event texts are appended separately, after the map step, and do not
 * depend on whether the handle was known.
 */
#include "platform/win/backend.h"

#include "platform/base/strings.h"
#include "platform/win/shim.h"

namespace platform::win {

namespace {
// A function-local static is built on first use, so callers running during static initialization
// still find a constructed slot.
std::unique_ptr<WindowBackend>& BackendSlot() {
  static std::unique_ptr<WindowBackend> backend;
  return backend;
}
}  // namespace

// The pointer is borrowed. After SetWindowBackend(nullptr) the next call makes a fresh headless
// back end that knows no windows.
WindowBackend* GetWindowBackend() {
  auto& slot = BackendSlot();
  if (!slot) slot = std::make_unique<HeadlessBackend>();
  return slot.get();
}

void SetWindowBackend(std::unique_ptr<WindowBackend> backend) {
  // The move destroys the previous back end, so pointers obtained earlier from GetWindowBackend
  // dangle from here on.
  BackendSlot() = std::move(backend);
}

void HeadlessBackend::OnCreated(HWND hwnd) {
  // Assigning, not inserting, resets a leftover entry to defaults if the handle is seen again.
  windows_[hwnd] = Window();
  if (options_.record_events) events_.push_back("created " + HandleText(hwnd));
}
void HeadlessBackend::OnDestroyed(HWND hwnd) {
  windows_.erase(hwnd);
  if (options_.record_events) events_.push_back("destroyed " + HandleText(hwnd));
}
void HeadlessBackend::OnShown(HWND hwnd) {
  // find, not operator[]: a change heard after destruction must not bring the window back into the
  // map.
  if (auto it = windows_.find(hwnd); it != windows_.end()) it->second.visible = true;
  if (options_.record_events) events_.push_back("shown " + HandleText(hwnd));
}
void HeadlessBackend::OnHidden(HWND hwnd) {
  if (auto it = windows_.find(hwnd); it != windows_.end()) it->second.visible = false;
  if (options_.record_events) events_.push_back("hidden " + HandleText(hwnd));
}
void HeadlessBackend::OnRectChanged(HWND hwnd, const RECT& rect) {
  if (auto it = windows_.find(hwnd); it != windows_.end()) it->second.rect = rect;
  // Logged as origin and size: left 10, top 10, right 836, bottom 649 gives "10,10 826x639".
  if (options_.record_events) events_.push_back(base::StringPrintf("rect %s %d,%d %dx%d", HandleText(hwnd).c_str(), rect.left,
                                       rect.top, rect.right - rect.left, rect.bottom - rect.top));
}
void HeadlessBackend::OnStylesChanged(HWND hwnd, DWORD style, DWORD ex_style) {
  if (auto it = windows_.find(hwnd); it != windows_.end()) {
    it->second.style = style;
    it->second.ex_style = ex_style;
  }
  if (options_.record_events) events_.push_back(
      base::StringPrintf("styles %s 0x%x 0x%x", HandleText(hwnd).c_str(), style, ex_style));
}
void HeadlessBackend::OnTitleChanged(HWND hwnd, const std::u16string& title) {
  if (auto it = windows_.find(hwnd); it != windows_.end()) it->second.title = title;
  if (options_.record_events) events_.push_back("title " + HandleText(hwnd) + " " + base::UTF16ToUTF8(title));
}
void HeadlessBackend::OnOwnerChanged(HWND hwnd, HWND owner) {
  if (auto it = windows_.find(hwnd); it != windows_.end()) it->second.owner = owner;
  if (options_.record_events) events_.push_back("owner " + HandleText(hwnd) + " " + HandleText(owner));
}
void HeadlessBackend::OnBackgroundChanged(HWND hwnd, COLORREF colour) {
  if (auto it = windows_.find(hwnd); it != windows_.end()) it->second.background = colour;
  // COLORREF keeps red in the low byte, so pure red is logged as 0x0000ff.
  if (options_.record_events) events_.push_back(base::StringPrintf("background %s 0x%06x", HandleText(hwnd).c_str(), colour));
}
void HeadlessBackend::OnOpacityChanged(HWND hwnd, BYTE alpha) {
  if (auto it = windows_.find(hwnd); it != windows_.end()) it->second.alpha = alpha;
  if (options_.record_events) events_.push_back(base::StringPrintf("opacity %s %d", HandleText(hwnd).c_str(), alpha));
}
void HeadlessBackend::OnStateChanged(HWND hwnd, int32_t state) {
  if (auto it = windows_.find(hwnd); it != windows_.end()) it->second.state = state;
  if (options_.record_events) events_.push_back(base::StringPrintf("state %s %d", HandleText(hwnd).c_str(), state));
}

// Map nodes do not move, so the result stays valid, and shows later changes, until that window is
// destroyed.
const HeadlessBackend::Window* HeadlessBackend::Find(HWND hwnd) const {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : &it->second;
}

}  // namespace platform::win
