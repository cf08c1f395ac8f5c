/*
 * Hands log entries to the registered observers and masks secrets in header lines and URLs for the
 * default capture mode. A caller takes a source from NewSource and passes it to AddEntry, which
 * builds a separate entry for each observer in that observer's mode. A mutex guards the observer
 * list, while an atomic copy of its size lets an idle log return without locking. GetConstants
 * supplies the tables that turn the numbers in entries back into names.
 */
#include "platform/net/service/net_log.h"

#include <algorithm>
#include <chrono>

#include "platform/base/strings.h"
#include "platform/net/net_errors.h"

namespace platform::net::service {
namespace {

// Indexed by NetLogEventType, so the order must follow the enum. The assert below compares counts
// and would not notice two swapped names.
constexpr const char* kEventTypeNames[] = {
    "REQUEST_ALIVE",
    "URL_REQUEST_START_JOB",
    "HTTP_TRANSACTION_SEND_REQUEST_HEADERS",
    "HTTP_TRANSACTION_READ_RESPONSE_HEADERS",
    "URL_REQUEST_JOB_FILTERED_BYTES_READ",
    "HOST_RESOLVER_MANAGER_JOB",
    "SOCKET_ALIVE",
    "TCP_CONNECT",
    "SSL_CONNECT",
};
static_assert(std::size(kEventTypeNames) == static_cast<size_t>(NetLogEventType::kCount));

constexpr const char* kSourceTypeNames[] = {
    "NONE",
    "URL_REQUEST",
    "HOST_RESOLVER_IMPL_JOB",
    "SOCKET",
};
static_assert(std::size(kSourceTypeNames) == static_cast<size_t>(NetLogSourceType::kCount));

// Headers whose values are secrets: cookies and credentials.
constexpr std::string_view kSensitiveHeaders[] = {
    "cookie", "set-cookie", "set-cookie2", "authorization", "proxy-authorization",
};

// The table is in lower case, so the name is lowered first and "Set-Cookie" matches "set-cookie".
bool IsSensitiveHeader(std::string_view name) {
  const std::string lower = base::ToLowerASCII(name);
  return std::find(std::begin(kSensitiveHeaders), std::end(kSensitiveHeaders), lower) !=
         std::end(kSensitiveHeaders);
}

int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

NetLog* NetLog::Get() {
  // Never deleted, so entries can still be added while other static objects are being destroyed.
  static NetLog* log = new NetLog();
  return log;
}

// The steady clock doesn't jump when the system time is changed, so differences between entry
// times stay meaningful.
int64_t NetLog::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

NetLogSource NetLog::NewSource(NetLogSourceType type) {
  // Relaxed order is enough because the ids need to be distinct, not to order other memory.
  // Counting starts at 1, as 0 marks an invalid source.
  return {type, next_id_.fetch_add(1, std::memory_order_relaxed), NowMs()};
}

void NetLog::AddEntry(NetLogEventType type, const NetLogSource& source, NetLogPhase phase,
                      const ParamsBuilder& params) {
  if (!IsCapturing() || !source.is_valid()) return;
  std::vector<Watcher> watchers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Observers are called on a copy, after the lock is released, so OnEntry may itself add or
    // remove observers without deadlock.
    watchers = observers_;
  }
  const int64_t now = NowMs();
  for (const Watcher& watcher : watchers) {
    base::Value::Dict source_dict;
    source_dict.Set("id", static_cast<int>(source.id));
    source_dict.Set("type", static_cast<int>(source.type));
    // Times go out as text because a 64-bit count may not fit the int used for the other numbers.
    source_dict.Set("start_time", std::to_string(source.start_time));
    base::Value::Dict entry;
    entry.Set("type", static_cast<int>(type));
    entry.Set("source", std::move(source_dict));
    entry.Set("phase", static_cast<int>(phase));
    entry.Set("time", std::to_string(now));
    if (params) {
      // Built once per observer, since two observers with different modes may be shown different
      // parameters. An empty result leaves "params" out.
      base::Value::Dict built = params(watcher.mode);
      if (!built.empty()) entry.Set("params", std::move(built));
    }
    watcher.observer->OnEntry(entry);
  }
}

void NetLog::AddObserver(Observer* observer, NetLogCaptureMode mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  observers_.push_back({observer, mode});
  // Updated under the lock together with the list, so that IsCapturing can read the count without
  // locking.
  observer_count_.store(static_cast<int>(observers_.size()), std::memory_order_relaxed);
}

void NetLog::RemoveObserver(Observer* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(observers_, [&](const Watcher& w) { return w.observer == observer; });
  observer_count_.store(static_cast<int>(observers_.size()), std::memory_order_relaxed);
}

base::Value::Dict NetLog::GetConstants() {
  base::Value::Dict events;
  for (size_t i = 0; i < std::size(kEventTypeNames); ++i)
    events.Set(kEventTypeNames[i], static_cast<int>(i));
  base::Value::Dict sources;
  for (size_t i = 0; i < std::size(kSourceTypeNames); ++i)
    sources.Set(kSourceTypeNames[i], static_cast<int>(i));
  base::Value::Dict phases;
  phases.Set("PHASE_NONE", static_cast<int>(NetLogPhase::kNone));
  phases.Set("PHASE_BEGIN", static_cast<int>(NetLogPhase::kBegin));
  phases.Set("PHASE_END", static_cast<int>(NetLogPhase::kEnd));
  base::Value::Dict errors;
  // Net errors are zero or negative, so the scan runs downwards and keeps the codes that have a
  // name.
  for (int code = 0; code >= -1000; --code) {
    if (IsKnownError(code)) errors.Set(std::string(ErrorToShortString(code)), code);
  }
  base::Value::Dict constants;
  constants.Set("logEventTypes", std::move(events));
  constants.Set("logSourceType", std::move(sources));
  constants.Set("logEventPhase", std::move(phases));
  constants.Set("netError", std::move(errors));
  constants.Set("logFormatVersion", 1);
  // Wall-clock milliseconds at the log clock's zero.
  constants.Set("timeTickOffset", std::to_string(WallMs() - NowMs()));
  return constants;
}

// Stops at the first empty line, so anything after the header block is left out. In the default
// mode "Cookie: a=b" becomes "Cookie: [3 bytes were stripped]"; a line without a colon is kept
// whole.
base::Value::List NetLogHeaderLines(std::string_view head, NetLogCaptureMode mode) {
  base::Value::List lines;
  size_t start = 0;
  while (start < head.size()) {
    size_t end = head.find("\r\n", start);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(start, end - start);
    start = end + 2;
    if (line.empty()) break;
    const size_t colon = line.find(':');
    if (mode == NetLogCaptureMode::kDefault && colon != std::string_view::npos &&
        IsSensitiveHeader(base::TrimWhitespaceASCII(line.substr(0, colon)))) {
      const std::string_view value = base::TrimWhitespaceASCII(line.substr(colon + 1));
      lines.Append(std::string(line.substr(0, colon)) + ": [" + std::to_string(value.size()) +
                   " bytes were stripped]");
      continue;
    }
    lines.Append(std::string(line));
  }
  return lines;
}

std::string NetLogUrl(std::string_view spec, NetLogCaptureMode mode) {
  if (mode != NetLogCaptureMode::kDefault) return std::string(spec);
  const size_t scheme_end = spec.find("://");
  if (scheme_end == std::string_view::npos) return std::string(spec);
  const size_t authority = scheme_end + 3;
  // The search for '@' is confined to the authority, so one in a path or query is not taken for
  // the end of credentials.
  const size_t authority_end = spec.find_first_of("/?#", authority);
  const std::string_view host_part =
      spec.substr(authority, authority_end == std::string_view::npos ? std::string_view::npos
                                                                     : authority_end - authority);
  const size_t at = host_part.rfind('@');
  if (at == std::string_view::npos) return std::string(spec);
  return std::string(spec.substr(0, authority)) + std::string(spec.substr(authority + at + 1));
}

}  // namespace platform::net::service
