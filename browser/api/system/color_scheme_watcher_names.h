// Fixed texts of the colour-scheme module: its name, the key of its one
// object on the exports, the class, its six properties, its event and the
// three theme sources.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kColorSchemeModule = "brivanel_native_theme";
inline constexpr std::string_view kColorSchemeExportKey = "nativeTheme";
inline constexpr std::string_view kColorSchemeClassName = "NativeTheme";
static_assert(kColorSchemeClassName.size() == 11);

// ---- Properties, in the order they are bound ---------------------------------------------
inline constexpr std::string_view kUsesDarkColorsProperty = "shouldUseDarkColors";
inline constexpr std::string_view kThemeSourceProperty = "themeSource";
inline constexpr std::string_view kHasContrastPreferenceProperty = "shouldUseHighContrastColors";
inline constexpr std::string_view kInvertedColorSchemeProperty = "shouldUseInvertedColorScheme";
inline constexpr std::string_view kForcedColorsProperty = "inForcedColorsMode";
inline constexpr std::string_view kReducedTransparencyProperty = "prefersReducedTransparency";

inline constexpr std::string_view kColorSchemeUpdatedEvent = "updated";
static_assert(kColorSchemeUpdatedEvent.size() == 7);

// ---- Theme sources, compared exactly ------------------------------------------------------
inline constexpr std::string_view kThemeSourceSystem = "system";
inline constexpr std::string_view kThemeSourceDark = "dark";
inline constexpr std::string_view kThemeSourceLight = "light";

}  // namespace brivanel
