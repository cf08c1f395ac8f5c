/*
 * Answers proxy queries one at a time from a queue whose front entry is the lookup in flight.
 * Resolve appends and starts work when idle; StartNext numbers the lookup and hands it to the
 * context; OnLookupComplete pops the front, replies and starts the next. A reply may call back
 * into the resolver or destroy it, so OnLookupComplete settles its state first.
 */
#include "browser/net/proxy_resolver.h"

#include "browser/net/closed_pipe_guard.h"
#include "browser/net/session_network_backend.h"
#include "platform/base/task_runner.h"
#include "platform/net/net_errors.h"

namespace brivanel {

namespace base = platform::base;
namespace net = platform::net;

ProxyResolver::ProxyResolver(ContextGetter context) : context_(std::move(context)) {}

ProxyResolver::~ProxyResolver() {
  if (queue_.empty() || !base::SequencedTaskRunner::HasCurrentDefault()) return;
  // Dropped unanswered, their promises would never settle.
  std::deque<Request> queue = std::move(queue_);
  // The lookup in flight is still in the queue too, and its weak pointer dies with the resolver,
  // so it gets this answer alone.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](std::deque<Request> queue) {
        for (Request& request : queue) std::move(request.reply).Run(net::ERR_ABORTED, {});
      },
      std::move(queue)));
}

void ProxyResolver::Resolve(const base::Url& url, ReplyCallback reply) {
  queue_.push_back({url, std::move(reply)});
  if (!busy_) StartNext();
}

void ProxyResolver::StartNext() {
  busy_ = true;
  const uint64_t lookup = ++lookup_;
  base::WeakPtr<ProxyResolver> self = weak_factory_.GetWeakPtr();
  ClosedPipeGuard guard(base::BindOnce(
      [](base::WeakPtr<ProxyResolver> self, uint64_t lookup) {
        if (self) self->OnLookupComplete(lookup, net::ERR_ABORTED, std::nullopt);
      },
      self, lookup));
  SessionNetworkBackend* context = context_ ? context_.Run() : nullptr;
  // Returning drops the armed guard, which ends this lookup with ERR_ABORTED.
  if (!context) return;
  context->LookUpProxy(
      queue_.front().url,
      base::BindOnce(
          [](base::WeakPtr<ProxyResolver> self, uint64_t lookup, ClosedPipeGuard guard, int error,
             std::optional<std::string> proxies) {
            guard.Disarm();
            if (self) self->OnLookupComplete(lookup, error, std::move(proxies));
          },
          self, lookup, std::move(guard)));
}

void ProxyResolver::OnLookupComplete(uint64_t lookup, int error,
                                     std::optional<std::string> proxies) {
  if (lookup != lookup_ || !busy_ || queue_.empty()) return;
  // Cleared before the reply runs: a Resolve made from it can then start the next lookup, and the
  // check at the end sees busy_ and starts no second one.
  busy_ = false;
  Request request = std::move(queue_.front());
  queue_.pop_front();
  base::WeakPtr<ProxyResolver> self = weak_factory_.GetWeakPtr();
  // A list that came with an error still says which proxies apply.
  if (proxies)
    std::move(request.reply).Run(net::OK, std::move(*proxies));
  else
    std::move(request.reply).Run(error == net::OK ? net::ERR_FAILED : error, std::string());
  if (self && !self->busy_ && !self->queue_.empty()) self->StartNext();
}

}  // namespace brivanel
