// The promise of a script's host resolution (the session's and the net
// module's): rejected with the net error's text, or resolved with an
// object holding the addresses (each its address and family, in the
// resolver's order) under kResolvedEndpointsKey.
#pragma once

#include <optional>
#include <vector>

#include "common/bindings/pending_promise.h"
#include "platform/net/ip_endpoint.h"

namespace brivanel {

void SettleHostResolution(PendingPromise promise, int error,
                          std::optional<std::vector<platform::net::IPEndPoint>> addresses);

}  // namespace brivanel
