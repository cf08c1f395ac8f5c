/*
 * Drives PacRunner with small scripts and checks the proxy list or error that each yields. Load,
 * Find and Answer go through Wait, which turns the runner's callbacks into blocking calls, and a
 * script has to be loaded before a lookup can succeed. Name lookups and the machine's own address
 * come from the fixture, so answers do not depend on the network. Later tests cover the limits on
 * time, heap and host names, and what a reload or destruction leaves behind.
 */
#include "platform/net/service/policy/pac_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <mutex>

#include "platform/net/net_errors.h"
#include "tests/unit/net/policy/pac_test_platform.h"

namespace platform::net::policy {
namespace {

// Generous: the suite runs beside many others.
constexpr auto kWait = std::chrono::seconds(60);

class PacRunnerTest : public ::testing::Test {
 protected:
  // The resolver captures the fixture, so a runner built from these options must be destroyed
  // before it. Tests ensure this by keeping the runner a local of the test body.
  PacRunnerOptions Options() {
    PacRunnerOptions options;
    options.platform = g_test_platform;
    options.resolve = [this](std::string_view host) {
      // Scripts run apart from the test's thread, so hosts_ and lookups_ are touched here only
      // under the lock.
      std::lock_guard<std::mutex> lock(mutex_);
      lookups_.push_back(std::string(host));
      auto it = hosts_.find(std::string(host));
      // An unknown name gives an empty list, not an error; the script then sees null from
      // dnsResolve.
      return it == hosts_.end() ? std::vector<std::string>() : it->second;
    };
    options.my_ip_address = [] { return std::string("192.168.7.9"); };
    return options;
  }

  // Passes `start` a completion that fulfils a promise, then blocks on its future. The promise is
  // held by shared_ptr because std::function needs a copyable callable and std::promise can only
  // be moved. The completion must run exactly once: a second set_value would throw.
  static PacResult Wait(const std::function<void(std::function<void(PacResult)>)>& start) {
    auto promise = std::make_shared<std::promise<PacResult>>();
    std::future<PacResult> future = promise->get_future();
    start([promise](PacResult result) { promise->set_value(std::move(result)); });
    EXPECT_EQ(future.wait_for(kWait), std::future_status::ready);
    return future.get();
  }
  // Moving the script out of the captured reference works because Wait calls its argument once,
  // before Load returns.
  static PacResult Load(PacRunner& runner, std::string script) {
    return Wait([&](auto done) { runner.SetScript(std::move(script), std::move(done)); });
  }
  static PacResult Find(PacRunner& runner, std::string_view url) {
    return Wait([&](auto done) { runner.FindProxy(base::Url(url), std::move(done)); });
  }
  // Folds success and failure into one string, so a table can list "DIRECT" beside "ERR_FAILED" in
  // the same column.
  static std::string Answer(PacRunner& runner, std::string_view url) {
    PacResult result = Find(runner, url);
    return result.error == OK ? ProxyListToPacString(result.proxies)
                              : std::string(ErrorToShortString(result.error));
  }

  std::mutex mutex_;
  // dual.test lists its IPv6 address first, to show that dnsResolve passes over it and returns
  // 172.16.0.5. v6only.test has no IPv4 address at all, so isResolvable is false for it.
  std::map<std::string, std::vector<std::string>> hosts_ = {
      {"intranet.corp", {"10.1.2.3"}},
      {"dual.test", {"::1", "172.16.0.5"}},
      {"v6only.test", {"::2"}},
  };
  // Each host that got as far as the resolver, in call order and with repeats. A name the runner
  // refuses beforehand leaves no entry.
  std::vector<std::string> lookups_;
};

// Entries are split at semicolons and keep their order, since that is the order in which proxies
// are tried. Keywords match in any case, and a missing port becomes 80 for PROXY and 443 for
// HTTPS. One bad entry is dropped without spoiling its neighbours, but an answer with no good
// entry gives nullopt.
TEST(PacResultTest, ParsesAnswers) {
  struct Case {
    std::string_view answer;
    std::optional<std::string> want;
  } cases[] = {
      {"DIRECT", "DIRECT"},
      {"PROXY p:8080", "PROXY p:8080"},
      {"proxy p:8080;  direct", "PROXY p:8080; DIRECT"},
      {"HTTPS s:8443; PROXY p:1; DIRECT", "HTTPS s:8443; PROXY p:1; DIRECT"},
      {"PROXY p", "PROXY p:80"},
      {"HTTPS s", "HTTPS s:443"},
      {"PROXY   [::1]:3128", "PROXY [::1]:3128"},
      // SOCKS is not supported: skipped, the rest kept.
      {"SOCKS5 s:1080; PROXY p:1", "PROXY p:1"},
      {"SOCKS s:1080; SOCKS4 t:1; DIRECT", "DIRECT"},
      // Duplicates tried once.
      {"PROXY p:1; PROXY p:1; DIRECT", "PROXY p:1; DIRECT"},
      // Nothing usable is a failure, not an implicit direct.
      {"SOCKS5 s:1080", std::nullopt},
      {"", std::nullopt},
      {";;", std::nullopt},
      {"PROXY", std::nullopt},
      {"PROXY http://p:1", std::nullopt},
      {"DIRECT p:1", std::nullopt},
      {"GOPHER g:70", std::nullopt},
      {"PROXY p:99999", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<ProxyList> list = ParsePacResult(c.answer);
    // The list is written back as text, so the expected strings are the normal form, not the
    // input: "proxy p:8080;  direct" comes back as "PROXY p:8080; DIRECT".
    EXPECT_EQ(list ? std::optional<std::string>(ProxyListToPacString(*list)) : std::nullopt, c.want)
        << c.answer;
  }
}

TEST(PacResultTest, ScriptSeesNoSecretsOfTheUrl) {
  struct Case {
    std::string_view url, want;
  } cases[] = {
      {"http://user:pw@a.test:81/p/q?x=1#frag", "http://a.test:81/p/q?x=1"},
      {"https://a.test/private/path?token=1", "https://a.test/"},
      {"https://a.test:8443/x", "https://a.test:8443/"},
      {"http://a.test", "http://a.test/"},
  };
  for (const Case& c : cases) EXPECT_EQ(SanitizeUrlForPac(base::Url(c.url)), c.want) << c.url;
}

// The checks array is filled while the script loads, so this also needs the helpers and the
// resolver to work at top level, before any lookup. The date and time checks that must hold span
// whole ranges, such as SAT to FRI or JAN to DEC, so the result does not depend on the day the
// test runs.
TEST_F(PacRunnerTest, HelpersAnswerAsPacScriptsExpect) {
  PacRunner runner(Options());
  // Each check becomes one letter of the answer's host, so one failing
  // helper shows which.
  ASSERT_EQ(Load(runner, R"JS(
    var checks = [
      isPlainHostName('www') && !isPlainHostName('www.a.test'),
      dnsDomainIs('www.a.test', '.a.test') && !dnsDomainIs('www.b.test', '.a.test'),
      localHostOrDomainIs('www', 'www.a.test') && localHostOrDomainIs('www.a.test', 'www.a.test') &&
          !localHostOrDomainIs('www.b.test', 'www.a.test') && !localHostOrDomainIs('ww', 'www.a.test'),
      isResolvable('intranet.corp') && !isResolvable('nowhere.test') && !isResolvable('v6only.test'),
      isInNet('intranet.corp', '10.0.0.0', '255.0.0.0') && !isInNet('intranet.corp', '10.2.0.0', '255.255.0.0') &&
          isInNet('192.168.1.4', '192.168.1.0', '255.255.255.0') && !isInNet('nowhere.test', '0.0.0.0', '0.0.0.0') &&
          !isInNet('300.1.1.1', '0.0.0.0', '0.0.0.0'),
      dnsResolve('intranet.corp') === '10.1.2.3' && dnsResolve('dual.test') === '172.16.0.5' &&
          dnsResolve('nowhere.test') === null && dnsResolve('1.2.3.4') === '1.2.3.4' && dnsResolve(42) === null,
      myIpAddress() === '192.168.7.9',
      dnsDomainLevels('www') === 0 && dnsDomainLevels('a.b.test') === 2,
      shExpMatch('http://a.test/x/y', '*/x/*') && shExpMatch('ab', 'a?') && !shExpMatch('abc', 'a?') &&
          shExpMatch('a.b', 'a.b') && !shExpMatch('axb', 'a.b') && shExpMatch('', '*'),
      weekdayRange('SUN', 'SAT') && weekdayRange('SAT', 'FRI', 'GMT') && !weekdayRange('XYZ'),
      dateRange('JAN', 'DEC') && dateRange(1, 31) && dateRange(1990, 2999) && !dateRange(1995) &&
          dateRange(1, 'JAN', 1990, 31, 'DEC', 2999, 'GMT') && !dateRange('JAN', 1990) && !dateRange('x'),
      timeRange(0, 24) && timeRange(0, 0, 0, 23, 59, 60) && !timeRange(25) && !timeRange('a', 'b'),
      typeof alert === 'function' && typeof require === 'undefined' && typeof process === 'undefined' &&
          typeof WebAssembly === 'undefined' &&
          (function() { try { Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 1); return false; }
                        catch (e) { return true; } })(),
    ];
    function FindProxyForURL(url, host) {
      var letters = '';
      for (var i = 0; i < checks.length; i++) letters += checks[i] ? 'y' : String.fromCharCode(97 + i);
      return 'PROXY ' + letters + ':1';
    }
  )JS").error, OK);
  // There are 13 checks, hence 13 letters. A failing check at index i shows as character 97 + i,
  // so a broken third check would give "yycyyyyyyyyyy". The scheme works for up to 24 checks,
  // because index 24 would itself be 'y'.
  EXPECT_EQ(Answer(runner, "http://x/"), "PROXY yyyyyyyyyyyyy:1");
}

TEST_F(PacRunnerTest, AnswersFollowTheScript) {
  PacRunner runner(Options());
  ASSERT_EQ(Load(runner, R"JS(
    function FindProxyForURL(url, host) {
      if (isPlainHostName(host)) return 'DIRECT';
      if (dnsDomainIs(host, '.corp')) return 'PROXY corp-proxy:3128; DIRECT';
      if (url.indexOf('https:') === 0) return 'HTTPS secure:443';
      if (host === 'socks.test') return 'SOCKS5 s:1080';
      if (host === 'throws.test') throw new Error('boom');
      if (host === 'number.test') return 42;
      if (host === 'echo.test') return 'PROXY ' + url.length + ':1';
      return 'PROXY p:8080';
    }
  )JS").error, OK);
  struct Case {
    std::string_view url, want;
  } cases[] = {
      {"http://box/", "DIRECT"},
      {"http://intranet.corp/", "PROXY corp-proxy:3128; DIRECT"},
      {"https://a.test/", "HTTPS secure:443"},
      {"http://a.test/", "PROXY p:8080"},
      {"http://socks.test/", "ERR_FAILED"},
      {"http://throws.test/", "ERR_FAILED"},
      {"http://number.test/", "ERR_FAILED"},
      // "https://echo.test/" is 18 characters: the path never reaches the script.
      {"https://echo.test/long/secret/path", "HTTPS secure:443"},
      {"http://echo.test/abc", "PROXY 20:1"},
      {"not a url", "ERR_FAILED"},
  };
  for (const Case& c : cases) EXPECT_EQ(Answer(runner, c.url), c.want) << c.url;
}

TEST_F(PacRunnerTest, ScriptFailuresAreReported) {
  // One runner goes through all the cases, so the good script at the end also proves that the
  // failed loads before it did no lasting harm.
  PacRunner runner(Options());
  struct Case {
    std::string script;
    int error;
  } cases[] = {
      {"function FindProxyForURL(u, h) {", ERR_FAILED},
      {"throw new Error('top level')", ERR_FAILED},
      {"var FindProxyForURL = 3;", ERR_FAILED},
      {"", ERR_FAILED},
      {std::string(PacRunner::kMaxScriptBytes + 1, ' '), ERR_FAILED},
      {"function FindProxyForURL(u, h) { return 'DIRECT'; }", OK},
  };
  for (const Case& c : cases) {
    PacResult loaded = Load(runner, c.script);
    // The message is cut to 40 characters because one of the scripts is longer than
    // kMaxScriptBytes.
    EXPECT_EQ(loaded.error, c.error) << c.script.substr(0, 40);
    // A failed load leaves no script behind: the lookup fails too.
    EXPECT_EQ(Find(runner, "http://a/").error == OK, c.error == OK);
  }
}

TEST_F(PacRunnerTest, TimeLimitEndsRunawayScripts) {
  PacRunnerOptions options = Options();
  // Long enough for a loaded machine to compile the script, short enough
  // to keep the test quick.
  options.time_limit = base::TimeDelta::FromSeconds(2);
  PacRunner runner(std::move(options));
  // The time limit covers the script's top level too, not just calls to FindProxyForURL.
  EXPECT_EQ(Load(runner, "while (true) {}").error, ERR_TIMED_OUT);
  ASSERT_EQ(Load(runner, R"JS(
    function FindProxyForURL(url, host) {
      if (host === 'spin.test') for (;;) {}
      // Catastrophic backtracking runs inside the regular expression engine.
      if (host === 'regex.test') /^(a+)+b$/.test(new Array(60).join('a'));
      return 'PROXY ok:1';
    }
  )JS").error, OK);
  EXPECT_EQ(Find(runner, "http://spin.test/").error, ERR_TIMED_OUT);
  // Joining 60 empty slots gives 59 letters 'a' and no 'b'. The pattern can split that run in
  // about 2^58 ways and tries them before giving up, so only an interrupt inside the engine ends
  // the call in time.
  EXPECT_EQ(Find(runner, "http://regex.test/").error, ERR_TIMED_OUT);
  // The isolate lives on: the next call answers.
  EXPECT_EQ(Answer(runner, "http://fine.test/"), "PROXY ok:1");
}

TEST_F(PacRunnerTest, HeapLimitFailsTheScriptWithoutTakingTheProcess) {
  PacRunnerOptions options = Options();
  // 16 MiB. Arrays of 100000 doubles take about 800 KB each, so the hog.test loop passes the limit
  // after some 20 of them.
  options.heap_limit_bytes = 16u << 20;
  // Long enough that memory, not time, should end these scripts; running out of time would report
  // ERR_TIMED_OUT and fail the checks below.
  options.time_limit = base::TimeDelta::FromSeconds(30);
  PacRunner runner(std::move(options));
  // Three ways to run out: hog.test by many middling arrays, big.test by flat strings, wide.test
  // by arrays of 2^23 doubles, 64 MiB each. In big.test the indexOf call forces each repeated
  // string into one flat block, and subtracting i gives every string a different length.
  const std::string script = R"JS(
    function FindProxyForURL(url, host) {
      if (host === 'hog.test') { var a = []; for (;;) a.push(new Array(100000).fill(1.5)); }
      if (host === 'big.test') {
        // Flattened, each is one allocation of 64 MiB: four times the limit.
        var b = [];
        for (var i = 0; i < 8; i++) { var s = 'xy'.repeat((1 << 25) - i); s.indexOf('z'); b.push(s); }
      }
      if (host === 'wide.test') { var w = []; for (var k = 0; k < 8; k++) w.push(new Array(1 << 23).fill(0.5)); }
      return 'DIRECT';
    }
  )JS";
  ASSERT_EQ(Load(runner, script).error, OK);
  EXPECT_EQ(Find(runner, "http://hog.test/").error, ERR_FAILED);
  // The isolate that hit the limit is gone, with its script.
  EXPECT_EQ(Find(runner, "http://other.test/").error, ERR_FAILED);
  // A new load is enough to recover on the same runner object, unlike after a timeout, where the
  // old script stays usable.
  EXPECT_EQ(Load(runner, "function FindProxyForURL() { return 'DIRECT'; }").error, OK);
  EXPECT_EQ(Answer(runner, "http://other.test/"), "DIRECT");
  // Single allocations far past the limit fail the script, not the process.
  for (std::string_view url : {"http://big.test/", "http://wide.test/"}) {
    // Each round loads the script again, because the round before it lost its script along with
    // the isolate.
    ASSERT_EQ(Load(runner, script).error, OK);
    EXPECT_EQ(Find(runner, url).error, ERR_FAILED) << url;
  }
}

// The bad names are empty, hold a space, NUL or tab, or are 299 characters long, more than DNS
// allows for a name. The raw string leaves the escapes for JavaScript to decode. If one of them
// resolved, the answer would be "PROXY leak:1".
TEST_F(PacRunnerTest, ResolverSeesOnlyPlausibleHosts) {
  PacRunner runner(Options());
  ASSERT_EQ(Load(runner, R"JS(
    var bad = ['', 'a b', 'a\u0000b', new Array(300).join('x'), 'tab\there'];
    function FindProxyForURL(url, host) {
      for (var i = 0; i < bad.length; i++) if (dnsResolve(bad[i]) !== null) return 'PROXY leak:1';
      return dnsResolve('intranet.corp') ? 'DIRECT' : 'PROXY miss:1';
    }
  )JS").error, OK);
  EXPECT_EQ(Answer(runner, "http://a/"), "DIRECT");
  std::lock_guard<std::mutex> lock(mutex_);
  // A single entry shows that the five bad names were refused before the resolver was called, not
  // merely answered with null.
  EXPECT_EQ(lookups_, std::vector<std::string>{"intranet.corp"});
}

// `leaked` is a global of the first script. Had the second script been run in the same global
// scope, typeof would find it and the answer would be "PROXY c:3".
TEST_F(PacRunnerTest, NewScriptStartsFromNothing) {
  PacRunner runner(Options());
  ASSERT_EQ(Load(runner, "var leaked = 'old'; function FindProxyForURL() { return 'PROXY a:1'; }").error, OK);
  ASSERT_EQ(Load(runner, R"JS(
    function FindProxyForURL() { return typeof leaked === 'undefined' ? 'PROXY b:2' : 'PROXY c:3'; }
  )JS").error, OK);
  EXPECT_EQ(Answer(runner, "http://a/"), "PROXY b:2");
}

TEST_F(PacRunnerTest, DestructionAbortsWhatIsLeft) {
  // Declared outside the block so that they outlive the runner, whose destructor still runs
  // completions that write to them.
  std::vector<int> errors;
  std::mutex mutex;
  {
    PacRunnerOptions options = Options();
    // Far longer than the test should take, so that destruction, not the time limit, ends the
    // spinning script. A timeout would show up as ERR_TIMED_OUT.
    options.time_limit = base::TimeDelta::FromSeconds(60);
    PacRunner runner(std::move(options));
    // The load is not waited for: the three lookups queue up behind it. Its own result is ignored,
    // as destruction may overtake it.
    runner.SetScript("function FindProxyForURL() { for (;;) {} }", [](PacResult) {});
    for (int i = 0; i < 3; ++i) {
      runner.FindProxy(base::Url("http://a/"), [&](PacResult result) {
        std::lock_guard<std::mutex> lock(mutex);
        errors.push_back(result.error);
      });
    }
  }
  // The spinning call was terminated, not waited out; every completion ran.
  EXPECT_EQ(errors, (std::vector<int>{ERR_ABORTED, ERR_ABORTED, ERR_ABORTED}));
}

}  // namespace
}  // namespace platform::net::policy
