// Fixed texts of the views toolkit: the English strings its controls name
// themselves with, by message id.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::views {

// The accessible names of a window's caption buttons.
inline constexpr int32_t IDS_APP_ACCNAME_MINIMIZE = 401;
inline constexpr int32_t IDS_APP_ACCNAME_MAXIMIZE = 402;
inline constexpr int32_t IDS_APP_ACCNAME_RESTORE = 403;
inline constexpr int32_t IDS_APP_ACCNAME_CLOSE = 404;

inline constexpr std::string_view kAccessibleNameMinimize = "Minimize";
inline constexpr std::string_view kAccessibleNameMaximize = "Maximize";
inline constexpr std::string_view kAccessibleNameRestore = "Restore";
inline constexpr std::string_view kAccessibleNameClose = "Close";

}  // namespace platform::views
