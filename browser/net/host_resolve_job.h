// One host-name resolution asked by script: the session's resolve method
// (its session's network context answers) or a lookup without a session,
// which the system network context answers (a browser-process job has no
// other context to ask). The job keeps itself alive until it has replied,
// exactly once: with the answer, or with -2 when the context went away
// first. UI thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/net/host_resolver_params.h"
#include "platform/net/ip_endpoint.h"

namespace brivanel {

class SessionContext;

class HostResolveJob : public std::enable_shared_from_this<HostResolveJob> {
 public:
  using ReplyCallback = platform::base::OnceCallback<void(
      int error, std::optional<std::vector<platform::net::IPEndPoint>> addresses)>;

  // `context` may be null: the system context resolves.
  HostResolveJob(SessionContext* context, std::string host,
                 std::unique_ptr<platform::net::ResolveHostParameters> parameters,
                 ReplyCallback reply);
  ~HostResolveJob();

  void Start();

 private:
  void OnResolved(int error, std::optional<std::vector<platform::net::IPEndPoint>> addresses);

  SessionContext* context_;
  std::string host_;
  std::unique_ptr<platform::net::ResolveHostParameters> parameters_;
  ReplyCallback reply_;
};

}  // namespace brivanel
