// The notification core (who is told what, what is freed when), the toast
// presenter's icon files, and toast events that arrive on the platform's
// thread after their notification has gone.
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser/ui/notifications/desktop_notification.h"
#include "browser/ui/notifications/desktop_notification_delegate.h"
#include "browser/ui/notifications/desktop_notification_presenter.h"
#include "browser/win/toast_presenter.h"
#include "platform/base/file_util.h"
#include "platform/base/strings.h"
#include "platform/base/test_task_runner.h"
#include "platform/base/url.h"
#include "platform/win/toast.h"

namespace brivanel {
namespace {

using platform::base::WeakPtr;

// Checks who is told what, and when a notification is freed, at two levels. The first tests drive
// DesktopNotification through a fake presenter: the delegate's log gives the order of reports, and
// a WeakPtr turning null shows the moment of freeing. The later tests use ToastPresenter, which
// writes icons into a folder of its own and passes toast events from the platform's thread to the
// delegate through a task runner. There the platform's events must be flushed before the runner is
// run, because the flush is what gets them posted.
class RecordingDelegate : public DesktopNotificationDelegate {
 public:
  void OnDestroyed() override { log.push_back("destroyed"); }
  void OnFailed(const std::string& error) override { log.push_back("failed:" + error); }
  void OnClicked() override {
    log.push_back("clicked");
    // Run after the log entry, so "clicked" is recorded even if the hook frees the notification.
    // The check is needed because calling an empty std::function throws.
    if (on_click) on_click();
  }
  void OnClosed() override { log.push_back("closed"); }
  void OnShown() override { log.push_back("shown"); }

  std::vector<std::string> log;
  std::function<void()> on_click;
};

// Its overrides write to the call list and never to the delegate, so whatever a delegate logs in
// these tests comes from the base classes.
class FakeNotification : public DesktopNotification {
 public:
  FakeNotification(DesktopNotificationPresenter* presenter, DesktopNotificationDelegate* delegate,
                   std::vector<std::string>* calls)
      : DesktopNotification(presenter, delegate), calls_(calls) {}
  void Show(const DesktopNotificationOptions&) override { calls_->push_back("show"); }
  void Dismiss() override { calls_->push_back("dismiss:" + notification_id()); }
  void Remove() override { calls_->push_back("remove:" + notification_id()); }

 private:
  // Borrowed from FakePresenter. A derived class's members are destroyed before its base, so a
  // notification that is freed by the base destructor must not use this list any more.
  std::vector<std::string>* calls_;
};

class FakePresenter : public DesktopNotificationPresenter {
 public:
  std::vector<std::string> calls;

 protected:
  std::unique_ptr<DesktopNotification> CreateNotificationObject(
      DesktopNotificationDelegate* delegate) override {
    return std::make_unique<FakeNotification>(this, delegate, &calls);
  }
};

TEST(DesktopNotificationTest, CloseWithIdDismissesAndFreesOnlyTheFirstOfTheId) {
  FakePresenter presenter;
  RecordingDelegate a, b;
  WeakPtr<DesktopNotification> first = presenter.CreateNotification(&a, "same");
  WeakPtr<DesktopNotification> second = presenter.CreateNotification(&b, "same");
  // The set is ordered by address: the lower one is the first.
  const bool first_is_lower = first.get() < second.get();
  // Two notifications share the id and one is closed: a single dismiss is recorded and the count
  // drops from 2 to 1.
  presenter.CloseNotificationWithId("same");
  EXPECT_EQ(presenter.calls, std::vector<std::string>{"dismiss:same"});
  EXPECT_EQ(presenter.notification_count(), 1u);
  // The one closed is freed at once: its delegate hears only that.
  RecordingDelegate& closed = first_is_lower ? a : b;
  // The order of creation does not fix the order of addresses, so the delegates to check are
  // picked at run time.
  RecordingDelegate& kept = first_is_lower ? b : a;
  EXPECT_EQ(closed.log, std::vector<std::string>{"destroyed"});
  EXPECT_TRUE(kept.log.empty());
  EXPECT_FALSE(first_is_lower ? first : second);
  // An id that no notification has changes nothing.
  presenter.CloseNotificationWithId("other");
  EXPECT_EQ(presenter.notification_count(), 1u);
}

// What each report tells the delegate and whether the notification stays.
TEST(DesktopNotificationTest, ReportsTellTheDelegateAndFreeWhatNoOneNeeds) {
  struct Case {
    const char* name;
    std::function<void(DesktopNotification*)> report;
    std::vector<std::string> told;
    bool stays;
  };
  const Case cases[] = {
      {"click", [](DesktopNotification* n) { n->ReportClick(); }, {"clicked", "destroyed"}, false},
      {"closed, kept", [](DesktopNotification* n) { n->ReportClosed(false); }, {"closed"}, true},
      {"closed, removed", [](DesktopNotification* n) { n->ReportClosed(true); },
       {"closed", "destroyed"}, false},
      {"closed, freed on close",
       [](DesktopNotification* n) {
         // The same ReportClosed(false) keeps the notification in the row "closed, kept"; this
         // flag alone makes it free itself.
         n->set_free_on_close(true);
         n->ReportClosed(false);
       },
       {"closed", "destroyed"}, false},
      {"failure", [](DesktopNotification* n) { n->ReportFailure("bad"); },
       {"failed:bad", "destroyed"}, false},
      {"destroy", [](DesktopNotification* n) { n->Destroy(); }, {"destroyed"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePresenter presenter;
    RecordingDelegate delegate;
    WeakPtr<DesktopNotification> n = presenter.CreateNotification(&delegate, "id");
    // The report may free the notification, so from here on the test goes through the WeakPtr and
    // not through the raw pointer.
    c.report(n.get());
    EXPECT_EQ(delegate.log, c.told);
    EXPECT_EQ(static_cast<bool>(n), c.stays);
    EXPECT_EQ(presenter.notification_count(), c.stays ? 1u : 0u);
    if (c.stays) {
      EXPECT_TRUE(n->is_closed());
      // A later click still reaches the delegate, then ends it.
      n->ReportClick();
      EXPECT_FALSE(n);
    }
  }
}

TEST(DesktopNotificationTest, ClosedWithNoDelegateLeftIsFreed) {
  FakePresenter presenter;
  RecordingDelegate delegate;
  WeakPtr<DesktopNotification> n = presenter.CreateNotification(&delegate, "id");
  // With a delegate, ReportClosed(false) would keep the notification for a later click. Without
  // one nobody could hear that click, so it is freed. The detached delegate is not told, not even
  // "destroyed".
  n->set_delegate(nullptr);
  n->ReportClosed(false);
  EXPECT_FALSE(n);
  EXPECT_TRUE(delegate.log.empty());
}

TEST(DesktopNotificationTest, DelegateThatEndsTheNotificationDuringAReport) {
  FakePresenter presenter;
  RecordingDelegate delegate;
  WeakPtr<DesktopNotification> n = presenter.CreateNotification(&delegate, "id");
  // Script closing or re-showing from its click handler frees it there.
  delegate.on_click = [&] {
    // Detached first, so that Destroy has no one to tell and the log ends at "clicked".
    n->set_delegate(nullptr);
    n->Destroy();
  };
  // The notification is deleted while this call is still running inside it. ReportClick must find
  // that out after the delegate returns, before it touches a member or tries to free the
  // notification again.
  n->ReportClick();
  EXPECT_FALSE(n);
  EXPECT_EQ(presenter.notification_count(), 0u);
  EXPECT_EQ(delegate.log, std::vector<std::string>{"clicked"});
}

TEST(DesktopNotificationTest, PresenterEndTellsEachDelegate) {
  auto presenter = std::make_unique<FakePresenter>();
  RecordingDelegate delegates[3];
  std::vector<WeakPtr<DesktopNotification>> weak;
  for (auto& d : delegates) weak.push_back(presenter->CreateNotification(&d, "x"));
  // Ended by hand because the delegates are declared after the presenter and would be destroyed
  // first at the end of the test, leaving the presenter to tell delegates that no longer exist.
  presenter.reset();
  for (auto& d : delegates) EXPECT_EQ(d.log, std::vector<std::string>{"destroyed"});
  for (auto& w : weak) EXPECT_FALSE(w);
}

// ---- The toast presenter --------------------------------------------------------------

platform::ui::Bitmap RedBitmap() {
  std::vector<uint8_t> rgba(8 * 8 * 4, 0);
  // Steps over whole pixels of four bytes and sets red and alpha, leaving green and blue at 0:
  // opaque red. The buffer of 8 * 8 * 4 = 256 bytes matches the size passed below.
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 3] = 255;
  return *platform::ui::Bitmap::FromRgba(8, 8, rgba);
}

class ToastPresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before Create, which fails while a fault on the manager is set.
    platform::win::ClearToastFaultsForTesting();
    platform::win::ResetToastRecordsForTesting();
    presenter_ = ToastPresenter::Create();
    ASSERT_TRUE(presenter_);
  }
  // The switch is static, so a test that ended early with it on would make icon writes fail in
  // later tests.
  void TearDown() override { ToastPresenter::SetIconWriteFailureForTesting(false); }

  std::unique_ptr<ToastPresenter> presenter_;
};

TEST_F(ToastPresenterTest, AnIconWithAUrlIsWrittenOnceAndReused) {
  const platform::base::Url url("https://example.com/icon.png");
  const std::u16string path = presenter_->SaveIconToFile(RedBitmap(), url);
  ASSERT_FALSE(path.empty());
  const platform::base::FilePath file(platform::base::UTF16ToUTF8(path));
  EXPECT_EQ(file.DirName(), presenter_->icon_folder());
  // Mark the file: a second show of the URL reuses it unwritten.
  ASSERT_TRUE(platform::base::WriteFile(file, std::string_view("marked")));
  // Same path, and the content read below is still "marked": a rewrite would have put the image
  // back.
  EXPECT_EQ(presenter_->SaveIconToFile(RedBitmap(), url), path);
  std::string content;
  ASSERT_TRUE(platform::base::ReadFileToString(file, &content));
  EXPECT_EQ(content, "marked");
}

TEST_F(ToastPresenterTest, IconsWithoutAUrlNeverShareAFile) {
  // Many in one clock tick: each its own file.
  std::vector<std::u16string> paths;
  for (int i = 0; i < 20; ++i) paths.push_back(presenter_->SaveIconToFile(RedBitmap(), {}));
  // std::unique only drops neighbouring duplicates, so the paths are sorted first. If it returns
  // the end, no two were equal.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end());
  // A single failed write would give one empty path, which the duplicate check alone would miss.
  for (const auto& p : paths) EXPECT_FALSE(p.empty());
}

TEST_F(ToastPresenterTest, NoImageUnlessThePresenterWroteThePng) {
  const platform::base::Url url("file:///etc/passwd");
  // No bitmap: the URL never becomes the image source.
  EXPECT_TRUE(presenter_->SaveIconToFile(platform::ui::Bitmap(), url).empty());
  ToastPresenter::SetIconWriteFailureForTesting(true);
  EXPECT_TRUE(presenter_->SaveIconToFile(RedBitmap(), url).empty());
  EXPECT_TRUE(presenter_->SaveIconToFile(RedBitmap(), {}).empty());
  // Nothing half-written is left to be reused.
  EXPECT_TRUE(platform::base::IsDirectoryEmpty(presenter_->icon_folder()));
  ToastPresenter::SetIconWriteFailureForTesting(false);
  // The same URL works once writing does, so a failed attempt is not remembered as that URL's
  // icon.
  EXPECT_FALSE(presenter_->SaveIconToFile(RedBitmap(), url).empty());
}

TEST_F(ToastPresenterTest, TheFolderGoesWithThePresenter) {
  // Copied out now, since the presenter can't be asked once it is gone.
  const platform::base::FilePath folder = presenter_->icon_folder();
  // Puts a file in the folder, so the test covers removing a folder that isn't empty.
  presenter_->SaveIconToFile(RedBitmap(), {});
  presenter_.reset();
  EXPECT_FALSE(platform::base::PathExists(folder));
}

TEST_F(ToastPresenterTest, CreationFailsWhileTheManagerCannotBeHad) {
  platform::win::SetToastFaultForTesting("GetToastNotificationManagerStatics",
                                         platform::win::E_FAIL);
  EXPECT_FALSE(ToastPresenter::Create());
  platform::win::ClearToastFaultsForTesting();
  // The earlier failure does not stick: creation is tried anew on each call.
  EXPECT_TRUE(ToastPresenter::Create());
}

// Events come on the platform's thread and are posted to the UI thread;
// one whose notification has gone by then does nothing.
TEST_F(ToastPresenterTest, EventsAfterTheNotificationHasGoneDoNothing) {
  auto ui = std::make_shared<platform::base::TestMockTimeTaskRunner>();
  // Takes the place of the UI thread: tasks posted to it wait until the test calls RunUntilIdle.
  platform::base::SingleThreadTaskRunner::CurrentDefaultHandleOverride use_ui(ui);
  RecordingDelegate delegate;
  WeakPtr<DesktopNotification> n = presenter_->CreateNotification(&delegate, "tag");
  DesktopNotificationOptions options;
  options.title = u"T";
  n->Show(options);
  ASSERT_EQ(delegate.log, std::vector<std::string>{"shown"});
  // The records were reset in SetUp and one toast has been shown since, so the last record is this
  // one.
  const int64_t id = platform::win::GetToastRecordsForTesting().back().id;

  // Raised, then the presenter ends before the UI thread runs the posts.
  ASSERT_TRUE(platform::win::ActivateToastForTesting(id));
  // Gets the click posted while the notification still exists. The presenter then ends with that
  // task waiting, so the log gains "destroyed" and no "clicked".
  platform::win::FlushToastEventsForTesting();
  presenter_.reset();
  EXPECT_EQ(delegate.log, (std::vector<std::string>{"shown", "destroyed"}));
  // The second half of the race: these events are raised when the notification has already gone,
  // while the first click was merely delivered too late.
  ASSERT_TRUE(platform::win::ActivateToastForTesting(id));
  ASSERT_TRUE(platform::win::FailToastForTesting(id, platform::win::E_FAIL));
  platform::win::FlushToastEventsForTesting();
  ui->RunUntilIdle();
  EXPECT_EQ(delegate.log, (std::vector<std::string>{"shown", "destroyed"}));
  // Once the waiting tasks have run, nothing holds an event sink any longer, so none has leaked.
  EXPECT_EQ(ToastEventSink::live_count(), 0);
}

TEST_F(ToastPresenterTest, AClickReachesTheDelegateOnTheUiThread) {
  auto ui = std::make_shared<platform::base::TestMockTimeTaskRunner>();
  platform::base::SingleThreadTaskRunner::CurrentDefaultHandleOverride use_ui(ui);
  RecordingDelegate delegate;
  WeakPtr<DesktopNotification> n = presenter_->CreateNotification(&delegate, "tag");
  n->Show(DesktopNotificationOptions());
  const int64_t id = platform::win::GetToastRecordsForTesting().back().id;
  ASSERT_TRUE(platform::win::ActivateToastForTesting(id));
  // Waits for the platform's side to finish posting. Without it RunUntilIdle could find an empty
  // queue and the click would be missed.
  platform::win::FlushToastEventsForTesting();
  EXPECT_EQ(delegate.log, std::vector<std::string>{"shown"}) << "only the UI thread tells";
  ui->RunUntilIdle();
  EXPECT_EQ(delegate.log, (std::vector<std::string>{"shown", "clicked", "destroyed"}));
  EXPECT_FALSE(n);
}

}  // namespace
}  // namespace brivanel
