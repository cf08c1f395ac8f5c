/*
 * Loads the window icon from the running executable's own resources; the zero width and height
 * together with LR_DEFAULTSIZE leave the size to the system metrics.
 */
#include "browser/win/application_icon.h"

#include "platform/ui/icon_file.h"
#include "platform/win/shim.h"

namespace brivanel {

namespace win = platform::win;

namespace {
constexpr uint16_t kApplicationIconResource = 1;
}  // namespace

win::HICON LoadApplicationWindowIcon() {
  return static_cast<win::HICON>(win::LoadImageW(
      win::GetModuleHandleW(nullptr), win::MAKEINTRESOURCEW(kApplicationIconResource),
      win::IMAGE_ICON, 0, 0, win::LR_DEFAULTSIZE));
}

}  // namespace brivanel
