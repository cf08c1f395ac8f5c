// Fixed texts of the file chooser's filter descriptions.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kImageFilesDescription = "Image Files";
static_assert(kImageFilesDescription.size() == 11);
inline constexpr std::string_view kAudioFilesDescription = "Audio Files";
static_assert(kAudioFilesDescription.size() == 11);
inline constexpr std::string_view kVideoFilesDescription = "Video Files";
static_assert(kVideoFilesDescription.size() == 11);
// Several accepted types, or one that stands for several extensions.
inline constexpr std::string_view kCustomFilesDescription = "Custom Files";
static_assert(kCustomFilesDescription.size() == 12);

}  // namespace brivanel
