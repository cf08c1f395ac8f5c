// The proxy lookups of one session (or of the browser process, through the
// system network context): first in, first out, one in flight at a time.
// Each request is answered once, with the proxy list in the PAC result form
// or with the lookup's error (-3 when the context's pipe closed first);
// requests still queued when the resolver goes are rejected with -3 from a
// posted task, so that no promise waits forever. UI thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/callback.h"
#include "platform/base/url.h"
#include "platform/base/weak_ptr.h"

namespace brivanel {

class SessionNetworkBackend;

class ProxyResolver {
 public:
  // error 0 and the list, or a negative error and no list.
  using ReplyCallback = platform::base::OnceCallback<void(int error, std::string proxies)>;
  using ContextGetter = platform::base::RepeatingCallback<SessionNetworkBackend*()>;

  explicit ProxyResolver(ContextGetter context);
  ~ProxyResolver();
  ProxyResolver(const ProxyResolver&) = delete;
  ProxyResolver& operator=(const ProxyResolver&) = delete;

  void Resolve(const platform::base::Url& url, ReplyCallback reply);
  bool busy() const { return busy_; }

 private:
  struct Request {
    platform::base::Url url;
    ReplyCallback reply;
  };

  void StartNext();
  void OnLookupComplete(uint64_t lookup, int error, std::optional<std::string> proxies);

  ContextGetter context_;
  std::deque<Request> queue_;
  bool busy_ = false;
  // Names the lookup in flight, so that a late answer to an earlier one
  // changes nothing.
  uint64_t lookup_ = 0;
  platform::base::WeakPtrFactory<ProxyResolver> weak_factory_{this};
};

}  // namespace brivanel
