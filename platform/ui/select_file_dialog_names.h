// Fixed texts of the select-file dialog.
#pragma once

#include <string_view>

namespace platform::ui {

// The filter entry that offers every file.
inline constexpr std::string_view kAllFilesFilterName = "All Files";
static_assert(kAllFilesFilterName.size() == 9);

}  // namespace platform::ui
