/*
 * Checks ProxyLookupService from settings to decision, with a real PAC script runner but a fake
 * fetcher. The test thread plays the owner's sequence: the service's work from other threads is
 * posted to a TaskQueue and runs only when the test pumps it. A lookup that needs a script thus
 * goes from Resolve to the fetcher, to a fetch thread, and back through the queue to its callback.
 * Fetch counts show when a script or a failure is reused, and fetch threads are joined before the
 * fixture goes.
 */
#include "platform/net/service/policy/proxy_lookup_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/net/net_errors.h"
#include "tests/unit/net/policy/pac_test_platform.h"

namespace platform::net::policy {
namespace {

// Generous: the suite runs beside many others.
constexpr auto kWait = std::chrono::seconds(60);

// The owner's sequence: tasks posted from any thread, run by the test.
class TaskQueue {
 public:
  void Post(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    cv_.notify_all();
  }
  // Runs tasks until `done` holds; false when it never did.
  bool RunUntil(const std::function<bool()>& done) {
    // One deadline for the whole call, so a steady stream of tasks cannot keep extending the wait.
    auto deadline = std::chrono::steady_clock::now() + kWait;
    // The condition is tested before waiting, so an answer already given returns at once. After
    // that it is tested only between tasks, so it must be something that a task changes.
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // False only if the deadline passes with the queue still empty; spurious wakeups are
        // absorbed by the predicate.
        if (!cv_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // Runs with the lock released. A task may post another one, and Post taking the same
      // non-recursive mutex would deadlock.
      task();
    }
    return true;
  }
  // Runs what is queued now, without waiting.
  void RunPending() {
    // Tasks posted by the tasks being run are picked up as well; the loop ends once it finds the
    // queue empty.
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
};

class ProxyLookupServiceTest : public ::testing::Test {
 protected:
  // Runs after the test body's locals are gone but while the fixture's members still exist. Fetch
  // threads may post to queue_ until they end, and destroying a joinable std::thread would
  // terminate the process.
  void TearDown() override { JoinFetches(); }
  void JoinFetches() {
    for (std::thread& thread : fetch_threads_) thread.join();
    // Makes a second call harmless: a test may join early and TearDown will join again, but
    // joining the same thread twice throws.
    fetch_threads_.clear();
  }

  // The fetcher and the poster both capture the fixture, so the service must not outlive it.
  std::unique_ptr<ProxyLookupService> Make() {
    PacRunnerOptions options;
    options.platform = g_test_platform;
    return std::make_unique<ProxyLookupService>(
        std::move(options),
        [this](const base::Url& url, std::function<void(int, std::string)> done) {
          // Counts calls, failed ones included, so a test can tell a reused result from a new
          // fetch.
          ++fetches_[url.spec()];
          auto it = scripts_.find(url.spec());
          // Answered on another thread, as a network fetch would be.
          int error = it == scripts_.end() ? ERR_CONNECTION_REFUSED : OK;
          // Body and error are settled before the thread starts, so the thread never reads
          // scripts_, which tests change while running.
          std::string body = it == scripts_.end() ? std::string() : it->second;
          fetch_threads_.emplace_back([done = std::move(done), error, body] { done(error, body); });
        },
        [this](std::function<void()> task) { queue_.Post(std::move(task)); });
  }

  static ProxySettings Pac(std::string_view url, bool mandatory) {
    return ProxySettings::Parse(ProxyMode::kPacScript, url, mandatory, "", "", {});
  }

  // Resolves and waits for the answer ("-131" for an error).
  std::string Resolve(ProxyLookupService& service, std::string_view url) {
    std::optional<ProxyDecision> answer;
    service.Resolve(base::Url(url), [&](ProxyDecision decision) { answer = std::move(decision); });
    // The callback may run inside Resolve or from a later task; RunUntil covers both, since it
    // looks at the condition first.
    EXPECT_TRUE(queue_.RunUntil([&] { return answer.has_value(); }));
    if (!answer) return "none";
    return answer->error == OK ? ProxyListToPacString(answer->proxies) : std::to_string(answer->error);
  }

  TaskQueue queue_;
  // What the fake server holds, by URL. Any other URL fails with ERR_CONNECTION_REFUSED. a.pac
  // answers by host, so its two answers show that the host reaches the script.
  std::map<std::string, std::string> scripts_ = {
      {"http://pac.test/a.pac", "function FindProxyForURL(u, h) { return h == 'x.test' ? 'PROXY a:1' : 'DIRECT'; }"},
      {"http://pac.test/b.pac", "function FindProxyForURL(u, h) { return 'PROXY b:2'; }"},
      {"http://pac.test/broken.pac", "function FindProxyForURL(u, h) {"},
      {"http://pac.test/throws.pac", "function FindProxyForURL(u, h) { throw 1; }"},
  };
  std::map<std::string, int> fetches_;
  std::vector<std::thread> fetch_threads_;
};

TEST_F(ProxyLookupServiceTest, AnswersFromSettingsOrScript) {
  struct Case {
    ProxySettings settings;
    std::string_view url, want;
  };
  Case cases[] = {
      {ProxySettings(), "http://x.test/", "DIRECT"},
      {ProxySettings::Parse(ProxyMode::kFixedServers, "", false, "p:1", "<local>", {}), "http://x.test/", "PROXY p:1"},
      {ProxySettings::Parse(ProxyMode::kFixedServers, "", false, "p:1", "<local>", {}), "http://box/", "DIRECT"},
      {Pac("http://pac.test/a.pac", false), "http://x.test/", "PROXY a:1"},
      {Pac("http://pac.test/a.pac", true), "http://y.test/", "DIRECT"},
      // Script missing, broken or throwing: direct, or -131 when mandatory.
      {Pac("http://pac.test/missing.pac", false), "http://x.test/", "DIRECT"},
      {Pac("http://pac.test/missing.pac", true), "http://x.test/", "-131"},
      {Pac("http://pac.test/broken.pac", true), "http://x.test/", "-131"},
      {Pac("http://pac.test/throws.pac", false), "http://x.test/", "DIRECT"},
      {Pac("http://pac.test/throws.pac", true), "http://x.test/", "-131"},
      {Pac("not a url", true), "http://x.test/", "-131"},
      {Pac("ftp://pac.test/a.pac", true), "http://x.test/", "-131"},
      // A script in a data: URL needs no fetch.
      {Pac("data:application/x-ns-proxy-autoconfig,function%20FindProxyForURL(u,h)%7Breturn%20'PROXY%20d:4'%7D",
           true),
       "http://x.test/", "PROXY d:4"},
      {Pac("data:;base64,ZnVuY3Rpb24gRmluZFByb3h5Rm9yVVJMKCkgeyByZXR1cm4gJ1BST1hZIGU6NSc7IH0=", true),
       "http://x.test/", "PROXY e:5"},
      {Pac("data:;base64,!!!", true), "http://x.test/", "-131"},
  };
  for (Case& c : cases) {
    // A new service for each case, so no script or remembered failure carries over from the one
    // before.
    std::unique_ptr<ProxyLookupService> service = Make();
    // Copied for the failure message, because the next statement moves the settings away.
    std::string pac = c.settings.pac_url;
    service->SetSettings(std::move(c.settings));
    EXPECT_EQ(Resolve(*service, c.url), c.want) << pac << " " << c.url;
  }
}

// The scheme and the base64 marker match in any case, and the fragment is cut off. Percent escapes
// are decoded before base64: "%61Gk=" becomes "aGk=" and then "hi". An incomplete escape such as
// "x%2" stays as it is. A URL without a comma, with another scheme or with bad base64 gives
// nullopt, which differs from an empty body.
TEST(DataUrlTest, DecodesBodies) {
  struct Case {
    std::string_view url;
    std::optional<std::string> body;
  } cases[] = {
      {"data:,a%20b", "a b"},
      {"DATA:text/plain,x%2", "x%2"},
      {"data:text/plain;charset=utf-8,%41%4a#frag", "AJ"},
      {"data:;base64,aGk=", "hi"},
      {"data:;BASE64,aG k=", "hi"},
      {"data:;base64,%61Gk=", "hi"},
      {"data:;base64,a", std::nullopt},
      {"data:nocomma", std::nullopt},
      {"http://a.test/,x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeDataUrlBody(c.url), c.body) << c.url;
}

TEST_F(ProxyLookupServiceTest, FetchesOnceAndAgainOnReload) {
  std::unique_ptr<ProxyLookupService> service = Make();
  service->SetSettings(Pac("http://pac.test/a.pac", false));
  // Lookups made while the script is on its way all wait for that one fetch.
  std::vector<std::string> answers;
  // The queue is not pumped between these calls, so no lookup can finish before the last one is
  // made. The answers then arrive in the order asked.
  for (std::string_view url : {"http://x.test/", "http://y.test/", "http://x.test/2"}) {
    service->Resolve(base::Url(url), [&](ProxyDecision d) { answers.push_back(ProxyListToPacString(d.proxies)); });
  }
  ASSERT_TRUE(queue_.RunUntil([&] { return answers.size() == 3; }));
  EXPECT_EQ(answers, (std::vector<std::string>{"PROXY a:1", "DIRECT", "PROXY a:1"}));
  EXPECT_EQ(Resolve(*service, "http://x.test/"), "PROXY a:1");
  // Still 1 after four lookups: three shared the fetch and the fourth used the loaded script.
  EXPECT_EQ(fetches_["http://pac.test/a.pac"], 1);

  // The script changed on the server: only a reload sees it.
  scripts_["http://pac.test/a.pac"] = "function FindProxyForURL() { return 'PROXY new:3'; }";
  EXPECT_EQ(Resolve(*service, "http://x.test/"), "PROXY a:1");
  // Drops the remembered result, be it a script or a failure, so the next lookup leads to a fetch.
  // The count goes from 1 to 2 both here and for missing.pac below.
  service->Reload();
  EXPECT_EQ(Resolve(*service, "http://x.test/"), "PROXY new:3");
  EXPECT_EQ(fetches_["http://pac.test/a.pac"], 2);

  // A failure is remembered: no fetch per request.
  service->SetSettings(Pac("http://pac.test/missing.pac", false));
  EXPECT_EQ(Resolve(*service, "http://x.test/"), "DIRECT");
  EXPECT_EQ(Resolve(*service, "http://x.test/"), "DIRECT");
  EXPECT_EQ(fetches_["http://pac.test/missing.pac"], 1);
  service->Reload();
  EXPECT_EQ(Resolve(*service, "http://x.test/"), "DIRECT");
  EXPECT_EQ(fetches_["http://pac.test/missing.pac"], 2);
}

TEST_F(ProxyLookupServiceTest, NewSettingsAnswerWhatWaitedOnTheOld) {
  std::unique_ptr<ProxyLookupService> service = Make();
  service->SetSettings(Pac("http://pac.test/a.pac", false));
  std::optional<std::string> answer;
  service->Resolve(base::Url("http://x.test/"), [&](ProxyDecision d) { answer = ProxyListToPacString(d.proxies); });
  // Before the fetch comes back, the settings change: the old script's
  // answer never arrives, the new one does.
  service->SetSettings(Pac("http://pac.test/b.pac", false));
  ASSERT_TRUE(queue_.RunUntil([&] { return answer.has_value(); }));
  // a.pac would have given "PROXY a:1" for this host, so the text tells which script answered. The
  // lookup was carried over to the new settings, not failed.
  EXPECT_EQ(*answer, "PROXY b:2");
  service->SetSettings(ProxySettings::Parse(ProxyMode::kFixedServers, "", false, "f:9", "", {}));
  EXPECT_EQ(Resolve(*service, "http://x.test/"), "PROXY f:9");
}

// The queue is never pumped inside the block, so all three lookups are still open when the service
// goes. Its destructor must call them back itself, before it returns.
TEST_F(ProxyLookupServiceTest, DestructionAnswersEveryLookup) {
  std::vector<int> errors;
  {
    std::unique_ptr<ProxyLookupService> service = Make();
    service->SetSettings(Pac("http://pac.test/a.pac", false));
    for (int i = 0; i < 3; ++i) {
      service->Resolve(base::Url("http://x.test/"), [&](ProxyDecision d) { errors.push_back(d.error); });
    }
  }
  EXPECT_EQ(errors, (std::vector<int>{ERR_ABORTED, ERR_ABORTED, ERR_ABORTED}));
  // What the fetcher and runner post afterwards finds nothing to answer.
  JoinFetches();
  // Joining first makes sure that what the fetch threads post is already queued. Those tasks now
  // run without a service, and the count below shows that no callback is run twice.
  queue_.RunPending();
  EXPECT_EQ(errors.size(), 3u);
}

}  // namespace
}  // namespace platform::net::policy
