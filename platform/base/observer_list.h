// A list of observers to notify, robust against the list changing while it
// is being walked:
//
//   for (Observer& o : observers_) o.OnThingHappened();
//
// - An observer removed during a notification is not notified after its
//   removal, in this pass or any nested one.
// - An observer added during a notification is not notified in the passes
//   already under way, only in later ones.
// - An observer may destroy the list's owner (and so the list) from its
//   notification; the walk then ends.
//
// Not thread-safe: use a list on one sequence. With check_empty, the list
// CHECKs on destruction that every observer has removed itself, which
// catches observers that would otherwise be left dangling.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/base/logging.h"
#include "platform/base/weak_ptr.h"

namespace platform::base {

template <typename ObserverType, bool check_empty = false>
class ObserverList {
 public:
  // End marker of a walk; a walk ends at the observers that were there when
  // it began.
  struct End {};

  class Iter {
   public:
    explicit Iter(ObserverList* list)
        : list_(list->weak_factory_.GetWeakPtr()), end_(list->observers_.size()) {
      ++list->active_walks_;
      SkipRemoved();
    }
    ~Iter() {
      if (ObserverList* list = list_.get()) list->EndWalk();
    }
    Iter(const Iter&) = delete;
    Iter& operator=(const Iter&) = delete;

    ObserverType& operator*() const { return *list_->observers_[index_]; }
    ObserverType* operator->() const { return list_->observers_[index_]; }
    Iter& operator++() {
      ++index_;
      SkipRemoved();
      return *this;
    }
    bool operator!=(End) const { return list_ && index_ < end_; }
    bool operator==(End e) const { return !(*this != e); }

   private:
    void SkipRemoved() {
      ObserverList* list = list_.get();
      if (!list) return;
      while (index_ < end_ && list->observers_[index_] == nullptr) ++index_;
    }

    WeakPtr<ObserverList> list_;
    size_t index_ = 0;
    const size_t end_;
  };

  ObserverList() = default;
  ~ObserverList() {
    if constexpr (check_empty) {
      CHECK(empty()) << "observers still registered when the list was destroyed";
    }
  }
  ObserverList(const ObserverList&) = delete;
  ObserverList& operator=(const ObserverList&) = delete;

  void AddObserver(ObserverType* observer) {
    CHECK(observer);
    CHECK(!HasObserver(observer)) << "observer added twice";
    observers_.push_back(observer);
  }

  // Removing an observer that is not in the list is allowed and does nothing.
  void RemoveObserver(const ObserverType* observer) {
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it == observers_.end()) return;
    if (active_walks_ > 0) {
      *it = nullptr;  // compacted when the last walk ends
    } else {
      observers_.erase(it);
    }
  }

  bool HasObserver(const ObserverType* observer) const {
    return observer &&
           std::find(observers_.begin(), observers_.end(), observer) != observers_.end();
  }

  bool empty() const {
    return std::all_of(observers_.begin(), observers_.end(),
                       [](const ObserverType* o) { return o == nullptr; });
  }

  void Clear() {
    if (active_walks_ > 0) {
      std::fill(observers_.begin(), observers_.end(), nullptr);
    } else {
      observers_.clear();
    }
  }

  Iter begin() { return Iter(this); }
  End end() { return End(); }

 private:
  void EndWalk() {
    if (--active_walks_ > 0) return;
    observers_.erase(std::remove(observers_.begin(), observers_.end(), nullptr),
                     observers_.end());
  }

  std::vector<ObserverType*> observers_;
  int active_walks_ = 0;
  WeakPtrFactory<ObserverList> weak_factory_{this};
};

}  // namespace platform::base
