// Fixed texts of the extensions client every process has.
#pragma once

#include <string_view>

namespace brivanel {

// The embedder's name as the extensions framework knows it.
inline constexpr std::string_view kExtensionsEmbedderName = "app_shell";
// The three places the framework asks about; nothing is served there.
inline constexpr std::string_view kExtensionsGalleryUrl = "https://extensions.invalid/";
inline constexpr std::string_view kExtensionsUpdateUrl = "https://extensions.invalid/update";
inline constexpr std::string_view kExtensionsNewItemUrl = "https://extensions.invalid/new";

}  // namespace brivanel
