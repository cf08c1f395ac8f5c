// The origin of a URL as the browser decides it: a tuple
// (scheme://host[:port]) for the web's schemes and the schemes registered
// as standard, an opaque one ("null") for everything else, file: included.
// Also what about:blank and about:srcdoc documents take from the document
// that made them.
#pragma once

#include <string>

#include "platform/base/url.h"

namespace platform::content {

// Whether URLs of `scheme` have tuple origins: http(s), ws(s), ftp and the
// registered standard schemes.
bool IsTupleOriginScheme(const std::string& scheme);

// "scheme://host[:port]", or "null" for an opaque origin.
std::string SerializeOrigin(const base::Url& url);

// about:blank and about:srcdoc: documents whose origin is their creator's.
bool InheritsCreatorOrigin(const base::Url& url);

// The URL that stands for the origin of a document at `url`: the tuple
// origin's root ("app://host/"), "file:///" for every file document (they
// share storage and are secure contexts), otherwise `url` itself (an
// opaque origin). What storage keys and secure contexts are computed from.
base::Url OriginUrlOf(const base::Url& url);

}  // namespace platform::content
