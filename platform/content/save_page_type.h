// The ways a page can be saved.
#pragma once

#include <cstdint>

namespace platform::content {

enum class SavePageType : int32_t {
  // The document's bytes exactly as they were loaded.
  kHtmlOnly = 0,
  // The DOM as it stands, with its images, style sheets and scripts saved
  // in a folder beside it and the references made relative to that folder.
  kComplete = 1,
  // The DOM and those resources in one multipart file (RFC 2557).
  kMhtml = 2,
};

}  // namespace platform::content
