/*
 * Places the running system in a table of releases to get an ordinal, tests that against the first
 * release with the dark-frame attribute, and sets the attribute on a window from the native theme.
 * SupportsImmersiveDarkMode rests on GetWindowsVersionValue, while ApplyImmersiveDarkMode consults
 * neither.
 */
#include "browser/win/dark_mode.h"

#include <array>

#include "platform/ui/screen.h"
#include "platform/win/shim.h"

namespace brivanel {

namespace {

namespace win = platform::win;

struct Release {
  win::DWORD major;
  win::DWORD minor;
  win::DWORD build;  // the first build of the release
};

// In order: a release's value is its index + 1.
constexpr std::array<Release, 24> kReleases{{
    {5, 1, 0},       // 1 XP
    {5, 2, 0},       // 2 Server 2003
    {6, 0, 0},       // 3 Vista
    {6, 1, 0},       // 4 7
    {6, 2, 0},       // 5 8
    {6, 3, 0},       // 6 8.1
    {10, 0, 10240},  // 7 10 1507
    {10, 0, 10586},  // 8 1511
    {10, 0, 14393},  // 9 1607
    {10, 0, 15063},  // 10 1703
    {10, 0, 16299},  // 11 1709
    {10, 0, 17134},  // 12 1803
    {10, 0, 17763},  // 13 1809
    {10, 0, 18362},  // 14 1903
    {10, 0, 18363},  // 15 1909
    {10, 0, 19041},  // 16 2004
    {10, 0, 19042},  // 17 20H2
    {10, 0, 19043},  // 18 21H1
    {10, 0, 19044},  // 19 21H2
    {10, 0, 19045},  // 20 22H2
    {10, 0, 22000},  // 21 11 21H2
    {10, 0, 22621},  // 22 11 22H2
    {10, 0, 22631},  // 23 11 23H2
    {10, 0, 26100},  // 24 11 24H2
}};
// Ties the header's ordinals to the table: a row inserted or removed before them fails to compile
// instead of silently shifting their meaning.
static_assert(kReleases[kWindowsVersionDarkModeAttribute - 1].build == 19041);
static_assert(kReleases[kWindowsVersion11_21H2 - 1].build == 22000);

bool AtLeast(const win::WindowsVersion& v, const Release& r) {
  if (v.major != r.major) return v.major > r.major;
  if (v.minor != r.minor) return v.minor > r.minor;
  return v.build >= r.build;
}

}  // namespace

int32_t GetWindowsVersionValue() {
  const win::WindowsVersion version = win::GetWindowsVersion();
  int32_t value = 0;
  // The rows ascend, so the last match is the newest release reached: 10.0 build 19044 gives 19,
  // and build 20348, between two rows, gives 20. Below 5.1 nothing matches and 0 remains.
  for (size_t i = 0; i < kReleases.size(); ++i)
    if (AtLeast(version, kReleases[i])) value = static_cast<int32_t>(i) + 1;
  return value;
}

bool SupportsImmersiveDarkMode() {
  return GetWindowsVersionValue() >= kWindowsVersionDarkModeAttribute;
}

void ApplyImmersiveDarkMode(win::HWND hwnd) {
  // The theme is read at the moment of the call, so a later change of theme needs another call.
  const win::BOOL dark =
      platform::ui::NativeTheme::GetInstance()->ShouldUseDarkColors() ? win::TRUE : win::FALSE;
  win::DwmSetWindowAttribute(hwnd, win::DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof dark);
}

}  // namespace brivanel
