// Fixed texts of the content styles' scripts.
#pragma once

#include <string_view>

namespace brivanel {

// The name under which an extension's world keeps its inserted style
// elements by key (a registered symbol, never enumerated).
inline constexpr std::string_view kStyleRegistrySymbol = "brivanel.extensionStyles";

}  // namespace brivanel
