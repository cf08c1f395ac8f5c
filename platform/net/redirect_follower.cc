/*
 * Runs one loader at a time: Begin connects it, its calls come back through the receiver, and a
 * change of scheme runs Begin again on the rewritten request. done_ marks the end, while Drop cuts
 * the pipes and voids outstanding weak pointers, so tasks already queued do nothing.
 */
#include "platform/net/redirect_follower.h"

#include <optional>
#include <utility>

#include "platform/base/task_runner.h"
#include "platform/net/net_errors.h"

namespace platform::net {

RedirectFollower::RedirectFollower(Delegate* delegate) : delegate_(delegate) {}
RedirectFollower::~RedirectFollower() = default;

void RedirectFollower::Start(ResourceRequest request) {
  request_ = std::move(request);
  Begin();
}

void RedirectFollower::Cancel() {
  done_ = true;
  Drop();
}

void RedirectFollower::Drop() {
  weak_factory_.InvalidateWeakPtrs();
  loader_.reset();
  receiver_.reset();
}

void RedirectFollower::Begin() {
  // Without this reset, an ERR_UNSAFE_REDIRECT from the new loader with no redirect before it
  // would restart the request again, and such restarts never count toward the limit.
  crossed_scheme_ = false;
  ipc::Remote<URLLoaderFactory>* factory = delegate_->FactoryFor(request_.url.scheme());
  if (!factory || !factory->is_bound()) return Finish(ERR_UNKNOWN_URL_SCHEME);
  auto [client, client_receiver] = ipc::CreateInterfacePipe<URLLoaderClient>();
  auto [loader, loader_receiver] = ipc::CreateInterfacePipe<URLLoader>();
  if (!client.is_valid() || !loader.is_valid() || !receiver_.Bind(std::move(client_receiver)))
    return Finish(ERR_INSUFFICIENT_RESOURCES);
  loader_.Bind(std::move(loader));
  // Gone without a completion: the loader failed.
  receiver_.set_disconnect_handler(base::BindOnce(
      [](base::WeakPtr<RedirectFollower> self) {
        if (self) self->Finish(ERR_FAILED);
      },
      weak_factory_.GetWeakPtr()));
  (*factory)->CreateLoaderAndStart(std::move(loader_receiver), 0, load_options_, request_,
                                   std::move(client));
}

void RedirectFollower::Finish(int error) {
  if (done_) return;
  done_ = true;
  // Comes before the delegate call, which may destroy this object; nothing may touch a member
  // after that call.
  Drop();
  delegate_->OnComplete(URLLoaderCompletionStatus(error));
}

void RedirectFollower::OnReceiveResponse(URLResponseHead head, ipc::DataPipeConsumerHandle body) {
  delegate_->OnResponse(std::move(head), std::move(body));
}

void RedirectFollower::OnReceiveRedirect(RedirectInfo info, URLResponseHead head) {
  redirects_.push_back(info);
  // Twenty redirects pass; the 21st makes the size 21 and ends the request, already recorded.
  if (static_cast<int>(redirects_.size()) > kRedirectLimit) return Finish(ERR_TOO_MANY_REDIRECTS);
  // Compared now because UpdateRequestForRedirect overwrites request_.url.
  const bool crossed = info.new_url.scheme() != request_.url.scheme();
  // Goes null if the delegate destroys or cancels the follower inside the call, whichever answer
  // it returns.
  base::WeakPtr<RedirectFollower> weak = weak_factory_.GetWeakPtr();
  if (!delegate_->WillFollowRedirect(info, head)) {
    if (weak) Cancel();
    return;
  }
  if (!weak) return;
  crossed_scheme_ = crossed;
  UpdateRequestForRedirect(info, {}, {}, {}, &request_);
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](base::WeakPtr<RedirectFollower> self) {
        // DropLoader may have reset the loader meanwhile, and it leaves weak pointers valid.
        if (self && self->loader_.is_bound())
          self->loader_->FollowRedirect({}, {}, {}, std::nullopt);
      },
      weak));
}

void RedirectFollower::OnComplete(URLLoaderCompletionStatus status) {
  if (done_) return;
  if (status.error_code == ERR_UNSAFE_REDIRECT && crossed_scheme_ && restart_across_schemes_) {
    // The loader cannot go where its redirect leads: the new scheme's
    // factory takes the request from here.
    Drop();
    // The weak pointer has to be taken after Drop, which would void an earlier one. done_ stays
    // false so that the next loader can still report.
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
        [](base::WeakPtr<RedirectFollower> self) {
          if (self && !self->done_) self->Begin();
        },
        weak_factory_.GetWeakPtr()));
    return;
  }
  done_ = true;
  Drop();
  delegate_->OnComplete(status);
}

}  // namespace platform::net
