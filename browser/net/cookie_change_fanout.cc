#include "browser/net/cookie_change_fanout.h"

#include <algorithm>

#include "browser/net/cookie_store_connection.h"
#include "browser/session_context.h"
#include "platform/base/logging.h"
#include "platform/base/task_runner.h"
#include "platform/content/browser_context.h"
#include "platform/net/service/network_service.h"

namespace brivanel {

namespace base = platform::base;

// ---- Subscribers ------------------------------------------------------------------

CookieChangeSubscriberList::Subscription& CookieChangeSubscriberList::Subscription::operator=(
    Subscription&& other) noexcept {
  if (this == &other) return *this;
  Cancel();
  list_ = std::move(other.list_);
  id_ = other.id_;
  other.list_.reset();
  other.id_ = 0;
  return *this;
}

void CookieChangeSubscriberList::Subscription::Cancel() {
  if (std::shared_ptr<CookieChangeSubscriberList*> list = list_.lock()) (*list)->Remove(id_);
  list_.reset();
  id_ = 0;
}

CookieChangeSubscriberList::~CookieChangeSubscriberList() {
  CHECK(depth_ == 0) << "the cookie change list was destroyed while it was notifying";
  self_.reset();
}

CookieChangeSubscriberList::Subscription CookieChangeSubscriberList::Add(Callback callback) {
  const uint64_t id = next_id_++;
  entries_.push_back({id, std::move(callback)});
  return Subscription(self_, id);
}

void CookieChangeSubscriberList::Remove(uint64_t id) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [id](const Entry& entry) { return entry.id == id; });
  if (it == entries_.end()) return;
  if (depth_ > 0) {
    // The pass walks the list: the entry goes once the outermost pass ends.
    it->callback = Callback();
    removed_during_pass_ = true;
    return;
  }
  entries_.erase(it);
}

void CookieChangeSubscriberList::Notify(const CookieChange& change) {
  if (entries_.empty()) return;
  ++depth_;
  // Those added during the pass start with the next change.
  const size_t count = entries_.size();
  for (size_t i = 0; i < count && i < entries_.size(); ++i) {
    // A copy: the callback may cancel (and so clear) its own entry.
    Callback callback = entries_[i].callback;
    if (callback) callback.Run(change);
  }
  if (--depth_ == 0 && removed_during_pass_) {
    removed_during_pass_ = false;
    std::erase_if(entries_, [](const Entry& entry) { return !entry.callback; });
  }
}

// ---- Back-off ---------------------------------------------------------------------

base::TimeDelta RebindBackoff::Next() {
  base::TimeDelta delay = next_;
  next_ = std::min(next_ + next_, kMost);
  return delay;
}

// ---- The fan-out ------------------------------------------------------------------

CookieChangeFanout::CookieChangeFanout(SessionContext* context) : context_(context) {
  restart_observer_ = platform::net::service::NetworkServiceHost::Get()->AddRestartObserver(
      [weak = weak_factory_.GetWeakPtr()] {
        if (weak) weak->OnServiceRestarted();
      });
  // The store lives in the partition's network context: listen from the
  // moment it is made (and made again), never making one just for this.
  if (platform::content::StoragePartition* partition = Partition()) {
    context_observer_ = partition->AddNetworkContextObserver([weak = weak_factory_.GetWeakPtr()] {
      if (weak) weak->OnNetworkContextCreated();
    });
    if (partition->HasNetworkContext()) BindListener();
  }
}

CookieChangeFanout::~CookieChangeFanout() {
  CHECK(!subscribers_.running()) << "the cookie change fan-out was destroyed during a pass";
  listener_.reset();
  rebind_timer_.Stop();
  if (context_observer_) {
    if (platform::content::StoragePartition* partition = Partition())
      partition->RemoveNetworkContextObserver(context_observer_);
  }
  platform::net::service::NetworkServiceHost::Get()->RemoveRestartObserver(restart_observer_);
  context_ = nullptr;
}

platform::content::StoragePartition* CookieChangeFanout::Partition() const {
  if (!context_ || context_->is_being_destroyed()) return nullptr;
  return context_->GetDefaultStoragePartition();
}

CookieChangeSubscription CookieChangeFanout::Subscribe(
    CookieChangeSubscriberList::Callback callback) {
  return subscribers_.Add(std::move(callback));
}

void CookieChangeFanout::OnStoreChange(const CookieChange& change) {
  // A listener that hears from the store has lasted: later drops start
  // the back-off from its beginning.
  backoff_.Reset();
  subscribers_.Notify(change);
}

void CookieChangeFanout::BindListener() {
  listener_.reset();
  platform::content::StoragePartition* partition = Partition();
  // No context (the service is down, or none was made since): the next
  // one made brings a bind of its own.
  if (!partition || !partition->HasNetworkContext()) return;
  ++bind_count_;
  base::WeakPtr<CookieChangeFanout> weak = weak_factory_.GetWeakPtr();
  listener_ = cookie_store::ListenForChanges(
      context_,
      base::BindRepeating(
          [](base::WeakPtr<CookieChangeFanout> self, const CookieChange& change) {
            if (self) self->OnStoreChange(change);
          },
          weak),
      // Posted: the listener is not destroyed inside its own pipe's
      // disconnect handler.
      base::BindOnce(
          [](base::WeakPtr<CookieChangeFanout> self, int bind) {
            base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
                [](base::WeakPtr<CookieChangeFanout> self, int bind) {
                  // A drop of a listener already replaced says nothing.
                  if (self && self->bind_count_ == bind) self->OnListenerDisconnected();
                },
                self, bind));
          },
          weak, bind_count_));
  if (!listener_) OnListenerDisconnected();
}

void CookieChangeFanout::OnListenerDisconnected() {
  listener_.reset();
  if (rebind_timer_.IsRunning()) return;
  rebind_timer_.Start(backoff_.Next(), base::BindOnce(
                                           [](base::WeakPtr<CookieChangeFanout> self) {
                                             if (self) self->BindListener();
                                           },
                                           weak_factory_.GetWeakPtr()));
}

void CookieChangeFanout::OnNetworkContextCreated() {
  rebind_timer_.Stop();
  backoff_.Reset();
  BindListener();
}

void CookieChangeFanout::OnServiceRestarted() {
  // A new service is up: a session that was listening gets its context
  // made again now, and with it a listener (OnNetworkContextCreated), so
  // that the changes of the first loads after the restart are heard.
  if (bind_count_ == 0) return;
  if (platform::content::StoragePartition* partition = Partition()) partition->GetNetworkContext();
}

}  // namespace brivanel
