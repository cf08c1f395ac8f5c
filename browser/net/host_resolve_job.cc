/*
 * Asks a network backend to resolve one host name and turns whatever comes back, silence included,
 * into a single reply. Start picks the backend and leaves a shared reference to the job in both
 * callbacks; both paths meet in OnResolved, which spends the reply.
 */
#include "browser/net/host_resolve_job.h"

#include "browser/net/closed_pipe_guard.h"
#include "browser/net/network_context_manager.h"
#include "browser/net/session_network_setup.h"
#include "browser/session_context.h"
#include "platform/net/net_errors.h"

namespace brivanel {

namespace base = platform::base;
namespace net = platform::net;

HostResolveJob::HostResolveJob(SessionContext* context, std::string host,
                               std::unique_ptr<net::ResolveHostParameters> parameters,
                               ReplyCallback reply)
    : context_(context),
      host_(std::move(host)),
      parameters_(std::move(parameters)),
      reply_(std::move(reply)) {}

HostResolveJob::~HostResolveJob() = default;

void HostResolveJob::Start() {
  SessionNetworkBackend* backend = nullptr;
  if (context_) {
    if (SessionNetworkSetup* setup = GetSessionNetworkSetup(context_)) backend = setup->backend();
  } else if (NetworkContextManager* manager = NetworkContextManager::Get()) {
    backend = manager->GetContext();
  }
  // The job must already be owned by a shared_ptr here, or shared_from_this throws. Start works
  // once, since parameters_ is moved out below.
  std::shared_ptr<HostResolveJob> self = shared_from_this();
  // A context that went away, or was never there, is a closed pipe: the
  // reply says -2 (the lookup failed), never that the name is unknown.
  ClosedPipeGuard guard(base::BindOnce(
      [](std::shared_ptr<HostResolveJob> job) { job->OnResolved(net::ERR_FAILED, std::nullopt); },
      self));
  // Leaving here destroys the armed guard, which is what delivers the -2.
  if (!backend) return;
  backend->ResolveHost(
      host_, std::move(parameters_),
      base::BindOnce(
          [](std::shared_ptr<HostResolveJob> job, ClosedPipeGuard guard, int error,
             std::optional<std::vector<net::IPEndPoint>> addresses) {
            guard.Disarm();
            job->OnResolved(error, std::move(addresses));
          },
          self, std::move(guard)));
}

void HostResolveJob::OnResolved(int error,
                                std::optional<std::vector<net::IPEndPoint>> addresses) {
  if (!reply_) return;
  // Taken out and cleared before it runs, so a call made from inside the reply finds nothing left
  // to answer.
  ReplyCallback reply = std::move(reply_);
  reply_ = {};
  // A success always carries its list, empty or not.
  if (error == net::OK && !addresses) addresses.emplace();
  // A list that arrives with an error is dropped: -2 with addresses replies -2 and nullopt.
  std::move(reply).Run(error, error == net::OK ? std::move(addresses) : std::nullopt);
}

}  // namespace brivanel
