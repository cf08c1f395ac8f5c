// Emulated network conditions, per session: offline, added latency, and
// download and upload throughput.
//
// The session's script interface checks the values first
// (InvalidConditionKey: the key of a NaN, infinite or negative value, for a
// TypeError that names it; nothing is changed then) and makes the record
// with MakeConditions. The network context keeps a NetworkEmulator and
// asks it, per request of a session (by the session's emulation id):
//   - CheckStart: ERR_INTERNET_DISCONNECTED (-106) when offline, before
//     any connection is made;
//   - Latency: how long to hold the response head back once it arrived;
//   - Reserve(kDownload, n) before handing n body bytes to the reader and
//     Reserve(kUpload, n) before writing n request-body bytes: how long to
//     wait first (or TakeBudget: how many bytes may go now, and when to ask
//     again). Each direction of a session is one token bucket shared by all
//     of the session's requests, so parallel loads share the rate.
// An id with no conditions (or a fresh record) is not emulated at all.
//
// Threads: a NetworkEmulator is not thread-safe; use it on the service's
// sequence. The free functions are pure.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string_view>

#include "platform/base/time.h"
#include "platform/base/unguessable_token.h"

namespace platform::net::policy {

struct NetworkConditions {
  bool offline = false;
  base::TimeDelta latency;
  // Bytes per second; 0: not limited.
  double download_throughput = 0;
  double upload_throughput = 0;

  bool IsEmulating() const {
    return offline || latency > base::TimeDelta() || download_throughput > 0 || upload_throughput > 0;
  }
  friend bool operator==(const NetworkConditions&, const NetworkConditions&) = default;
};

// The values as script gave them; absent keys stay absent.
struct NetworkConditionsInput {
  std::optional<bool> offline;
  std::optional<double> latency_ms;
  std::optional<double> download_throughput;
  std::optional<double> upload_throughput;
};

// The key of the first value that is NaN, infinite or negative, in the
// order latency, downloadThroughput, uploadThroughput; nullopt when all are
// usable.
std::optional<std::string_view> InvalidConditionKey(const NetworkConditionsInput& input);
// "latency must be a finite number, 0 or more".
std::string InvalidConditionMessage(std::string_view key);
// The record for valid input (check InvalidConditionKey first); a latency
// too large for a time span saturates.
NetworkConditions MakeConditions(const NetworkConditionsInput& input);

// Bytes at a steady rate with a small burst: a request may go ahead of the
// rate by at most `burst` (50 ms of the rate, at least one byte); beyond
// it, Reserve answers how long to wait. Debt carries over, so the long-run
// rate holds whatever the chunk sizes.
class ThroughputThrottle {
 public:
  ThroughputThrottle(double bytes_per_second, base::TimeTicks now);
  base::TimeDelta Reserve(size_t bytes, base::TimeTicks now);
  // The other way to pace: how many of `wanted` bytes may go now (at most
  // a burst); when none, `*retry_after` says when enough for a burst (or
  // for `wanted`, if smaller) will have come in. Never runs into debt.
  size_t TakeBudget(size_t wanted, base::TimeTicks now, base::TimeDelta* retry_after);
  double rate() const { return rate_; }

 private:
  double rate_;
  double burst_;
  double tokens_;
  base::TimeTicks last_;
};

class NetworkEmulator {
 public:
  enum class Direction { kDownload, kUpload };

  // Replaces the session's conditions; a record that emulates nothing
  // clears them. The session's buckets start afresh.
  void SetConditions(const base::UnguessableToken& id, const NetworkConditions& conditions,
                     base::TimeTicks now);
  void Clear(const base::UnguessableToken& id);
  // nullptr when the session is not emulated.
  const NetworkConditions* Get(const base::UnguessableToken& id) const;

  int CheckStart(const base::UnguessableToken& id) const;
  base::TimeDelta Latency(const base::UnguessableToken& id) const;
  base::TimeDelta Reserve(const base::UnguessableToken& id, Direction direction, size_t bytes,
                          base::TimeTicks now);
  // As ThroughputThrottle::TakeBudget; all of `wanted` when not limited.
  size_t TakeBudget(const base::UnguessableToken& id, Direction direction, size_t wanted,
                    base::TimeTicks now, base::TimeDelta* retry_after);

 private:
  struct Session {
    NetworkConditions conditions;
    std::optional<ThroughputThrottle> download;
    std::optional<ThroughputThrottle> upload;
  };
  std::map<base::UnguessableToken, Session> sessions_;
};

}  // namespace platform::net::policy
