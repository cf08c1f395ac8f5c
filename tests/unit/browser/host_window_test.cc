// The host window's shared part: the user-close protocol and the window
// list around it, observer delivery, size-constraint storage, hit testing
// and throttling. The options are shown in the bindings tests, which have
// a script environment.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser/ui/all_windows_list.h"
#include "browser/ui/host_window.h"
#include "platform/views/hit_test.h"
#include "tests/unit/browser/recording_host_window.h"

namespace brivanel {
namespace {

using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;
using test::RecordingHostWindow;
using Log = std::vector<std::string>;

// What an observer does with the two rounds of a close request.
enum class Answer { kNone, kRefuse, kAllow };

// Writes each notice as its name and the event into a log shared with the other observers, so a
// single comparison checks both who was told and in what order.
class RecordingObserver : public HostWindowObserver {
 public:
  RecordingObserver(std::string name, Log* log) : name_(std::move(name)), log_(log) {}

  // One answer for each round. The default leaves the shared flag as it was found, so such an
  // observer listens without voting.
  Answer will_close = Answer::kNone;
  Answer close_button = Answer::kNone;

  void OnWindowWillClose(bool* prevent) override {
    log_->push_back(name_ + ":will-close");
    Apply(will_close, prevent);
  }
  void OnWindowCloseButtonClicked(bool* prevent) override {
    log_->push_back(name_ + ":close-button");
    Apply(close_button, prevent);
  }
  void OnWindowClosed() override { log_->push_back(name_ + ":closed"); }
  void OnWindowResize() override { log_->push_back(name_ + ":resize"); }
  void OnWindowOverlayRectChanged(const Rect& overlay) override {
    log_->push_back(name_ + ":overlay " + RecordingHostWindow::RectText(overlay));
  }

 private:
  // Refusing sets the flag to true and allowing sets it to false, even if an earlier observer had
  // refused. With no answer the flag is not touched, so the earlier vote stands.
  static void Apply(Answer answer, bool* prevent) {
    if (answer != Answer::kNone) *prevent = answer == Answer::kRefuse;
  }

  std::string name_;
  // Not owned. The log has to outlive the observer, because a closed notice can still arrive when
  // a window is destroyed.
  Log* log_;
};

class ListObserver : public AllWindowsListObserver {
 public:
  // Registration lasts exactly as long as the object does, so the static list holds no pointer to
  // an observer from a finished test.
  explicit ListObserver(Log* log) : log_(log) { AllWindowsList::AddObserver(this); }
  ~ListObserver() override { AllWindowsList::RemoveObserver(this); }
  void OnWindowCloseCancelled(HostWindow*) override { log_->push_back("list:cancelled"); }
  void OnWindowAllClosed() override { log_->push_back("list:all-closed"); }

 private:
  Log* log_;
};

class HostWindowTest : public ::testing::Test {
 protected:
  // The window list is shared by the whole process. A window left over from another test would
  // hold back the all-closed notice, so the test stops here instead of failing in a confusing way
  // later.
  void SetUp() override { ASSERT_TRUE(AllWindowsList::IsEmpty()); }

  // Declared before the list observer, which is destroyed first and so unregisters while the log
  // is still there.
  Log log_;
  ListObserver list_observer_{&log_};
};

// Runs a user close through its two rounds, will-close and then close-button, with observers a and
// b. Closing goes ahead only if the flag is clear after each round.
TEST_F(HostWindowTest, UserCloseMatrix) {
  struct Case {
    const char* name;
    bool closable;
    Answer first_will_close, first_close_button, second_will_close;
    Log expected;
    bool closed;
  };
  // The refusals differ in what the list hears: one in the first round, or a window that cannot be
  // closed, is reported as cancelled, while one in the second round is not. In the second-round
  // case b still hears the close button after a has refused it.
  const Case cases[] = {
      {"nobody refuses", true, Answer::kNone, Answer::kNone, Answer::kNone,
       {"a:will-close", "b:will-close", "a:close-button", "b:close-button", "a:closed",
        "b:closed", "list:all-closed"},
       true},
      // Every observer hears the first round; the refusal is reported once
      // and there is no second round.
      {"first round refused", true, Answer::kRefuse, Answer::kNone, Answer::kNone,
       {"a:will-close", "b:will-close", "list:cancelled"},
       false},
      {"second round refused", true, Answer::kNone, Answer::kRefuse, Answer::kNone,
       {"a:will-close", "b:will-close", "a:close-button", "b:close-button"},
       false},
      // One shared flag: a later observer clears what an earlier one set.
      {"refusal cleared", true, Answer::kRefuse, Answer::kNone, Answer::kAllow,
       {"a:will-close", "b:will-close", "a:close-button", "b:close-button", "a:closed",
        "b:closed", "list:all-closed"},
       true},
      {"not closable", false, Answer::kNone, Answer::kNone, Answer::kNone,
       {"list:cancelled"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Destroying the window at the end of the previous row may have added closed notices after
    // that row was compared.
    log_.clear();
    auto window = std::make_unique<RecordingHostWindow>();
    RecordingObserver a("a", &log_), b("b", &log_);
    a.will_close = c.first_will_close;
    a.close_button = c.first_close_button;
    b.will_close = c.second_will_close;
    window->AddObserver(&a);
    window->AddObserver(&b);
    window->SetClosable(c.closable);
    window->Close();
    EXPECT_EQ(log_, c.expected);
    EXPECT_EQ(window->IsClosed(), c.closed);
    // A window leaves the list when it is closed, not when it is deleted: the object still exists
    // here and the list is already empty.
    EXPECT_EQ(AllWindowsList::IsEmpty(), c.closed);
    // Destroyed by hand while a and b are alive, because they are declared after the window and
    // would otherwise go first. It also empties the list for the next row, where the window was
    // refused and is still open.
    window.reset();
  }
}

TEST_F(HostWindowTest, ClosedNoticeRunsOnceAndOnlyTheLastRemovalIsReported) {
  auto first = std::make_unique<RecordingHostWindow>();
  auto second = std::make_unique<RecordingHostWindow>();
  RecordingObserver a("a", &log_);
  first->AddObserver(&a);
  // The list keeps the windows in the order they were created.
  EXPECT_EQ(AllWindowsList::GetWindows(), (std::vector<HostWindow*>{first.get(), second.get()}));

  first->NotifyWindowClosed();
  first->NotifyWindowClosed();
  first.reset();  // the destructor's notice is the third
  // Three notices reach the observer as one, and the list stays silent because the second window
  // is still open.
  EXPECT_EQ(log_, (Log{"a:closed"}));

  second.reset();
  EXPECT_EQ(log_, (Log{"a:closed", "list:all-closed"}));
  EXPECT_TRUE(AllWindowsList::IsEmpty());
}

// The walk over the windows has to survive both changes that a closing window can cause further
// along: a window that is already closed by its turn, and one that no longer exists.
TEST_F(HostWindowTest, CloseAllAsksEachOpenWindowOverWeakSnapshot) {
  auto refusing = std::make_unique<RecordingHostWindow>();
  auto closing = std::make_unique<RecordingHostWindow>();
  auto closed_meanwhile = std::make_unique<RecordingHostWindow>();
  auto deleted_meanwhile = std::make_unique<RecordingHostWindow>();
  RecordingObserver refuser("r", &log_);
  refuser.will_close = Answer::kRefuse;
  refusing->AddObserver(&refuser);

  // The second window's closing closes the third and deletes the fourth,
  // both still in the walk's snapshot.
  struct Closer : HostWindowObserver {
    RecordingHostWindow* to_close;
    // Points at the test's own unique_ptr, so the window is really deleted during the walk and the
    // pointer is left null for the check below.
    std::unique_ptr<RecordingHostWindow>* to_delete;
    // Runs inside the second window's close, before the walk has come to the third and fourth.
    void OnWindowClosed() override {
      to_close->CloseImmediately();
      to_delete->reset();
    }
  } closer;
  closer.to_close = closed_meanwhile.get();
  closer.to_delete = &deleted_meanwhile;
  closing->AddObserver(&closer);

  AllWindowsList::CloseAllWindows();
  EXPECT_EQ(refusing->TakeLog(), (Log{"Close"}));
  // With no refusal, Close leads on to CloseImmediately. The refusing window logged Close alone,
  // which shows that its request stopped at the first round.
  EXPECT_EQ(closing->TakeLog(), (Log{"Close", "CloseImmediately"}));
  EXPECT_EQ(closed_meanwhile->TakeLog(), (Log{"CloseImmediately"}));  // never asked
  EXPECT_EQ(deleted_meanwhile, nullptr);
  EXPECT_EQ(log_, (Log{"r:will-close", "list:cancelled"}));
  // The refusing window is still open, which is also why the log above has no all-closed entry.
  EXPECT_EQ(AllWindowsList::GetWindows(), (std::vector<HostWindow*>{refusing.get()}));
}

TEST_F(HostWindowTest, DestroyAllAsksNobody) {
  auto first = std::make_unique<RecordingHostWindow>();
  auto second = std::make_unique<RecordingHostWindow>();
  RecordingObserver a("a", &log_), b("b", &log_);
  // Both observers would refuse if they were asked. The log then holds closed notices but no
  // will-close, so the refusals had no chance to count.
  a.will_close = b.will_close = Answer::kRefuse;
  first->AddObserver(&a);
  second->AddObserver(&b);

  AllWindowsList::DestroyAllWindows();
  EXPECT_EQ(log_, (Log{"a:closed", "b:closed", "list:all-closed"}));
  // Destroying ends the windows but does not delete the objects, which still belong to the test.
  EXPECT_TRUE(first->IsClosed() && second->IsClosed());
}

// The observer list is edited from inside a notice. The editor is registered first, so its changes
// concern entries that the same walk has not reached yet.
TEST_F(HostWindowTest, ObserversAddedDuringWalkAreCalledRemovedOrDestroyedAreSkipped) {
  RecordingHostWindow window;
  RecordingObserver added("added", &log_), removed("removed", &log_);
  auto destroyed = std::make_unique<RecordingObserver>("destroyed", &log_);
  struct Editor : HostWindowObserver {
    HostWindow* window;
    HostWindowObserver *to_add, *to_remove;
    std::unique_ptr<RecordingObserver>* to_destroy;
    // Runs on both resizes. The second time it adds an observer that is already there, removes one
    // that is already gone and resets an empty pointer, and none of this may change the outcome.
    void OnWindowResize() override {
      window->AddObserver(to_add);
      window->RemoveObserver(to_remove);
      to_destroy->reset();
    }
  } editor;
  editor.window = &window;
  editor.to_add = &added;
  editor.to_remove = &removed;
  editor.to_destroy = &destroyed;
  window.AddObserver(&editor);
  window.AddObserver(&removed);
  window.AddObserver(destroyed.get());
  // Storing the rectangle tells nobody by itself: the log gets its first overlay entries from the
  // resize notice below.
  window.SetWindowControlsOverlayRect(Rect(0, 0, 120, 30));

  // The overlay rectangle always comes before the resize.
  window.NotifyWindowResize();
  // The overlay walk is over before the editor acts, so the two old observers still hear it. In
  // the resize walk that follows they are skipped, and the one just added is called.
  EXPECT_EQ(log_, (Log{"removed:overlay 0,0 120x30", "destroyed:overlay 0,0 120x30",
                       "added:resize"}));
  log_.clear();
  window.NotifyWindowResize();
  // One resize entry, although the editor has now added this observer twice: a duplicate
  // registration does not lead to a second call.
  EXPECT_EQ(log_, (Log{"added:overlay 0,0 120x30", "added:resize"}));
}

TEST_F(HostWindowTest, ObserverMayDeleteWindowDuringWalk) {
  auto window = std::make_unique<RecordingHostWindow>();
  RecordingObserver later("later", &log_);
  struct Deleter : HostWindowObserver {
    std::unique_ptr<RecordingHostWindow>* window;
    // Deletes the window while its own Close is still on the stack, so Close must not touch the
    // object once this notice returns.
    void OnWindowWillClose(bool*) override { window->reset(); }
  } deleter;
  deleter.window = &window;
  window->AddObserver(&deleter);
  window->AddObserver(&later);
  window->Close();
  EXPECT_EQ(window, nullptr);
  // The walk ended with the window; its closed notice reached the rest.
  EXPECT_EQ(log_, (Log{"later:closed", "list:all-closed"}));
}

// Only one kind of limit is stored at a time, and asking for the other kind converts it. The
// window's frame accounts for 16 in width and 39 in height in these numbers.
TEST_F(HostWindowTest, ConstraintStorageConvertsTheOtherKind) {
  RecordingHostWindow window;
  const Size kNone;
  EXPECT_EQ(window.GetMinimumSize(), kNone);
  EXPECT_EQ(window.GetContentSizeConstraints(), SizeConstraints());

  // A limit in one dimension keeps the other unlimited through the frame.
  window.SetContentSizeConstraints(SizeConstraints(Size(200, 0), Size(800, 0)));
  // The minimum 200x0 becomes 216x39, since a content height of 0 still needs the frame around it.
  // In the maximum, 800 becomes 816, but the height of 0 means no limit and has to stay 0, as 39
  // would be a real limit.
  EXPECT_EQ(RecordingHostWindow::ConstraintsText(window.GetSizeConstraints()),
            "216x39-816x0");
  // Window limits replace the content ones, converted first.
  window.SetMaximumSize(Size(1016, 739));
  // The new maximum 1016x739 loses the frame and gives 1000x700. The minimum was converted to
  // 216x39 when the window limits took over and now converts back to 200x0.
  EXPECT_EQ(RecordingHostWindow::ConstraintsText(window.GetContentSizeConstraints()),
            "200x0-1000x700");
  EXPECT_EQ(window.GetContentMinimumSize(), Size(200, 0));
  // "No limit" from the options survives the frame without overflowing.
  window.SetContentSizeConstraints(
      SizeConstraints(Size(), Size(SizeConstraints::kNoLimit, SizeConstraints::kNoLimit)));
  // The marker is passed through as it is, with no frame size added to it.
  EXPECT_EQ(window.GetMaximumSize(), Size(SizeConstraints::kNoLimit, SizeConstraints::kNoLimit));
}

// Providers are asked in the order they were added, and the first answer other than HTNOWHERE ends
// the search. The resize border, where it applies, is asked before them.
TEST_F(HostWindowTest, HitTestOrder) {
  struct Provider : DraggableRegionProvider {
    int32_t code;
    int asked = 0;
    explicit Provider(int32_t c) : code(c) {}
    int32_t NonClientHitTest(const Point&) override {
      // Counting the calls shows what the returned code cannot: whether a provider was asked at
      // all, and how often.
      ++asked;
      return code;
    }
  } nowhere(platform::views::HTNOWHERE), caption(platform::views::HTCAPTION),
      other(platform::views::HTCLIENT);
  RecordingHostWindow window;
  window.InitWidget();
  window.AddDraggableRegionProvider(&nowhere);
  window.AddDraggableRegionProvider(&nowhere);
  window.AddDraggableRegionProvider(&caption);
  window.AddDraggableRegionProvider(&other);
  // Four calls leave three entries, because the provider added twice is kept once.
  EXPECT_EQ(window.draggable_region_providers().size(), 3u);
  EXPECT_EQ(window.NonClientHitTest({5, 5}), platform::views::HTCAPTION);
  EXPECT_EQ(nowhere.asked, 1);
  // The caption provider had already answered, so the search did not get as far as this one.
  EXPECT_EQ(other.asked, 0);

  // The resize border is asked only of frameless resizable windows.
  window.set_resize_border_code(platform::views::HTTOPLEFT);
  // The border code is set but not used while the window has a frame, so the caption still wins.
  // Without the frame the same point gives the border's code.
  EXPECT_EQ(window.NonClientHitTest({0, 0}), platform::views::HTCAPTION);
  window.set_has_frame(false);
  EXPECT_EQ(window.NonClientHitTest({0, 0}), platform::views::HTTOPLEFT);
  window.set_resize_border_code(platform::views::HTNOWHERE);

  // Full screen: draggable regions drag nothing.
  window.GetWidget()->SetFullscreen(true);
  // The caption provider is still registered and would claim this point, but in full screen its
  // answer is not used.
  EXPECT_EQ(window.NonClientHitTest({5, 5}), platform::views::HTNOWHERE);
  window.GetWidget()->SetFullscreen(false);

  window.RemoveDraggableRegionProvider(&caption);
  // With the caption gone the search goes on to the last provider. HTCLIENT counts as an answer
  // like any other; only HTNOWHERE passes the question on.
  EXPECT_EQ(window.NonClientHitTest({5, 5}), platform::views::HTCLIENT);
}

// A single source that forbids throttling is enough to turn it off. The compositor is updated as
// soon as a source is added or removed, with no further call.
TEST_F(HostWindowTest, ThrottlingAllowedOnlyWhenEverySourceAllows) {
  struct Source : BackgroundThrottlingSource {
    bool allow;
    explicit Source(bool a) : allow(a) {}
    bool GetBackgroundThrottling() const override { return allow; }
  } allowing(true), forbidding(false);
  RecordingHostWindow window;
  window.InitWidget();
  // Reads the compositor's setting anew at each call, which is why the widget has to be
  // initialized first.
  auto throttled = [&] { return window.GetWidget()->GetCompositor()->background_throttling(); };
  window.AddThrottlingSource(&allowing);
  EXPECT_TRUE(throttled());
  window.AddThrottlingSource(&forbidding);
  EXPECT_FALSE(throttled());
  window.RemoveThrottlingSource(&forbidding);
  EXPECT_TRUE(throttled());
}

}  // namespace
}  // namespace brivanel
