// The cookie manager's messages: records cross whole, a record that is not
// canonical or a cause out of range closes the pipe, and a caller whose
// store went away hears -2 instead of waiting for ever.
#include <gtest/gtest.h>

#include "platform/net/net_errors.h"
#include "platform/net/network_interfaces.h"
#include "tests/unit/net/url_loader_test_util.h"

namespace platform::net {
namespace {

// Sends cookie calls through real interface pipes and compares what comes out at the far end with
// what went in. A fake manager and a fake listener sit behind receivers and store their arguments,
// while the tests call through remotes and spin the loop until the expected effects show. Every
// cookie sent starts from the one valid record built here, so a whole-record comparison catches a
// lost field and a single edit is enough to make a bad record. Calls are asynchronous, so results
// may be read only after a wait has seen them arrive.
CanonicalCookie MakeCookie() {
  CanonicalCookie c;
  c.name = "n";
  c.value = "v";
  c.domain = ".x.test";
  c.path = "/p";
  c.creation = base::Time::FromTimeT(1000);
  c.expiry = base::Time::FromTimeT(5000);
  c.last_access = base::Time::FromTimeT(2000);
  c.secure = true;
  c.httponly = true;
  c.same_site = CookieSameSite::kStrict;
  c.source_scheme = CookieSourceScheme::kSecure;
  c.source_port = 443;
  return c;
}

// Stores its arguments before answering, so once a caller has its answer the matching entry can be
// indexed. The answers are fixed and do not depend on the arguments.
class RecordingManager : public CookieManager {
 public:
  void GetCookieList(base::Url url, CookieOptions options, GetCookieListCallback cb) override {
    urls_.push_back(url);
    options_ = options;
    // Gives the excluded entry a status unlike the included one's empty result, so swapped lists
    // or a dropped status would show at the caller.
    CookieAccessResult excluded{CookieInclusionStatus(CookieExclusionReason::kSecureOnly)};
    std::move(cb).Run(OK, {{MakeCookie(), {}}}, {{MakeCookie(), excluded}});
  }
  // Keeps the callback unrun, which leaves the caller's question open for as long as the test
  // wants.
  void GetAllCookies(GetAllCookiesCallback cb) override { held_all_ = std::move(cb); }
  void SetCanonicalCookie(CanonicalCookie cookie, base::Url, CookieOptions,
                          SetCookieCallback cb) override {
    set_.push_back(std::move(cookie));
    // OK together with an exclusion reason: the error code and the cookie's status are separate
    // values, and both have to reach the caller.
    std::move(cb).Run(OK, {CookieInclusionStatus(CookieExclusionReason::kInvalidDomain)});
  }
  void DeleteCookies(CookieDeletionFilter filter, DeleteCallback cb) override {
    filters_.push_back(std::move(filter));
    std::move(cb).Run(OK, 7);
  }
  void FlushCookieStore(FlushCallback cb) override { std::move(cb).Run(OK); }
  void AddGlobalChangeListener(PendingRemote<CookieChangeListener> listener) override {
    listener_.Bind(std::move(listener));
  }

  std::vector<base::Url> urls_;
  CookieOptions options_;
  std::vector<CanonicalCookie> set_;
  std::vector<CookieDeletionFilter> filters_;
  GetAllCookiesCallback held_all_;
  // The manager's calling end towards a listener. The test sends changes through it, in the role
  // of the store.
  ipc::Remote<CookieChangeListener> listener_;
};

// Keeps changes in order of arrival; the test uses a change's index as its expected cause.
class RecordingListener : public CookieChangeListener {
 public:
  void OnCookieChange(CookieChangeInfo change) override { changes_.push_back(std::move(change)); }
  std::vector<CookieChangeInfo> changes_;
};

class CookieInterfacesTest : public test::LoaderTestBase {
 protected:
  template <typename Pred>
  void RunUntil(Pred done) {
    // Bounded by passes, not by time, so a condition that never holds fails the test instead of
    // hanging it. The assertion below returns from this helper only; the calling test body carries
    // on.
    for (int i = 0; i < 100000 && !done(); ++i) base::RunLoop().RunUntilIdle();
    ASSERT_TRUE(done());
  }
};

TEST_F(CookieInterfacesTest, CallsAnswersAndChangesCrossWhole) {
  RecordingManager impl;
  // The implementation is declared before its receiver, which points to it, so on leaving scope
  // the receiver goes first.
  auto [remote, receiver] = ipc::CreateInterfacePipe<CookieManager>();
  ipc::Receiver<CookieManager> bound(&impl);
  ASSERT_TRUE(bound.Bind(std::move(receiver)));
  ipc::Remote<CookieManager> manager(std::move(remote));

  int answers = 0;
  CookieOptions options = CookieOptions::MakeAllInclusive();
  options.return_excluded_cookies = true;
  manager->GetCookieList(base::Url("https://a.x.test/p"), options,
                         base::BindOnce(
                             [](int* answers, int32_t error, std::vector<CookieWithAccessResult> in,
                                std::vector<CookieWithAccessResult> out) {
                               EXPECT_EQ(error, OK);
                               ASSERT_EQ(in.size(), 1u);
                               EXPECT_EQ(in[0].cookie, MakeCookie());
                               ASSERT_EQ(out.size(), 1u);
                               EXPECT_TRUE(out[0].access_result.status.HasOnlyExclusionReason(
                                   CookieExclusionReason::kSecureOnly));
                               // An ASSERT that fails above returns from the lambda before this
                               // line, so the count stays short of 3 and the wait below fails too.
                               ++*answers;
                             },
                             &answers));
  manager->SetCanonicalCookie(MakeCookie(), base::Url("https://a.x.test/"), CookieOptions(),
                              base::BindOnce(
                                  [](int* answers, int32_t error, CookieAccessResult result) {
                                    EXPECT_EQ(error, OK);
                                    EXPECT_TRUE(result.status.HasOnlyExclusionReason(
                                        CookieExclusionReason::kInvalidDomain));
                                    ++*answers;
                                  },
                                  &answers));
  CookieDeletionFilter filter;
  filter.url = base::Url("https://a.x.test/");
  filter.cookie_name = "n";
  // Some optional fields are filled in while excluding_domains and host_name stay unset, so the
  // checks below cover absent values as well as present ones.
  filter.including_domains = std::vector<std::string>{"x.test"};
  filter.session_control = CookieDeletionFilter::SessionControl::kPersistentOnly;
  filter.created_before = base::Time::FromTimeT(9);
  manager->DeleteCookies(filter, base::BindOnce(
                                     [](int* answers, int32_t error, uint32_t deleted) {
                                       EXPECT_EQ(error, OK);
                                       EXPECT_EQ(deleted, 7u);
                                       ++*answers;
                                     },
                                     &answers));
  RecordingListener listener;
  auto [listener_remote, listener_receiver] = ipc::CreateInterfacePipe<CookieChangeListener>();
  ipc::Receiver<CookieChangeListener> listening(&listener);
  ASSERT_TRUE(listening.Bind(std::move(listener_receiver)));
  // The listener's remote end travels as an argument inside a message on the manager's pipe.
  manager->AddGlobalChangeListener(std::move(listener_remote));
  // Adding a listener has no answer to count, so its arrival is seen by the manager's remote
  // becoming bound.
  RunUntil([&] { return answers == 3 && impl.listener_.is_bound(); });

  EXPECT_EQ(impl.urls_[0].spec(), "https://a.x.test/p");
  EXPECT_TRUE(impl.options_.include_httponly);
  EXPECT_EQ(impl.options_.same_site_context, CookieOptions::SameSiteContext::kSameSiteStrict);
  EXPECT_EQ(impl.set_[0], MakeCookie());
  const CookieDeletionFilter& got = impl.filters_[0];
  EXPECT_EQ(got.url->spec(), "https://a.x.test/");
  EXPECT_EQ(got.cookie_name, "n");
  EXPECT_EQ(got.including_domains, filter.including_domains);
  EXPECT_FALSE(got.excluding_domains);
  EXPECT_FALSE(got.host_name);
  EXPECT_EQ(got.created_before, filter.created_before);
  EXPECT_EQ(got.session_control, CookieDeletionFilter::SessionControl::kPersistentOnly);

  // Goes through each valid cause, from 0 to the count less one.
  for (int cause = 0; cause < kCookieChangeCauseCount; ++cause)
    impl.listener_->OnCookieChange({MakeCookie(), {}, static_cast<CookieChangeCause>(cause)});
  RunUntil([&] { return listener.changes_.size() == kCookieChangeCauseCount; });
  for (int cause = 0; cause < kCookieChangeCauseCount; ++cause) {
    EXPECT_EQ(listener.changes_[cause].cause, static_cast<CookieChangeCause>(cause));
    EXPECT_EQ(listener.changes_[cause].cookie, MakeCookie());
  }
}

TEST_F(CookieInterfacesTest, RecordsThatAreNotCanonicalAndUnknownCausesClosePipes) {
  // Applies one edit to a fresh valid cookie, so no bad record carries over another's change.
  auto broken = [](auto change) {
    CanonicalCookie c = MakeCookie();
    change(&c);
    return c;
  };
  // The "__Host-" name clashes with two fields of the base record: that prefix calls for a cookie
  // without a domain and with the path "/", and this one has ".x.test" and "/p".
  const CanonicalCookie bad[] = {
      broken([](CanonicalCookie* c) { c->domain = ".X.test"; }),
      broken([](CanonicalCookie* c) { c->path = "relative"; }),
      broken([](CanonicalCookie* c) { c->value = "a\r\nSet-Cookie: x=y"; }),
      broken([](CanonicalCookie* c) { c->name = "__Host-n"; }),  // A domain cookie.
      broken([](CanonicalCookie* c) { c->same_site = static_cast<CookieSameSite>(5); }),
      broken([](CanonicalCookie* c) {
        c->name.clear();
        c->value.clear();
      }),
  };
  for (const CanonicalCookie& cookie : bad) {
    RecordingManager impl;
    auto [remote, receiver] = ipc::CreateInterfacePipe<CookieManager>();
    ipc::Receiver<CookieManager> bound(&impl);
    ASSERT_TRUE(bound.Bind(std::move(receiver)));
    bool closed = false;
    bound.set_disconnect_handler(base::BindOnce([](bool* closed) { *closed = true; }, &closed));
    ipc::Remote<CookieManager> manager(std::move(remote));
    // 1 is neither OK nor ERR_FAILED, so it marks a callback that has not run yet.
    int32_t error = 1;
    manager->SetCanonicalCookie(cookie, base::Url("https://a.x.test/"), CookieOptions(),
                                base::BindOnce([](int32_t* error, int32_t e,
                                                  CookieAccessResult) { *error = e; },
                                               &error));
    // The close is noticed at the receiving end and the error at the calling end, so both are
    // waited for.
    RunUntil([&] { return closed && error != 1; });
    // The fake would have stored the cookie and answered OK; an empty list with ERR_FAILED shows
    // the call was stopped before reaching it.
    EXPECT_TRUE(impl.set_.empty());
    EXPECT_EQ(error, ERR_FAILED);
  }
  RecordingListener listener;
  auto [remote, receiver] = ipc::CreateInterfacePipe<CookieChangeListener>();
  ipc::Receiver<CookieChangeListener> bound(&listener);
  ASSERT_TRUE(bound.Bind(std::move(receiver)));
  bool closed = false;
  bound.set_disconnect_handler(base::BindOnce([](bool* closed) { *closed = true; }, &closed));
  ipc::Remote<CookieChangeListener> sender(std::move(remote));
  // The count itself is the first value past the last valid cause. This call has no answer, so
  // only the receiver's disconnect handler tells of the refusal.
  sender->OnCookieChange({MakeCookie(), {}, static_cast<CookieChangeCause>(kCookieChangeCauseCount)});
  RunUntil([&] { return closed; });
  EXPECT_TRUE(listener.changes_.empty());
}

TEST_F(CookieInterfacesTest, AStoreThatGoesAwayAnswersMinusTwo) {
  // Held by pointer so that the test can end the receiver and the implementation midway, in an
  // order it picks.
  auto impl = std::make_unique<RecordingManager>();
  auto [remote, receiver] = ipc::CreateInterfacePipe<CookieManager>();
  auto bound = std::make_unique<ipc::Receiver<CookieManager>>(impl.get());
  ASSERT_TRUE(bound->Bind(std::move(receiver)));
  ipc::Remote<CookieManager> manager(std::move(remote));
  std::optional<int32_t> error;
  // Starts at 99 so that the 0 checked at the end must have come from the callback.
  size_t count = 99;
  manager->GetAllCookies(base::BindOnce(
      [](std::optional<int32_t>* error, size_t* count, int32_t e,
         std::vector<CanonicalCookie> cookies) {
        *error = e;
        *count = cookies.size();
      },
      &error, &count));
  // Waits until the question has reached the manager; closing earlier would test a request that
  // was never delivered.
  RunUntil([&] { return static_cast<bool>(impl->held_all_); });
  // The store closes with the question unanswered.
  bound.reset();
  // Goes after the receiver that points to it, and takes the held callback along unrun.
  impl.reset();
  RunUntil([&] { return error.has_value(); });
  EXPECT_EQ(*error, ERR_FAILED);
  EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace platform::net
