// The file name a download is saved under, from what the server and the
// page said about it.
//
// A name is picked from, in order: the Content-Disposition header's
// `filename*` (RFC 5987 encoding, UTF-8 or ISO-8859-1), its `filename`, the
// name the page suggested (`<a download="...">`), the URL's last path
// segment, and finally the caller's default name. Whatever the source, the
// name is made safe to join to a folder: it is reduced to its last component
// (either separator), control characters become '_', leading and trailing
// dots and spaces go, device names of other systems get a '_' in front, and
// it is cut to 255 bytes on a character boundary with its extension kept.
// A name that ends up empty, "." or ".." is the default name. When the
// chosen name has no extension and the MIME type names one, it is added.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/file_path.h"
#include "platform/base/url.h"

namespace platform::net {

// Longest file name, in bytes, that the usual file systems take.
inline constexpr size_t kMaxFileNameBytes = 255;

// The name (a bare file name, never a path) for a download. `referrer_charset`
// is accepted for callers that have one; names that are not UTF-8 are read as
// ISO-8859-1.
base::FilePath GenerateFileName(const base::Url& url, std::string_view content_disposition,
                                std::string_view referrer_charset, std::string_view suggested_name,
                                std::string_view mime_type, std::string_view default_name);

// The file name of a Content-Disposition header (`filename*` first, then
// `filename`), decoded to UTF-8; empty when it names none.
std::string GetFileNameFromContentDisposition(std::string_view header);

// Whether a Content-Disposition header says "attachment".
bool IsAttachmentDisposition(std::string_view header);

// `name` made safe as one file name (see the file comment); empty when
// nothing of it is left.
std::string SanitizeFileName(std::string_view name);

}  // namespace platform::net
