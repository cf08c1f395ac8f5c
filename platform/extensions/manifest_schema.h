// The schema every manifest is checked against (JSON, the subset of JSON
// schema that CheckAgainstSchema reads).
#pragma once

#include <string_view>

namespace platform::extensions {

extern const std::string_view kManifestSchema;

// The permissions an extension may ask for besides URL patterns.
extern const std::string_view kKnownPermissions[];
extern const size_t kKnownPermissionCount;

}  // namespace platform::extensions
