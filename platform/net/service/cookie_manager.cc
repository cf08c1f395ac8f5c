#include "platform/net/service/cookie_manager.h"

#include <algorithm>

#include "platform/base/task_runner.h"
#include "platform/net/cookies/sqlite_cookie_store.h"
#include "platform/net/net_errors.h"
#include "platform/net/service/asio_loop.h"

namespace platform::net::service {

CookieManagerImpl::CookieManagerImpl(const base::FilePath& file, bool encrypt) {
  std::unique_ptr<cookies::PersistentCookieStore> backend;
  if (!file.empty()) backend = std::make_unique<cookies::SqliteCookieStore>(file, encrypt);
  store_ = std::make_unique<cookies::CookieStore>(std::move(backend));
  store_->SetChangeCallback([this](const CookieChangeInfo& change) { OnChange(change); });
  if (AsioLoop* loop = AsioLoop::Current())
    write_timer_ = std::make_unique<boost::asio::steady_timer>(loop->context());
}

CookieManagerImpl::~CookieManagerImpl() {
  *alive_ = false;
  if (write_timer_) write_timer_->cancel();
  // The context is going (the service stops or restarts): what is queued
  // is written now. No change is told to anyone from here on.
  store_->SetChangeCallback(nullptr);
  SendChanges();
  store_->Flush();
}

void CookieManagerImpl::AddReceiver(PendingReceiver<CookieManager> pending) {
  auto receiver = std::make_unique<ipc::Receiver<CookieManager>>(this);
  if (!receiver->Bind(std::move(pending))) return;
  ipc::Receiver<CookieManager>* raw = receiver.get();
  receiver->set_disconnect_handler(base::BindOnce(
      [](std::weak_ptr<bool> alive, CookieManagerImpl* self, ipc::Receiver<CookieManager>* raw) {
        // Not from inside the receiver's own call.
        base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
            [](std::weak_ptr<bool> alive, CookieManagerImpl* self,
               ipc::Receiver<CookieManager>* raw) {
              if (!alive.expired()) self->receivers_.erase(raw);
            },
            alive, self, raw));
      },
      std::weak_ptr<bool>(alive_), this, raw));
  receivers_.emplace(raw, std::move(receiver));
}

void CookieManagerImpl::OnChange(const CookieChangeInfo& change) {
  if (!listeners_.empty()) {
    pending_changes_.push_back(change);
    if (pending_changes_.size() == 1 && base::SequencedTaskRunner::HasCurrentDefault()) {
      base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
          [](std::weak_ptr<bool> alive, CookieManagerImpl* self) {
            if (!alive.expired()) self->SendChanges();
          },
          std::weak_ptr<bool>(alive_), this));
    }
  }
  ScheduleWrite();
}

void CookieManagerImpl::SendChanges() {
  if (pending_changes_.empty()) return;
  std::vector<CookieChangeInfo> changes = std::move(pending_changes_);
  pending_changes_.clear();
  std::erase_if(listeners_, [](const auto& l) { return !l->is_connected(); });
  if (listeners_.empty()) return;
  for (size_t i = 0; i + 1 < listeners_.size(); ++i) (*listeners_[i])->OnCookieChanges(changes);
  (*listeners_.back())->OnCookieChanges(std::move(changes));
}

void CookieManagerImpl::ScheduleWrite() {
  if (write_scheduled_ || !write_timer_ || !store_->HasPendingWrites()) return;
  write_scheduled_ = true;
  write_timer_->expires_after(kWriteDelay);
  write_timer_->async_wait([weak = std::weak_ptr<bool>(alive_),
                            this](const boost::system::error_code& error) {
    if (weak.expired() || error) return;
    write_scheduled_ = false;
    store_->Flush();
  });
}

void CookieManagerImpl::GetCookieList(base::Url url, CookieOptions options,
                                      GetCookieListCallback callback) {
  std::vector<CookieWithAccessResult> excluded;
  std::vector<CookieWithAccessResult> included =
      store_->GetCookieList(url, options, options.return_excluded_cookies ? &excluded : nullptr);
  SendChanges();
  std::move(callback).Run(OK, std::move(included), std::move(excluded));
}

void CookieManagerImpl::GetAllCookies(GetAllCookiesCallback callback) {
  std::vector<CanonicalCookie> cookies = store_->GetAllCookies();
  SendChanges();
  std::move(callback).Run(OK, std::move(cookies));
}

void CookieManagerImpl::SetCanonicalCookie(CanonicalCookie cookie, base::Url source_url,
                                           CookieOptions options, SetCookieCallback callback) {
  CookieAccessResult result = store_->SetCanonicalCookie(std::move(cookie), source_url, options);
  SendChanges();
  std::move(callback).Run(OK, result);
}

void CookieManagerImpl::SetCanonicalCookies(std::vector<SetCookieRequest> requests,
                                            SetCookiesCallback callback) {
  std::vector<CookieAccessResult> results;
  results.reserve(requests.size());
  for (SetCookieRequest& request : requests) {
    results.push_back(
        store_->SetCanonicalCookie(std::move(request.cookie), request.source_url, request.options));
  }
  SendChanges();
  std::move(callback).Run(OK, std::move(results));
}

void CookieManagerImpl::DeleteCookies(CookieDeletionFilter filter, DeleteCallback callback) {
  const uint32_t deleted = store_->DeleteCookies(filter);
  SendChanges();
  std::move(callback).Run(OK, deleted);
}

void CookieManagerImpl::FlushCookieStore(FlushCallback callback) {
  store_->Flush();
  SendChanges();
  std::move(callback).Run(OK);
}

void CookieManagerImpl::AddGlobalChangeListener(PendingRemote<CookieChangeListener> pending) {
  auto listener = std::make_unique<ipc::Remote<CookieChangeListener>>(std::move(pending));
  if (!listener->is_bound()) return;
  // The new listener hears only what changes from now on.
  SendChanges();
  listeners_.push_back(std::move(listener));
}

}  // namespace platform::net::service
