#include "browser/devtools/devtools_embedder.h"

namespace brivanel {

DevToolsEmbedder::DevToolsEmbedder(std::unique_ptr<platform::content::WebContents> contents,
                                   platform::prefs::PrefService* prefs, bool webview_guest)
    : contents_(std::move(contents)), prefs_(prefs), webview_guest_(webview_guest) {}

DevToolsEmbedder::~DevToolsEmbedder() = default;

}  // namespace brivanel
