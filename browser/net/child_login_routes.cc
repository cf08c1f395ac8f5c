/*
 * Keeps a map from child process id to that child's observer and hands each login challenge to the
 * matching one.
 */
#include "browser/net/child_login_routes.h"

#include <map>
#include <utility>

namespace brivanel {
namespace {

namespace ipc = platform::ipc;
namespace net = platform::net;

// Never freed, so no destructor runs at exit. The map borrows its observers.
std::map<int32_t, ipc::Remote<net::NetworkObserver>*>& Routes() {
  static auto* routes = new std::map<int32_t, ipc::Remote<net::NetworkObserver>*>();
  return *routes;
}

}  // namespace

void AddChildLoginRoute(int32_t process_id, ipc::Remote<net::NetworkObserver>* observer) {
  // Zero is refused as an id: it is what a child is told for its own challenges.
  if (process_id == 0 || !observer) return;
  Routes()[process_id] = observer;
}

void RemoveChildLoginRoute(int32_t process_id) { Routes().erase(process_id); }

bool ForwardChildLogin(int32_t process_id, uint64_t request_id, const net::AuthChallengeInfo& info,
                       net::NetworkObserver::AuthCallback& callback) {
  auto it = Routes().find(process_id);
  if (it == Routes().end() || !it->second->is_connected()) return false;
  // To the child the challenge is its own: it names no other process.
  (*it->second)->OnAuthRequired(0, request_id, info, std::move(callback));
  // `callback` has been moved from only on this path.
  return true;
}

}  // namespace brivanel
