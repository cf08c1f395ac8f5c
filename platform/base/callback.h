// Callbacks: a function together with some of its arguments, bound now and
// called later, often on another thread.
//
//   OnceCallback<R(Args...)>       move-only; runs at most once, consuming
//                                  itself: std::move(cb).Run(args...)
//   RepeatingCallback<R(Args...)>  copyable; copies share one bind state
//                                  (reference-counted with atomic counts)
//
//   BindOnce(f, bound...)      -> OnceCallback of the parameters left over
//   BindRepeating(f, bound...) -> RepeatingCallback of the same
//
// f can be a function, a lambda (capturing or not), a member function (the
// receiver is the first bound argument: a raw pointer, Unretained(p), a
// std::shared_ptr or a WeakPtr) or another callback. Bound arguments are
// stored by value (use std::ref to bind a reference). A OnceCallback hands its
// bound arguments over by move, so move-only types such as std::unique_ptr
// can be bound and passed on; a RepeatingCallback passes them as const
// references.
//
// A member function bound to a WeakPtr does nothing when run after the
// object is gone or its pointers were invalidated; IsCancelled() tells that
// beforehand. Such methods must return void.
#pragma once

#include <cstddef>
#include <utility>

#include "platform/base/callback_internal.h"
#include "platform/base/logging.h"

namespace platform::base {

template <typename R, typename... Args>
class OnceCallback<R(Args...)> {
 public:
  using RunType = R(Args...);
  using ResultType = R;

  OnceCallback() = default;
  OnceCallback(std::nullptr_t) {}  // NOLINT: implicit, so that `= nullptr` reads naturally
  OnceCallback(OnceCallback&&) noexcept = default;
  OnceCallback& operator=(OnceCallback&&) noexcept = default;
  OnceCallback(const OnceCallback&) = delete;
  OnceCallback& operator=(const OnceCallback&) = delete;

  // A repeating callback may be handed to anything that wants a once one.
  OnceCallback(RepeatingCallback<R(Args...)> other)  // NOLINT
      : state_(std::move(other.state_)) {}

  bool is_null() const { return !state_; }
  explicit operator bool() const { return !is_null(); }
  void Reset() { state_.reset(); }

  // True for a null callback, and for a method bound to a WeakPtr whose
  // object is gone.
  bool IsCancelled() const { return !state_ || state_->IsCancelled(); }

  // The callback is null afterwards, even if running it destroyed the object
  // that held it.
  R Run(Args... args) && {
    CHECK(state_) << "running a null OnceCallback";
    internal::StateRef<internal::BindStateFor<R, Args...>> state = std::move(state_);
    return state->Invoke(std::forward<Args>(args)...);
  }

 private:
  template <typename Functor, typename... A>
  friend auto BindOnce(Functor&& functor, A&&... args);

  explicit OnceCallback(internal::BindStateFor<R, Args...>* state) : state_(state) {}

  internal::StateRef<internal::BindStateFor<R, Args...>> state_;
};

template <typename R, typename... Args>
class RepeatingCallback<R(Args...)> {
 public:
  using RunType = R(Args...);
  using ResultType = R;

  RepeatingCallback() = default;
  RepeatingCallback(std::nullptr_t) {}  // NOLINT
  RepeatingCallback(const RepeatingCallback&) = default;
  RepeatingCallback& operator=(const RepeatingCallback&) = default;
  RepeatingCallback(RepeatingCallback&&) noexcept = default;
  RepeatingCallback& operator=(RepeatingCallback&&) noexcept = default;

  bool is_null() const { return !state_; }
  explicit operator bool() const { return !is_null(); }
  void Reset() { state_.reset(); }
  bool IsCancelled() const { return !state_ || state_->IsCancelled(); }

  // Copies that share a state compare equal.
  friend bool operator==(const RepeatingCallback& a, const RepeatingCallback& b) {
    return a.state_.get() == b.state_.get();
  }

  R Run(Args... args) const& {
    CHECK(state_) << "running a null RepeatingCallback";
    // Hold a reference: the call may destroy this callback object.
    internal::StateRef<internal::BindStateFor<R, Args...>> state = state_;
    return state->Invoke(std::forward<Args>(args)...);
  }
  R Run(Args... args) && {
    CHECK(state_) << "running a null RepeatingCallback";
    internal::StateRef<internal::BindStateFor<R, Args...>> state = std::move(state_);
    return state->Invoke(std::forward<Args>(args)...);
  }

 private:
  friend class OnceCallback<R(Args...)>;
  template <typename Functor, typename... A>
  friend auto BindRepeating(Functor&& functor, A&&... args);

  explicit RepeatingCallback(internal::BindStateFor<R, Args...>* state) : state_(state) {}

  internal::StateRef<internal::BindStateFor<R, Args...>> state_;
};

using OnceClosure = OnceCallback<void()>;
using RepeatingClosure = RepeatingCallback<void()>;

template <typename Functor, typename... Args>
auto BindOnce(Functor&& functor, Args&&... args) {
  auto* state = internal::MakeBindState<true>(std::forward<Functor>(functor),
                                              std::forward<Args>(args)...);
  using RunType = typename std::remove_pointer_t<decltype(state)>::RunType;
  return OnceCallback<RunType>(state);
}

template <typename Functor, typename... Args>
auto BindRepeating(Functor&& functor, Args&&... args) {
  auto* state = internal::MakeBindState<false>(std::forward<Functor>(functor),
                                               std::forward<Args>(args)...);
  using RunType = typename std::remove_pointer_t<decltype(state)>::RunType;
  return RepeatingCallback<RunType>(state);
}

// A closure that does nothing, for APIs that insist on one.
inline RepeatingClosure DoNothing() {
  return BindRepeating([] {});
}

}  // namespace platform::base
