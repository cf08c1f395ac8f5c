/*
 * Turns checked script values into a record of conditions and paces each session's traffic with
 * token buckets. The emulator maps a session id to its conditions and up to two buckets, one per
 * direction, and looks the id up on every call; an unknown id passes with no delay and no limit. A
 * bucket has no timer: each call first credits the time since the last one, then charges the
 * bytes, so callers supply the clock and do the waiting themselves.
 */
#include "platform/net/service/policy/network_emulation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/net/net_errors.h"
#include "platform/net/service/policy/names.h"

namespace platform::net::policy {

namespace {
// An absent value is usable. The finite test is needed besides the sign test, since infinity would
// pass the latter.
bool Usable(const std::optional<double>& value) {
  return !value || (std::isfinite(*value) && *value >= 0);
}
}  // namespace

std::optional<std::string_view> InvalidConditionKey(const NetworkConditionsInput& input) {
  if (!Usable(input.latency_ms)) return names::kConditionLatency;
  if (!Usable(input.download_throughput)) return names::kConditionDownloadThroughput;
  if (!Usable(input.upload_throughput)) return names::kConditionUploadThroughput;
  return std::nullopt;
}

std::string InvalidConditionMessage(std::string_view key) {
  return std::string(key) + std::string(names::kConditionInvalidSuffix);
}

NetworkConditions MakeConditions(const NetworkConditionsInput& input) {
  NetworkConditions conditions;
  conditions.offline = input.offline.value_or(false);
  if (input.latency_ms && *input.latency_ms > 0) {
    conditions.latency = base::TimeDelta::FromMillisecondsD(*input.latency_ms);
  }
  // The order of arguments matters: std::max returns its first one when the comparison is false,
  // so NaN becomes 0 here.
  conditions.download_throughput = std::max(0.0, input.download_throughput.value_or(0));
  conditions.upload_throughput = std::max(0.0, input.upload_throughput.value_or(0));
  return conditions;
}

// The bucket starts full: 100000 bytes per second gives a burst of 5000, while 10 gives 1 instead
// of 0.5, so a whole byte can always be saved up.
ThroughputThrottle::ThroughputThrottle(double bytes_per_second, base::TimeTicks now)
    : rate_(bytes_per_second),
      burst_(std::max(1.0, bytes_per_second * 0.05)),
      tokens_(burst_),
      last_(now) {}

base::TimeDelta ThroughputThrottle::Reserve(size_t bytes, base::TimeTicks now) {
  if (rate_ <= 0) return base::TimeDelta();
  // An earlier or equal time adds nothing and leaves last_ alone, so no span is credited twice.
  if (now > last_) {
    tokens_ = std::min(burst_, tokens_ + rate_ * (now - last_).InSecondsF());
    last_ = now;
  }
  // The whole amount is charged at once, even below zero, so the caller waits and then sends
  // without reserving again. At 100000 bytes per second, 15000 bytes from a full bucket of 5000
  // leave -10000: a wait of 0.1 s.
  tokens_ -= static_cast<double>(bytes);
  if (tokens_ >= 0) return base::TimeDelta();
  return base::TimeDelta::FromSecondsD(-tokens_ / rate_);
}

size_t ThroughputThrottle::TakeBudget(size_t wanted, base::TimeTicks now,
                                      base::TimeDelta* retry_after) {
  *retry_after = base::TimeDelta();
  if (rate_ <= 0 || wanted == 0) return wanted;
  if (now > last_) {
    tokens_ = std::min(burst_, tokens_ + rate_ * (now - last_).InSecondsF());
    last_ = now;
  }
  double want = static_cast<double>(wanted);
  // Only whole bytes are granted; the fraction stays in the bucket.
  if (tokens_ >= 1) {
    size_t allowed = static_cast<size_t>(std::min(want, std::floor(tokens_)));
    tokens_ -= static_cast<double>(allowed);
    return allowed;
  }
  // Wait for a useful amount rather than for single bytes.
  double target = std::max(1.0, std::min(want, std::floor(burst_)));
  *retry_after = base::TimeDelta::FromSecondsD((target - tokens_) / rate_);
  // A wait rounded down to zero would have the caller ask again at once, with no time credited.
  if (*retry_after <= base::TimeDelta()) *retry_after = base::TimeDelta::FromMicroseconds(1);
  return 0;
}

void NetworkEmulator::SetConditions(const base::UnguessableToken& id,
                                    const NetworkConditions& conditions, base::TimeTicks now) {
  if (!conditions.IsEmulating()) {
    Clear(id);
    return;
  }
  Session session;
  session.conditions = conditions;
  if (conditions.download_throughput > 0) session.download.emplace(conditions.download_throughput, now);
  if (conditions.upload_throughput > 0) session.upload.emplace(conditions.upload_throughput, now);
  // Replacing the whole session also drops any debt in its old buckets.
  sessions_.insert_or_assign(id, std::move(session));
}

void NetworkEmulator::Clear(const base::UnguessableToken& id) { sessions_.erase(id); }

// The pointer leads into the map, so it must not be kept past a Clear of this id.
const NetworkConditions* NetworkEmulator::Get(const base::UnguessableToken& id) const {
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : &it->second.conditions;
}

int NetworkEmulator::CheckStart(const base::UnguessableToken& id) const {
  const NetworkConditions* conditions = Get(id);
  return conditions && conditions->offline ? ERR_INTERNET_DISCONNECTED : OK;
}

base::TimeDelta NetworkEmulator::Latency(const base::UnguessableToken& id) const {
  const NetworkConditions* conditions = Get(id);
  return conditions ? conditions->latency : base::TimeDelta();
}

base::TimeDelta NetworkEmulator::Reserve(const base::UnguessableToken& id, Direction direction,
                                         size_t bytes, base::TimeTicks now) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return base::TimeDelta();
  // Taken by reference, as a charge made on a copy would be lost.
  std::optional<ThroughputThrottle>& throttle =
      direction == Direction::kDownload ? it->second.download : it->second.upload;
  return throttle ? throttle->Reserve(bytes, now) : base::TimeDelta();
}

size_t NetworkEmulator::TakeBudget(const base::UnguessableToken& id, Direction direction,
                                   size_t wanted, base::TimeTicks now, base::TimeDelta* retry_after) {
  *retry_after = base::TimeDelta();
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return wanted;
  std::optional<ThroughputThrottle>& throttle =
      direction == Direction::kDownload ? it->second.download : it->second.upload;
  return throttle ? throttle->TakeBudget(wanted, now, retry_after) : wanted;
}

}  // namespace platform::net::policy
