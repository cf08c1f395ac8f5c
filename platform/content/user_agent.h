// The platform's user-agent text: a product text wrapped in the standard
// form pages and servers expect, with the operating system's description.
#pragma once

#include <string>
#include <string_view>

namespace platform::content {

// "Mozilla/5.0 (<system>) <product>", the system as "X11; Linux <machine>".
std::string BuildUserAgentFromProduct(std::string_view product);

}  // namespace platform::content
