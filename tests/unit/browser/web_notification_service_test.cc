// The page notification service between the engine and the presenter:
// what it shows once the page's permission answered, what a refusal or a
// late answer does, and the answers it gives of its own.
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser/ui/notifications/desktop_notification.h"
#include "browser/ui/notifications/desktop_notification_presenter.h"
#include "browser/ui/notifications/web_notification_service.h"
#include "browser/win/toast_names.h"

namespace brivanel {
namespace {

namespace content = platform::content;
using Answer = platform::base::OnceCallback<void(bool, bool)>;

// Records into vectors that belong to the presenter, because a notification is destroyed when it
// is refused, replaced or closed and the tests look at the records afterwards.
class ShownNotification : public DesktopNotification {
 public:
  ShownNotification(DesktopNotificationPresenter* presenter, DesktopNotificationDelegate* delegate,
                    std::vector<DesktopNotificationOptions>* shown, std::vector<std::string>* dismissed)
      : DesktopNotification(presenter, delegate), shown_(shown), dismissed_(dismissed) {}
  void Show(const DesktopNotificationOptions& options) override { shown_->push_back(options); }
  void Dismiss() override { dismissed_->push_back(notification_id()); }
  void Remove() override {}

 private:
  std::vector<DesktopNotificationOptions>* shown_;
  std::vector<std::string>* dismissed_;
};

class Presenter : public DesktopNotificationPresenter {
 public:
  std::vector<DesktopNotificationOptions> shown;
  std::vector<std::string> dismissed;

 protected:
  std::unique_ptr<DesktopNotification> CreateNotificationObject(
      DesktopNotificationDelegate* delegate) override {
    return std::make_unique<ShownNotification>(this, delegate, &shown, &dismissed);
  }
};

class WebNotificationServiceTest : public ::testing::Test {
 protected:
  // The service gets a callable for the presenter, not a pointer, so a test can reset presenter_
  // and the service then sees null. The permission callable only stores the answer; the test
  // decides when, and whether, to run it.
  WebNotificationServiceTest()
      : presenter_(std::make_unique<Presenter>()),
        service_([this] { return presenter_.get(); },
                 [this](content::RenderFrameHost*, Answer answer) {
                   answers_.push_back(std::move(answer));
                 }) {}

  // The null frame is harmless here because the fixture's permission callable ignores it. While a
  // presenter exists, the pending answer is afterwards the last one in answers_.
  void Show(const std::string& id, content::PageNotificationData data) {
    service_.ShowPageNotification(nullptr, id, data, {});
  }

  // This and the answers are declared ahead of the service, whose callables reach both through the
  // fixture, so they are destroyed after it.
  std::unique_ptr<Presenter> presenter_;
  std::vector<Answer> answers_;
  WebNotificationService service_;
};

TEST_F(WebNotificationServiceTest, ShownOnlyOnceAllowedSilencedAndStayingAsAsked) {
  struct Case {
    bool page_silent, require_interaction, silenced;
    bool want_silent;
    // Empty unless the page requires interaction, which asks for the timeout that never ends.
    std::u16string want_timeout;
  };
  const std::u16string never(kToastTimeoutNever);
  const Case cases[] = {
      {false, false, false, false, u""},
      {true, false, false, true, u""},
      {false, false, true, true, u""},  // a muted page: silent whatever it asked
      {false, true, false, false, never},
  };
  int n = 0;
  for (const Case& c : cases) {
    content::PageNotificationData data;
    data.title = u"title";
    data.body = u"body";
    data.tag = "tag";
    data.silent = c.page_silent;
    data.require_interaction = c.require_interaction;
    // Each row uses a new id, so no row replaces the notification of the one before. The increment
    // happens here: after the first call n is 1, and the check that follows expects 0 shown.
    Show("id" + std::to_string(n++), data);
    // Nothing is shown before the permission answers.
    EXPECT_EQ(presenter_->shown.size(), size_t(n - 1));
    // The first argument silences the notification and the second allows it. A once-callback must
    // be moved to run; the spent one stays in the vector, and the next show adds its own behind
    // it.
    std::move(answers_.back()).Run(c.silenced, true);
    ASSERT_EQ(presenter_->shown.size(), size_t(n));
    const DesktopNotificationOptions& options = presenter_->shown.back();
    EXPECT_EQ(options.title, u"title");
    EXPECT_EQ(options.body, u"body");
    EXPECT_EQ(options.tag, "tag");
    // Silent if either side says so: the third row expects true although the page did not ask for
    // it.
    EXPECT_EQ(options.silent, c.want_silent);
    EXPECT_FALSE(options.has_reply);
    EXPECT_EQ(options.timeout_type, c.want_timeout);
  }
}

TEST_F(WebNotificationServiceTest, RefusedIsFreedUnseenAndALateAnswerDoesNothing) {
  Show("refused", {});
  // The notification is created and counted as soon as the permission is asked, before it is
  // shown, so a refusal has something to free.
  EXPECT_EQ(presenter_->notification_count(), 1u);
  std::move(answers_.back()).Run(false, false);
  EXPECT_EQ(presenter_->notification_count(), 0u);
  EXPECT_TRUE(presenter_->shown.empty());

  // The presenter ends while the permission is asked: the answer finds
  // nothing to show.
  Show("late", {});
  presenter_.reset();
  std::move(answers_.back()).Run(false, true);
  // No presenter now: a show asks nothing.
  Show("none", {});
  // Two answers belong to the refused and the late notification; the third show found no presenter
  // and added none.
  EXPECT_EQ(answers_.size(), 2u);
}

TEST_F(WebNotificationServiceTest, TheSameIdReplacesAndACloseDismisses) {
  Show("same", {});
  std::move(answers_.back()).Run(false, true);
  Show("same", {});
  // The first notification is dismissed as soon as the second show is made, without waiting for
  // the second one's permission.
  EXPECT_EQ(presenter_->dismissed, std::vector<std::string>{"same"});
  EXPECT_EQ(presenter_->notification_count(), 1u);
  service_.ClosePageNotification("same");
  // Closing dismisses the second one as well, although its permission was never answered and it
  // was never shown.
  EXPECT_EQ(presenter_->dismissed, (std::vector<std::string>{"same", "same"}));
  EXPECT_EQ(presenter_->notification_count(), 0u);
  // The second one's answer comes after it was closed.
  std::move(answers_.back()).Run(false, true);
  // The one shown is the first; the late answer allows a notification that no longer exists and
  // adds nothing.
  EXPECT_EQ(presenter_->shown.size(), 1u);
}

TEST_F(WebNotificationServiceTest, AnswersOfItsOwn) {
  // Starts without a value, so finding 0 below proves that the callback ran before the call
  // returned, and not merely that the list is empty.
  std::optional<size_t> listed;
  service_.GetDisplayedNotifications(platform::base::BindOnce(
      [](std::optional<size_t>* listed, std::set<std::string> ids, bool) { *listed = ids.size(); },
      &listed));
  EXPECT_EQ(listed, size_t{0});
  EXPECT_EQ(service_.ReadNextTriggerTimestamp(), std::numeric_limits<int64_t>::max());
}

}  // namespace
}  // namespace brivanel
