// The toolkit's own strings by message id (names.h). Only English exists:
// every locale gets it.
#pragma once

#include <cstdint>
#include <string>

namespace platform::views {

// Empty for an id the toolkit does not have.
std::u16string GetStringUTF16(int32_t message_id);

}  // namespace platform::views
