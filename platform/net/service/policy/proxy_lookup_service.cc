/*
 * Answers which proxies to use for a URL, either straight from the settings or by running a PAC
 * script it first fetches. Lookups wait in one queue until the script has loaded, then move to a
 * map of calls in the runner. Results from the fetcher and the runner come back through the poster
 * with a weak pointer, so they do nothing once the service is gone. A generation number or a
 * lookup id discards results that a reset has made stale.
 */
#include "platform/net/service/policy/proxy_lookup_service.h"

#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "platform/base/strings.h"
#include "platform/net/data_url.h"
#include "platform/net/net_errors.h"

namespace platform::net::policy {

// Gives the decoded body, or nothing when the URL does not parse as a data URL. StartFetch uses
// that to tell inline scripts from addresses.
std::optional<std::string> DecodeDataUrlBody(std::string_view url) {
  std::optional<DataUrl> parsed = ParseDataUrl(url);
  if (!parsed) return std::nullopt;
  return std::move(parsed->data);
}

struct ProxyLookupService::Impl : std::enable_shared_from_this<Impl> {
  // The normal path is idle, fetching, loading, ready. Failure can come from a fetch or a load,
  // and a later lookup returns it to idle.
  enum class State { kIdle, kFetching, kLoading, kReady, kFailed };
  struct Pending {
    base::Url url;
    std::function<void(ProxyDecision)> done;
  };

  Impl(PacRunnerOptions o, PacFetcher f, Poster p)
      : pac_options(std::move(o)), fetcher(std::move(f)), post(std::move(p)) {}

  PacRunnerOptions pac_options;
  PacFetcher fetcher;
  Poster post;
  ProxySettings settings;
  State state = State::kIdle;
  // Answers of an older script or fetch carry an older number: ignored.
  uint64_t generation = 0;
  // Meaningful only in kFailed, where it starts the retry delay.
  base::TimeTicks failed_at;
  std::unique_ptr<PacRunner> runner;
  std::deque<Pending> waiting;             // For the script.
  std::map<uint64_t, Pending> in_flight;   // In the runner.
  // Not restarted by Reset, so an answer to an old lookup can never match a newer one.
  uint64_t next_id = 1;

  void Resolve(const base::Url& url, std::function<void(ProxyDecision)> done);
  void StartFetch();
  void OnFetched(uint64_t gen, int error, std::string body);
  void OnLoaded(uint64_t gen, int error);
  void Find(Pending pending);
  void OnFound(uint64_t id, PacResult result);
  void Fail();
  // Takes every unanswered lookup out, and the runner with its thread.
  std::vector<Pending> Reset();
};

// Calls `done` before returning when no script is needed or the last attempt failed; otherwise the
// answer comes later.
void ProxyLookupService::Impl::Resolve(const base::Url& url, std::function<void(ProxyDecision)> done) {
  if (!settings.needs_pac()) {
    done({OK, settings.ProxiesFor(url).value_or(ProxyList{ProxyServer::Direct()})});
    return;
  }
  // No timer drives the retry: the first lookup after the delay starts a new fetch, and earlier
  // ones get the failure decision at once.
  if (state == State::kFailed && base::TimeTicks::Now() - failed_at >= kRetryAfterFailure) {
    state = State::kIdle;
  }
  switch (state) {
    case State::kFailed:
      done(DecideFromPac(settings, std::nullopt));
      return;
    case State::kReady:
      Find({url, std::move(done)});
      return;
    case State::kIdle:
      // Queued before StartFetch, which may call Fail directly; Fail answers only what is already
      // waiting.
      waiting.push_back({url, std::move(done)});
      StartFetch();
      return;
    case State::kFetching:
    case State::kLoading:
      waiting.push_back({url, std::move(done)});
      return;
  }
}

void ProxyLookupService::Impl::StartFetch() {
  base::Url pac_url(settings.pac_url);
  std::weak_ptr<Impl> weak = weak_from_this();
  uint64_t gen = generation;
  Poster poster = post;
  // A script written into the URL itself needs no fetch.
  if (std::optional<std::string> inline_script = DecodeDataUrlBody(settings.pac_url)) {
    state = State::kFetching;
    // Posted although the body is at hand, so inline scripts take the same path through OnFetched
    // as fetched ones.
    poster([weak, gen, body = std::move(*inline_script)]() mutable {
      if (std::shared_ptr<Impl> self = weak.lock()) self->OnFetched(gen, OK, std::move(body));
    });
    return;
  }
  if (!pac_url.is_valid() || !pac_url.SchemeIsHTTPOrHTTPS() || !fetcher) {
    Fail();
    return;
  }
  // Set before the fetcher is called, because OnFetched drops a result that arrives in any other
  // state.
  state = State::kFetching;
  fetcher(pac_url, [weak, gen, poster](int error, std::string body) {
    poster([weak, gen, error, body = std::move(body)]() mutable {
      if (std::shared_ptr<Impl> self = weak.lock()) self->OnFetched(gen, error, std::move(body));
    });
  });
}

// Moves from fetching to loading. The generation check drops a fetch started before a reset, even
// if a newer one is in progress.
void ProxyLookupService::Impl::OnFetched(uint64_t gen, int error, std::string body) {
  if (gen != generation || state != State::kFetching) return;
  if (error != OK || body.size() > PacRunner::kMaxScriptBytes) {
    Fail();
    return;
  }
  state = State::kLoading;
  // Created with the first script and kept after a failed load, so a retry reuses it; Reset
  // destroys it.
  if (!runner) runner = std::make_unique<PacRunner>(pac_options);
  std::weak_ptr<Impl> weak = weak_from_this();
  Poster poster = post;
  runner->SetScript(std::move(body), [weak, gen, poster](PacResult result) {
    poster([weak, gen, error = result.error] {
      if (std::shared_ptr<Impl> self = weak.lock()) self->OnLoaded(gen, error);
    });
  });
}

void ProxyLookupService::Impl::OnLoaded(uint64_t gen, int error) {
  if (gen != generation || state != State::kLoading) return;
  if (error != OK) {
    Fail();
    return;
  }
  state = State::kReady;
  std::deque<Pending> ready;
  ready.swap(waiting);
  for (Pending& pending : ready) Find(std::move(pending));
}

// Requires a loaded script. The entry goes into the map before the call, so the answer can find it
// by id.
void ProxyLookupService::Impl::Find(Pending pending) {
  uint64_t id = next_id++;
  // Copied because `pending` is moved into the map on the next line.
  base::Url url = pending.url;
  in_flight.emplace(id, std::move(pending));
  std::weak_ptr<Impl> weak = weak_from_this();
  Poster poster = post;
  runner->FindProxy(url, [weak, id, poster](PacResult result) {
    poster([weak, id, result = std::move(result)]() mutable {
      if (std::shared_ptr<Impl> self = weak.lock()) self->OnFound(id, std::move(result));
    });
  });
}

void ProxyLookupService::Impl::OnFound(uint64_t id, PacResult result) {
  auto it = in_flight.find(id);
  // Reset has taken this lookup over and its caller is answered elsewhere.
  if (it == in_flight.end()) return;
  std::function<void(ProxyDecision)> done = std::move(it->second.done);
  // Erased before `done` runs, since the callback may start new lookups or change the settings.
  in_flight.erase(it);
  std::optional<ProxyList> proxies;
  // A failed call leaves the list unset, which gives the same decision as a failed script. The
  // state stays kReady.
  if (result.error == OK) proxies = std::move(result.proxies);
  done(DecideFromPac(settings, proxies));
}

// State and time are set and the queue emptied before the callbacks run, so one that resolves
// again gets the failure decision instead of joining the list being walked.
void ProxyLookupService::Impl::Fail() {
  state = State::kFailed;
  failed_at = base::TimeTicks::Now();
  std::deque<Pending> failed;
  failed.swap(waiting);
  for (Pending& pending : failed) pending.done(DecideFromPac(settings, std::nullopt));
}

// Returns to idle and hands the unanswered lookups to the caller, which either aborts or restarts
// them.
std::vector<ProxyLookupService::Impl::Pending> ProxyLookupService::Impl::Reset() {
  ++generation;
  state = State::kIdle;
  std::vector<Pending> left;
  for (Pending& pending : waiting) left.push_back(std::move(pending));
  waiting.clear();
  for (auto& [id, pending] : in_flight) left.push_back(std::move(pending));
  in_flight.clear();
  // The runner's aborted answers find nothing in flight any more.
  runner.reset();
  return left;
}

ProxyLookupService::ProxyLookupService(PacRunnerOptions pac_options, PacFetcher fetcher, Poster post)
    : impl_(std::make_shared<Impl>(std::move(pac_options), std::move(fetcher), std::move(post))) {}

// The Impl is released before the callbacks run, so they cannot reach back into its state.
ProxyLookupService::~ProxyLookupService() {
  std::vector<Impl::Pending> left = impl_->Reset();
  std::shared_ptr<Impl> impl = std::move(impl_);
  impl.reset();
  for (Impl::Pending& pending : left) pending.done({ERR_ABORTED, {}});
}

void ProxyLookupService::SetSettings(ProxySettings settings) {
  std::vector<Impl::Pending> left = impl_->Reset();
  impl_->settings = std::move(settings);
  // Restarted under the new settings, so callers see a later answer and not an error.
  for (Impl::Pending& pending : left) impl_->Resolve(pending.url, std::move(pending.done));
}

// Drops the script and any failure without waiting for the retry delay. If nothing was pending,
// the new fetch starts with the next lookup.
void ProxyLookupService::Reload() {
  std::vector<Impl::Pending> left = impl_->Reset();
  for (Impl::Pending& pending : left) impl_->Resolve(pending.url, std::move(pending.done));
}

void ProxyLookupService::Resolve(const base::Url& url, std::function<void(ProxyDecision)> done) {
  impl_->Resolve(url, std::move(done));
}

}  // namespace platform::net::policy
