/*
 * Serves one cookie store to any number of CookieManager pipes and passes its changes on to
 * listeners. Requests go straight to the store and are answered within the same call. Each change
 * comes back from the store through OnChange, which tells the listeners and then arms one delayed
 * write. Work that may run later holds a weak reference to alive_ and checks it before touching
 * the object.
 */
#include "platform/net/service/cookie_manager.h"

#include <algorithm>

#include "platform/base/task_runner.h"
#include "platform/net/cookies/sqlite_cookie_store.h"
#include "platform/net/net_errors.h"
#include "platform/net/service/asio_loop.h"

namespace platform::net::service {

CookieManagerImpl::CookieManagerImpl(const base::FilePath& file, bool encrypt) {
  std::unique_ptr<cookies::PersistentCookieStore> backend;
  // Without a file the store gets a null backend and lives in memory only.
  if (!file.empty()) backend = std::make_unique<cookies::SqliteCookieStore>(file, encrypt);
  store_ = std::make_unique<cookies::CookieStore>(std::move(backend));
  store_->SetChangeCallback([this](const CookieChangeInfo& change) { OnChange(change); });
  // On a thread with no AsioLoop there is no timer, so changes are written only by an explicit
  // flush or the destructor.
  if (AsioLoop* loop = AsioLoop::Current())
    write_timer_ = std::make_unique<boost::asio::steady_timer>(loop->context());
}

CookieManagerImpl::~CookieManagerImpl() {
  *alive_ = false;
  // A cancelled wait still has its handler run later, with an error; by then the weak reference
  // has expired and the handler returns without using `this`.
  if (write_timer_) write_timer_->cancel();
  // The context is going (the service stops or restarts): what is queued
  // is written now. No change is told to anyone from here on.
  store_->SetChangeCallback(nullptr);
  // This must come before the members are destroyed, while the store still exists.
  store_->Flush();
}

// Keeps the receiver, keyed by its own address, until its pipe disconnects. One that fails to bind
// is dropped at once.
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
              // Erasing the entry destroys the receiver. The check covers a manager destroyed
              // between the disconnect and this task.
              if (!alive.expired()) self->receivers_.erase(raw);
            },
            alive, self, raw));
      },
      std::weak_ptr<bool>(alive_), this, raw));
  receivers_.emplace(raw, std::move(receiver));
}

void CookieManagerImpl::OnChange(const CookieChangeInfo& change) {
  // Disconnected listeners are dropped here, at the next change, rather than when their pipe
  // closes.
  std::erase_if(listeners_, [](const auto& l) { return !l->is_connected(); });
  for (const auto& listener : listeners_) (*listener)->OnCookieChange(change);
  ScheduleWrite();
}

void CookieManagerImpl::ScheduleWrite() {
  // Changes share one write: with a change at 0 s and another at 4 s, both are written at 10 s.
  // The second does not push the timer back, so a steady run of changes cannot postpone the write
  // for ever.
  if (write_scheduled_ || !write_timer_ || !store_->HasPendingWrites()) return;
  write_scheduled_ = true;
  write_timer_->expires_after(kWriteDelay);
  write_timer_->async_wait([weak = std::weak_ptr<bool>(alive_),
                            this](const boost::system::error_code& error) {
    if (weak.expired() || error) return;
    // Cleared so that the next change can arm the timer again.
    write_scheduled_ = false;
    store_->Flush();
  });
}

void CookieManagerImpl::GetCookieList(base::Url url, CookieOptions options,
                                      GetCookieListCallback callback) {
  std::vector<CookieWithAccessResult> excluded;
  // Excluded cookies are gathered only on request; otherwise the callback gets an empty list for
  // them.
  std::vector<CookieWithAccessResult> included =
      store_->GetCookieList(url, options, options.return_excluded_cookies ? &excluded : nullptr);
  std::move(callback).Run(OK, std::move(included), std::move(excluded));
}

void CookieManagerImpl::GetAllCookies(GetAllCookiesCallback callback) {
  std::move(callback).Run(OK, store_->GetAllCookies());
}

void CookieManagerImpl::SetCanonicalCookie(CanonicalCookie cookie, base::Url source_url,
                                           CookieOptions options, SetCookieCallback callback) {
  std::move(callback).Run(OK, store_->SetCanonicalCookie(std::move(cookie), source_url, options));
}

void CookieManagerImpl::DeleteCookies(CookieDeletionFilter filter, DeleteCallback callback) {
  std::move(callback).Run(OK, store_->DeleteCookies(filter));
}

// An armed timer is left running; its later flush picks up whatever changed in between.
void CookieManagerImpl::FlushCookieStore(FlushCallback callback) {
  store_->Flush();
  std::move(callback).Run(OK);
}

void CookieManagerImpl::AddGlobalChangeListener(PendingRemote<CookieChangeListener> pending) {
  auto listener = std::make_unique<ipc::Remote<CookieChangeListener>>(std::move(pending));
  if (!listener->is_bound()) return;
  listeners_.push_back(std::move(listener));
}

}  // namespace platform::net::service
