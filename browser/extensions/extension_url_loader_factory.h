// The loaders of the extension scheme: "<scheme>://<id>/<path>" answers the
// file <path> of the enabled extension <id> of the session, its MIME type
// from its name. Every path is resolved with its links inside the
// extension's folder: one that leads outside is refused (-10), a missing
// file is -6. Documents of the extension itself, and navigations, may load
// any of its files; a document of another origin only those its
// web-accessible resources name for that origin.
#pragma once

#include <string>

#include "platform/base/url.h"
#include "platform/net/url_loader_interfaces.h"

namespace brivanel {

class SessionContext;

// For navigations (a frame's document, which the extension's own rules
// then govern).
platform::net::PendingRemote<platform::net::URLLoaderFactory>
CreateExtensionNavigationURLLoaderFactory(SessionContext* context);

// For the sub-resources of a document at `document_url`.
platform::net::PendingRemote<platform::net::URLLoaderFactory>
CreateExtensionSubresourceURLLoaderFactory(SessionContext* context,
                                           const platform::base::Url& document_url);

}  // namespace brivanel
