// The network service's interfaces across a pipe: every field of a
// context's parameters arrives as sent, and messages a sender could not
// have made honestly close the pipe.
#include "platform/net/network_interfaces.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/unit/net/url_loader_test_util.h"

namespace platform::net {
namespace {

// Sits at the receiving end of a service pipe and keeps what the calls deliver, so that a test can
// compare it with what was sent. A message that is refused on the way leaves these records
// untouched, and the tests use that to show that a call did not get through.
class RecordingService : public NetworkService {
 public:
  void CreateNetworkContext(PendingReceiver<NetworkContext> context,
                            NetworkContextParams params) override {
    // Kept unbound: the test just checks that a valid endpoint arrived.
    context_ = std::move(context);
    params_ = std::move(params);
  }
  void AddTrustedRoot(std::string pem) override { roots_.push_back(std::move(pem)); }
  void SetHostRules(std::string rules) override {}
  void ConfigureStubHostResolver(StubResolverConfig config) override {
    resolver_configs_.push_back(std::move(config));
  }
  // Answers with the latest configuration, or with a default one while none has come in.
  void GetStubHostResolverConfig(StubResolverConfigCallback callback) override {
    std::move(callback).Run(resolver_configs_.empty() ? StubResolverConfig()
                                                      : resolver_configs_.back());
  }
  // Grows by one for each call that gets through, so its size also shows that a refused one added
  // nothing.
  std::vector<StubResolverConfig> resolver_configs_;

  PendingReceiver<NetworkContext> context_;
  // Empty until CreateNetworkContext arrives, which is what the test waits for.
  std::optional<NetworkContextParams> params_;
  std::vector<std::string> roots_;
};

// Records for three interfaces, so the same class can sit behind a context pipe, a hints pipe or
// an SSL configuration pipe. The methods that take a callback run it before they return, so a
// caller's reply depends on nothing but the pipe.
class RecordingContext : public NetworkContext, public NetworkHintsHandler, public SslConfigClient {
 public:
  void CreateURLLoaderFactory(PendingReceiver<URLLoaderFactory>, URLLoaderFactoryParams p) override {
    factory_params_ = std::move(p);
  }
  // Keeps the name alone; the client's end is dropped here without an answer.
  void ResolveHost(std::string host, uint16_t, std::optional<ResolveHostParameters>,
                   PendingRemote<ResolveHostClient>) override {
    hosts_.push_back(std::move(host));
  }
  void LookUpProxyForURL(base::Url, PendingRemote<ProxyLookupClient>) override {}
  void PreconnectSockets(uint32_t, base::Url, bool) override {}
  void CloseAllConnections(DoneCallback done) override { std::move(done).Run(); }
  void ClearHostCache(DoneCallback done) override { std::move(done).Run(); }
  void ForceReloadProxyConfig(DoneCallback done) override { std::move(done).Run(); }
  void SetUserAgent(std::string agent) override { agents_.push_back(std::move(agent)); }
  void SetAcceptLanguage(std::string) override {}
  void GetConnectionCount(CountCallback done) override { std::move(done).Run(3); }
  // Reports whatever the test put into cache_size_ before the call.
  void ComputeHttpCacheSize(SizeCallback done) override { std::move(done).Run(cache_size_); }
  void SetProxyConfig(ProxyConfig, DoneCallback done) override { std::move(done).Run(); }
  void SetSslConfig(SslConfig config, DoneCallback done) override {
    ssl_.push_back(std::move(config));
    std::move(done).Run();
  }
  void CreateHostResolver(PendingReceiver<NetworkHostResolver>) override {}
  void SetNetworkObserver(PendingRemote<NetworkObserver>) override {}
  void ClearHttpCache(DoneCallback done) override {
    ++cache_clears_;
    std::move(done).Run();
  }
  void ClearHttpAuthCache(DoneCallback done) override {
    ++auth_cache_clears_;
    std::move(done).Run();
  }
  int auth_cache_clears_ = 0;
  void Preconnect(base::Url url, bool) override { hints_.push_back(std::move(url)); }
  void OnSslConfigUpdated(SslConfig config) override { ssl_.push_back(std::move(config)); }
  void SetNetworkConditions(base::UnguessableToken id, NetworkConditionsParams c) override {
    conditions_.emplace_back(id, c);
  }

  // Keeps just the URL. Bad protocols, origins and headers have to be stopped before this point,
  // so an entry here means that the whole request was accepted.
  void CreateWebSocket(base::Url url, std::vector<std::string>, std::string,
                       std::vector<std::pair<std::string, std::string>>,
                       PendingRemote<WebSocketHandshakeClient>) override {
    web_sockets_.push_back(std::move(url));
  }
  std::vector<base::Url> web_sockets_;
  std::optional<URLLoaderFactoryParams> factory_params_;
  std::vector<std::string> hosts_;
  std::vector<std::string> agents_;
  std::vector<base::Url> hints_;
  // Filled from two interfaces, by SetSslConfig and by OnSslConfigUpdated, so a test that uses
  // both needs an object for each.
  std::vector<SslConfig> ssl_;
  std::vector<std::pair<base::UnguessableToken, NetworkConditionsParams>> conditions_;
  int64_t cache_size_ = 0;
  int cache_clears_ = 0;
};

class NetworkInterfacesTest : public test::LoaderTestBase {
 protected:
  // Runs the loop until done() holds. One RunUntilIdle handles what is ready now, and a message
  // may need several rounds to arrive. The bound of 100000 rounds turns a message that never comes
  // into a failed assertion instead of a hang.
  template <typename Pred>
  void RunUntil(Pred done) {
    for (int i = 0; i < 100000 && !done(); ++i) base::RunLoop().RunUntilIdle();
    ASSERT_TRUE(done());
  }
};

TEST_F(NetworkInterfacesTest, ContextParametersCrossWhole) {
  RecordingService impl;
  auto [remote, receiver] = ipc::CreateInterfacePipe<NetworkService>();
  // The Receiver gets a bare pointer to impl. Declared after impl, it is destroyed first and
  // cannot call into an object that is gone; the other tests keep the same order.
  ipc::Receiver<NetworkService> bound(&impl);
  ASSERT_TRUE(bound.Bind(std::move(receiver)));
  ipc::Remote<NetworkService> service(std::move(remote));

  NetworkContextParams params;
  params.file_path = base::FilePath("/tmp/session");
  params.user_agent = "Agent/1";
  params.accept_language = "fr,en;q=0.9";
  params.http_cache_enabled = false;
  // The value is 3221225472, above 2147483647, the largest signed 32-bit number, so a signed
  // 32-bit field anywhere on the way would change it.
  params.http_cache_max_size = int64_t{3} << 30;  // more than 32 bits hold
  // Lowest and highest version may be equal, which is a range of one. A lowest above the highest
  // is refused in DishonestMessagesClosePipes.
  params.initial_ssl_config = SslConfig{kTlsVersion13, kTlsVersion13, {0x009c, 0xc02f}};
  params.initial_proxy_config = ProxyConfig{ProxyConfig::Mode::kFixedServers, "", false,
                                            "http=p:1;https=q:2", "<local>,.test"};
  NetworkContextFilePaths paths;
  paths.data_directory = base::FilePath("/tmp/session/Network");
  paths.http_cache_directory = base::FilePath("/tmp/session/Cache");
  paths.cookie_database_name = "Cookies";
  paths.trigger_migration = true;
  params.file_paths = paths;
  params.cors_origin_access_list.push_back(
      {"app://host", {{"https", "a.test", 443, true}}, {{"http", "b.test", 0, false}}});
  // Kept here so that the token that arrives can be compared with it: the same one has to come
  // out, not just some valid one.
  const base::UnguessableToken emulated = base::UnguessableToken::Create();
  params.initial_network_conditions.emplace_back(
      emulated, NetworkConditionsParams{false, 300000, 0, 1048576});
  // A pipe endpoint can travel inside the parameters. It is moved in, so from then on the test can
  // look for it just on the receiving side.
  auto [ssl_remote, ssl_receiver] = ipc::CreateInterfacePipe<SslConfigClient>();
  params.ssl_config_client_receiver = std::move(ssl_receiver);
  auto [context_remote, context_receiver] = ipc::CreateInterfacePipe<NetworkContext>();
  service->CreateNetworkContext(std::move(context_receiver), std::move(params));
  service->AddTrustedRoot("-----BEGIN CERTIFICATE-----");
  // Nothing has reached impl yet, as the calls are delivered while the loop runs. The root is sent
  // after the context, and both must have arrived before the checks start.
  RunUntil([&] { return impl.params_.has_value() && !impl.roots_.empty(); });

  const NetworkContextParams& got = *impl.params_;
  EXPECT_EQ(got.file_path.value(), "/tmp/session");
  EXPECT_EQ(got.user_agent, "Agent/1");
  EXPECT_EQ(got.accept_language, "fr,en;q=0.9");
  EXPECT_FALSE(got.http_cache_enabled);
  EXPECT_EQ(got.http_cache_max_size, int64_t{3} << 30);
  // The optionals and list sizes are asserted before they are read, so that one lost on the way
  // fails the test here instead of being read while empty.
  ASSERT_TRUE(got.initial_ssl_config);
  EXPECT_EQ(got.initial_ssl_config->version_min, kTlsVersion13);
  EXPECT_EQ(got.initial_ssl_config->disabled_cipher_suites, (std::vector<uint16_t>{0x009c, 0xc02f}));
  ASSERT_TRUE(got.initial_proxy_config);
  EXPECT_EQ(got.initial_proxy_config->mode, ProxyConfig::Mode::kFixedServers);
  EXPECT_EQ(got.initial_proxy_config->bypass_rules, "<local>,.test");
  ASSERT_TRUE(got.file_paths);
  EXPECT_EQ(got.file_paths->http_cache_directory.value(), "/tmp/session/Cache");
  EXPECT_EQ(got.file_paths->cookie_database_name, "Cookies");
  EXPECT_TRUE(got.file_paths->trigger_migration);
  ASSERT_EQ(got.cors_origin_access_list.size(), 1u);
  EXPECT_EQ(got.cors_origin_access_list[0].allow_patterns[0].port, 443);
  EXPECT_TRUE(got.cors_origin_access_list[0].allow_patterns[0].allow_subdomains);
  ASSERT_EQ(got.initial_network_conditions.size(), 1u);
  EXPECT_EQ(got.initial_network_conditions[0].first, emulated);
  EXPECT_EQ(got.initial_network_conditions[0].second.latency_microseconds, 300000);
  EXPECT_EQ(got.initial_network_conditions[0].second.upload_throughput, 1048576);
  EXPECT_TRUE(got.ssl_config_client_receiver.is_valid());
  // Never set by the sender: an endpoint that is left out arrives as an invalid one and does not
  // spoil the rest of the message.
  EXPECT_FALSE(got.cert_verifier_client.is_valid());
  EXPECT_TRUE(impl.context_.is_valid());
}

// A frame's factory carries the site its loads are first-party for (or
// none at all); other factories carry no site.
TEST_F(NetworkInterfacesTest, FactoryParamsCrossWithTheFramesSite) {
  // Three states that must stay apart on the way: no site at all, a site with a URL, and a site
  // that is present but null. The first and the last are easy to merge by mistake, since neither
  // has a URL.
  const std::optional<SiteForCookies> cases[] = {
      std::nullopt,
      SiteForCookies{base::Url("https://a.test/top"), false},
      SiteForCookies{base::Url(), true},
  };
  for (const std::optional<SiteForCookies>& site : cases) {
    // New for each case, so factory_params_ starts out empty and the wait below cannot be
    // satisfied by an earlier round.
    RecordingContext impl;
    auto [remote, receiver] = ipc::CreateInterfacePipe<NetworkContext>();
    ipc::Receiver<NetworkContext> bound(&impl);
    ASSERT_TRUE(bound.Bind(std::move(receiver)));
    ipc::Remote<NetworkContext> context(std::move(remote));
    URLLoaderFactoryParams params;
    params.request_initiator_origin_lock = "https://b.test";
    params.process_id = 7;
    params.site_for_cookies = site;
    auto [factory, factory_receiver] = ipc::CreateInterfacePipe<URLLoaderFactory>();
    context->CreateURLLoaderFactory(std::move(factory_receiver), std::move(params));
    RunUntil([&] { return impl.factory_params_.has_value(); });
    const URLLoaderFactoryParams& got = *impl.factory_params_;
    EXPECT_EQ(got.request_initiator_origin_lock, "https://b.test");
    EXPECT_EQ(got.process_id, 7);
    // Presence has to agree before the contents are read; with that settled, the case without a
    // site has nothing more to compare.
    ASSERT_EQ(got.site_for_cookies.has_value(), site.has_value());
    if (!site) continue;
    EXPECT_EQ(got.site_for_cookies->url, site->url);
    EXPECT_EQ(got.site_for_cookies->is_null, site->is_null);
  }
}

// Each sender's call that no honest sender makes: the pipe closes and the
// implementation hears nothing.
TEST_F(NetworkInterfacesTest, DishonestMessagesClosePipes) {
  {
    RecordingContext impl;
    auto [remote, receiver] = ipc::CreateInterfacePipe<NetworkContext>();
    ipc::Receiver<NetworkContext> bound(&impl);
    ASSERT_TRUE(bound.Bind(std::move(receiver)));
    bool closed = false;
    // The remote end stays open until the block ends, so a disconnect seen here comes from the
    // receiving side, which closes the pipe when it refuses a message.
    bound.set_disconnect_handler(base::BindOnce([](bool* closed) { *closed = true; }, &closed));
    ipc::Remote<NetworkContext> context(std::move(remote));
    // A user agent that would split the request's head.
    context->SetUserAgent("A\r\nX-Injected: 1");
    RunUntil([&] { return closed; });
    EXPECT_TRUE(impl.agents_.empty());
  }
  {
    RecordingContext impl;
    auto [remote, receiver] = ipc::CreateInterfacePipe<NetworkHintsHandler>();
    ipc::Receiver<NetworkHintsHandler> bound(&impl);
    ASSERT_TRUE(bound.Bind(std::move(receiver)));
    bool closed = false;
    bound.set_disconnect_handler(base::BindOnce([](bool* closed) { *closed = true; }, &closed));
    ipc::Remote<NetworkHintsHandler> hints(std::move(remote));
    // Sent first and delivered, since messages on one pipe keep their order; the bad one closes
    // the pipe after it. The single hint recorded below shows both that the good one arrived and
    // that the bad one did not.
    hints->Preconnect(base::Url("https://a.test/"), true);
    // A renderer hints at web origins only.
    hints->Preconnect(base::Url("file:///etc/passwd"), true);
    RunUntil([&] { return closed; });
    ASSERT_EQ(impl.hints_.size(), 1u);
    EXPECT_EQ(impl.hints_[0].spec(), "https://a.test/");
  }
  // One configuration has its lowest version above its highest, the other a lowest version of
  // 0x0301. Each is sent through two interfaces, which have to refuse it alike.
  for (SslConfig config : {SslConfig{kTlsVersion13, kTlsVersion12, {}}, SslConfig{0x0301, kTlsVersion13, {}}}) {
    // On the context's own pipe.
    RecordingContext on_context;
    auto [context_remote, context_receiver] = ipc::CreateInterfacePipe<NetworkContext>();
    ipc::Receiver<NetworkContext> context_bound(&on_context);
    ASSERT_TRUE(context_bound.Bind(std::move(context_receiver)));
    bool context_closed = false;
    context_bound.set_disconnect_handler(
        base::BindOnce([](bool* closed) { *closed = true; }, &context_closed));
    ipc::Remote<NetworkContext> context(std::move(context_remote));
    bool replied = false;
    context->SetSslConfig(config, base::BindOnce([](bool* done) { *done = true; }, &replied));
    // replied turns true although the context never saw the call: when the pipe closes, a reply
    // that can no longer come is run anyway. Waiting for both flags shows that the caller is not
    // left hanging.
    RunUntil([&] { return context_closed && replied; });
    EXPECT_TRUE(on_context.ssl_.empty());

    RecordingContext impl;
    auto [remote, receiver] = ipc::CreateInterfacePipe<SslConfigClient>();
    ipc::Receiver<SslConfigClient> bound(&impl);
    ASSERT_TRUE(bound.Bind(std::move(receiver)));
    bool closed = false;
    bound.set_disconnect_handler(base::BindOnce([](bool* closed) { *closed = true; }, &closed));
    ipc::Remote<SslConfigClient> client(std::move(remote));
    client->OnSslConfigUpdated(config);
    RunUntil([&] { return closed; });
    EXPECT_TRUE(impl.ssl_.empty());
  }
}

// A WebSocket of another scheme, a subprotocol that is not a token or is
// named twice, or a header line that would forge another never reaches
// the context; a close the sender could not send closes the socket's pipe.
TEST_F(NetworkInterfacesTest, DishonestWebSocketsClosePipes) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    const char* url;
    std::vector<std::string> protocols;
    std::string origin;
    Headers headers;
    bool accepted;
  } cases[] = {
      {"plain", "ws://a.test/chat", {"chat", "v2"}, "https://page.test", {{"User-Agent", "A"}}, true},
      {"secure", "wss://a.test/", {}, "", {}, true},
      {"http", "http://a.test/", {}, "", {}, false},
      {"file", "file:///etc/passwd", {}, "", {}, false},
      {"a space in a protocol", "ws://a.test/", {"a b"}, "", {}, false},
      {"an empty protocol", "ws://a.test/", {""}, "", {}, false},
      {"a protocol twice", "ws://a.test/", {"x", "x"}, "", {}, false},
      {"CR LF in the origin", "ws://a.test/", {}, "https://p.test\r\nX: 1", {}, false},
      {"LF in a header", "ws://a.test/", {}, "", {{"X-A", "1\nX-B: 2"}}, false},
      {"a bad header name", "ws://a.test/", {}, "", {{"X A", "1"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A refused request leaves its pipe closed, so each case needs a pipe and a recorder of its
    // own.
    RecordingContext impl;
    auto [remote, receiver] = ipc::CreateInterfacePipe<NetworkContext>();
    ipc::Receiver<NetworkContext> bound(&impl);
    ASSERT_TRUE(bound.Bind(std::move(receiver)));
    bool closed = false;
    bound.set_disconnect_handler(base::BindOnce([](bool* closed) { *closed = true; }, &closed));
    ipc::Remote<NetworkContext> context(std::move(remote));
    // A valid client goes with each request, so a refusal comes from what the row itself sets.
    auto [client, client_receiver] = ipc::CreateInterfacePipe<WebSocketHandshakeClient>();
    context->CreateWebSocket(base::Url(c.url), c.protocols, c.origin, c.headers, std::move(client));
    if (c.accepted) {
      RunUntil([&] { return !impl.web_sockets_.empty(); });
      EXPECT_EQ(impl.web_sockets_[0].spec(), c.url);
    } else {
      RunUntil([&] { return closed; });
      EXPECT_TRUE(impl.web_sockets_.empty());
    }
  }

  // Keeps the closing code alone; a code in the vector means that the close passed the check.
  class Socket : public WebSocket {
   public:
    void SendMessage(WebSocketMessageKind, uint64_t) override {}
    void StartReceiving() override {}
    void StartClosingHandshake(uint16_t code, std::string) override { codes.push_back(code); }
    std::vector<uint16_t> codes;
  };
  struct Close {
    // The same codes that a page may pass to WebSocket.close(): 1000, or 3000 to 4999, with 2999
    // and 5000 just outside. In addition 0 is accepted with an empty reason and refused with one.
    uint16_t code;
    // At most 123 bytes of UTF-8. A WebSocket control frame carries up to 125 bytes and the code
    // takes two of them, so 124 letters are one too many. The byte \xff is refused because it
    // cannot occur in UTF-8.
    std::string reason;
    bool accepted;
  } closes[] = {
      {1000, "bye", true},       {4999, "", true},      {0, "", true},
      {1001, "", false},         {2999, "", false},     {5000, "", false},
      {0, "a reason", false},    {1000, std::string(124, 'r'), false},
      {1000, "\xff", false},
  };
  for (const Close& c : closes) {
    SCOPED_TRACE(c.code);
    Socket impl;
    auto [remote, receiver] = ipc::CreateInterfacePipe<WebSocket>();
    ipc::Receiver<WebSocket> bound(&impl);
    ASSERT_TRUE(bound.Bind(std::move(receiver)));
    bool closed = false;
    bound.set_disconnect_handler(base::BindOnce([](bool* closed) { *closed = true; }, &closed));
    ipc::Remote<WebSocket> socket(std::move(remote));
    socket->StartClosingHandshake(c.code, c.reason);
    if (c.accepted) {
      RunUntil([&] { return !impl.codes.empty(); });
    } else {
      RunUntil([&] { return closed; });
      EXPECT_TRUE(impl.codes.empty());
    }
  }
}

// Emulated conditions arrive as sent; a negative latency or a rate that is
// negative, NaN or infinite closes the pipe and changes nothing.
TEST_F(NetworkInterfacesTest, NetworkConditionsChecked) {
  const double inf = std::numeric_limits<double>::infinity();
  // Neither NaN nor infinity is less than zero, so a check for negative numbers alone would let
  // both through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    // The order is offline, latency in microseconds, download rate, upload rate. The refused rows
    // hold one bad value each, and between them they reach the latency and both rates. All zeros
    // is a valid setting.
    NetworkConditionsParams conditions;
    bool accepted;
  } cases[] = {
      {{true, 300000, 1048576, 0}, true},
      {{false, 0, 0, 0}, true},
      {{false, -1, 0, 0}, false},
      {{false, 0, -1, 0}, false},
      {{false, 0, 0, nan}, false},
      {{false, 0, inf, 0}, false},
  };
  for (const Case& c : cases) {
    RecordingContext impl;
    auto [remote, receiver] = ipc::CreateInterfacePipe<NetworkContext>();
    ipc::Receiver<NetworkContext> bound(&impl);
    ASSERT_TRUE(bound.Bind(std::move(receiver)));
    bool closed = false;
    bound.set_disconnect_handler(base::BindOnce([](bool* closed) { *closed = true; }, &closed));
    ipc::Remote<NetworkContext> context(std::move(remote));
    // Made anew for each case and compared on arrival, because the conditions apply to the token
    // they are sent with.
    const base::UnguessableToken id = base::UnguessableToken::Create();
    context->SetNetworkConditions(id, c.conditions);
    if (c.accepted) {
      RunUntil([&] { return !impl.conditions_.empty(); });
      EXPECT_EQ(impl.conditions_[0].first, id);
      EXPECT_EQ(impl.conditions_[0].second.offline, c.conditions.offline);
      EXPECT_EQ(impl.conditions_[0].second.latency_microseconds, c.conditions.latency_microseconds);
      EXPECT_EQ(impl.conditions_[0].second.download_throughput, c.conditions.download_throughput);
      // Being recorded is not enough: an accepted message must also leave the pipe open for the
      // next one.
      EXPECT_FALSE(closed);
    } else {
      RunUntil([&] { return closed; });
      EXPECT_TRUE(impl.conditions_.empty());
    }
  }
}

// The cache's size crosses whole past 32 bits; a reply that went missing
// reads as the closed pipe's error, never as an empty cache.
TEST_F(NetworkInterfacesTest, CacheSizeAndClearingCross) {
  // Zero must come back as a real answer. 3 << 30 is past the signed 32-bit range, and 1 << 62 is
  // 4611686018427387904, which still fits an int64_t but would lose its value in any narrower
  // integer.
  for (int64_t size : {int64_t{0}, int64_t{3} << 30, int64_t{1} << 62}) {
    RecordingContext impl;
    impl.cache_size_ = size;
    auto [remote, receiver] = ipc::CreateInterfacePipe<NetworkContext>();
    ipc::Receiver<NetworkContext> bound(&impl);
    ASSERT_TRUE(bound.Bind(std::move(receiver)));
    ipc::Remote<NetworkContext> context(std::move(remote));
    // An optional, so that no answer yet and an answer of 0 can be told apart.
    std::optional<int64_t> answer;
    bool cleared = false;
    context->ComputeHttpCacheSize(
        base::BindOnce([](std::optional<int64_t>* out, int64_t got) { *out = got; }, &answer));
    context->ClearHttpCache(base::BindOnce([](bool* done) { *done = true; }, &cleared));
    // Both calls are sent before either is answered, so this also checks that each reply finds its
    // own callback.
    RunUntil([&] { return answer.has_value() && cleared; });
    EXPECT_EQ(*answer, size);
    EXPECT_EQ(impl.cache_clears_, 1);
  }
  // Declared outside the block because it is read after the pipe's ends are gone.
  std::optional<int64_t> answer;
  {
    RecordingContext impl;
    auto [remote, receiver] = ipc::CreateInterfacePipe<NetworkContext>();
    // Held by pointer so that the test can destroy the receiving end early, while impl and the
    // remote end live on.
    auto bound = std::make_unique<ipc::Receiver<NetworkContext>>(&impl);
    ASSERT_TRUE(bound->Bind(std::move(receiver)));
    ipc::Remote<NetworkContext> context(std::move(remote));
    // Closes the receiving end before the call is made, so no reply can ever come from impl.
    bound.reset();
    context->ComputeHttpCacheSize(
        base::BindOnce([](std::optional<int64_t>* out, int64_t got) { *out = got; }, &answer));
    RunUntil([&] { return answer.has_value(); });
  }
  // Being negative, it cannot be taken for a size, whereas a 0 here would look like an empty
  // cache.
  EXPECT_EQ(*answer, -3);
}

// Host names are the resolver's to judge: odd ones arrive as they are.
TEST_F(NetworkInterfacesTest, OddHostNamesReachTheResolver) {
  RecordingContext impl;
  auto [remote, receiver] = ipc::CreateInterfacePipe<NetworkContext>();
  ipc::Receiver<NetworkContext> bound(&impl);
  ASSERT_TRUE(bound.Bind(std::move(receiver)));
  ipc::Remote<NetworkContext> context(std::move(remote));
  // An empty name, one with a space, one with a zero byte inside and one of 300 characters, longer
  // than DNS allows. The explicit length of 3 keeps the zero byte and the b after it.
  const std::vector<std::string> hosts = {"", "a b", std::string("a\0b", 3), std::string(300, 'x')};
  for (const std::string& host : hosts) {
    auto [client, client_receiver] = ipc::CreateInterfacePipe<ResolveHostClient>();
    context->ResolveHost(host, 0, std::nullopt, std::move(client));
  }
  // Waits for the count and then compares the whole lists, so the names have to arrive unchanged
  // and in order.
  RunUntil([&] { return impl.hosts_.size() == hosts.size(); });
  EXPECT_EQ(impl.hosts_, hosts);
}

// Server templates: what the resolver settings may hold.
TEST(DnsOverHttpsTemplate, Parse) {
  struct Case {
    // {?dns} is accepted once and at the very end, behind an https URL with a host. Placed before
    // more of the path, doubled, behind a fragment or written {dns}, it is refused.
    const char* text;
    bool valid;
    // Follows from the template alone: with {?dns} the query travels in the URL, and without it
    // there is no place for the query but the body of a POST.
    bool use_post;
  } cases[] = {
      {"https://dns.example/dns-query{?dns}", true, false},
      {"https://dns.example/dns-query", true, true},
      {"https://dns.example:8443/q?x=1{?dns}", true, false},
      {"http://dns.example/dns-query", false, false},
      {"https://", false, false},
      {"dns.example/dns-query", false, false},
      {"https://dns.example/{dns}", false, false},
      {"https://dns.example{?dns}/q", false, false},
      {"https://dns.example/q{?dns}{?dns}", false, false},
      {"https://dns.example/q#f{?dns}", false, false},
      {"https://dns.example/a b", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    std::optional<DnsOverHttpsServerConfig> got = ParseDnsOverHttpsServerTemplate(c.text);
    EXPECT_EQ(got.has_value(), c.valid) << c.text;
    // Checks valid too, so that a row accepted by mistake fails once above and is not also
    // compared with a use_post that means nothing for it.
    if (got && c.valid) {
      // The text is kept as it was given, with {?dns} still unexpanded.
      EXPECT_EQ(got->server_template, c.text);
      EXPECT_EQ(got->use_post, c.use_post) << c.text;
    }
  }
}

// The resolver settings cross whole and can be read back; a template the
// browser could not have parsed closes the pipe and changes nothing.
TEST_F(NetworkInterfacesTest, StubResolverConfigCrossesAndIsChecked) {
  RecordingService impl;
  auto [remote, receiver] = ipc::CreateInterfacePipe<NetworkService>();
  ipc::Receiver<NetworkService> bound(&impl);
  ASSERT_TRUE(bound.Bind(std::move(receiver)));
  bool closed = false;
  bound.set_disconnect_handler(base::BindOnce([](bool* closed) { *closed = true; }, &closed));
  ipc::Remote<NetworkService> service(std::move(remote));
  StubResolverConfig config;
  config.insecure_dns_client_enabled = false;
  config.secure_dns_mode = SecureDnsMode::kSecure;
  config.dns_over_https_servers = {{"https://a.test/q{?dns}", false}, {"https://b.test/q", true}};
  config.additional_dns_types_enabled = false;
  service->ConfigureStubHostResolver(config);
  std::optional<StubResolverConfig> read;
  // Sent right after the write without waiting. It relies on the pipe's order to see the new
  // settings; if it overtook the write, the default configuration would come back.
  service->GetStubHostResolverConfig(base::BindOnce(
      [](std::optional<StubResolverConfig>* out, StubResolverConfig got) { *out = std::move(got); },
      &read));
  RunUntil([&] { return read.has_value(); });
  EXPECT_EQ(*read, config);
  // Filled in by hand, because ParseDnsOverHttpsServerTemplate gives no result for an http
  // template. The receiving side has to check again and cannot count on the sender having used the
  // parser.
  StubResolverConfig bad;
  bad.dns_over_https_servers = {{"http://plain.test/q", true}};
  service->ConfigureStubHostResolver(bad);
  RunUntil([&] { return closed; });
  // Still the one good configuration from above; the refused one must not have been added.
  ASSERT_EQ(impl.resolver_configs_.size(), 1u);
}

}  // namespace
}  // namespace platform::net

namespace platform::net {
namespace {

// Answers the certificate questions. Verify gives -202 to each request. The other two methods
// answer the first question they receive and drop the callback of later ones, so the test can see
// what the asker is told when nobody answers.
class CertificateSide : public CertVerifierClient, public ClientCertificateObserver {
 public:
  void Verify(CertVerifyRequest request, VerifyCallback callback) override {
    requests_.push_back(std::move(request));
    std::move(callback).Run(-202);
  }
  void OnClientCertificateRequested(uint64_t page_id, std::string host, uint16_t port,
                                    std::vector<std::string> ders,
                                    SelectCallback callback) override {
    // Puts page, host, port and the number of certificates into one string, such as "7
    // b.test:8443/2", so that one comparison covers them all.
    asked_.push_back(std::to_string(page_id) + " " + host + ":" + std::to_string(port) + "/" +
                     std::to_string(ders.size()));
    // An answer for the first question; the second is dropped.
    if (asked_.size() == 1) std::move(callback).Run(1);
  }
  void OnCertificateError(uint64_t page_id, base::Url url, int32_t error,
                          std::vector<std::string> chain, AllowCallback callback) override {
    // front() needs at least one certificate. A question with an empty chain does not get this
    // far, which the last rows of BadQuestion check.
    errors_.push_back(std::to_string(page_id) + " " + url.spec() + " " + std::to_string(error) +
                      " " + chain.front() + "/" + std::to_string(chain.size()));
    // Yes to the first; the second is dropped.
    if (errors_.size() == 1) std::move(callback).Run(true);
  }
  std::vector<CertVerifyRequest> requests_;
  // Doubles as the counter that decides whether to answer, and it runs for the object's whole
  // life, not for one pipe. errors_ works the same way for the certificate errors.
  std::vector<std::string> asked_;
  std::vector<std::string> errors_;
};

// Adds the call that accepts a certificate despite its error, and confirms it at once. An entry
// such as "c.test/leaf/-202" means that the message passed the check.
class AllowingContext : public RecordingContext {
 public:
  void AllowCertificateError(std::string host, std::string der, int32_t error,
                             DoneCallback done) override {
    allowed_.push_back(host + "/" + der + "/" + std::to_string(error));
    std::move(done).Run();
  }
  std::vector<std::string> allowed_;
};

// The certificate questions cross whole; a dropped client-certificate
// answer is "none"; an accepted certificate must name a certificate error.
TEST_F(NetworkInterfacesTest, CertificateMessagesCross) {
  CertificateSide side;
  {
    auto [remote, receiver] = ipc::CreateInterfacePipe<CertVerifierClient>();
    ipc::Receiver<CertVerifierClient> bound(&side);
    ASSERT_TRUE(bound.Bind(std::move(receiver)));
    ipc::Remote<CertVerifierClient> verifier(std::move(remote));
    CertVerifyRequest request;
    request.hostname = "a.test";
    request.port = 443;
    // The certificates cross as plain bytes that nothing here parses, so ordinary words will do.
    request.der_chain = {"leaf", "mid"};
    // One longer than der_chain, so the comparison below would notice if one chain were delivered
    // in place of the other.
    request.validated_chain = {"leaf", "mid", "root"};
    request.is_issued_by_known_root = true;
    std::optional<int32_t> answer;
    verifier->Verify(request, base::BindOnce([](std::optional<int32_t>* out, int32_t r) { *out = r; },
                                             &answer));
    RunUntil([&] { return answer.has_value(); });
    EXPECT_EQ(*answer, -202);
    ASSERT_EQ(side.requests_.size(), 1u);
    EXPECT_EQ(side.requests_[0].validated_chain, request.validated_chain);
    EXPECT_TRUE(side.requests_[0].is_issued_by_known_root);
  }
  {
    auto [remote, receiver] = ipc::CreateInterfacePipe<ClientCertificateObserver>();
    ipc::Receiver<ClientCertificateObserver> bound(&side);
    ASSERT_TRUE(bound.Bind(std::move(receiver)));
    ipc::Remote<ClientCertificateObserver> observer(std::move(remote));
    std::vector<int32_t> answers;
    // Asks for page 7 and then for page 0. Both get through, so a client-certificate question may
    // come without a page, while a certificate error for page 0 is refused further down.
    for (int i = 0; i < 2; ++i) {
      observer->OnClientCertificateRequested(
          i == 0 ? 7 : 0, "b.test", 8443, {"one", "two"},
          base::BindOnce([](std::vector<int32_t>* out, int32_t index) { out->push_back(index); },
                         &answers));
    }
    RunUntil([&] { return answers.size() == 2; });
    // The 1 is the index that the observer chose; the -1 is what its dropped callback turns into.
    EXPECT_EQ(answers, (std::vector<int32_t>{1, -1}));
    // Both questions were heard, so the -1 comes from the dropped answer and not from a message
    // that was refused.
    EXPECT_EQ(side.asked_, (std::vector<std::string>{"7 b.test:8443/2", "0 b.test:8443/2"}));
    // A sub-resource's refused certificate: asked with the page; a
    // dropped answer refuses.
    std::vector<bool> allowed;
    // The same question twice. The observer's own count is all that sets them apart, and it makes
    // the answers true and then false.
    for (int i = 0; i < 2; ++i) {
      observer->OnCertificateError(
          9, base::Url("https://c.test/x.png"), -202, {"leaf", "root"},
          base::BindOnce([](std::vector<bool>* out, bool allow) { out->push_back(allow); },
                         &allowed));
    }
    RunUntil([&] { return allowed.size() == 2; });
    EXPECT_EQ(allowed, (std::vector<bool>{true, false}));
    EXPECT_EQ(side.errors_, (std::vector<std::string>{"9 https://c.test/x.png -202 leaf/2",
                                                      "9 https://c.test/x.png -202 leaf/2"}));
  }
  // A question about a certificate error that names no page, no certificate
  // error or no chain does not decode: the pipe closes, nobody is asked.
  struct BadQuestion {
    uint64_t page_id;
    int32_t error;
    std::vector<std::string> chain;
  };
  // Each row breaks one condition and keeps the other two: page 0, then -2 as the error, then an
  // empty chain.
  for (const BadQuestion& bad : {BadQuestion{0, -202, {"leaf"}}, BadQuestion{9, -2, {"leaf"}},
                                 BadQuestion{9, -202, {}}}) {
    // A new observer for each row; side already holds entries in errors_ and would not show that
    // nothing was added.
    CertificateSide observed;
    auto [remote, receiver] = ipc::CreateInterfacePipe<ClientCertificateObserver>();
    ipc::Receiver<ClientCertificateObserver> bound(&observed);
    ASSERT_TRUE(bound.Bind(std::move(receiver)));
    bool closed = false;
    bound.set_disconnect_handler(base::BindOnce([](bool* closed) { *closed = true; }, &closed));
    ipc::Remote<ClientCertificateObserver> observer(std::move(remote));
    std::optional<bool> allowed;
    observer->OnCertificateError(
        bad.page_id, base::Url("https://c.test/"), bad.error, bad.chain,
        base::BindOnce([](std::optional<bool>* out, bool allow) { *out = allow; }, &allowed));
    RunUntil([&] { return closed && allowed.has_value(); });
    // The asker is still told something once the pipe closes, and that is a refusal, the same as
    // for a dropped answer.
    EXPECT_FALSE(*allowed);
    EXPECT_TRUE(observed.errors_.empty());
  }
  // The two codes part ways: -202 counts as a certificate error and is recorded, -2 does not and
  // closes the pipe.
  for (int32_t error : {-202, -2}) {
    AllowingContext impl;
    auto [remote, receiver] = ipc::CreateInterfacePipe<NetworkContext>();
    ipc::Receiver<NetworkContext> bound(&impl);
    ASSERT_TRUE(bound.Bind(std::move(receiver)));
    bool closed = false;
    bound.set_disconnect_handler(base::BindOnce([](bool* closed) { *closed = true; }, &closed));
    ipc::Remote<NetworkContext> context(std::move(remote));
    bool done = false;
    context->AllowCertificateError("c.test", "leaf", error,
                                   base::BindOnce([](bool* done) { *done = true; }, &done));
    // Each branch waits for its own ending, the reply for the accepted call and the disconnect for
    // the refused one.
    if (error == -202) {
      RunUntil([&] { return done; });
      EXPECT_EQ(impl.allowed_, std::vector<std::string>{"c.test/leaf/-202"});
    } else {
      // Only a certificate error can be accepted.
      RunUntil([&] { return closed; });
      EXPECT_TRUE(impl.allowed_.empty());
    }
  }
}

}  // namespace
}  // namespace platform::net
