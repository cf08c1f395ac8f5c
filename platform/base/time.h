// Time: durations, the monotonic clock and wall-clock time, all in
// microseconds.
//
//   TimeDelta  a signed duration. Arithmetic saturates: Max()/Min() stand for
//              +/- infinity and stay there.
//   TimeTicks  a point on the monotonic clock (CLOCK_MONOTONIC); never jumps,
//              meaningless across processes or reboots. Use for timeouts and
//              delayed tasks.
//   Time       wall-clock time (CLOCK_REALTIME) as microseconds since
//              1601-01-01 00:00 UTC, the epoch of Windows file times. Time()
//              is the null time.
//
// Code that must be testable with a fake clock takes a `const TickClock*` or
// `const Clock*` instead of calling Now(); see ManualTickClock and
// TestMockTimeTaskRunner in test_task_runner.h.
#pragma once

#include <time.h>

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <limits>

namespace platform::base {

inline constexpr int64_t kMicrosecondsPerMillisecond = 1000;
inline constexpr int64_t kMicrosecondsPerSecond = 1000 * kMicrosecondsPerMillisecond;
inline constexpr int64_t kMicrosecondsPerMinute = 60 * kMicrosecondsPerSecond;
inline constexpr int64_t kMicrosecondsPerHour = 60 * kMicrosecondsPerMinute;
inline constexpr int64_t kMicrosecondsPerDay = 24 * kMicrosecondsPerHour;
inline constexpr int64_t kNanosecondsPerMicrosecond = 1000;

namespace time_internal {

inline constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

constexpr int64_t SaturatedAdd(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
  return r;
}
constexpr int64_t SaturatedSub(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kMax : kMin;
  return r;
}
constexpr int64_t SaturatedMul(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? kMin : kMax;
  return r;
}
// Truncates toward zero; NaN becomes 0, out-of-range values saturate.
constexpr int64_t SaturatedFromDouble(double v) {
  if (v != v) return 0;
  if (v >= 9.2233720368547758e18) return kMax;
  if (v <= -9.2233720368547758e18) return kMin;
  return static_cast<int64_t>(v);
}
// Adding to or subtracting from an infinite value keeps it infinite.
constexpr int64_t AddKeepingInfinity(int64_t a, int64_t b) {
  if (a == kMax || a == kMin) return a;
  if (b == kMax || b == kMin) return b;
  return SaturatedAdd(a, b);
}
// The distance between two points, either of which may be infinite.
constexpr int64_t Distance(int64_t a, int64_t b) {
  if (a == kMax || a == kMin) return a;
  if (b == kMax) return kMin;
  if (b == kMin) return kMax;
  return SaturatedSub(a, b);
}
constexpr int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr int64_t CeilDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) == (b < 0))) ? q + 1 : q;
}

}  // namespace time_internal

class TimeDelta {
 public:
  constexpr TimeDelta() = default;

  static constexpr TimeDelta FromDays(int64_t d) { return Mul(d, kMicrosecondsPerDay); }
  static constexpr TimeDelta FromHours(int64_t h) { return Mul(h, kMicrosecondsPerHour); }
  static constexpr TimeDelta FromMinutes(int64_t m) { return Mul(m, kMicrosecondsPerMinute); }
  static constexpr TimeDelta FromSeconds(int64_t s) { return Mul(s, kMicrosecondsPerSecond); }
  static constexpr TimeDelta FromMilliseconds(int64_t ms) {
    return Mul(ms, kMicrosecondsPerMillisecond);
  }
  static constexpr TimeDelta FromMicroseconds(int64_t us) { return TimeDelta(us); }
  static constexpr TimeDelta FromNanoseconds(int64_t ns) {
    return TimeDelta(ns / kNanosecondsPerMicrosecond);
  }
  // Fractional forms truncate toward zero to whole microseconds; NaN gives
  // zero and out-of-range values give Max()/Min().
  static constexpr TimeDelta FromSecondsD(double s) {
    return TimeDelta(time_internal::SaturatedFromDouble(s * kMicrosecondsPerSecond));
  }
  static constexpr TimeDelta FromMillisecondsD(double ms) {
    return TimeDelta(time_internal::SaturatedFromDouble(ms * kMicrosecondsPerMillisecond));
  }
  static constexpr TimeDelta FromMicrosecondsD(double us) {
    return TimeDelta(time_internal::SaturatedFromDouble(us));
  }
  static TimeDelta FromTimeSpec(const timespec& ts);

  static constexpr TimeDelta Max() { return TimeDelta(time_internal::kMax); }
  static constexpr TimeDelta Min() { return TimeDelta(time_internal::kMin); }

  constexpr bool is_zero() const { return delta_ == 0; }
  constexpr bool is_positive() const { return delta_ > 0; }
  constexpr bool is_negative() const { return delta_ < 0; }
  constexpr bool is_max() const { return delta_ == time_internal::kMax; }
  constexpr bool is_min() const { return delta_ == time_internal::kMin; }
  constexpr bool is_inf() const { return is_max() || is_min(); }

  constexpr TimeDelta magnitude() const {
    return delta_ == time_internal::kMin ? Max() : TimeDelta(delta_ < 0 ? -delta_ : delta_);
  }

  // Whole units round toward negative infinity; infinite deltas give the
  // extreme integer (or +/- infinity for the floating-point forms).
  constexpr int64_t InDays() const { return InUnits(kMicrosecondsPerDay); }
  constexpr int64_t InHours() const { return InUnits(kMicrosecondsPerHour); }
  constexpr int64_t InMinutes() const { return InUnits(kMicrosecondsPerMinute); }
  constexpr int64_t InSeconds() const { return InUnits(kMicrosecondsPerSecond); }
  constexpr int64_t InMilliseconds() const { return InUnits(kMicrosecondsPerMillisecond); }
  constexpr int64_t InMillisecondsRoundedUp() const {
    return is_inf() ? delta_ : time_internal::CeilDiv(delta_, kMicrosecondsPerMillisecond);
  }
  constexpr int64_t InMicroseconds() const { return delta_; }
  constexpr int64_t InNanoseconds() const {
    return is_inf() ? delta_ : time_internal::SaturatedMul(delta_, kNanosecondsPerMicrosecond);
  }
  constexpr double InSecondsF() const { return InUnitsF(kMicrosecondsPerSecond); }
  constexpr double InMillisecondsF() const { return InUnitsF(kMicrosecondsPerMillisecond); }
  constexpr double InMicrosecondsF() const { return InUnitsF(1); }
  timespec ToTimeSpec() const;

  constexpr TimeDelta operator+(TimeDelta o) const {
    return TimeDelta(time_internal::AddKeepingInfinity(delta_, o.delta_));
  }
  constexpr TimeDelta operator-(TimeDelta o) const { return *this + (-o); }
  constexpr TimeDelta operator-() const {
    if (is_max()) return Min();
    if (is_min()) return Max();
    return TimeDelta(-delta_);
  }
  constexpr TimeDelta operator*(int64_t k) const {
    return TimeDelta(time_internal::SaturatedMul(delta_, k));
  }
  constexpr TimeDelta operator*(double k) const {
    return TimeDelta(time_internal::SaturatedFromDouble(static_cast<double>(delta_) * k));
  }
  constexpr TimeDelta operator/(int64_t k) const {
    if (k == 0) return delta_ < 0 ? Min() : (delta_ > 0 ? Max() : TimeDelta());
    if (is_inf()) return (k < 0) ? -*this : *this;
    return TimeDelta(delta_ / k);
  }
  constexpr double operator/(TimeDelta o) const {
    return static_cast<double>(delta_) / static_cast<double>(o.delta_);
  }
  constexpr TimeDelta operator%(TimeDelta o) const { return TimeDelta(delta_ % o.delta_); }
  constexpr TimeDelta& operator+=(TimeDelta o) { return *this = *this + o; }
  constexpr TimeDelta& operator-=(TimeDelta o) { return *this = *this - o; }
  constexpr TimeDelta& operator*=(int64_t k) { return *this = *this * k; }
  constexpr TimeDelta& operator/=(int64_t k) { return *this = *this / k; }

  constexpr auto operator<=>(const TimeDelta&) const = default;

 private:
  friend class Time;
  friend class TimeTicks;

  constexpr explicit TimeDelta(int64_t us) : delta_(us) {}
  static constexpr TimeDelta Mul(int64_t n, int64_t unit) {
    return TimeDelta(time_internal::SaturatedMul(n, unit));
  }
  constexpr int64_t InUnits(int64_t unit) const {
    return is_inf() ? delta_ : time_internal::FloorDiv(delta_, unit);
  }
  constexpr double InUnitsF(int64_t unit) const {
    if (is_max()) return std::numeric_limits<double>::infinity();
    if (is_min()) return -std::numeric_limits<double>::infinity();
    return static_cast<double>(delta_) / static_cast<double>(unit);
  }

  int64_t delta_ = 0;
};

constexpr TimeDelta operator*(int64_t k, TimeDelta d) { return d * k; }

// Short forms: Seconds(5), Milliseconds(250), ...
constexpr TimeDelta Days(int64_t n) { return TimeDelta::FromDays(n); }
constexpr TimeDelta Hours(int64_t n) { return TimeDelta::FromHours(n); }
constexpr TimeDelta Minutes(int64_t n) { return TimeDelta::FromMinutes(n); }
constexpr TimeDelta Seconds(int64_t n) { return TimeDelta::FromSeconds(n); }
constexpr TimeDelta Milliseconds(int64_t n) { return TimeDelta::FromMilliseconds(n); }
constexpr TimeDelta Microseconds(int64_t n) { return TimeDelta::FromMicroseconds(n); }

class TimeTicks {
 public:
  constexpr TimeTicks() = default;

  // The monotonic clock. Never null.
  static TimeTicks Now();
  static constexpr TimeTicks Max() { return TimeTicks(time_internal::kMax); }

  constexpr bool is_null() const { return us_ == 0; }
  constexpr bool is_max() const { return us_ == time_internal::kMax; }
  constexpr TimeDelta since_origin() const { return TimeDelta(us_); }

  constexpr TimeTicks operator+(TimeDelta d) const {
    return TimeTicks(time_internal::AddKeepingInfinity(us_, d.delta_));
  }
  constexpr TimeTicks operator-(TimeDelta d) const { return *this + (-d); }
  constexpr TimeDelta operator-(TimeTicks o) const {
    return TimeDelta(time_internal::Distance(us_, o.us_));
  }
  constexpr TimeTicks& operator+=(TimeDelta d) { return *this = *this + d; }
  constexpr TimeTicks& operator-=(TimeDelta d) { return *this = *this - d; }
  constexpr auto operator<=>(const TimeTicks&) const = default;

 private:
  constexpr explicit TimeTicks(int64_t us) : us_(us) {}
  int64_t us_ = 0;
};

class Time {
 public:
  // Between 1601-01-01 and 1970-01-01.
  static constexpr int64_t kTimeTToMicrosecondsOffset = INT64_C(11644473600000000);

  constexpr Time() = default;

  static Time Now();
  static constexpr Time UnixEpoch() { return Time(kTimeTToMicrosecondsOffset); }
  static constexpr Time Max() { return Time(time_internal::kMax); }
  static constexpr Time Min() { return Time(time_internal::kMin); }

  // Seconds since the Unix epoch. FromTimeT(0) is the Unix epoch, not the
  // null time; ToTimeT() of the null time is 0.
  static Time FromTimeT(time_t t);
  time_t ToTimeT() const;

  static constexpr Time FromUnixMicros(int64_t us) {
    return UnixEpoch() + TimeDelta::FromMicroseconds(us);
  }
  constexpr int64_t ToUnixMicros() const { return (*this - UnixEpoch()).InMicroseconds(); }

  // Script dates: milliseconds since the Unix epoch as a double. NaN (an
  // invalid date) gives the null time and infinities give Max()/Min();
  // ToJsTime() of the null time is 0 and of Max() is +infinity.
  static Time FromJsTime(double ms_since_epoch);
  double ToJsTime() const;

  // Seconds since the Unix epoch as a double (file times, HTTP dates).
  static Time FromSecondsSinceUnixEpoch(double s);
  double InSecondsFSinceUnixEpoch() const;

  static Time FromTimeSpec(const timespec& ts);

  static constexpr Time FromDeltaSinceWindowsEpoch(TimeDelta d) { return Time(d.delta_); }
  constexpr TimeDelta ToDeltaSinceWindowsEpoch() const { return TimeDelta(us_); }

  constexpr bool is_null() const { return us_ == 0; }
  constexpr bool is_max() const { return us_ == time_internal::kMax; }
  constexpr bool is_min() const { return us_ == time_internal::kMin; }
  constexpr bool is_inf() const { return is_max() || is_min(); }

  constexpr Time operator+(TimeDelta d) const {
    return Time(time_internal::AddKeepingInfinity(us_, d.delta_));
  }
  constexpr Time operator-(TimeDelta d) const { return *this + (-d); }
  constexpr TimeDelta operator-(Time o) const {
    return TimeDelta(time_internal::Distance(us_, o.us_));
  }
  constexpr Time& operator+=(TimeDelta d) { return *this = *this + d; }
  constexpr Time& operator-=(TimeDelta d) { return *this = *this - d; }
  constexpr auto operator<=>(const Time&) const = default;

 private:
  constexpr explicit Time(int64_t us) : us_(us) {}
  int64_t us_ = 0;
};

// Sources of the current time that tests can replace.
class TickClock {
 public:
  virtual ~TickClock() = default;
  virtual TimeTicks NowTicks() const = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Time Now() const = 0;
};

// The real clocks, as process-wide instances.
class DefaultTickClock final : public TickClock {
 public:
  static const DefaultTickClock* GetInstance();
  TimeTicks NowTicks() const override;
};

class DefaultClock final : public Clock {
 public:
  static const DefaultClock* GetInstance();
  Time Now() const override;
};

// For logs and test failure messages. Time prints as UTC, e.g.
// "2024-05-01 12:00:00.250000 UTC".
std::ostream& operator<<(std::ostream& os, TimeDelta d);
std::ostream& operator<<(std::ostream& os, TimeTicks t);
std::ostream& operator<<(std::ostream& os, Time t);

}  // namespace platform::base
