// The parser of data: URLs: the media type, its charset and the body, the
// Base64 form decoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

struct DataUrl {
  // Lower case, without parameters; "text/plain" when the URL gives none.
  std::string mime_type;
  // The charset parameter as given; "US-ASCII" when the URL gives no type.
  std::string charset;
  // The decoded bytes.
  std::string data;
};

// Nothing when `url` is no data: URL (scheme compared without case), has no
// comma, a media type that is not type/subtype, or a Base64 body that does
// not decode. A fragment is dropped; percent escapes are undone.
std::optional<DataUrl> ParseDataUrl(std::string_view url);

}  // namespace platform::net
