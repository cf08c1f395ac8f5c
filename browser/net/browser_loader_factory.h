// The browser's own loads of a session (the application's net requests,
// the requests a protocol handler answers with) go through the factory the
// browser client puts in front of the session's network, as a page's do:
// the session's request hooks see them, and the schemes the application
// intercepts are served by its handlers unless a load asks to go around
// them. UI thread.
#pragma once

#include "platform/net/url_loader_factories.h"

namespace brivanel {

class SessionContext;

// `factory` unchanged when there is no browser client.
platform::net::PendingRemote<platform::net::URLLoaderFactory> WrapAsBrowserFactory(
    SessionContext* context, platform::net::PendingRemote<platform::net::URLLoaderFactory> factory);

// The session started to watch (request hooks) or serve (an intercepted
// http or https) its loads: the renderers' pipes straight to its network
// send their loads through the browser from now on.
void RouteDirectLoadsThroughBrowser(SessionContext* context);

}  // namespace brivanel
