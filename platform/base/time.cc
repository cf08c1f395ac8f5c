/*
 * Converts between the microsecond counts of TimeDelta, TimeTicks and Time and the forms used
 * outside: timespec, time_t, floating-point seconds or milliseconds, and log text. Wall-clock
 * conversions go through UnixEpoch(), because Time counts from 1601 while the outside forms count
 * from 1970. Null and infinite values are mostly picked out before the arithmetic, which would
 * otherwise turn them into ordinary-looking dates.
 */
#include "platform/base/time.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "platform/base/logging.h"

namespace platform::base {

namespace {

int64_t ClockMicros(clockid_t clock) {
  timespec ts;
  CHECK(clock_gettime(clock, &ts) == 0);
  return TimeDelta::FromTimeSpec(ts).InMicroseconds();
}

}  // namespace

TimeDelta TimeDelta::FromTimeSpec(const timespec& ts) {
  // Nanoseconds below a whole microsecond are dropped: 1 s and 1999 ns become 1000001 us.
  return Seconds(ts.tv_sec) + Microseconds(ts.tv_nsec / kNanosecondsPerMicrosecond);
}

timespec TimeDelta::ToTimeSpec() const {
  timespec ts;
  if (is_max()) {
    ts.tv_sec = std::numeric_limits<time_t>::max();
    ts.tv_nsec = 999999999;
    return ts;
  }
  // Floors so that tv_nsec is never negative: -1500000 us gives -2 s and 500000000 ns, where
  // truncation would give -1 s and a negative remainder.
  int64_t secs = time_internal::FloorDiv(delta_, kMicrosecondsPerSecond);
  ts.tv_sec = static_cast<time_t>(secs);
  ts.tv_nsec = static_cast<long>((delta_ - secs * kMicrosecondsPerSecond) *
                                 kNanosecondsPerMicrosecond);
  return ts;
}

TimeTicks TimeTicks::Now() { return TimeTicks(ClockMicros(CLOCK_MONOTONIC)); }

Time Time::Now() { return UnixEpoch() + Microseconds(ClockMicros(CLOCK_REALTIME)); }

Time Time::FromTimeT(time_t t) {
  if (t == std::numeric_limits<time_t>::max()) return Max();
  return UnixEpoch() + Seconds(t);
}

time_t Time::ToTimeT() const {
  // Without this the null time would come out as -11644473600, the start of 1601.
  if (is_null()) return 0;
  if (is_max()) return std::numeric_limits<time_t>::max();
  if (is_min()) return std::numeric_limits<time_t>::min();
  // InSeconds() floors, so half a second before the Unix epoch gives -1, not 0.
  return static_cast<time_t>((*this - UnixEpoch()).InSeconds());
}

Time Time::FromJsTime(double ms_since_epoch) {
  // Must precede the conversion, which maps NaN to a zero delta and would yield the Unix epoch
  // instead of the null time.
  if (std::isnan(ms_since_epoch)) return Time();
  if (std::isinf(ms_since_epoch)) return ms_since_epoch > 0 ? Max() : Min();
  return UnixEpoch() + TimeDelta::FromMillisecondsD(ms_since_epoch);
}

double Time::ToJsTime() const {
  if (is_null()) return 0;
  // Max() needs no case of its own: the subtraction keeps it infinite and InMillisecondsF()
  // returns +infinity.
  return (*this - UnixEpoch()).InMillisecondsF();
}

Time Time::FromSecondsSinceUnixEpoch(double s) {
  if (std::isnan(s)) return Time();
  if (std::isinf(s)) return s > 0 ? Max() : Min();
  return UnixEpoch() + TimeDelta::FromSecondsD(s);
}

double Time::InSecondsFSinceUnixEpoch() const {
  if (is_null()) return 0;
  return (*this - UnixEpoch()).InSecondsF();
}

Time Time::FromTimeSpec(const timespec& ts) { return UnixEpoch() + TimeDelta::FromTimeSpec(ts); }

const DefaultTickClock* DefaultTickClock::GetInstance() {
  static const DefaultTickClock instance;
  return &instance;
}

TimeTicks DefaultTickClock::NowTicks() const { return TimeTicks::Now(); }

const DefaultClock* DefaultClock::GetInstance() {
  static const DefaultClock instance;
  return &instance;
}

Time DefaultClock::Now() const { return Time::Now(); }

std::ostream& operator<<(std::ostream& os, TimeDelta d) {
  if (d.is_max()) return os << "inf s";
  if (d.is_min()) return os << "-inf s";
  return os << d.InSecondsF() << " s";
}

std::ostream& operator<<(std::ostream& os, TimeTicks t) {
  return os << "ticks " << t.since_origin().InMicroseconds() << " us";
}

std::ostream& operator<<(std::ostream& os, Time t) {
  if (t.is_null()) return os << "null time";
  if (t.is_max()) return os << "max time";
  if (t.is_min()) return os << "min time";
  int64_t us = t.ToUnixMicros();
  // Floors so that the fraction stays within 0 to 999999 before 1970: -250000 us splits into
  // second -1 and 750000 us, printed as 1969-12-31 23:59:59.750000 UTC.
  int64_t secs = time_internal::FloorDiv(us, kMicrosecondsPerSecond);
  time_t tt = static_cast<time_t>(secs);
  tm parts;
  if (!gmtime_r(&tt, &parts)) return os << us << " us since the Unix epoch";
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d.%06lld UTC",
                parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                parts.tm_min, parts.tm_sec,
                static_cast<long long>(us - secs * kMicrosecondsPerSecond));
  return os << buf;
}

}  // namespace platform::base
