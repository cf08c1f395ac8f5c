// Fixed texts and ids of the built-in component's resources.
#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace brivanel {

// Where the build's generated component files are listed from; their keys
// drop it.
inline constexpr std::string_view kGeneratedFilesFolder = "gen/browser/extensions/component_resources";
static_assert(kGeneratedFilesFolder.size() == 42);

inline constexpr int kViewerPageResourceId = 30001;
inline constexpr int kViewerStringsResourceId = 30002;

// The viewer's localised strings (English only).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kViewerStrings = {{
    {"sourceLabel", "Source"},
    {"sizeLabel", "Size"},
    {"bytesUnit", "bytes"},
    {"untitled", "Document"},
}};
inline constexpr std::string_view kViewerAnnotationsKey = "annotationsEnabled";
inline constexpr std::string_view kViewerPrintingKey = "printingEnabled";
// The load-time defaults of a page with strings.
inline constexpr std::string_view kLanguageKey = "language";
inline constexpr std::string_view kTextDirectionKey = "textdirection";
inline constexpr std::string_view kLeftToRightValue = "ltr";
inline constexpr std::string_view kRightToLeftValue = "rtl";

// The component values the strings function takes.
inline constexpr int kBuiltInComponentValue = 2;

}  // namespace brivanel
