// MIME types by file extension.
//
// Three tables, asked in order: the web's own types (which a page must get
// the same on every machine: .html, .js, .mjs, .css, .json, .wasm, images,
// fonts, media), the system's list (/etc/mime.types, read once on first
// use), and a few types the system list may lack. Extensions are compared
// without regard to ASCII case.
#pragma once

#include <string>
#include <vector>
#include <string_view>

#include "platform/base/file_path.h"

namespace platform::net {

// The MIME type of an extension (without the dot); false when no table
// knows it.
bool GetMimeTypeFromExtension(std::string_view extension, std::string* mime_type);
// The MIME type of a path's final extension ("a.tar.gz" gives gz's).
bool GetMimeTypeFromFile(const base::FilePath& path, std::string* mime_type);
// The extension the web table gives first for a MIME type, else the
// system's first; false when none has it.
bool GetPreferredExtensionForMimeType(std::string_view mime_type, std::string* extension);

// Every extension any of the tables knows for `mime_type` (ASCII case
// ignored), appended sorted and once each; "family/*" gives the whole
// family's. Nothing for a type with no known extension.
void GetExtensionsForMimeType(std::string_view mime_type, std::vector<std::string>* extensions);

// The system list that GetMimeTypeFromExtension reads.
inline constexpr std::string_view kSystemMimeTypesPath = "/etc/mime.types";

}  // namespace platform::net
