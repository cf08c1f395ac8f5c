// The browser side of sessions' networks: the proxy lookup queue against a
// context that answers when told to (or never), the parameters a session's
// network context is made from, the in-process context's proxy answers and
// the Accept-Language header.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "browser/names.h"
#include "browser/net/host_resolve_job.h"
#include "browser/net/network_context_manager.h"
#include "browser/net/network_context_names.h"
#include "browser/net/proxy_resolver.h"
#include "browser/net/service_network_backend.h"
#include "browser/net/session_network_backend.h"
#include "browser/net/session_network_setup.h"
#include "browser/session_context.h"
#include "common/app_paths.h"
#include "platform/base/command_line.h"
#include "platform/base/path_service.h"
#include "platform/base/run_loop.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/net/net_errors.h"
#include "platform/prefs/proxy_config_dictionary.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace net = platform::net;

// A context whose proxy lookups wait until the test answers them.
class WaitingContext : public InProcessNetworkBackend {
 public:
  // Notes the URL and parks the reply instead of answering. The test then decides when, and
  // whether, each reply runs.
  void LookUpProxy(const base::Url& url, ProxyCallback reply) override {
    asked.push_back(url.possibly_invalid_spec());
    waiting.push_back(std::move(reply));
  }
  // Answers the oldest lookup. The reply is moved out and popped before it runs, because running
  // it can make the resolver start its next lookup, which pushes onto the same deque. At least one
  // lookup must be waiting, since front() on an empty deque is undefined.
  void AnswerNext(int error, std::optional<std::string> proxies) {
    ProxyCallback reply = std::move(waiting.front());
    waiting.pop_front();
    std::move(reply).Run(error, std::move(proxies));
  }
  // As a pipe that closed: the answer is dropped unrun.
  void DropNext() { waiting.pop_front(); }

  // Keeps each URL ever looked up, including those already answered, so its size tells how many
  // lookups have been started.
  std::vector<std::string> asked;
  // Holds just the lookups still open, oldest first.
  std::deque<ProxyCallback> waiting;
};

// One reply as the caller of Resolve saw it. The defaulted comparison lets a test check a whole
// vector of answers, and so their order and number, in a single expectation.
struct Answer {
  int error;
  std::string proxies;
  friend bool operator==(const Answer&, const Answer&) = default;
};

class ProxyResolverTest : public ::testing::Test {
 protected:
  // The resolver gets a callback that returns the context, not the context itself. Unretained is
  // fine here because context_ belongs to the fixture and outlives a resolver held by the test
  // body.
  std::unique_ptr<ProxyResolver> MakeResolver() {
    return std::make_unique<ProxyResolver>(base::BindRepeating(
        [](WaitingContext* context) -> SessionNetworkBackend* { return context; },
        base::Unretained(&context_)));
  }
  // Makes a reply that appends to answers_, so the vector shows the order in which replies ran.
  // The bound pointer stays valid for as long as the fixture does.
  ProxyResolver::ReplyCallback Record() {
    return base::BindOnce(
        [](std::vector<Answer>* answers, int error, std::string proxies) {
          answers->push_back({error, std::move(proxies)});
        },
        &answers_);
  }

  // Runs the tasks that the resolver posts. It is declared first and so destroyed last, after
  // context_ and any replies still parked in it.
  base::SingleThreadTaskExecutor executor_;
  WaitingContext context_;
  std::vector<Answer> answers_;
};

TEST_F(ProxyResolverTest, AnswersInOrderOneLookupAtATime) {
  auto resolver = MakeResolver();
  resolver->Resolve(base::Url("http://a/"), Record());
  resolver->Resolve(base::Url("http://b/"), Record());
  resolver->Resolve(base::Url("http://c/"), Record());
  // Three requests are queued but just the first has reached the context: the next lookup waits
  // for the answer to the one before.
  ASSERT_EQ(context_.asked, std::vector<std::string>({"http://a/"}));
  // The second lookup starts within this call, with no run loop between, which is why the next
  // line can already count two.
  context_.AnswerNext(net::OK, "DIRECT");
  ASSERT_EQ(context_.asked.size(), 2u);
  // A list that comes with an error still answers; an error alone rejects.
  context_.AnswerNext(net::ERR_FAILED, "PROXY p:1");
  context_.AnswerNext(net::ERR_NOT_IMPLEMENTED, std::nullopt);
  EXPECT_EQ(answers_, std::vector<Answer>({{net::OK, "DIRECT"},
                                           {net::OK, "PROXY p:1"},
                                           {net::ERR_NOT_IMPLEMENTED, ""}}));
  EXPECT_FALSE(resolver->busy());
}

TEST_F(ProxyResolverTest, AClosedPipeAbortsTheLookupInFlightAndTheNextStarts) {
  auto resolver = MakeResolver();
  resolver->Resolve(base::Url("http://a/"), Record());
  resolver->Resolve(base::Url("http://b/"), Record());
  // Destroying the reply without running it is the only sign the resolver gets. It must turn that
  // into ERR_ABORTED for the first request and still move on to the second.
  context_.DropNext();
  EXPECT_TRUE(answers_.empty()) << "the closed pipe is answered from a posted task";
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(answers_, std::vector<Answer>({{net::ERR_ABORTED, ""}}));
  ASSERT_EQ(context_.asked.size(), 2u);
  context_.AnswerNext(net::OK, "DIRECT");
  EXPECT_EQ(answers_.back(), (Answer{net::OK, "DIRECT"}));
}

TEST_F(ProxyResolverTest, GoingAwayRejectsEveryQueuedRequestLaterAndALateAnswerDoesNothing) {
  auto resolver = MakeResolver();
  resolver->Resolve(base::Url("http://a/"), Record());
  resolver->Resolve(base::Url("http://b/"), Record());
  // At this point the first request is in flight and the second has not been started. Both callers
  // must still hear ERR_ABORTED, once the loop runs.
  resolver.reset();
  EXPECT_TRUE(answers_.empty()) << "nothing runs inside the destructor";
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(answers_, std::vector<Answer>(2, {net::ERR_ABORTED, ""}));
  // The context still holds the first reply although its resolver is gone. Running it must neither
  // reach the destroyed resolver nor answer the caller a second time, so the count stays at two.
  context_.AnswerNext(net::OK, "DIRECT");
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(answers_.size(), 2u);
}

TEST(InProcessNetworkBackendTest, ProxiesForAConfiguration) {
  using platform::prefs::CreateFixedServersProxyConfig;
  const struct {
    base::Value::Dict config;
    const char* url;
    int error;
    const char* proxies;
  } cases[] = {
      {platform::prefs::CreateDirectProxyConfig(), "http://a.test/", net::OK, "DIRECT"},
      {platform::prefs::CreateSystemProxyConfig(), "http://a.test/", net::OK, "DIRECT"},
      {platform::prefs::CreatePacScriptProxyConfig("http://pac/", true), "http://a.test/",
       net::ERR_NOT_IMPLEMENTED, ""},
      {CreateFixedServersProxyConfig("p:1", ""), "https://a.test/", net::OK, "PROXY p:1"},
      {CreateFixedServersProxyConfig("http=p:1;https=q:2", ""), "https://a.test/", net::OK,
       "PROXY q:2"},
      {CreateFixedServersProxyConfig("https=q:2", ""), "http://a.test/", net::OK, "DIRECT"},
      {CreateFixedServersProxyConfig("https://s:3", ""), "http://a.test/", net::OK, "HTTPS s:3"},
      {CreateFixedServersProxyConfig("p:1", "<local>"), "http://intranet/", net::OK, "DIRECT"},
      {CreateFixedServersProxyConfig("p:1", "<local>"), "http://a.test/", net::OK, "PROXY p:1"},
      {CreateFixedServersProxyConfig("p:1", "*.corp.test, other.test"), "http://x.CORP.test/",
       net::OK, "DIRECT"},
      {CreateFixedServersProxyConfig("p:1", "*.corp.test, other.test"), "http://other.test/",
       net::OK, "DIRECT"},
      {CreateFixedServersProxyConfig("p:1", "*.corp.test"), "http://notcorp.test/", net::OK,
       "PROXY p:1"},
  };
  for (const auto& c : cases) {
    std::string proxies;
    EXPECT_EQ(InProcessNetworkBackend::ProxiesFor(c.config, base::Url(c.url), &proxies), c.error)
        << c.url;
    // The list is compared just for rows that succeed; the PAC row is judged by its error alone.
    if (c.error == net::OK) {
      EXPECT_EQ(proxies, c.proxies) << c.url;
    }
  }
}

// The proxy preference's dictionary in the network service's form: each
// mode with its own fields only; an unknown or missing mode is direct.
TEST(ServiceNetworkBackendTest, ProxyPreferencesInTheServicesForm) {
  using Mode = net::ProxyConfig::Mode;
  // Built ahead of the table because a mode that no helper creates has to be set by hand. It is
  // moved into its row below.
  base::Value::Dict unknown;
  unknown.Set(platform::prefs::kProxyModeKey, "bogus");
  // Fields that don't belong to a mode are expected empty or false. Rules and bypass list pass
  // through as the same text, and the two PAC rows differ only in the mandatory flag, so a
  // converter that ignored it would fail one of them.
  const struct {
    base::Value::Dict config;
    Mode mode;
    const char* rules;
    const char* bypass;
    const char* pac;
    bool mandatory;
  } cases[] = {
      {platform::prefs::CreateDirectProxyConfig(), Mode::kDirect, "", "", "", false},
      {platform::prefs::CreateAutoDetectProxyConfig(), Mode::kAutoDetect, "", "", "", false},
      {platform::prefs::CreateSystemProxyConfig(), Mode::kSystem, "", "", "", false},
      {platform::prefs::CreatePacScriptProxyConfig("http://pac/p", true), Mode::kPacScript, "", "",
       "http://pac/p", true},
      {platform::prefs::CreatePacScriptProxyConfig("http://pac/p", false), Mode::kPacScript, "", "",
       "http://pac/p", false},
      {platform::prefs::CreateFixedServersProxyConfig("http=p:1;https=q:2", "<local>,10.0.0.0/8"),
       Mode::kFixedServers, "http=p:1;https=q:2", "<local>,10.0.0.0/8", "", false},
      {std::move(unknown), Mode::kDirect, "", "", "", false},
      {base::Value::Dict(), Mode::kDirect, "", "", "", false},
  };
  for (const auto& c : cases) {
    net::ProxyConfig config = ServiceNetworkBackend::ToServiceProxyConfig(c.config);
    EXPECT_EQ(config.mode, c.mode) << c.config;
    EXPECT_EQ(config.proxy_rules, c.rules) << c.config;
    EXPECT_EQ(config.bypass_rules, c.bypass) << c.config;
    EXPECT_EQ(config.pac_url, c.pac) << c.config;
    EXPECT_EQ(config.pac_mandatory, c.mandatory) << c.config;
  }
}

TEST(ServiceNetworkBackendTest, TlsSettingsInTheServicesForm) {
  // The first row pins the defaults, from TLS 1.2 up to 1.3. The other two narrow the range to a
  // single version by setting both ends alike, one at each version, so mixing up the versions or
  // the ends shows.
  const struct {
    SslConfig config;
    uint16_t min;
    uint16_t max;
  } cases[] = {
      {SslConfig{}, net::kTlsVersion12, net::kTlsVersion13},
      {SslConfig{SslConfig::kTls13, SslConfig::kTls13, {}}, net::kTlsVersion13, net::kTlsVersion13},
      {SslConfig{SslConfig::kTls12, SslConfig::kTls12, {0x009c, 0xc02f}}, net::kTlsVersion12,
       net::kTlsVersion12},
  };
  for (const auto& c : cases) {
    net::SslConfig config = ServiceNetworkBackend::ToServiceSslConfig(c.config);
    EXPECT_EQ(config.version_min, c.min);
    EXPECT_EQ(config.version_max, c.max);
    // The disabled cipher suites must arrive as the same numbers in the same order.
    EXPECT_EQ(config.disabled_cipher_suites, c.config.disabled_cipher_suites);
  }
}

TEST(AcceptLanguageHeaderTest, EachLanguageAfterTheFirstATenthLessNeverBelowOneTenth) {
  EXPECT_EQ(BuildAcceptLanguageHeader("fr,en"), "fr,en;q=0.9");
  // Spaces around a language are trimmed and the empty entry between the two commas is skipped
  // without using up a step: en is the third language left and gets 0.8, not 0.7.
  EXPECT_EQ(BuildAcceptLanguageHeader(" de , en-GB ,,en "), "de,en-GB;q=0.9,en;q=0.8");
  EXPECT_EQ(BuildAcceptLanguageHeader(""), "");
  std::string many;
  // Builds "a,b,c" and so on up to "l", twelve languages in all. The tenth, j, comes to 1.0 - 0.9
  // = 0.1. The next two would come to 0 and below, so they are held at 0.1.
  for (int i = 0; i < 12; ++i) many += (i ? "," : "") + std::string(1, static_cast<char>('a' + i));
  EXPECT_EQ(BuildAcceptLanguageHeader(many),
            "a,b;q=0.9,c;q=0.8,d;q=0.7,e;q=0.6,f;q=0.5,g;q=0.4,h;q=0.3,i;q=0.2,j;q=0.1,k;q=0.1,"
            "l;q=0.1");
}

// Like the session context fixture, this one gives each test a temporary session-data folder and
// destroys all contexts before the override and the folder go. It adds a task executor, which is
// still alive while the contexts are destroyed because members outlast the destructor's body.
class SessionNetworkSetupTest : public ::testing::Test {
 protected:
  SessionNetworkSetupTest() {
    if (!base::CommandLine::InitializedForCurrentProcess()) {
      const char* argv[] = {"browser_unittests"};
      base::CommandLine::Init(1, argv);
    }
    CHECK(user_data_.CreateUniqueTempDir());
    base::PathService::Override(DIR_SESSION_DATA, user_data_.GetPath());
  }
  ~SessionNetworkSetupTest() override {
    SessionContext::DestroyAll();
    base::PathService::RemoveOverrideForTests(DIR_SESSION_DATA);
  }

  base::SingleThreadTaskExecutor executor_;
  base::ScopedTempDir user_data_;
};

TEST_F(SessionNetworkSetupTest, MemoryHasNoPathsDiskWithoutCacheKeepsFolderAndSize) {
  // 3221225472 is 3 * 2^30, more than a signed 32-bit integer can hold (2147483647), so a size
  // narrowed to 32 bits on its way would show up below.
  base::CommandLine::ForCurrentProcess()->AppendSwitchASCII(kDiskCacheSizeSwitch, "3221225472");
  base::Value::Dict no_cache;
  no_cache.Set(kSessionCacheOption, false);
  SessionContext* memory = SessionContext::FromPartition("net-memory", /*in_memory=*/true);
  SessionContext* disk = SessionContext::FromPartition("net-disk", false, std::move(no_cache));
  // Both contexts exist by now and have read the switch, so it can go before it affects another
  // test.
  base::CommandLine::ForCurrentProcess()->RemoveSwitch(kDiskCacheSizeSwitch);

  SessionNetworkSetup* memory_setup = GetSessionNetworkSetup(memory);
  SessionNetworkSetup* disk_setup = GetSessionNetworkSetup(disk);
  ASSERT_TRUE(memory_setup && disk_setup);
  EXPECT_EQ(GetSessionNetworkSetup(memory), memory_setup) << "one set-up per context";

  platform::net::NetworkContextParams params;
  // The cache size stays 0 here although the switch named one while this context was created: the
  // size is meant for a cache on disk.
  memory_setup->ConfigureContextParams(&params);
  EXPECT_TRUE(params.in_memory);
  EXPECT_EQ(params.http_cache_max_size, 0);
  EXPECT_FALSE(memory_setup->GetPaths());
  EXPECT_FALSE(params.file_paths) << "nothing of a session in memory names a file";
  // Every context starts from the session's TLS and proxy settings.
  ASSERT_TRUE(params.initial_ssl_config && params.initial_proxy_config);
  EXPECT_EQ(params.initial_ssl_config->version_min, platform::net::kTlsVersion12);

  // The same params object is filled a second time, so the set-up must write the fields the first
  // one left behind; in_memory has to go from true back to false.
  disk_setup->ConfigureContextParams(&params);
  EXPECT_FALSE(params.in_memory);
  // Turning the cache off through the session option clears this flag but leaves the size and the
  // folders in place.
  EXPECT_FALSE(params.http_cache_enabled);
  EXPECT_EQ(params.http_cache_max_size, int64_t{3} << 30) << "a size above 2 GiB is kept";
  std::optional<SessionNetworkPaths> paths = disk_setup->GetPaths();
  ASSERT_TRUE(paths);
  EXPECT_EQ(paths->http_cache_directory, disk->GetPath().Append(kHttpCacheFolderName));
  EXPECT_EQ(paths->data_directory, disk->GetPath().Append(kNetworkDataFolderName));
  // The service gets the same folders and the store names.
  ASSERT_TRUE(params.file_paths);
  EXPECT_EQ(params.file_paths->http_cache_directory, paths->http_cache_directory);
  EXPECT_EQ(params.file_paths->data_directory, paths->data_directory);
  EXPECT_EQ(params.file_paths->cookie_database_name, kCookieStoreFileName);
  EXPECT_EQ(params.file_paths->transport_security_persister_file_name, kTransportSecurityFileName);
  // The parameters' client ends go; their browser-side receivers notice on
  // the loop and go with them.
  params = {};
  base::RunLoop().RunUntilIdle();
}

TEST_F(SessionNetworkSetupTest, AnUnusableCacheSizeIsTheDefault) {
  // A negative number, digits followed by a letter, and a number too large for 64 bits, whose
  // signed maximum is about 9.2 * 10^18. Each falls back to 0 and none is cut down to a usable
  // part such as 12.
  for (const char* text : {"-1", "12x", "99999999999999999999"}) {
    base::CommandLine::ForCurrentProcess()->AppendSwitchASCII(kDiskCacheSizeSwitch, text);
    // The text is part of the partition name, so each round creates a new context. A repeated name
    // would return the earlier context with the size it had already read.
    SessionContext* context = SessionContext::FromPartition(std::string("size") + text, false);
    base::CommandLine::ForCurrentProcess()->RemoveSwitch(kDiskCacheSizeSwitch);
    EXPECT_EQ(context->cache_size(), 0) << text;
  }
}

}  // namespace
}  // namespace brivanel

namespace brivanel {
namespace {

TEST(NetworkContextManagerTest, TheSystemContextAndTheServiceSettingsFromTheCommandLine) {
  if (!platform::base::CommandLine::InitializedForCurrentProcess()) {
    const char* argv[] = {"browser_unittests"};
    platform::base::CommandLine::Init(1, argv);
  }
  platform::base::CommandLine* command_line = platform::base::CommandLine::ForCurrentProcess();
  struct Case {
    std::vector<std::pair<std::string_view, std::string_view>> switches;
    HttpAuthSettings expected;
  };
  // The first row shows the defaults: Negotiate ignores the port and NTLMv2 is on. In the second
  // row the last two switches count by being present, and the NTLM one turns its setting off. The
  // schemes are left empty in both rows because they are compared with kAllowedAuthSchemes
  // instead.
  const Case cases[] = {
      {{}, {"", "", false, true, {}}},
      {{{kAuthServerAllowlistSwitch, "*.corp"},
        {kAuthDelegateAllowlistSwitch, "db.corp"},
        {kEnableAuthNegotiatePortSwitch, ""},
        {kDisableNtlmV2Switch, ""}},
       {"*.corp", "db.corp", true, false, {}}},
  };
  for (const Case& c : cases) {
    // The switches must be on the command line before Create, since the settings are checked
    // straight afterwards with nothing else to set them.
    for (const auto& [name, value] : c.switches) command_line->AppendSwitchASCII(name, value);
    NetworkContextManager* manager = NetworkContextManager::Create(nullptr);
    ASSERT_EQ(NetworkContextManager::Get(), manager);
    const HttpAuthSettings& settings = manager->auth_settings();
    EXPECT_EQ(settings.server_allowlist, c.expected.server_allowlist);
    EXPECT_EQ(settings.delegate_allowlist, c.expected.delegate_allowlist);
    EXPECT_EQ(settings.negotiate_port, c.expected.negotiate_port);
    EXPECT_EQ(settings.ntlm_v2, c.expected.ntlm_v2);
    // The schemes are the same four, in order, whatever the switches say.
    EXPECT_EQ(settings.allowed_schemes,
              std::vector<std::string>(std::begin(kAllowedAuthSchemes), std::end(kAllowedAuthSchemes)));

    // The allow-list a session sets replaces the switch's for everyone;
    // the two flags are read from the switches again.
    manager->SetDefaultCredentialServers("*.example");
    EXPECT_EQ(manager->auth_settings().server_allowlist, "*.example");
    EXPECT_EQ(manager->auth_settings().ntlm_v2, c.expected.ntlm_v2);

    // The browser's own context never caches and speaks TLS 1.2 at least.
    EXPECT_FALSE(manager->CreateDefaultContextParams()->http_cache_enabled);
    // The manager was created with a null argument and here hands out an in-process context, which
    // is what makes the TLS settings readable from the test.
    InProcessNetworkBackend* system = manager->GetContext()->AsInProcess();
    ASSERT_TRUE(system && system->ssl_config());
    EXPECT_EQ(system->ssl_config()->min_version, SslConfig::kTls12);
    EXPECT_EQ(system->ssl_config()->max_version, SslConfig::kTls13);

    // Each round ends with no manager, so the next Create reads its own row's switches and not the
    // settings of this one.
    NetworkContextManager::Destroy();
    EXPECT_EQ(NetworkContextManager::Get(), nullptr);
    for (const auto& [name, value] : c.switches) command_line->RemoveSwitch(name);
  }
}

}  // namespace
}  // namespace brivanel

namespace brivanel {
namespace {

// Collects what a lookup's callback delivers. answered tells a reply that ran from one that never
// came.
struct Resolved {
  bool answered = false;
  int error = 1;
  std::vector<std::string> addresses;
};

// Starts a lookup with no session and writes its outcome to out. The reply may come after this
// function has returned, so out must stay alive until the caller has run the loop.
void ResolveWithoutSession(const std::string& host, Resolved* out) {
  auto job = std::make_shared<HostResolveJob>(
      nullptr, host, nullptr,
      base::BindOnce(
          [](Resolved* out, int error, std::optional<std::vector<net::IPEndPoint>> addresses) {
            out->answered = true;
            out->error = error;
            // A failed lookup may carry no list at all; value_or turns that into an empty one, and
            // addresses stays empty.
            for (const net::IPEndPoint& end : addresses.value_or(std::vector<net::IPEndPoint>()))
              out->addresses.push_back(end.ToStringWithoutPort());
          },
          out));
  job->Start();
}

TEST(HostResolveJobTest, ALookupWithoutASessionUsesTheSystemContextAndFailsWithoutOne) {
  base::SingleThreadTaskExecutor executor;
  if (!base::CommandLine::InitializedForCurrentProcess()) {
    const char* argv[] = {"browser_unittests"};
    base::CommandLine::Init(1, argv);
  }
  // No system context: the closed-pipe answer, failed, never "unknown".
  Resolved orphan;
  // No manager exists yet, which this step depends on: a test that ran earlier and left one behind
  // would change the result. The reply must still come, as an error and not as silence.
  ResolveWithoutSession("localhost", &orphan);
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(orphan.answered);
  EXPECT_EQ(orphan.error, net::ERR_FAILED);

  NetworkContextManager::Create(nullptr);
  Resolved local;
  Resolved refused;
  ResolveWithoutSession("localhost", &local);
  // A host name can't contain spaces, so this lookup is expected to fail whatever network the
  // machine is on. Its error differs from the ERR_FAILED above, which keeps "no such name" apart
  // from "nobody to ask".
  ResolveWithoutSession("no such host", &refused);
  // Both lookups were started before the loop runs, so this one call has to finish them together
  // without mixing up their results.
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(local.error, net::OK);
  EXPECT_FALSE(local.addresses.empty());
  EXPECT_EQ(refused.error, net::ERR_NAME_NOT_RESOLVED);
  EXPECT_TRUE(refused.addresses.empty());
  // Removes the process-wide manager, so that a later test, or a repeat of this one, again starts
  // without a system context.
  NetworkContextManager::Destroy();
}

}  // namespace
}  // namespace brivanel
