// The loading path of the application's protocols: a factory per scheme
// that calls the application's handler with the request and a one-time
// answer function, and turns the answer into a response head and a body
// (memory, file or script stream), a redirect or a network error.
//
// The factory and its loaders speak the URL-loader interfaces
// (platform/net/url_loader_interfaces.h), as every other factory does.
// UI thread only.
#pragma once

#include <memory>

#include <v8-persistent-handle.h>

#include "browser/net/scheme_handler_table.h"
#include "platform/base/callback.h"
#include "platform/net/url_loader_factories.h"

namespace brivanel {

// What the handler passed to its answer function.
struct ProtocolAnswer {
  v8::Isolate* isolate = nullptr;
  // False when the answer function was called with no argument.
  bool has_value = false;
  v8::Global<v8::Value> value;
  // The handler threw before it answered: the load fails.
  bool handler_threw = false;
};

// A URL loader factory for one scheme: every load calls the handler with
// the request and a one-time answer function. It owns itself and lives
// while any pipe to it is open: its callers' and the clone that each
// pending request keeps to start its redirected request again (with the
// same handler). A redirect to another scheme is not followed here: it
// completes -311, and the caller starts the new URL with that scheme's
// factory.
class ProtocolLoaderFactory : public platform::net::SelfDeletingURLLoaderFactory {
 public:
  static platform::net::PendingRemote<platform::net::URLLoaderFactory> Create(
      HandlerKind kind, ProtocolHandler handler);

  void CreateLoaderAndStart(platform::net::PendingReceiver<platform::net::URLLoader> loader,
                            int32_t request_id, uint32_t options,
                            platform::net::ResourceRequest request,
                            platform::net::PendingRemote<platform::net::URLLoaderClient> client)
      override;

  // One load of a scheme the application intercepts, for the factory in
  // front of a client's own: the handler answers it, and a redirect it
  // answers with starts again on `reissue` (that factory, which routes
  // every scheme), to whichever scheme it leads.
  static void StartIntercepted(
      HandlerKind kind, const ProtocolHandler& handler,
      platform::net::PendingReceiver<platform::net::URLLoader> loader, int32_t request_id,
      uint32_t options, platform::net::ResourceRequest request,
      platform::net::PendingRemote<platform::net::URLLoaderClient> client,
      platform::net::PendingRemote<platform::net::URLLoaderFactory> reissue);

 private:
  ProtocolLoaderFactory(platform::net::PendingReceiver<platform::net::URLLoaderFactory> receiver,
                        HandlerKind kind, ProtocolHandler handler);

  const HandlerKind kind_;
  ProtocolHandler handler_;
};

}  // namespace brivanel
