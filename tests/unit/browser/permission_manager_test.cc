// The permission manager's decisions: defaults without handlers, pending
// requests and their settling, the details of checks, device grants, the
// protected USB classes and pairing; and the one-time answer holder the
// session's adapters hand their completions to.
#include "browser/page/permission_manager.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "browser/api/session/session_handler_adapters.h"
#include "browser/page/permission_names.h"
#include "browser/session_context.h"
#include "common/app_paths.h"
#include "platform/base/command_line.h"
#include "platform/base/path_service.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/content/permission_controller_delegate.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace content = platform::content;
using Kind = content::PermissionType;
using Status = content::PermissionStatus;

// Takes the list as given, empty or not; an empty one reaches the path that completes without
// asking anybody.
content::PermissionRequestDescription Kinds(std::vector<Kind> kinds) {
  content::PermissionRequestDescription request;
  request.permissions = std::move(kinds);
  return request;
}

// A request handler that keeps every answer function with its kind.
struct KeptAnswers {
  // Kept in the order the manager asked. Each answer function is one-shot, so a test runs it by
  // moving it out of its pair.
  std::vector<std::pair<Kind, PermissionManager::StatusCallback>> calls;
  std::vector<base::Value> details;
  // The handler holds a raw pointer to this object, so the object must stay in place for as long
  // as the manager may still ask it.
  PermissionManager::RequestHandler Handler() {
    return base::BindRepeating(
        [](KeptAnswers* self, content::WebContents*, Kind kind,
           PermissionManager::StatusCallback answer, const base::Value& details) {
          self->calls.emplace_back(kind, std::move(answer));
          // A copy, because the reference belongs to the caller only for the length of the call
          // while the tests read the details later.
          self->details.push_back(details.Clone());
        },
        this);
  }
};

// Records one completion. The optional tells "not answered yet" from "answered with an empty
// list", and the counter lets a test show that late answers did not complete the request again.
// The callback holds a raw pointer, so a Results has to outlive the request it was given to.
struct Results {
  std::optional<std::vector<Status>> statuses;
  int runs = 0;
  PermissionManager::StatusesCallback Callback() {
    return base::BindOnce(
        [](Results* self, const std::vector<Status>& statuses) {
          self->statuses = statuses;
          ++self->runs;
        },
        this);
  }
};

// Nothing here waits: each result is read straight after the call that asked for it. With no
// handler every kind asked about gets kGranted, one status per kind, and an empty list still runs
// its callback, with an empty vector.
TEST(PermissionManagerTest, WithoutHandlersRequestsAndChecksAreGrantedAndEmptyListsCompleteAtOnce) {
  PermissionManager manager(nullptr);
  Results none, two;
  manager.RequestPermissions(nullptr, Kinds({}), {}, none.Callback());
  // Tests that the callback ran at all; the next line looks at what it delivered.
  ASSERT_TRUE(none.statuses);
  EXPECT_TRUE(none.statuses->empty());
  manager.RequestPermissions(nullptr, Kinds({Kind::kNotifications, Kind::kFullscreen}), {},
                             two.Callback());
  EXPECT_EQ(two.statuses, (std::vector<Status>{Status::kGranted, Status::kGranted}));
  EXPECT_TRUE(manager.CheckPermissionWithDetails(Kind::kNotifications, nullptr, base::Url(), {}));
  EXPECT_EQ(manager.SubscribeToPermissionStatusChange(Kind::kGeolocation, nullptr, "",
                                                      base::BindRepeating([](Status) {})),
            0u);
}

// Answers are stored by the position of their kind, not by arrival. They come in for positions 1,
// 0 and 2 as granted, denied, denied, and the completion delivers denied, granted, denied.
TEST(PermissionManagerTest, SeveralKindsCompleteOnceTheLastIsAnsweredAndLateAnswersAreIgnored) {
  PermissionManager manager(nullptr);
  KeptAnswers kept;
  manager.InstallRequestHandler(kept.Handler());
  Results results;
  manager.RequestPermissions(nullptr, Kinds({Kind::kNotifications, Kind::kMidi, Kind::kLocalFonts}),
                             {}, results.Callback());
  // The handler is asked once per kind, within RequestPermissions itself, so all three answer
  // functions are already here.
  ASSERT_EQ(kept.calls.size(), 3u);
  // Every kind sees the same details: the frame's URL and main-frame flag.
  const base::Value::Dict& details = kept.details[0].GetDict();
  EXPECT_TRUE(details.FindString(kPermissionRequestingUrlKey));
  // FindBool gives an optional, so this demands that the key is present and false; a missing key
  // would fail.
  EXPECT_EQ(details.FindBool(kPermissionMainFrameKey), false);
  std::move(kept.calls[1].second).Run(Status::kGranted);
  std::move(kept.calls[0].second).Run(Status::kDenied);
  // Two of three kinds are answered, and no partial result may be delivered.
  EXPECT_FALSE(results.statuses);
  std::move(kept.calls[2].second).Run(Status::kDenied);
  EXPECT_EQ(results.statuses, (std::vector<Status>{Status::kDenied, Status::kGranted, Status::kDenied}));
  // A settled request must leave the pending set, or it would be settled again when the handler or
  // the manager goes.
  EXPECT_EQ(manager.pending_count_for_testing(), 0u);
}

// Two events end the wait for an answer: installing an empty handler and destroying the manager.
// Both run the completion with the answers collected so far and deny the rest, and answer
// functions still held by the handler stay callable without effect.
TEST(PermissionManagerTest, RemovingTheHandlerOrTheManagerSettlesWhatWaits) {
  // Declared outside the block so that they outlive the manager: its destruction still writes into
  // orphan, and an answer function from kept is run after that.
  Results first, second, orphan;
  KeptAnswers kept;
  {
    PermissionManager manager(nullptr);
    manager.InstallRequestHandler(kept.Handler());
    manager.RequestPermissions(nullptr, Kinds({Kind::kNotifications, Kind::kMidi}), {},
                               first.Callback());
    manager.RequestPermissions(nullptr, Kinds({Kind::kLocalFonts}), {}, second.Callback());
    // Leaves the first request half answered, so the removal below has one real answer to keep and
    // one gap to fill with a denial.
    std::move(kept.calls[0].second).Run(Status::kGranted);
    // Settles both requests before it returns; the expectations below read the results directly.
    manager.InstallRequestHandler({});
    // With what each had: unanswered kinds denied.
    EXPECT_EQ(first.statuses, (std::vector<Status>{Status::kGranted, Status::kDenied}));
    EXPECT_EQ(second.statuses, (std::vector<Status>{Status::kDenied}));
    EXPECT_EQ(manager.pending_count_for_testing(), 0u);
    // A late answer changes nothing.
    std::move(kept.calls[1].second).Run(Status::kGranted);
    EXPECT_EQ(first.runs, 1);

    // Drops the used answer functions, so that calls[0] below belongs to the location request.
    kept.calls.clear();
    manager.InstallRequestHandler(kept.Handler());
    manager.RequestPermissions(nullptr, Kinds({Kind::kGeolocation}), {}, orphan.Callback());
    // Still waiting, so the status seen after the block can only come from the manager's
    // destruction.
    EXPECT_FALSE(orphan.statuses);
  }
  // The manager went with the request still waiting: it was answered.
  EXPECT_EQ(orphan.statuses, (std::vector<Status>{Status::kDenied}));
  // An answer after the manager is gone goes nowhere.
  std::move(kept.calls[0].second).Run(Status::kGranted);
  EXPECT_EQ(orphan.runs, 1);
}

// The completion runs inside the InstallRequestHandler call that removes the handler, and asks for
// another permission from there. The manager must therefore already have let go of the old handler
// when it settles requests; otherwise the new request would go to that handler and be kept waiting
// or denied. The granted status proves that it took the path without a handler.
TEST(PermissionManagerTest, ACompletionThatRequestsAgainWhileTheHandlerGoesIsAnsweredToo) {
  PermissionManager manager(nullptr);
  KeptAnswers kept;
  manager.InstallRequestHandler(kept.Handler());
  Results again;
  bool first_done = false;
  manager.RequestPermissions(
      nullptr, Kinds({Kind::kNotifications}), {},
      base::BindOnce(
          [](PermissionManager* manager, Results* again, bool* done, const std::vector<Status>&) {
            *done = true;
            // Re-enters the manager while it is still settling, so it must not be walking a
            // container that this call can change.
            manager->RequestPermissions(nullptr, Kinds({Kind::kMidi}), {}, again->Callback());
          },
          &manager, &again, &first_done));
  manager.InstallRequestHandler({});
  EXPECT_TRUE(first_done);
  // Asked after the handler went: the default answer, at once.
  EXPECT_EQ(again.statuses, (std::vector<Status>{Status::kGranted}));
  EXPECT_EQ(manager.pending_count_for_testing(), 0u);
}

// Counts opt-ins to location services. The default grant without a handler adds one, the handler's
// grant adds one and its denial adds none, which makes before + 2 at the end.
TEST(PermissionManagerTest, GrantedLocationLetsLocationServicesRunWithOrWithoutAHandler) {
  PermissionManager manager(nullptr);
  content::GeolocationControl* control = content::GeolocationControl::GetInstance();
  // The control is shared through GetInstance, so other tests may have raised the count already;
  // only differences from this value mean anything.
  const int before = control->opt_ins();
  Results unhandled, granted, refused;
  manager.RequestPermissions(nullptr, Kinds({Kind::kGeolocation}), {}, unhandled.Callback());
  EXPECT_EQ(control->opt_ins(), before + 1);
  KeptAnswers kept;
  manager.InstallRequestHandler(kept.Handler());
  manager.RequestPermissions(nullptr, Kinds({Kind::kGeolocation}), {}, granted.Callback());
  manager.RequestPermissions(nullptr, Kinds({Kind::kGeolocation}), {}, refused.Callback());
  std::move(kept.calls[0].second).Run(Status::kGranted);
  std::move(kept.calls[1].second).Run(Status::kDenied);
  EXPECT_EQ(control->opt_ins(), before + 2);
}

// The check handler refuses everything and keeps the details, so each check shows both its result
// and what the handler was told. Its false comes back as false from the detailed check and as
// kDenied from the origin check.
TEST(PermissionManagerTest, ChecksCarryTheMediaTypeOfCaptureKindsOnly) {
  PermissionManager manager(nullptr);
  std::vector<base::Value> seen;
  manager.InstallCheckHandler(base::BindRepeating(
      [](std::vector<base::Value>* seen, content::WebContents*, Kind, const base::Url&,
         const base::Value& details) {
        seen->push_back(details.Clone());
        return false;
      },
      &seen));
  // A null media_type means that the key must be missing from the details, not present with an
  // empty text.
  struct {
    Kind kind;
    const char* media_type;
  } cases[] = {{Kind::kVideoCapture, "video"}, {Kind::kAudioCapture, "audio"},
               {Kind::kNotifications, nullptr}};
  for (const auto& c : cases) {
    EXPECT_FALSE(manager.CheckPermissionWithDetails(c.kind, nullptr, base::Url(), {}));
    const std::string* type = seen.back().GetDict().FindString(kPermissionMediaTypeKey);
    if (c.media_type)
      EXPECT_EQ(type ? *type : "", c.media_type);
    else
      EXPECT_EQ(type, nullptr);
    EXPECT_EQ(seen.back().GetDict().FindBool(kPermissionMainFrameKey), false);
  }
  // The second URL is the embedding one: it is what the handler finds under the embedding origin
  // key, trailing slash included.
  EXPECT_EQ(manager.CheckPermissionForOrigin(Kind::kMidi, base::Url("https://a.test/"),
                                             base::Url("https://b.test/")),
            Status::kDenied);
  EXPECT_EQ(*seen.back().GetDict().FindString(kPermissionEmbeddingOriginKey), "https://b.test/");
}

// The list returned holds the classes that stay protected, so returning the question unchanged is
// the strictest answer. That is the result both without a handler and when the handler gives no
// list.
TEST(PermissionManagerTest, UsbClassesAndPairingWithAndWithoutHandlers) {
  PermissionManager manager(nullptr);
  // The first two codes have names, hid and video, and 0x42 has none. The handler is thus told two
  // names although three codes were asked about.
  const std::vector<uint8_t> asked = {0x03, 0x0E, 0x42};
  EXPECT_EQ(manager.CheckUsbProtectedClasses(asked), asked);
  std::vector<std::string> names;
  std::optional<std::vector<uint8_t>> answer;
  manager.InstallUsbClassesHandler(base::BindRepeating(
      [](std::vector<std::string>* names, std::optional<std::vector<uint8_t>>* answer,
         const base::Value::Dict& details) {
        // Each call appends to names, which is why the test compares them after the first call and
        // before the second.
        for (const base::Value& name : *details.FindList(kProtectedUsbClassesKey))
          names->push_back(name.GetString());
        // Reads the variable at call time, so the test changes the outcome by assigning to answer,
        // without installing the handler again.
        return *answer;
      },
      &names, &answer));
  answer = std::vector<uint8_t>{0x03, 0x03};
  // A usable answer is passed through as it is, with its duplicate kept.
  EXPECT_EQ(manager.CheckUsbProtectedClasses(asked), (std::vector<uint8_t>{0x03, 0x03}));
  // Only known codes have names.
  EXPECT_EQ(names, (std::vector<std::string>{"hid", "video"}));
  // No usable answer: what was asked about stays protected.
  answer.reset();
  EXPECT_EQ(manager.CheckUsbProtectedClasses(asked), asked);

  std::optional<base::Value::Dict> paired;
  // No pairing handler is installed, so the response callback runs before this call returns, with
  // the pairing not confirmed.
  manager.HandleBluetoothPairing({}, base::BindOnce([](std::optional<base::Value::Dict>* out,
                                                       base::Value::Dict answer) { *out = std::move(answer); },
                                                    &paired));
  ASSERT_TRUE(paired);
  EXPECT_EQ(paired->FindBool(kPairingConfirmedKey), false);
}

// Session contexts need a command line and a session data folder. The fixture supplies both, with
// a temporary folder of its own for each test.
class PermissionManagerContextTest : public ::testing::Test {
 protected:
  PermissionManagerContextTest() {
    // The command line belongs to the whole process, so it is set up only if no earlier test has
    // done so.
    if (!base::CommandLine::InitializedForCurrentProcess()) {
      const char* argv[] = {"browser_unittests"};
      base::CommandLine::Init(1, argv);
    }
    CHECK(user_data_.CreateUniqueTempDir());
    base::PathService::Override(DIR_SESSION_DATA, user_data_.GetPath());
  }
  ~PermissionManagerContextTest() override {
    // Contexts go first, while their data folder is still in place. The path override goes next,
    // and user_data_ is destroyed only after this body.
    SessionContext::DestroyAll();
    base::PathService::RemoveOverrideForTests(DIR_SESSION_DATA);
  }
  base::ScopedTempDir user_data_;
};

// While a device handler is installed it alone decides, and a grant made meanwhile leaves nothing
// behind. Without one, stored grants decide: refused at first, allowed after a grant, refused
// again after the revocation.
TEST_F(PermissionManagerContextTest, ADeviceDeciderDecidesEveryCheckAndItsGrantsAreNotKept) {
  SessionContext* context = SessionContext::FromPartition("devices", /*in_memory=*/true);
  PermissionManager* manager = context->GetPermissionManager();
  // Both getters must give the same object, or handlers installed through one would not govern
  // requests arriving through the other.
  ASSERT_EQ(manager, context->GetPermissionControllerDelegate());
  base::Value::Dict device;
  device.Set("serialNumber", "S");
  const std::string origin = "https://d.test";
  std::vector<base::Value::Dict> seen;
  manager->InstallDeviceHandler(base::BindRepeating(
      [](std::vector<base::Value::Dict>* seen, const base::Value::Dict& details) {
        seen->push_back(details.Clone());
        return true;
      },
      &seen));
  manager->GrantDevicePermission(Kind::kUsb, origin, device);
  EXPECT_TRUE(manager->CheckDevicePermission(Kind::kUsb, origin, device));
  // One entry after a grant and a check: only the check consults the handler.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(*seen[0].FindString(kDeviceKindKey), "usb");
  EXPECT_EQ(*seen[0].FindString(kDeviceOriginKey), origin);
  manager->InstallDeviceHandler({});
  // The same device was granted and allowed just before, so a stored grant would show up here.
  EXPECT_FALSE(manager->CheckDevicePermission(Kind::kUsb, origin, device));
  manager->GrantDevicePermission(Kind::kUsb, origin, device);
  EXPECT_TRUE(manager->CheckDevicePermission(Kind::kUsb, origin, device));
  manager->RevokeDevicePermission(Kind::kUsb, origin, device);
  EXPECT_FALSE(manager->CheckDevicePermission(Kind::kUsb, origin, device));
}

// Destroying the contexts takes the permission manager along, which settles the request with a
// denial. The context pointer is dead after DestroyAll, so only the local results are read.
TEST_F(PermissionManagerContextTest, AContextGoingDownAnswersItsWaitingRequests) {
  SessionContext* context = SessionContext::FromPartition("teardown", /*in_memory=*/true);
  KeptAnswers kept;
  Results results;
  context->GetPermissionManager()->InstallRequestHandler(kept.Handler());
  context->GetPermissionManager()->RequestPermissions(nullptr, Kinds({Kind::kNotifications}), {},
                                                      results.Callback());
  SessionContext::DestroyAll();
  EXPECT_EQ(results.statuses, (std::vector<Status>{Status::kDenied}));
}

// AnswerOnce holds a completion and a fallback that is handed the completion to finish in its own
// way, here with -1. Whichever comes first of Run, RunFallback and destruction uses the completion
// up, and the later ones do nothing.
TEST(AnswerOnceTest, RunsOnceAndAnswersTheFallbackWhenDroppedOrRefused) {
  using Once = AnswerOnce<int>;
  // Both helpers make a new callback per call, because each holder consumes its own pair.
  auto fallback = [] {
    return base::BindOnce([](Once::Completion completion) { std::move(completion).Run(-1); });
  };
  std::vector<int> got;
  auto record = [&got] { return base::BindOnce([](std::vector<int>* got, int v) { got->push_back(v); }, &got); };
  {
    // The inner scope makes the destructor run before the check, so a single 5 also proves that
    // destruction added no -1.
    Once once(record(), fallback());
    once.Run(5);
    once.Run(6);
    once.RunFallback();
  }
  EXPECT_EQ(got, (std::vector<int>{5}));
  got.clear();
  {
    Once once(record(), fallback());
    once.RunFallback();
    once.Run(7);
  }
  EXPECT_EQ(got, (std::vector<int>{-1}));
  got.clear();
  // Dropped unanswered (no task runner here: at once).
  { Once once(record(), fallback()); }
  EXPECT_EQ(got, (std::vector<int>{-1}));
}

}  // namespace
}  // namespace brivanel
