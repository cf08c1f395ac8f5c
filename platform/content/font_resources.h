// The engine's own string resources that name its default fonts: one for
// each of five generic families (standard, fixed, serif, sans-serif,
// cursive) and seven scripts, in that order (family-major), from
// kDefaultFontResourceFirst. The resource bundle answers them in every
// locale, without a resource pack.
#pragma once

#include <array>
#include <string_view>

namespace platform::content {

inline constexpr int kDefaultFontResourceFirst = 51000;
// The scripts, in resource order.
inline constexpr std::array<std::string_view, 7> kDefaultFontScripts = {
    "Zyyy", "Arab", "Cyrl", "Grek", "Hans", "Hant", "Jpan",
};
inline constexpr int kDefaultFontResourceCount = 5 * static_cast<int>(kDefaultFontScripts.size());
static_assert(kDefaultFontResourceCount == 35);

// The resource of generic family `family` (0 standard, 1 fixed, 2 serif,
// 3 sans-serif, 4 cursive) for the script at `script` of kDefaultFontScripts.
constexpr int DefaultFontResourceId(int family, int script) {
  return kDefaultFontResourceFirst + family * static_cast<int>(kDefaultFontScripts.size()) + script;
}

// The font a resource of the range names; empty outside it.
std::u16string_view DefaultFontResourceName(int resource_id);

}  // namespace platform::content
