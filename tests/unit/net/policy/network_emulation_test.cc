/*
 * These tests cover emulated network conditions from the raw input to the delays they cause. Input
 * is first checked for values that are not finite or are negative, then made into a record, and
 * the emulator holds that record under a session's token. Requests ask it whether they may start,
 * how long to wait and how many bytes may pass. The time is passed in as an argument, so the rate
 * tests move a simulated clock and never sleep.
 */
#include "platform/net/service/policy/network_emulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/net/net_errors.h"
#include "platform/net/service/policy/names.h"

namespace platform::net::policy {
namespace {

// Comparisons with NaN are false, so a check for less than zero alone would let it through;
// infinity passes such a check as well. Both need a test for finiteness.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The fields are, in order, offline, latency, download and upload throughput; those left out stay
// unset, which is valid, as is zero.
TEST(NetworkEmulationTest, RefusesValuesThatAreNotFiniteAndNonNegative) {
  struct Case {
    NetworkConditionsInput input;
    std::optional<std::string_view> key;
  } cases[] = {
      {{}, std::nullopt},
      {{true, 0.0, 0.0, 0.0}, std::nullopt},
      {{false, 300.0, 1048576.0, 1.5}, std::nullopt},
      {{std::nullopt, kNaN}, names::kConditionLatency},
      {{std::nullopt, -1.0}, names::kConditionLatency},
      {{std::nullopt, -kInf}, names::kConditionLatency},
      {{std::nullopt, kInf}, names::kConditionLatency},
      {{std::nullopt, std::nullopt, kNaN}, names::kConditionDownloadThroughput},
      {{std::nullopt, std::nullopt, -0.5}, names::kConditionDownloadThroughput},
      {{std::nullopt, std::nullopt, kInf}, names::kConditionDownloadThroughput},
      {{std::nullopt, std::nullopt, 1.0, kNaN}, names::kConditionUploadThroughput},
      {{std::nullopt, std::nullopt, 1.0, -1.0}, names::kConditionUploadThroughput},
      // The first bad key in order is named.
      {{std::nullopt, -1.0, kNaN, kNaN}, names::kConditionLatency},
      {{std::nullopt, 1.0, kNaN, -1.0}, names::kConditionDownloadThroughput},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InvalidConditionKey(c.input), c.key);
  }
  EXPECT_EQ(InvalidConditionMessage(names::kConditionLatency),
            std::string(names::kConditionLatency) + std::string(names::kConditionInvalidSuffix));
}

TEST(NetworkEmulationTest, MakesTheRecord) {
  NetworkConditions made = MakeConditions({true, 300.0, 1024.0, 2048.0});
  EXPECT_TRUE(made.offline);
  EXPECT_EQ(made.latency, base::TimeDelta::FromMilliseconds(300));
  EXPECT_EQ(made.download_throughput, 1024.0);
  EXPECT_EQ(made.upload_throughput, 2048.0);
  EXPECT_EQ(MakeConditions({}), NetworkConditions());
  // Explicit zeros mean the same as no conditions: a throughput of 0 is no limit, not a stopped
  // line.
  EXPECT_FALSE(MakeConditions({false, 0.0, 0.0, 0.0}).IsEmulating());
  // Too large for a time span: the largest one, not a wrapped negative.
  EXPECT_EQ(MakeConditions({std::nullopt, 1e300}).latency, base::TimeDelta::Max());
  // 9.3e15 fits a signed 64-bit integer, but a thousand times that, 9.3e18, is past its limit of
  // about 9.22e18. This catches a range check made before milliseconds are scaled to microseconds.
  EXPECT_GT(MakeConditions({std::nullopt, 9.3e15}).latency, base::TimeDelta());
}

TEST(NetworkEmulationTest, ConditionsArePerSession) {
  NetworkEmulator emulator;
  const base::TimeTicks now = base::TimeTicks::Now();
  base::UnguessableToken a = base::UnguessableToken::Create();
  base::UnguessableToken b = base::UnguessableToken::Create();
  // Offline and latency are set together, and each must be reported by its own call.
  emulator.SetConditions(a, MakeConditions({true, 300.0}), now);
  EXPECT_EQ(emulator.CheckStart(a), ERR_INTERNET_DISCONNECTED);
  EXPECT_EQ(emulator.Latency(a), base::TimeDelta::FromMilliseconds(300));
  EXPECT_EQ(emulator.CheckStart(b), OK);
  EXPECT_EQ(emulator.Latency(b), base::TimeDelta());
  // A session without conditions has no bucket, so even 1 GiB goes through without a wait.
  EXPECT_EQ(emulator.Reserve(b, NetworkEmulator::Direction::kDownload, 1 << 30, now), base::TimeDelta());
  // A second call replaces the first; a fresh record clears.
  emulator.SetConditions(a, MakeConditions({false, 10.0}), now);
  EXPECT_EQ(emulator.CheckStart(a), OK);
  EXPECT_EQ(emulator.Latency(a), base::TimeDelta::FromMilliseconds(10));
  emulator.SetConditions(a, NetworkConditions(), now);
  // An empty record removes the session's entry instead of storing one that does nothing.
  EXPECT_EQ(emulator.Get(a), nullptr);
  emulator.SetConditions(b, MakeConditions({true}), now);
  emulator.Clear(b);
  EXPECT_EQ(emulator.CheckStart(b), OK);
}

// The bucket starts full and holds 50 ms of the rate, but at least one byte so that very slow
// rates still move. At 0.5 bytes per second that one byte is worth 2 s: the first of three bytes
// passes at once, the others wait 2 s each, and 4 s is the ideal 6 s less the burst.
TEST(NetworkEmulationTest, TokenBucketHoldsTheRate) {
  struct Case {
    double rate;
    size_t total, chunk;
  } cases[] = {
      {1048576.0, 512 * 1024, 64 * 1024},
      {1048576.0, 512 * 1024, 1},
      {1000.0, 10000, 4096},
      {0.5, 3, 1},
  };
  for (const Case& c : cases) {
    // A reader that takes every chunk as soon as it may: the simulated
    // time it needs is the total over the rate, less one burst.
    base::TimeTicks start = base::TimeTicks::Now();
    base::TimeTicks now = start;
    ThroughputThrottle throttle(c.rate, start);
    for (size_t sent = 0; sent < c.total; sent += c.chunk) {
      // Reserve accepts the whole chunk, even one larger than the burst, and returns the wait that
      // pays for it. The last chunk is cut to what remains.
      now += throttle.Reserve(std::min(c.chunk, c.total - sent), now);
    }
    double seconds = (now - start).InSecondsF();
    double ideal = static_cast<double>(c.total) / c.rate;
    double burst = std::max(1.0, c.rate * 0.05) / c.rate;
    EXPECT_GE(seconds, ideal - burst - 1e-6) << c.rate << " " << c.chunk;
    EXPECT_LE(seconds, ideal + 1e-3) << c.rate << " " << c.chunk;
  }
  // Pacing by budget: a reader that asks again when told to.
  for (const Case& c : cases) {
    base::TimeTicks start = base::TimeTicks::Now();
    base::TimeTicks now = start;
    ThroughputThrottle throttle(c.rate, start);
    size_t sent = 0;
    int asks = 0;
    // The cap on asks ends the loop if the budget never comes; the ASSERT on sent below then
    // fails.
    while (sent < c.total && asks < 1000000) {
      ++asks;
      base::TimeDelta retry;
      size_t got = throttle.TakeBudget(std::min(c.chunk, c.total - sent), now, &retry);
      sent += got;
      if (got == 0) {
        // Nothing granted together with a wait of zero would leave a caller asking again without
        // end.
        ASSERT_GT(retry, base::TimeDelta());
        now += retry;
      }
    }
    ASSERT_EQ(sent, c.total);
    double seconds = (now - start).InSecondsF();
    double ideal = static_cast<double>(c.total) / c.rate;
    double burst = std::max(1.0, c.rate * 0.05) / c.rate;
    EXPECT_GE(seconds, ideal - burst - 1e-6) << c.rate << " " << c.chunk;
    EXPECT_LE(seconds, ideal + 1e-3) << c.rate << " " << c.chunk;
    // Waiting for a burst at a time, not for each byte.
    size_t step = std::min(c.chunk, static_cast<size_t>(std::max(1.0, c.rate * 0.05)));
    // Allows two asks per step, one that is granted and one that is told to wait. At 1000 bytes
    // per second a step is 50 bytes, so 10000 bytes may take up to 404 asks.
    EXPECT_LE(static_cast<size_t>(asks), 2 * c.total / step + 4) << c.rate << " " << c.chunk;
  }
  // One session's parallel requests share its bucket.
  NetworkEmulator emulator;
  base::TimeTicks now = base::TimeTicks::Now();
  base::UnguessableToken id = base::UnguessableToken::Create();
  emulator.SetConditions(id, MakeConditions({std::nullopt, std::nullopt, 1000.0, 100.0}), now);
  base::TimeDelta first = emulator.Reserve(id, NetworkEmulator::Direction::kDownload, 1000, now);
  base::TimeDelta second = emulator.Reserve(id, NetworkEmulator::Direction::kDownload, 1000, now);
  // The first call uses the burst of 50 bytes and waits 0.95 s for the other 950. The second finds
  // the bucket in debt and waits a full second more.
  EXPECT_NEAR((second - first).InSecondsF(), 1.0, 1e-3);
  // Upload has its own bucket, untouched by the 2000 bytes of download: its burst is 5 bytes, and
  // the other 95 take 0.95 s at 100 bytes per second.
  EXPECT_NEAR(emulator.Reserve(id, NetworkEmulator::Direction::kUpload, 100, now).InSecondsF(), 0.95, 1e-3);
  // Waiting refills, but never beyond the burst.
  base::TimeTicks later = now + base::TimeDelta::FromSeconds(100);
  // In 100 s the rate would bring 10000 bytes, but the bucket keeps only 5, so the wait is the
  // same as before.
  EXPECT_NEAR(emulator.Reserve(id, NetworkEmulator::Direction::kUpload, 100, later).InSecondsF(), 0.95, 1e-3);
  base::TimeDelta retry;
  base::UnguessableToken other = base::UnguessableToken::Create();
  // Without conditions the whole amount is granted, and the retry time stays zero.
  EXPECT_EQ(emulator.TakeBudget(other, NetworkEmulator::Direction::kDownload, 1 << 20, now, &retry), 1u << 20);
  EXPECT_EQ(retry, base::TimeDelta());
}

}  // namespace
}  // namespace platform::net::policy
