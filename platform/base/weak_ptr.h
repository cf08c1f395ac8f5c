// Weak pointers: a WeakPtr<T> reads as null once the object it points to has
// been destroyed or its factory invalidated the pointers it handed out.
//
// The owner keeps a WeakPtrFactory<T> as its last member (so it is destroyed
// first, before the rest of the object is torn down):
//
//   class Downloader {
//    public:
//     void Start() {
//       runner->PostTask(BindOnce(&Downloader::OnDone, weak_factory_.GetWeakPtr()));
//     }
//    private:
//     WeakPtrFactory<Downloader> weak_factory_{this};
//   };
//
// Threading: the validity flag is shared and atomic, so WeakPtrs can be
// copied, moved and passed between threads freely. Checking a WeakPtr and
// then using the object is only meaningful on the sequence that destroys the
// object (a check on another thread can be outdated the moment it returns);
// that is why callbacks bound to a WeakPtr are posted to the owner's sequence.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/base/logging.h"

namespace platform::base {

namespace internal {

// The flag shared by a factory and all of the pointers it handed out.
class WeakReferenceFlag {
 public:
  bool IsValid() const { return valid_.load(std::memory_order_acquire); }
  void Invalidate() { valid_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> valid_{true};
};

// What a WeakPtr holds: a reference to the flag, or nothing.
class WeakReference {
 public:
  WeakReference() = default;
  explicit WeakReference(std::shared_ptr<const WeakReferenceFlag> flag);

  bool IsValid() const { return flag_ && flag_->IsValid(); }
  bool was_bound() const { return flag_ != nullptr; }
  void Reset() { flag_.reset(); }

 private:
  std::shared_ptr<const WeakReferenceFlag> flag_;
};

// What a factory holds. The flag is created when the first pointer is handed
// out and replaced by a fresh one after an invalidation, so pointers handed
// out later are valid again.
class WeakReferenceOwner {
 public:
  WeakReferenceOwner() = default;
  ~WeakReferenceOwner();
  WeakReferenceOwner(const WeakReferenceOwner&) = delete;
  WeakReferenceOwner& operator=(const WeakReferenceOwner&) = delete;

  WeakReference GetRef() const;
  bool HasRefs() const;
  void Invalidate();

 private:
  mutable std::shared_ptr<WeakReferenceFlag> flag_;
};

}  // namespace internal

template <typename T>
class WeakPtrFactory;

template <typename T>
class WeakPtr {
 public:
  WeakPtr() = default;
  WeakPtr(std::nullptr_t) {}  // NOLINT: implicit, like a raw pointer

  // A WeakPtr<Derived> converts to a WeakPtr<Base>.
  template <typename U>
    requires std::is_convertible_v<U*, T*>
  WeakPtr(const WeakPtr<U>& other)  // NOLINT
      : ref_(other.ref_), ptr_(other.ptr_) {}
  template <typename U>
    requires std::is_convertible_v<U*, T*>
  WeakPtr(WeakPtr<U>&& other)  // NOLINT
      : ref_(std::move(other.ref_)), ptr_(other.ptr_) {}

  // Null once the object is gone or its pointers were invalidated.
  T* get() const { return ref_.IsValid() ? ptr_ : nullptr; }
  T& operator*() const { return *Checked(); }
  T* operator->() const { return Checked(); }
  explicit operator bool() const { return get() != nullptr; }

  // True if this pointer was handed out by a factory and has since been
  // invalidated (as opposed to having been null from the start).
  bool WasInvalidated() const { return ref_.was_bound() && !ref_.IsValid(); }

  void reset() {
    ref_.Reset();
    ptr_ = nullptr;
  }

  friend bool operator==(const WeakPtr& p, std::nullptr_t) { return p.get() == nullptr; }

 private:
  template <typename U>
  friend class WeakPtr;
  friend class WeakPtrFactory<T>;

  WeakPtr(internal::WeakReference ref, T* ptr) : ref_(std::move(ref)), ptr_(ptr) {}

  T* Checked() const {
    T* p = get();
    CHECK(p) << "dereferencing a null or invalidated WeakPtr";
    return p;
  }

  internal::WeakReference ref_;
  T* ptr_ = nullptr;
};

template <typename T>
class WeakPtrFactory {
 public:
  explicit WeakPtrFactory(T* ptr) : ptr_(ptr) {}
  ~WeakPtrFactory() = default;  // invalidates the pointers handed out
  WeakPtrFactory(const WeakPtrFactory&) = delete;
  WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;

  WeakPtr<T> GetWeakPtr() const { return WeakPtr<T>(owner_.GetRef(), ptr_); }

  // Every pointer handed out so far reads as null from now on; pointers
  // handed out afterwards are valid.
  void InvalidateWeakPtrs() { owner_.Invalidate(); }

  // True while some pointer handed out (and not invalidated) still exists.
  bool HasWeakPtrs() const { return owner_.HasRefs(); }

 private:
  internal::WeakReferenceOwner owner_;
  T* const ptr_;
};

}  // namespace platform::base
