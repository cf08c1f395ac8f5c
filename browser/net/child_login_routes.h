// Where the authentication challenges of a child process's loads go. The
// browser makes each utility process's URL loader factory under an id of
// that child (URLLoaderFactoryParams::process_id), so the network service
// names the owner of every challenge by the factory, never by anything the
// child wrote; the challenge goes to that child's observer alone, which
// finds the request among its own. A child can thus neither see nor answer
// another process's challenge. UI thread.
#pragma once

#include <cstdint>

#include "platform/ipc/interface_pipe.h"
#include "platform/net/network_interfaces.h"

namespace brivanel {

// Makes `observer` the route of the child `process_id` (replacing one
// before); it must outlive its route (RemoveChildLoginRoute).
void AddChildLoginRoute(int32_t process_id,
                        platform::ipc::Remote<platform::net::NetworkObserver>* observer);
void RemoveChildLoginRoute(int32_t process_id);

// Sends the challenge to the child's observer. False, `callback` left to
// its caller, when no child has the id or its observer is gone.
bool ForwardChildLogin(int32_t process_id, uint64_t request_id,
                       const platform::net::AuthChallengeInfo& info,
                       platform::net::NetworkObserver::AuthCallback& callback);

}  // namespace brivanel
