// Machinery behind callback.h: the reference-counted bind state and the
// type computations of BindOnce/BindRepeating. Nothing here is for direct use.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/base/weak_ptr.h"

namespace platform::base {

template <typename Signature>
class OnceCallback;
template <typename Signature>
class RepeatingCallback;

// Binds a raw pointer whose lifetime the caller guarantees some other way.
template <typename T>
class UnretainedWrapper {
 public:
  using UnretainedTag = void;
  explicit UnretainedWrapper(T* ptr) : ptr_(ptr) {}
  T* get() const { return ptr_; }

 private:
  T* ptr_;
};

template <typename T>
UnretainedWrapper<T> Unretained(T* ptr) {
  return UnretainedWrapper<T>(ptr);
}

namespace internal {

// Shared by all copies of one callback. The count is atomic so that copies
// of a repeating callback may live on (and be dropped on) different threads.
class BindStateBase {
 public:
  BindStateBase(const BindStateBase&) = delete;
  BindStateBase& operator=(const BindStateBase&) = delete;

  void AddRef() const { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() const {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  // True when running the callback is known to do nothing (its receiver is
  // a WeakPtr that has been invalidated).
  virtual bool IsCancelled() const { return false; }

 protected:
  BindStateBase() = default;
  virtual ~BindStateBase() = default;

 private:
  mutable std::atomic<int> refs_{0};
};

// The typed entry point a callback of signature R(Args...) calls.
template <typename R, typename... Args>
class BindStateFor : public BindStateBase {
 public:
  virtual R Invoke(Args&&... args) = 0;
};

// Minimal intrusive owner for bind states.
template <typename T>
class StateRef {
 public:
  StateRef() = default;
  explicit StateRef(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  StateRef(const StateRef& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  StateRef(StateRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  StateRef& operator=(StateRef o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~StateRef() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { StateRef().swap(*this); }
  void swap(StateRef& o) noexcept { std::swap(p_, o.p_); }

 private:
  T* p_ = nullptr;
};

template <typename... T>
struct TypeList {};

// Drops the first N types of a list.
template <size_t N, typename... T>
struct DropTypes {
  using type = TypeList<T...>;
};
template <size_t N, typename H, typename... T>
  requires(N > 0)
struct DropTypes<N, H, T...> : DropTypes<N - 1, T...> {};

template <typename R, typename List>
struct MakeRunType;
template <typename R, typename... A>
struct MakeRunType<R, TypeList<A...>> {
  using type = R(A...);
};

template <typename RunType>
struct RunTypeTraits;
template <typename R, typename... A>
struct RunTypeTraits<R(A...)> {
  using ReturnType = R;
  static constexpr size_t kArity = sizeof...(A);
  template <size_t N>
  using DropLeading = typename MakeRunType<R, typename DropTypes<N, A...>::type>::type;
};

// The signature of a call operator with its class removed.
template <typename M>
struct CallOperatorRunType;
#define PLATFORM_CALL_OPERATOR_(quals)                 \
  template <typename R, typename C, typename... A>    \
  struct CallOperatorRunType<R (C::*)(A...) quals> {  \
    using type = R(A...);                             \
  };
PLATFORM_CALL_OPERATOR_()
PLATFORM_CALL_OPERATOR_(const)
PLATFORM_CALL_OPERATOR_(noexcept)
PLATFORM_CALL_OPERATOR_(const noexcept)
#undef PLATFORM_CALL_OPERATOR_

// What can be bound, and the signature it is called with. For a member
// function the receiver is the first parameter.
template <typename F, typename = void>
struct FunctorTraits;

// Lambdas (capturing or not) and other objects with one call operator.
template <typename F>
struct FunctorTraits<F, std::void_t<decltype(&F::operator())>> {
  using RunType = typename CallOperatorRunType<decltype(&F::operator())>::type;
  static constexpr bool kIsMethod = false;
};

template <typename R, typename... A>
struct FunctorTraits<R (*)(A...)> {
  using RunType = R(A...);
  static constexpr bool kIsMethod = false;
};
template <typename R, typename... A>
struct FunctorTraits<R (*)(A...) noexcept> {
  using RunType = R(A...);
  static constexpr bool kIsMethod = false;
};

#define PLATFORM_METHOD_TRAITS_(quals)                 \
  template <typename R, typename C, typename... A>    \
  struct FunctorTraits<R (C::*)(A...) quals> {        \
    using RunType = R(C*, A...);                      \
    static constexpr bool kIsMethod = true;           \
  };
PLATFORM_METHOD_TRAITS_()
PLATFORM_METHOD_TRAITS_(const)
PLATFORM_METHOD_TRAITS_(noexcept)
PLATFORM_METHOD_TRAITS_(const noexcept)
#undef PLATFORM_METHOD_TRAITS_

template <typename R, typename... A>
struct FunctorTraits<OnceCallback<R(A...)>> {
  using RunType = R(A...);
  static constexpr bool kIsMethod = false;
};
template <typename R, typename... A>
struct FunctorTraits<RepeatingCallback<R(A...)>> {
  using RunType = R(A...);
  static constexpr bool kIsMethod = false;
};

template <typename T>
struct IsWeakPtr : std::false_type {};
template <typename T>
struct IsWeakPtr<WeakPtr<T>> : std::true_type {};

template <typename T>
struct IsOnceCallback : std::false_type {};
template <typename S>
struct IsOnceCallback<OnceCallback<S>> : std::true_type {};
template <typename T>
struct IsRepeatingCallback : std::false_type {};
template <typename S>
struct IsRepeatingCallback<RepeatingCallback<S>> : std::true_type {};

// Bound arguments are stored as they were given, except that Unretained()
// hands over its raw pointer at call time.
template <typename T>
decltype(auto) Unwrap(T&& arg) {
  if constexpr (requires { typename std::decay_t<T>::UnretainedTag; }) {
    return arg.get();
  } else {
    return std::forward<T>(arg);
  }
}

template <typename F, typename... A>
decltype(auto) InvokeFunctor(F&& f, A&&... args) {
  using Raw = std::remove_cvref_t<F>;
  if constexpr (IsOnceCallback<Raw>::value) {
    return std::move(f).Run(std::forward<A>(args)...);
  } else if constexpr (IsRepeatingCallback<Raw>::value) {
    return f.Run(std::forward<A>(args)...);
  } else {
    return std::invoke(std::forward<F>(f), std::forward<A>(args)...);
  }
}

template <typename Functor, typename Bound>
constexpr bool IsWeakMethodCall() {
  if constexpr (FunctorTraits<Functor>::kIsMethod) {
    return IsWeakPtr<Bound>::value;
  } else {
    return false;
  }
}

template <typename T>
struct FirstType {
  using type = void;
};
template <typename H, typename... T>
struct FirstType<TypeList<H, T...>> {
  using type = H;
};

// One bound call. kOnce states hand their bound arguments over by move (they
// run at most once); repeating states pass them as const lvalues, so that
// copies sharing one state may run on several threads.
template <bool kOnce, typename Functor, typename RunType, typename... Bound>
class BindState;

template <bool kOnce, typename Functor, typename R, typename... Unbound, typename... Bound>
class BindState<kOnce, Functor, R(Unbound...), Bound...> final
    : public BindStateFor<R, Unbound...> {
 public:
  using RunType = R(Unbound...);

  template <typename F, typename... B>
  explicit BindState(F&& functor, B&&... bound)
      : functor_(std::forward<F>(functor)), bound_(std::forward<B>(bound)...) {}

  R Invoke(Unbound&&... args) override {
    return InvokeImpl(std::index_sequence_for<Bound...>(), std::forward<Unbound>(args)...);
  }

  bool IsCancelled() const override {
    if constexpr (kWeakCall) {
      return !std::get<0>(bound_);
    } else {
      return false;
    }
  }

 private:
  static constexpr bool kWeakCall =
      IsWeakMethodCall<Functor, typename FirstType<TypeList<Bound...>>::type>();
  static_assert(!kWeakCall || std::is_void_v<R>,
                "a method bound to a WeakPtr must return void: there is nothing "
                "to return once the object is gone");

  template <size_t... I>
  R InvokeImpl(std::index_sequence<I...>, Unbound&&... args) {
    if constexpr (kOnce) {
      return Call(std::move(functor_), std::move(std::get<I>(bound_))...,
                  std::forward<Unbound>(args)...);
    } else {
      return Call(std::as_const(functor_), std::as_const(std::get<I>(bound_))...,
                  std::forward<Unbound>(args)...);
    }
  }

  template <typename F, typename Receiver, typename... A>
  static R CallWeak(F&& f, Receiver&& receiver, A&&... args) {
    auto* object = receiver.get();
    if (!object) return;
    std::invoke(std::forward<F>(f), object, std::forward<A>(args)...);
  }

  template <typename F, typename... A>
  static R Call(F&& f, A&&... args) {
    if constexpr (kWeakCall) {
      return CallWeak(std::forward<F>(f), std::forward<A>(args)...);
    } else {
      return InvokeFunctor(std::forward<F>(f), Unwrap(std::forward<A>(args))...);
    }
  }

  Functor functor_;
  std::tuple<Bound...> bound_;
};

template <bool kOnce, typename Functor, typename... Args>
auto MakeBindState(Functor&& functor, Args&&... args) {
  using F = std::decay_t<Functor>;
  using Traits = FunctorTraits<F>;
  using FullRunType = typename Traits::RunType;
  static_assert(sizeof...(Args) <= RunTypeTraits<FullRunType>::kArity,
                "more arguments bound than the function takes");
  static_assert(!Traits::kIsMethod || sizeof...(Args) >= 1,
                "a member function needs its receiver bound");
  static_assert(kOnce || !IsOnceCallback<F>::value,
                "a OnceCallback can only be bound into a OnceCallback");
  using RunType =
      typename RunTypeTraits<FullRunType>::template DropLeading<sizeof...(Args)>;
  using State = BindState<kOnce, F, RunType, std::decay_t<Args>...>;
  return new State(std::forward<Functor>(functor), std::forward<Args>(args)...);
}

}  // namespace internal

}  // namespace platform::base
