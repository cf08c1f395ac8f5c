// The MIME types that the runtime's own extensions handle, and which one
// handles each: only extensions of a fixed list may, and only while
// enabled in the session.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform::content {
class BrowserContext;
}

namespace brivanel {

// By MIME type, ascending; a later listed extension replaces an earlier
// one for the same type.
using ExtensionMimeHandlerMap = std::vector<std::pair<std::string, std::string>>;

ExtensionMimeHandlerMap GetExtensionMimeHandlerMap(platform::content::BrowserContext* context);
// The id of the extension that handles `mime_type`, or empty.
std::string LookupExtensionMimeHandler(platform::content::BrowserContext* context,
                                       const std::string& mime_type);
// The plug-in types of a session: the handled MIME types and the built-in
// viewer plug-in's type.
std::set<std::string> PluginTypesOfExtensions(platform::content::BrowserContext* context);

}  // namespace brivanel
