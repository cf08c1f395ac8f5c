// The intercepting loader factory with scripted hooks: the order of the
// stages around the real load, cancels, a page or a real factory that goes
// while a stage waits, ids across factories, and the factory's own end.
#include "browser/net/intercepting_loader_factory.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser/net/protocol_loader.h"
#include "browser/net/request_stage_hooks.h"
#include "common/api/net_names.h"
#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/net/net_errors.h"
#include "platform/net/test_url_loader_client.h"
#include "tests/unit/net/redirecting_factory.h"
#include "tests/unit/net/url_loader_test_util.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace ipc = platform::ipc;
namespace net = platform::net;

// Hooks that log each stage and answer the waiting ones by a table (a
// missing entry answers 0; kNever leaves the stage waiting).
class ScriptedHooks : public RequestStageHooks {
 public:
  // The positive values keep the two script markers apart from real results in the table, which
  // are net::OK (0) or a negative error such as -20. A new marker must stay positive and differ
  // from both, or Ask would take it for an answer.
  static constexpr int kNever = 1;
  // Answers 0 only after many later tasks.
  static constexpr int kLate = 2;

  // Read at each call rather than fixed at construction, so a test can turn listeners off after
  // its factory has been made.
  bool HasListener() const override { return has_listener; }
  int AskBeforeRequest(const net::WebRequestInfo& info, const net::ResourceRequest&,
                       HookResultCallback completion, base::Url*) override {
    return Ask("before", info, std::move(completion));
  }
  int AskBeforeSendingHeaders(const net::WebRequestInfo& info, const net::ResourceRequest&,
                              HookHeadersCallback completion,
                              net::HttpRequestHeaders* headers) override {
    // Stamps the request's own id into the outgoing head. HeaderCallingFactory::Report reads the
    // line back from the answer, which shows which request a header call was routed to.
    if (name_requests && headers) headers->SetHeader("X-Request", std::to_string(info.id));
    // Ask knows just the one-integer callback, so the headers callback is wrapped: the scripted
    // result becomes its last argument and the first two are left empty. Header edits therefore
    // travel through the `headers` pointer alone.
    return Ask("headers", info,
               base::BindOnce([](HookHeadersCallback c, int r) { std::move(c).Run({}, {}, r); },
                              std::move(completion)));
  }
  void TellHeadersSent(const net::WebRequestInfo& info, const net::ResourceRequest&,
                       const net::HttpRequestHeaders&) override {
    Log("sent", info);
  }
  int AskOnResponseHeaders(const net::WebRequestInfo& info, const net::ResourceRequest&,
                           HookResultCallback completion,
                           std::shared_ptr<const net::HttpResponseHeaders>,
                           std::shared_ptr<net::HttpResponseHeaders>*, base::Url*) override {
    return Ask("response", info, std::move(completion));
  }
  void TellRedirect(const net::WebRequestInfo& info, const net::ResourceRequest&,
                    const base::Url&) override {
    Log("redirect", info);
  }
  void TellResponseStarted(const net::WebRequestInfo& info, const net::ResourceRequest&) override {
    Log("started", info);
  }
  void TellFailed(const net::WebRequestInfo& info, const net::ResourceRequest&, int error) override {
    // The error code becomes part of the log text, so one string comparison checks both the stage
    // and its result, as in "failed -20" for ERR_BLOCKED_BY_CLIENT.
    Log("failed " + std::to_string(error), info);
  }
  void TellCompleted(const net::WebRequestInfo& info, const net::ResourceRequest&,
                     int error) override {
    Log("completed " + std::to_string(error), info);
  }
  // Counted per request id and kept out of `log`, so the expected stage lists stay free of it.
  // Tests also poll this map to learn that a request is done with its hooks.
  void ForgetRequest(const net::WebRequestInfo& info) override { ++forgotten[info.id]; }

  base::WeakPtr<RequestStageHooks> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  // Keyed by the names the Ask methods pass on: "before", "headers" and "response". The Tell
  // stages never look here, so an entry for "sent" or "completed" would have no effect.
  std::map<std::string, int> answers;
  bool name_requests = false;
  bool has_listener = true;
  std::vector<std::string> log;
  // Runs parallel to `log`: ids[i] is the request that logged log[i]. Tests that clear just `log`
  // lose this pairing, so a check by position in `ids` needs both vectors untouched since the
  // start.
  std::vector<uint64_t> ids;
  std::map<uint64_t, int> forgotten;

 private:
  void Log(const std::string& stage, const net::WebRequestInfo& info) {
    log.push_back(stage);
    ids.push_back(info.id);
  }
  // Logs the stage before it looks up the answer, so a stage left waiting still shows in the log.
  // Each path returns ERR_IO_PENDING, even for a plain 0, and the result comes through
  // `completion`. Under kNever the callback is destroyed unrun on return, so nothing can resume
  // that request later.
  int Ask(const std::string& stage, const net::WebRequestInfo& info, HookResultCallback completion) {
    Log(stage, info);
    auto it = answers.find(stage);
    int answer = it == answers.end() ? net::OK : it->second;
    if (answer == kNever) return net::ERR_IO_PENDING;
    if (answer == kLate) {
      PostLate(std::move(completion), 50);
      return net::ERR_IO_PENDING;
    }
    // As the real hooks do: the continuation runs in a later task.
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
        [](HookResultCallback c, int r) { std::move(c).Run(r); }, std::move(completion), answer));
    return net::ERR_IO_PENDING;
  }

  // Delays by task count instead of by time, which keeps the tests free of clocks. Each task posts
  // the next with one hop less and the one that sees 0 answers: 50 hops make 51 tasks, one after
  // the other, and other queued work gets its turn between them.
  static void PostLate(HookResultCallback completion, int hops) {
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
        [](HookResultCallback c, int hops) {
          if (hops == 0)
            std::move(c).Run(net::OK);
          else
            PostLate(std::move(c), hops - 1);
        },
        std::move(completion), hops));
  }

  // Declared last so that it is destroyed first: weak pointers held by a factory turn null before
  // the log and the tables above go away.
  base::WeakPtrFactory<ScriptedHooks> weak_factory_{this};
};

// Puts the factory under test between a test client and `target_`, which plays the network.
// `started_` tells whether a load got that far, and `hooks_` tells which stages it passed on the
// way.
class InterceptingLoaderFactoryTest : public net::test::LoaderTestBase {
 protected:
  // Each call makes a separate factory, but all of them share `hooks_`, `target_` and `counter_`.
  // The shared counter is what keeps request ids distinct from one factory to the next.
  ipc::Remote<net::URLLoaderFactory> MakeFactory() {
    return ipc::Remote<net::URLLoaderFactory>(InterceptingLoaderFactory::Create(
        hooks_.GetWeakPtr(), 1, 2, &counter_, target_.Bind()));
  }
  static net::ResourceRequest Request(const std::string& url) {
    net::ResourceRequest request;
    request.url = base::Url(url);
    return request;
  }

  // The order matters: `target_` is built with pointers to `table_` and `started_`, so both must
  // be declared before it, to exist first and be destroyed later.
  net::test::RedirectTable table_;
  std::vector<std::string> started_;
  net::test::FakeFactory target_{"http", &table_, &started_};
  ScriptedHooks hooks_;
  uint64_t counter_ = 0;
};

TEST_F(InterceptingLoaderFactoryTest, StagesRunInOrderAroundTheLoadAndIdsAreUniqueAcrossFactories) {
  ipc::Remote<net::URLLoaderFactory> first = MakeFactory();
  ipc::Remote<net::URLLoaderFactory> second = MakeFactory();
  for (auto* factory : {&first, &second}) {
    net::TestURLLoaderClient client;
    // `loader` is not used again, but it has to stay in scope until the load completes. Letting it
    // go is how a page leaves, which would abort the request.
    auto [loader, receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
    (*factory)->CreateLoaderAndStart(std::move(receiver), 7, 0, Request("http://a.test/x"),
                                     client.CreateRemote());
    ASSERT_TRUE(client.RunUntilComplete());
    EXPECT_EQ(client.completion_status().error_code, net::OK);
    EXPECT_EQ(client.body(), "http://a.test/x");
  }
  const std::vector<std::string> one = {"before", "headers", "sent", "response", "started",
                                        "completed 0"};
  std::vector<std::string> both = one;
  both.insert(both.end(), one.begin(), one.end());
  EXPECT_EQ(hooks_.log, both);
  // A set of one element proves that all six stages of a load carried the same id. The offset 6 is
  // the length of `one`. Both loads pass 7 as the page's request id, so the 1 and the 2 must come
  // from the shared counter.
  EXPECT_EQ(std::set<uint64_t>(hooks_.ids.begin(), hooks_.ids.begin() + 6), std::set<uint64_t>{1});
  EXPECT_EQ(std::set<uint64_t>(hooks_.ids.begin() + 6, hooks_.ids.end()), std::set<uint64_t>{2});
  EXPECT_EQ(started_.size(), 2u);
}

TEST_F(InterceptingLoaderFactoryTest, AnEndOfTheLoadWhileTheResponseWaitsComesAfterTheResponse) {
  // The late answer takes 51 tasks, which leaves time for the body and the completion from
  // `target_` to arrive while the response stage is still pending. They have to be held back, or
  // the client would see an end without a response.
  hooks_.answers = {{"response", ScriptedHooks::kLate}};
  ipc::Remote<net::URLLoaderFactory> factory = MakeFactory();
  net::TestURLLoaderClient client;
  auto [loader, receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
  factory->CreateLoaderAndStart(std::move(receiver), 0, 0, Request("http://a.test/late"),
                                client.CreateRemote());
  ASSERT_TRUE(client.RunUntilComplete());
  EXPECT_TRUE(client.has_received_response());
  EXPECT_EQ(client.completion_status().error_code, net::OK);
  EXPECT_EQ(client.body(), "http://a.test/late");
  EXPECT_EQ(hooks_.log, (std::vector<std::string>{"before", "headers", "sent", "response",
                                                  "started", "completed 0"}));
}

TEST_F(InterceptingLoaderFactoryTest, CancelsFailTheLoadBeforeTheNetwork) {
  for (const char* stage : {"before", "headers"}) {
    hooks_.answers = {{stage, net::ERR_BLOCKED_BY_CLIENT}};
    // `hooks_` outlives the iteration, so the log is emptied to keep the first cancel's entries
    // out of the second check. `started_` is deliberately left alone: the check after the loop
    // then covers both cancels.
    hooks_.log.clear();
    ipc::Remote<net::URLLoaderFactory> factory = MakeFactory();
    net::TestURLLoaderClient client;
    auto [loader, receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
    factory->CreateLoaderAndStart(std::move(receiver), 0, 0, Request("http://a.test/x"),
                                  client.CreateRemote());
    ASSERT_TRUE(client.RunUntilComplete()) << stage;
    EXPECT_EQ(client.completion_status().error_code, net::ERR_BLOCKED_BY_CLIENT) << stage;
    // Looks at the last entry alone because the lists differ in length: a cancel at "headers"
    // comes after a "before" that was answered with 0, while a cancel at "before" is followed
    // directly by the failure.
    EXPECT_EQ(hooks_.log.back(), "failed -20") << stage;
  }
  EXPECT_TRUE(started_.empty());
}

TEST_F(InterceptingLoaderFactoryTest, PageLeavingWhileAStageWaitsFailsAbortedAndForgets) {
  hooks_.answers = {{"before", ScriptedHooks::kNever}};
  ipc::Remote<net::URLLoaderFactory> factory = MakeFactory();
  {
    net::TestURLLoaderClient client;
    auto [loader, receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
    factory->CreateLoaderAndStart(std::move(receiver), 0, 0, Request("http://a.test/x"),
                                  client.CreateRemote());
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ(hooks_.log, std::vector<std::string>{"before"});
  }  // the page's loader and client go
  // The closed pipes are noticed in later tasks, so the loop keeps pumping until the hooks are
  // told to forget the request. The cap of 100 rounds turns a missing call into failed
  // expectations instead of a hang.
  for (int i = 0; i < 100 && hooks_.forgotten.empty(); ++i) base::RunLoop().RunUntilIdle();
  EXPECT_EQ(hooks_.log, (std::vector<std::string>{"before", "failed -3"}));
  // The key is 1 because `counter_` starts at 0 and this is the first request of the test. The
  // count of 1 also rules out a second ForgetRequest for the same id.
  EXPECT_EQ(hooks_.forgotten[1], 1) << "the waiting answer is forgotten before the request goes";
  EXPECT_TRUE(started_.empty());
}

TEST_F(InterceptingLoaderFactoryTest, FactoryEndsAfterItsLastRequest) {
  hooks_.answers = {{"before", ScriptedHooks::kNever}};
  // The live count belongs to the class and not to one factory, so the test compares against the
  // value found at the start instead of assuming zero.
  const int before = InterceptingLoaderFactory::LiveCountForTesting();
  net::TestURLLoaderClient client;
  auto [loader_end, receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
  // Held through a pointer so that the test can close the loader pipe at a chosen moment while
  // `client` stays alive to receive the completion.
  auto loader = std::make_unique<ipc::Remote<net::URLLoader>>(std::move(loader_end));
  {
    ipc::Remote<net::URLLoaderFactory> factory = MakeFactory();
    factory->CreateLoaderAndStart(std::move(receiver), 0, 0, Request("http://a.test/x"),
                                  client.CreateRemote());
    base::RunLoop().RunUntilIdle();
  }  // the client's factory pipe closes with a request in flight
  // Nothing is expected to happen here, so there is no condition to wait for. The fixed rounds
  // give the factory time to notice its closed pipe and, if it wrongly ended with that pipe, to
  // drop out of the count.
  for (int i = 0; i < 20; ++i) base::RunLoop().RunUntilIdle();
  EXPECT_EQ(InterceptingLoaderFactory::LiveCountForTesting(), before + 1);
  loader.reset();  // the request ends
  ASSERT_TRUE(client.RunUntilComplete());
  for (int i = 0; i < 100 && InterceptingLoaderFactory::LiveCountForTesting() != before; ++i)
    base::RunLoop().RunUntilIdle();
  EXPECT_EQ(InterceptingLoaderFactory::LiveCountForTesting(), before);
}


// The application's handler for intercepted schemes, found at each load.
class InterceptedSchemeTest : public InterceptingLoaderFactoryTest {
 protected:
  // The hooks and the intercepted scheme are given as callbacks that read the fixture when they
  // run, so a test can change `hooks_ready_` or `intercepted_` under a live factory.
  // `priority_domains_` is handed over right here and must be set before the call. The callbacks
  // hold a bare pointer to the fixture, so no load may run after it is gone.
  ipc::Remote<net::URLLoaderFactory> MakeRoutingFactory(bool trusted_client) {
    InterceptingLoaderFactory::Sources sources;
    sources.hooks = base::BindRepeating(
        [](InterceptedSchemeTest* self) {
          return self->hooks_ready_ ? self->hooks_.GetWeakPtr() : base::WeakPtr<RequestStageHooks>();
        },
        this);
    sources.intercepted_scheme = base::BindRepeating(
        [](InterceptedSchemeTest* self, const std::string& scheme) -> std::optional<HandlerEntry> {
          // No entry means the load is not for the application and goes on to `target_`. Clearing
          // `intercepted_` uses this to turn interception off, since no load here has an empty
          // scheme.
          if (scheme != self->intercepted_) return std::nullopt;
          return HandlerEntry{HandlerKind::kString,
                              base::BindRepeating(
                                  [](InterceptedSchemeTest* self,
                                     const net::ResourceRequest& request,
                                     ProtocolAnswerCallback answer) {
                                    // Recording happens before the answer, so the entries are in
                                    // place by the time the client sees its load complete. Both
                                    // vectors get one entry per handled load and stay in step
                                    // unless a test clears one.
                                    self->handled_.push_back(request.url.spec());
                                    self->handled_priorities_.push_back(request.priority);
                                    // No answer: the load fails.
                                    std::move(answer).Run(ProtocolAnswer{});
                                  },
                                  self)};
        },
        this);
    sources.trusted_client = trusted_client;
    sources.priority_domains = priority_domains_;
    return ipc::Remote<net::URLLoaderFactory>(
        InterceptingLoaderFactory::Create(std::move(sources), 1, 2, &counter_, target_.Bind()));
  }
  // Waits for the completion but does not look at its error, because a load served by the handler
  // above ends in failure by design. A failed ASSERT leaves just this helper, not the test that
  // called it, so callers still check their own records.
  void Load(ipc::Remote<net::URLLoaderFactory>& factory, const std::string& url, uint32_t options) {
    net::TestURLLoaderClient client;
    auto [loader, receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
    factory->CreateLoaderAndStart(std::move(receiver), 0, options, Request(url),
                                  client.CreateRemote());
    ASSERT_TRUE(client.RunUntilComplete()) << url;
  }

  // Starts false, so a routing factory finds a null hooks pointer and its loads pass no stages
  // until a test sets this.
  bool hooks_ready_ = false;
  std::string intercepted_ = "http";
  std::vector<std::string> handled_;
  std::vector<int> handled_priorities_;
  std::vector<std::string> priority_domains_;
};

TEST_F(InterceptedSchemeTest, PriorityDomainsRaiseTheirLoadsOnEveryRoute) {
  using Domains = std::vector<std::string>;
  EXPECT_EQ(InterceptingLoaderFactory::ParsePriorityDomains(""), Domains{});
  // Shows the whole clean-up in one string: spaces are trimmed, the empty items between and after
  // the commas are dropped, a leading dot is removed, and "B" is lowered to "b".
  EXPECT_EQ(InterceptingLoaderFactory::ParsePriorityDomains(" a.test ,, .B.test , "),
            (Domains{"a.test", "b.test"}));

  priority_domains_ = {"a.test", "b.test"};
  intercepted_.clear();
  ipc::Remote<net::URLLoaderFactory> page = MakeRoutingFactory(false);
  // [url, load flags the renderer sent, priority and flag at the network]
  struct Case {
    const char* url;
    int32_t sent_flags;
    bool raised;
  };
  // x.B.test is raised as a subdomain of b.test whatever the case of its letters. xa.test ends in
  // the text "a.test" but not at a dot, so it must not match. c.test is on no list, so the flag
  // its renderer sent has to be gone at the network.
  for (const Case& c : {Case{"http://a.test/", 0, true}, Case{"http://x.B.test/", 0, true},
                        Case{"http://xa.test/", 0, false},
                        Case{"http://c.test/", net::kLoadIgnoreLimits, false}}) {
    // Emptied for each case so that the size check means one request per load and front() is the
    // request of this case, not of an earlier one.
    target_.requests.clear();
    net::TestURLLoaderClient client;
    auto [loader, receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
    net::ResourceRequest request = Request(c.url);
    request.load_flags = c.sent_flags;
    page->CreateLoaderAndStart(std::move(receiver), 0, 0, request, client.CreateRemote());
    ASSERT_TRUE(client.RunUntilComplete()) << c.url;
    ASSERT_EQ(target_.requests.size(), 1u) << c.url;
    const net::ResourceRequest& seen = target_.requests.front();
    EXPECT_EQ(seen.priority, c.raised ? net::kHighestPriority : net::kDefaultPriority) << c.url;
    EXPECT_EQ((seen.load_flags & net::kLoadIgnoreLimits) != 0, c.raised) << c.url;
  }
  // The application's handler gets the raised request too.
  intercepted_ = "http";
  // Uses the same `page` factory, whose scheme lookup now finds the handler. Earlier loads in this
  // test all went to the network, so a single priority is expected in the list.
  Load(page, "http://sub.a.test/", 0);
  EXPECT_EQ(handled_priorities_, std::vector<int>{net::kHighestPriority});
}

TEST_F(InterceptedSchemeTest, OnlyTheBrowsersOwnLoadsGoAroundTheHandler) {
  // [trusted client, options, served by the handler]
  struct Case {
    bool trusted;
    uint32_t options;
    bool handled;
  };
  // The bypass takes both halves: of the four combinations, just the trusted client with the
  // option set reaches the network. The option alone or the trusted client alone still ends at the
  // handler.
  for (const Case& c : {Case{false, 0, true}, Case{false, kLoadOptionBypassCustomProtocols, true},
                        Case{true, 0, true}, Case{true, kLoadOptionBypassCustomProtocols, false}}) {
    handled_.clear();
    started_.clear();
    ipc::Remote<net::URLLoaderFactory> factory = MakeRoutingFactory(c.trusted);
    Load(factory, "http://a.test/x", c.options);
    EXPECT_EQ(handled_.size(), c.handled ? 1u : 0u) << c.trusted << " " << c.options;
    EXPECT_EQ(started_.size(), c.handled ? 0u : 1u) << c.trusted << " " << c.options;
  }
  // A renderer's bit never reaches the network either.
  handled_.clear();
  intercepted_.clear();
  ipc::Remote<net::URLLoaderFactory> page = MakeRoutingFactory(false);
  Load(page, "http://a.test/y", kLoadOptionBypassCustomProtocols);
  ASSERT_FALSE(target_.requests.empty());
  EXPECT_TRUE(handled_.empty());
}

TEST_F(InterceptedSchemeTest, InterceptionAndListenersMadeAfterTheFactoryCount) {
  // With no scheme intercepted and `hooks_ready_` still false, the first load goes straight to the
  // network. That gives the baseline of one started load and an empty log for the two changes that
  // follow.
  intercepted_.clear();
  ipc::Remote<net::URLLoaderFactory> factory = MakeRoutingFactory(false);
  Load(factory, "http://a.test/1", 0);
  EXPECT_TRUE(hooks_.log.empty());
  EXPECT_EQ(started_.size(), 1u);
  // The hooks appear: the same factory's next load passes their stages.
  hooks_ready_ = true;
  Load(factory, "http://a.test/2", 0);
  EXPECT_EQ(hooks_.log, (std::vector<std::string>{"before", "headers", "sent", "response",
                                                  "started", "completed 0"}));
  // The scheme is intercepted now: the handler serves it, unseen by the hooks.
  hooks_.log.clear();
  intercepted_ = "http";
  Load(factory, "http://a.test/3", 0);
  EXPECT_EQ(handled_, std::vector<std::string>{"http://a.test/3"});
  EXPECT_TRUE(hooks_.log.empty());
  // Still 2 after three loads: the third ended at the handler and never reached `target_`.
  EXPECT_EQ(started_.size(), 2u);
}

// A network stand-in for a factory with a header client: records each
// load's id and options, reports a load that asked for header calls only
// when told to (in any order), then asks for its head and answers it.
class HeaderCallingFactory : public net::URLLoaderFactory {
 public:
  // One load as the network side sees it. `loader` is never bound but is kept so that its end of
  // the page's pipe stays open, and `header_client` is kept because the reply to the head arrives
  // over it.
  struct Load {
    int32_t request_id = 0;
    uint32_t options = 0;
    net::PendingReceiver<net::URLLoader> loader;
    ipc::Remote<net::URLLoaderClient> client;
    ipc::Remote<net::TrustedHeaderClient> header_client;
    // The answer to the head, once it came: error and the X-Request line.
    std::optional<std::pair<int, std::string>> answer;
  };

  // Can be used once per object, since `receiver_` takes a single pipe. A test that needs two
  // factories needs two of these.
  net::PendingRemote<net::URLLoaderFactory> Bind() {
    auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
    receiver_.Bind(std::move(receiver));
    return std::move(remote);
  }
  // Stores the load first and answers second, so tests can inspect it either way. A load that
  // carries the header option while `header_client` is bound stays silent until Report is called
  // for it. Without one of the two it gets its response at once.
  void CreateLoaderAndStart(net::PendingReceiver<net::URLLoader> loader, int32_t request_id,
                            uint32_t options, net::ResourceRequest,
                            net::PendingRemote<net::URLLoaderClient> client) override {
    auto load = std::make_unique<Load>();
    load->request_id = request_id;
    load->options = options;
    load->loader = std::move(loader);
    load->client.Bind(std::move(client));
    loads.push_back(std::move(load));
    // As the service: a load that did not ask is answered at once.
    if (!(options & net::kURLLoadOptionUseHeaderClient) || !header_client.is_bound())
      Respond(*loads.back());
  }
  void Clone(net::PendingReceiver<net::URLLoaderFactory>) override {}

  // The service's calls for load `i`: the loader's report, then its head.
  void Report(size_t i) {
    Load& load = *loads[i];
    auto [remote, receiver] = ipc::CreateInterfacePipe<net::TrustedHeaderClient>();
    // The report has to name the id that the factory under test gave this load, as that is its way
    // back to the right request. It must come before the head is sent, because the pipe made here
    // carries the head to that request.
    header_client->OnLoaderCreated(load.request_id, std::move(receiver));
    load.header_client.Bind(std::move(remote));
    net::HttpRequestHeaders head;
    head.SetHeader("Host", "a.test");
    load.header_client->OnBeforeSendHeaders(
        head, base::BindOnce(
                  [](HeaderCallingFactory* self, size_t i, int32_t error,
                     std::optional<net::HttpRequestHeaders> headers) {
                    Load& load = *self->loads[i];
                    load.answer = {error, headers ? headers->GetHeader("X-Request").value_or("")
                                                  : std::string()};
                    // An error means the load was refused or its request is gone, so no response
                    // follows. The answer is recorded in both cases for the test to read.
                    if (error == net::OK) self->Respond(load);
                  },
                  base::Unretained(this), i));
  }

  ipc::Remote<net::TrustedURLLoaderHeaderClient> header_client;
  // Held by pointer so that a Load keeps its address while the vector grows. The index is the
  // order of arrival and is what Report takes.
  std::vector<std::unique_ptr<Load>> loads;

 private:
  // Sends a complete 200 response in one go. Nothing is written into the pipe, so the body is
  // empty.
  void Respond(Load& load) {
    if (!load.client.is_bound()) return;
    net::URLResponseHead head;
    head.headers = std::make_shared<net::HttpResponseHeaders>("HTTP/1.1 200 OK\r\n\r\n");
    std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe();
    load.client->OnReceiveResponse(std::move(head), std::move(pipe->consumer));
    load.client->OnComplete(net::URLLoaderCompletionStatus(net::OK));
  }

  ipc::Receiver<net::URLLoaderFactory> receiver_{this};
};

class HeaderClientFactoryTest : public net::test::LoaderTestBase {
 protected:
  // Create fills in `header_clients`, so it has to run before the maker is called. The header
  // client must then be bound before any load starts, or the network would answer that load
  // without asking for its head. Both ends bind once, so this is called once per test.
  ipc::Remote<net::URLLoaderFactory> MakeFactory() {
    InterceptingLoaderFactory::HeaderClientMaker header_clients;
    ipc::Remote<net::URLLoaderFactory> factory(InterceptingLoaderFactory::Create(
        hooks_.GetWeakPtr(), 1, 2, &counter_, network_.Bind(), &header_clients));
    network_.header_client.Bind(header_clients());
    return factory;
  }
  // Holds both ends a page keeps for a load. Destroying it is how a test makes the page leave.
  struct Page {
    net::TestURLLoaderClient client;
    ipc::Remote<net::URLLoader> loader;
  };
  // A page's load with its own request id and options.
  std::unique_ptr<Page> Start(ipc::Remote<net::URLLoaderFactory>& factory, int32_t page_id,
                              uint32_t options) {
    auto page = std::make_unique<Page>();
    auto [loader, receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
    page->loader.Bind(std::move(loader));
    net::ResourceRequest request;
    request.url = base::Url("http://a.test/x");
    factory->CreateLoaderAndStart(std::move(receiver), page_id, options, std::move(request),
                                  page->client.CreateRemote());
    return page;
  }
  // Gives up quietly after 2000 rounds. The caller has to check the condition, or what depends on
  // it, afterwards, as with the ASSERT on the number of loads.
  template <typename Pred>
  static void RunUntil(Pred done) {
    for (int i = 0; i < 2000 && !done(); ++i) base::RunLoop().RunUntilIdle();
  }

  HeaderCallingFactory network_;
  ScriptedHooks hooks_;
  uint64_t counter_ = 0;
};

// Two live requests of one page request id: each load is reported under
// an id of the factory's own and its header calls reach its own request,
// whatever the order; one request's end leaves the other's entry.
TEST_F(HeaderClientFactoryTest, EachLoadsHeaderCallsReachItsOwnRequest) {
  hooks_.name_requests = true;
  ipc::Remote<net::URLLoaderFactory> factory = MakeFactory();
  std::unique_ptr<Page> first = Start(factory, 7, 0);
  std::unique_ptr<Page> second = Start(factory, 7, 0);
  std::unique_ptr<Page> third = Start(factory, 7, 0);
  RunUntil([&] { return network_.loads.size() == 3; });
  ASSERT_EQ(network_.loads.size(), 3u);
  std::set<int32_t> ids;
  for (const auto& load : network_.loads) {
    EXPECT_TRUE(load->options & net::kURLLoadOptionUseHeaderClient);
    ids.insert(load->request_id);
  }
  EXPECT_EQ(ids.size(), 3u) << "one network id per load";
  // The first request ends (its page goes) before its load is reported.
  first.reset();
  // The three loads have logged one "before" each by now, so a fourth entry means that the end of
  // the first request has been handled. Reporting earlier could still find that request alive.
  RunUntil([&] { return hooks_.log.size() >= 4; });
  // Reported in reverse order of arrival, so a factory that paired reports with requests by
  // sequence instead of by id would give load 2 the wrong X-Request value.
  network_.Report(2);
  network_.Report(1);
  network_.Report(0);
  ASSERT_TRUE(second->client.RunUntilComplete());
  ASSERT_TRUE(third->client.RunUntilComplete());
  EXPECT_EQ(second->client.completion_status().error_code, net::OK);
  EXPECT_EQ(third->client.completion_status().error_code, net::OK);
  // The two completed pages say nothing about load 0, whose answer comes separately and has to be
  // waited for.
  RunUntil([&] { return network_.loads[0]->answer.has_value(); });
  // Requests 2 and 3 (ids given in order) answered their own loads; the
  // ended one's report found no request and its call went unanswered.
  EXPECT_EQ(network_.loads[1]->answer, (std::pair<int, std::string>{net::OK, "2"}));
  EXPECT_EQ(network_.loads[2]->answer, (std::pair<int, std::string>{net::OK, "3"}));
  ASSERT_TRUE(network_.loads[0]->answer.has_value());
  EXPECT_NE(network_.loads[0]->answer->first, net::OK);
}

// A preflight the service made: its stages run on its header calls; a
// 407 (the proxy's login, after which the service asks again) keeps it,
// any other answer completes it.
TEST_F(HeaderClientFactoryTest, APreflightPassesTheStagesAndAProxyLoginKeepsIt) {
  ipc::Remote<net::URLLoaderFactory> factory = MakeFactory();
  net::ResourceRequest preflight;
  preflight.method = "OPTIONS";
  preflight.url = base::Url("http://b.test/data");
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::TrustedHeaderClient>();
  network_.header_client->OnLoaderForCorsPreflightCreated(preflight, std::move(receiver));
  ipc::Remote<net::TrustedHeaderClient> calls(std::move(remote));
  // Taken while the factory and the preflight are both alive. The equal count at the end shows
  // that finishing the preflight does not take the factory with it.
  const int live = InterceptingLoaderFactory::LiveCountForTesting();
  // The first pass stops after "response", with no "started" or "completed". The second repeats
  // "headers" and "sent" on the same pipe and then runs to the end. "before" is logged once, as
  // both passes belong to one request.
  for (const char* status : {"407 Proxy Authentication Required", "204 No Content"}) {
    // The callbacks write through plain pointers to these locals, so each wait has to finish
    // before the iteration ends. Fresh optionals per pass keep the 407 results from satisfying the
    // waits of the 204 pass.
    std::optional<int> sent, received;
    calls->OnBeforeSendHeaders(net::HttpRequestHeaders(),
                               base::BindOnce([](std::optional<int>* out, int32_t error,
                                                 std::optional<net::HttpRequestHeaders>) { *out = error; },
                                              &sent));
    // As the service: the head is read after it went.
    RunUntil([&] { return sent.has_value(); });
    calls->OnHeadersReceived(std::string("HTTP/1.1 ") + status + "\r\n", net::IPEndPoint(),
                             base::BindOnce([](std::optional<int>* out, int32_t error,
                                               std::optional<std::string>,
                                               std::optional<base::Url>) { *out = error; },
                                            &received));
    RunUntil([&] { return received.has_value(); });
    EXPECT_EQ(sent, net::OK) << status;
    EXPECT_EQ(received, net::OK) << status;
  }
  // ForgetRequest marks the end of the preflight and may come after the last header answer, so the
  // log is compared once it has been seen.
  RunUntil([&] { return hooks_.forgotten.size() == 1; });
  EXPECT_EQ(hooks_.log, (std::vector<std::string>{"before", "headers", "sent", "response",
                                                  "headers", "sent", "response", "started",
                                                  "completed 0"}));
  EXPECT_EQ(InterceptingLoaderFactory::LiveCountForTesting(), live);
  EXPECT_EQ(hooks_.forgotten.size(), 1u);
}

// From the page's side: a page's own request for header calls is not
// passed on, with or without listeners, so its load can never be shown
// another request's answers (or the raw heads only the browser sees).
TEST_F(HeaderClientFactoryTest, APagesAskingForHeaderCallsIsNotPassedOn) {
  ipc::Remote<net::URLLoaderFactory> factory = MakeFactory();
  // Set after the factory exists but before the load starts. With no listener the load passes
  // without a stage, which is why the log is expected to be empty at the end.
  hooks_.has_listener = false;
  std::unique_ptr<Page> passed = Start(factory, 1, net::kURLLoadOptionUseHeaderClient);
  ASSERT_TRUE(passed->client.RunUntilComplete());
  ASSERT_EQ(network_.loads.size(), 1u);
  // The page completing without a Report already hints at this: the network answers by itself just
  // when the option is missing, and here the option has been taken off on the way.
  EXPECT_FALSE(network_.loads[0]->options & net::kURLLoadOptionUseHeaderClient);
  // A report naming a load the factory did not start is ignored.
  network_.Report(0);
  RunUntil([&] { return network_.loads[0]->answer.has_value(); });
  ASSERT_TRUE(network_.loads[0]->answer.has_value());
  EXPECT_NE(network_.loads[0]->answer->first, net::OK);
  EXPECT_TRUE(hooks_.log.empty());
}

}  // namespace
}  // namespace brivanel
