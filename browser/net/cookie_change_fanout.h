// The one listener of a session's cookie store. It registers with the
// store of the session's default partition for every change to every
// cookie and hands each change to its subscribers (the session's cookies
// objects) in the order they subscribed, so that they can come and go
// without touching the connection.
//
// A dropped connection is bound again when the network service announces
// its restart; a drop without one is retried after a delay that starts at
// 50 ms and doubles up to 5 s, so that a service that stays down is not
// asked again and again. Changes made while no listener was registered are
// not reported. UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/time.h"
#include "platform/base/timer.h"
#include "platform/base/weak_ptr.h"
#include "common/bindings/cookie_converter.h"

namespace platform::content {
class StoragePartition;
}

namespace brivanel {

class SessionContext;
namespace cookie_store {
class ChangeListener;
}

// One change as the store reported it: the cookie and the cause (0 an
// insertion, 1 to 6 the store's kinds of removal).
struct CookieChange {
  CookieFields cookie;
  int32_t cause = 0;
};

// The subscribers and their pass rules: a pass calls every live entry in
// order; an entry cancelled during a pass is not called again and is
// removed once the outermost pass ends; one added during a pass is called
// from the next change on.
class CookieChangeSubscriberList {
 public:
  using Callback = platform::base::RepeatingCallback<void(const CookieChange&)>;

  // Its handle on the list; destroying it cancels the entry. Inert once
  // the list is gone.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(std::weak_ptr<CookieChangeSubscriberList*> list, uint64_t id)
        : list_(std::move(list)), id_(id) {}
    Subscription(Subscription&& other) noexcept { *this = std::move(other); }
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription() { Cancel(); }
    void Cancel();

   private:
    std::weak_ptr<CookieChangeSubscriberList*> list_;
    uint64_t id_ = 0;
  };

  CookieChangeSubscriberList() = default;
  ~CookieChangeSubscriberList();
  CookieChangeSubscriberList(const CookieChangeSubscriberList&) = delete;
  CookieChangeSubscriberList& operator=(const CookieChangeSubscriberList&) = delete;

  Subscription Add(Callback callback);
  void Notify(const CookieChange& change);
  size_t size() const { return entries_.size(); }
  bool running() const { return depth_ > 0; }

 private:
  struct Entry {
    uint64_t id;
    Callback callback;  // Empty once cancelled during a pass.
  };
  void Remove(uint64_t id);

  std::vector<Entry> entries_;
  uint64_t next_id_ = 1;
  int depth_ = 0;
  bool removed_during_pass_ = false;
  std::shared_ptr<CookieChangeSubscriberList*> self_ =
      std::make_shared<CookieChangeSubscriberList*>(this);
};

using CookieChangeSubscription = CookieChangeSubscriberList::Subscription;

// The delays between binds that had no restart notice: 50 ms, doubling,
// at most 5 s; back to the start once a bind has lasted.
class RebindBackoff {
 public:
  static constexpr platform::base::TimeDelta kFirst = platform::base::TimeDelta::FromMilliseconds(50);
  static constexpr platform::base::TimeDelta kMost = platform::base::TimeDelta::FromMilliseconds(5000);
  platform::base::TimeDelta Next();
  void Reset() { next_ = kFirst; }

 private:
  platform::base::TimeDelta next_ = kFirst;
};

class CookieChangeFanout {
 public:
  explicit CookieChangeFanout(SessionContext* context);
  ~CookieChangeFanout();
  CookieChangeFanout(const CookieChangeFanout&) = delete;
  CookieChangeFanout& operator=(const CookieChangeFanout&) = delete;

  CookieChangeSubscription Subscribe(CookieChangeSubscriberList::Callback callback);
  // The store's notification.
  void OnStoreChange(const CookieChange& change);

  // Test hooks: how many times a listener was registered.
  int bind_count() const { return bind_count_; }

 private:
  void BindListener();
  void OnListenerDisconnected();
  void OnServiceRestarted();
  void OnNetworkContextCreated();
  platform::content::StoragePartition* Partition() const;

  SessionContext* context_;
  CookieChangeSubscriberList subscribers_;
  std::unique_ptr<cookie_store::ChangeListener> listener_;
  RebindBackoff backoff_;
  platform::base::OneShotTimer rebind_timer_;
  int restart_observer_ = 0;
  int context_observer_ = 0;
  int bind_count_ = 0;
  platform::base::WeakPtrFactory<CookieChangeFanout> weak_factory_{this};
};

}  // namespace brivanel
