/*
 * Answers colour and device-access queries from Win32 calls as strings, and keeps a hidden window
 * that forwards colorization changes. A colour name goes through a binary search of a sorted table
 * to a GetSysColor index; a media type goes to a device class, whose status then indexes a table
 * of texts. The sink pointer lives in the window's user-data slot, written after the window is
 * created and cleared before it is destroyed, so the window procedure has to cope with an empty
 * slot at both ends.
 */
#include "common/win/system_colors.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/api/system_settings_names.h"
#include "common/bindings/color_util.h"
#include "common/bindings/exception_raiser.h"
#include "common/win/window_class.h"
#include "platform/base/logging.h"
#include "platform/win/shim.h"
#include "platform/win/system_settings.h"

namespace brivanel {
namespace {

namespace win = platform::win;

struct NamedColor {
  std::string_view name;
  int32_t index;
};

// Sorted by name in byte order, for the binary search.
constexpr std::array<NamedColor, 30> kSystemColors = {{
    {"3d-dark-shadow", 21},
    {"3d-face", 15},
    {"3d-highlight", 20},
    {"3d-light", 22},
    {"3d-shadow", 16},
    {"active-border", 10},
    {"active-caption", 2},
    {"active-caption-gradient", 27},
    {"app-workspace", 12},
    {"button-text", 18},
    {"caption-text", 9},
    {"desktop", 1},
    {"disabled-text", 17},
    {"highlight", 13},
    {"highlight-text", 14},
    {"hotlight", 26},
    {"inactive-border", 11},
    {"inactive-caption", 3},
    {"inactive-caption-gradient", 28},
    {"inactive-caption-text", 19},
    {"info-background", 24},
    {"info-text", 23},
    {"menu", 4},
    {"menu-highlight", 29},
    {"menu-text", 7},
    {"menubar", 30},
    {"scrollbar", 0},
    {"window", 5},
    {"window-frame", 6},
    {"window-text", 8},
}};
// An entry out of place would make the binary search miss names that are in the table, so the
// order is proved at compile time. The hyphen sorts before letters, which puts "menu-text" ahead
// of "menubar".
static_assert(std::is_sorted(kSystemColors.begin(), kSystemColors.end(),
                             [](const NamedColor& a, const NamedColor& b) { return a.name < b.name; }));

// COLORREF (0x00BBGGRR) to an opaque 0xAARRGGBB.
uint32_t OpaqueArgb(win::COLORREF colour) {
  // Red and blue swap places while green stays: 0x00332211 (red 11, green 22, blue 33) gives
  // 0x110000, 0x2200 and 0x33, together 0xff112233. Shifts bind tighter than &, so the last term
  // shifts first and masks afterwards.
  return 0xff000000u | (colour & 0xff) << 16 | (colour & 0xff00) | (colour >> 16 & 0xff);
}

win::LRESULT HandleSettingsWindowMessage(win::HWND hwnd, win::UINT message, win::WPARAM w_param,
                                         win::LPARAM l_param) {
  // Null for the messages sent while CreateWindowExW is still running, because the slot is filled
  // after it returns.
  auto* sink = reinterpret_cast<AccentColorSink*>(win::GetWindowLongPtrW(hwnd, win::GWLP_USERDATA));
  if (sink && message == win::WM_DWMCOLORIZATIONCOLORCHANGED)
    sink->OnColorizationColorChanged(static_cast<uint32_t>(w_param));
  // Every message ends here, the forwarded one too. Creation depends on it: the default answer to
  // WM_NCCREATE lets the window come into being.
  return win::DefWindowProcW(hwnd, message, w_param, l_param);
}


}  // namespace

std::string FormatAccentColor(uint32_t colorization) {
  // The alpha byte moves from the top to the bottom: 0xc40078d7 becomes 0x0078d7c4, printed as
  // "0078d7c4". The zero padding keeps a red below 0x10 at two digits.
  const uint32_t rgba = colorization << 8 | colorization >> 24;
  char text[9];
  snprintf(text, sizeof text, "%08x", rgba);
  return text;
}

std::string GetAccentColor() {
  win::DWORD colour = 0;
  win::BOOL opaque = win::FALSE;
  if (win::DwmGetColorizationColor(&colour, &opaque) < 0) return std::string();
  return FormatAccentColor(colour);
}

std::string GetSystemColorByName(const ExceptionRaiser& raiser, std::string_view name) {
  auto it = std::lower_bound(kSystemColors.begin(), kSystemColors.end(), name,
                             [](const NamedColor& entry, std::string_view n) { return entry.name < n; });
  // The search stops at the first entry not below the name, so an absent name lands on a neighbour
  // ("menu-bar" on "menu-highlight") or on the end, which must be ruled out before the entry is
  // read.
  if (it == kSystemColors.end() || it->name != name) {
    raiser.ThrowError(std::string(kUnknownColorErrorPrefix) + std::string(name));
    return std::string();
  }
  return ColorToHexRgba(OpaqueArgb(win::GetSysColor(it->index)), /*with_prefix=*/true);
}

int32_t QueryDeviceAccessStatus(int32_t device_class) {
  int32_t status = win::kDeviceAccessAllowed;
  const win::HRESULT result = win::GetDeviceAccessStatus(device_class, &status);
  if (result < 0) {
    LOG(ERROR) << kDeviceAccessFailureLogLine << " (0x" << std::hex
               << static_cast<uint32_t>(result) << ")";
    return win::kDeviceAccessAllowed;
  }
  return status;
}

std::string GetMediaAccessStatus(const ExceptionRaiser& raiser, std::string_view media_type) {
  int32_t device_class;
  if (media_type == kMediaTypeMicrophone) {
    device_class = win::kDeviceClassAudioCapture;
  } else if (media_type == kMediaTypeCamera) {
    device_class = win::kDeviceClassVideoCapture;
  } else if (media_type == kMediaTypeScreen) {
    return std::string(kAccessGranted);
  } else {
    raiser.ThrowError(kInvalidMediaTypeError);
    return std::string();
  }
  const int32_t status = QueryDeviceAccessStatus(device_class);
  // A status without a text in the table answers unknown instead of indexing outside the array.
  if (status < 0 || static_cast<size_t>(status) >= std::size(kMediaAccessStatusTexts))
    return std::string(kAccessUnknown);
  return std::string(kMediaAccessStatusTexts[status]);
}

size_t SystemColorNameCount() { return kSystemColors.size(); }

// The index is not checked; it must be below SystemColorNameCount().
std::string_view SystemColorNameAt(size_t index) { return kSystemColors[index].name; }

bool CreateSystemSettingsWindow(AccentColorSink* sink, SystemSettingsWindowHandles* handles) {
  win::HINSTANCE instance = win::GetModuleHandleW(nullptr);
  const win::ATOM atom =
      RegisterWindowClassOnce(kSystemSettingsWindowClassName, &HandleSettingsWindowMessage);
  win::HWND hwnd = atom ? win::CreateWindowExW(
                              0, reinterpret_cast<win::LPCWSTR>(static_cast<uintptr_t>(atom)),
                              nullptr, win::WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr)
                        : nullptr;
  if (!hwnd) {
    LOG(ERROR) << kSystemSettingsWindowError << " (error " << win::GetLastError() << ")";
    return false;
  }
  // From here on messages can reach the sink, so it must stay alive until
  // DestroySystemSettingsWindow has run.
  win::SetWindowLongPtrW(hwnd, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(sink));
  handles->window_class_atom = atom;
  handles->module_instance = instance;
  handles->notification_window = hwnd;
  return true;
}

void DestroySystemSettingsWindow(SystemSettingsWindowHandles* handles) {
  win::HWND hwnd = handles->notification_window;
  if (!hwnd) return;
  // Forgetting the handle first makes a second call return at the test above. The class stays
  // registered and its atom stays in the struct.
  handles->notification_window = nullptr;
  win::SetWindowLongPtrW(hwnd, win::GWLP_USERDATA, 0);
  win::DestroyWindow(hwnd);
}

}  // namespace brivanel
