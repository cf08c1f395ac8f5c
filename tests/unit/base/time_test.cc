/*
 * Checks the time types: durations, wall-clock times and monotonic ticks. Values are exact to the
 * microsecond, and the extreme values act as infinities that survive arithmetic and conversion
 * instead of overflowing. The tests convert to and from other units and system types, using inputs
 * with known results, and then compare the real clocks with the system's.
 */
#include "platform/base/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <sstream>

namespace platform::base {
namespace {

TEST(TimeDeltaTest, Conversions) {
  struct Case {
    TimeDelta delta;
    int64_t us;
  };
  // Anything finer than a microsecond is cut off: 8999 ns gives 8 us, and -2.0009 ms, or -2000.9
  // us, gives -2000. NaN has no sensible duration and becomes zero.
  const Case cases[] = {
      {TimeDelta::FromDays(2), 2 * kMicrosecondsPerDay},
      {TimeDelta::FromHours(3), 3 * kMicrosecondsPerHour},
      {TimeDelta::FromMinutes(-4), -4 * kMicrosecondsPerMinute},
      {TimeDelta::FromSeconds(5), 5000000},
      {TimeDelta::FromMilliseconds(6), 6000},
      {TimeDelta::FromMicroseconds(7), 7},
      {TimeDelta::FromNanoseconds(8999), 8},
      {TimeDelta::FromSecondsD(1.5), 1500000},
      {TimeDelta::FromMillisecondsD(-2.0009), -2000},  // truncates toward zero
      {TimeDelta::FromSecondsD(std::nan("")), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.us, c.delta.InMicroseconds()) << c.delta;

  TimeDelta d = Milliseconds(-1500);
  // -1.5 s becomes -2, where plain integer division would give -1.
  EXPECT_EQ(-2, d.InSeconds());  // whole units round down
  EXPECT_EQ(-1.5, d.InSecondsF());
  EXPECT_EQ(-1500, d.InMilliseconds());
  EXPECT_EQ(1, Microseconds(1).InMillisecondsRoundedUp());
  EXPECT_EQ(0, Microseconds(999).InMilliseconds());
  EXPECT_EQ(2500.5, Microseconds(2500500).InMillisecondsF());
  EXPECT_EQ(1500000000, Milliseconds(1500).InNanoseconds());

  // A timespec keeps its nanoseconds between 0 and 999,999,999 even for negative times, so -1.5 s
  // is stored as -2 s plus 500,000,000 ns.
  timespec ts = Milliseconds(-1500).ToTimeSpec();
  EXPECT_EQ(-2, ts.tv_sec);
  EXPECT_EQ(500000000, ts.tv_nsec);
  EXPECT_EQ(Milliseconds(-1500), TimeDelta::FromTimeSpec(ts));
}

TEST(TimeDeltaTest, ArithmeticSaturatesAtInfinity) {
  EXPECT_EQ(Seconds(3), Seconds(1) + Milliseconds(2000));
  EXPECT_EQ(Milliseconds(500), Seconds(1) / 2);
  EXPECT_EQ(Seconds(3), 3 * Seconds(1));
  EXPECT_EQ(Milliseconds(1500), Seconds(1) * 1.5);
  // Dividing by another duration gives a plain floating-point ratio, while dividing by a number,
  // as above, gives a duration.
  EXPECT_EQ(2.5, Milliseconds(2500) / Seconds(1));
  EXPECT_EQ(Milliseconds(500), Milliseconds(2500) % Seconds(1));
  EXPECT_LT(Milliseconds(999), Seconds(1));
  EXPECT_EQ(Seconds(2), Seconds(-2).magnitude());

  const TimeDelta max = TimeDelta::Max();
  EXPECT_TRUE((max + Seconds(1)).is_max());
  EXPECT_TRUE((max - Days(1000)).is_max());  // infinity minus anything finite
  EXPECT_TRUE((-max).is_min());
  // One second is 1,000,000 us, so this product is far beyond 64 bits. It must clamp to infinity
  // with the sign of the exact result, rather than wrap.
  EXPECT_TRUE((Seconds(1) * std::numeric_limits<int64_t>::max()).is_max());
  EXPECT_TRUE((Seconds(-1) * std::numeric_limits<int64_t>::max()).is_min());
  EXPECT_TRUE(TimeDelta::FromSeconds(std::numeric_limits<int64_t>::max()).is_max());
  EXPECT_TRUE(TimeDelta::FromSecondsD(1e300).is_max());
  // Infinity stays the largest integer in every unit; scaling it down by 1000 would turn it into
  // an ordinary finite value.
  EXPECT_EQ(std::numeric_limits<int64_t>::max(), max.InMilliseconds());
  EXPECT_TRUE(std::isinf(max.InSecondsF()));
  // The smallest 64-bit integer has no positive counterpart, so simply negating it would overflow;
  // the result is pinned to the maximum.
  EXPECT_TRUE(TimeDelta::Min().magnitude().is_max());
}

TEST(TimeTest, EpochsAndConversions) {
  // 1970-01-01 is 134774 days after 1601-01-01.
  EXPECT_EQ(Days(134774), Time::UnixEpoch().ToDeltaSinceWindowsEpoch());
  EXPECT_EQ(Time::UnixEpoch(), Time::FromTimeT(0));
  // Unix time 0 is a real moment, 134774 days after the internal epoch, so it must not look like
  // an unset value. In the other direction a default Time also converts to 0, so the two cannot be
  // told apart once they are a time_t.
  EXPECT_FALSE(Time::FromTimeT(0).is_null());
  EXPECT_EQ(0, Time().ToTimeT());

  const time_t t = 1700000000;  // 2023-11-14 22:13:20 UTC
  Time time = Time::FromTimeT(t);
  EXPECT_EQ(t, time.ToTimeT());
  EXPECT_EQ(INT64_C(1700000000000000), time.ToUnixMicros());
  EXPECT_EQ(time, Time::FromUnixMicros(time.ToUnixMicros()));
  EXPECT_EQ(1700000000000.0, time.ToJsTime());
  // JavaScript times are in milliseconds, so the .25 is 250 us. The fractions used here, .25 and
  // .5, are exact in binary, which is why exact comparison works.
  EXPECT_EQ(time + Microseconds(250), Time::FromJsTime(1700000000000.25));
  EXPECT_EQ(time, Time::FromDeltaSinceWindowsEpoch(time.ToDeltaSinceWindowsEpoch()));
  EXPECT_EQ(time + Milliseconds(500), Time::FromSecondsSinceUnixEpoch(1700000000.5));
  EXPECT_EQ(1700000000.5, (time + Milliseconds(500)).InSecondsFSinceUnixEpoch());
  // 7000 ns is 7 us.
  timespec ts{t, 7000};
  EXPECT_EQ(time + Microseconds(7), Time::FromTimeSpec(ts));
  EXPECT_EQ(-1.0, Time::FromUnixMicros(-1000).ToJsTime());  // before 1970 is fine

  std::ostringstream printed;
  printed << time + Milliseconds(250);
  EXPECT_EQ("2023-11-14 22:13:20.250000 UTC", printed.str());

  // Special values.
  EXPECT_TRUE(Time::FromJsTime(std::nan("")).is_null());
  EXPECT_TRUE(Time::FromJsTime(INFINITY).is_max());
  EXPECT_TRUE(Time::FromJsTime(-INFINITY).is_min());
  EXPECT_EQ(0, Time().ToJsTime());
  EXPECT_TRUE(std::isinf(Time::Max().ToJsTime()));
  EXPECT_TRUE((Time::Max() - Days(1)).is_max());
  EXPECT_EQ(std::numeric_limits<time_t>::max(), Time::Max().ToTimeT());
}

TEST(TimeTest, ClocksAgreeWithTheSystem) {
  // time() reads a coarser clock, which may lag by a tick.
  const time_t before = std::time(nullptr);
  const time_t now = Time::Now().ToTimeT();
  const time_t after = std::time(nullptr);
  EXPECT_LE(before, now);
  // The extra second allows for the lag: near a boundary Now() may already be in second N + 1
  // while time() still reports N.
  EXPECT_GE(after + 1, now);

  TimeTicks a = TimeTicks::Now();
  TimeTicks b = TimeTicks::Now();
  EXPECT_FALSE(a.is_null());
  // Not strictly less, because two quick reads can fall within the same microsecond.
  EXPECT_LE(a, b);
  EXPECT_EQ(b, a + (b - a));
  EXPECT_TRUE((a + TimeDelta::Max()).is_max());
}

}  // namespace
}  // namespace platform::base
