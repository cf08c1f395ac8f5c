/*
 * Runs the history controller without a page: a delegate records what the controller asks for, and
 * the fixture plays the page by handing that record back as a commit. A move therefore has two
 * halves, a start that leaves a pending entry and a commit that changes the committed list, and
 * many checks look at the state between them. A start has to be recorded before CommitLast can
 * answer it. Commits that the page begins by itself are filled in by hand, without an entry ID.
 */
#include "platform/content/navigation_controller.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace platform::content {
namespace {

base::Url U(std::string_view text) { return base::Url(text); }

// Stands in for the embedder. It keeps the arguments of the notices in order, and on_start lets a
// test run code while the controller is still inside its call to NavigateToPendingEntry.
class RecordingDelegate : public NavigationControllerDelegate {
 public:
  void NavigateToPendingEntry(const PendingNavigation& navigation) override {
    // Recorded before the hook runs, so the hook's own calls into the controller would add their
    // starts after this one.
    started.push_back(navigation);
    if (on_start) on_start(navigation);
  }
  void NotifyNavigationEntryCommitted(const LoadCommittedDetails& details) override {
    committed.push_back(details);
  }
  void NotifyNavigationListPruned(const PrunedDetails& details) override {
    pruned.push_back(details);
  }
  bool ShouldResendPostData() override { return allow_repost; }

  std::vector<PendingNavigation> started;
  std::vector<LoadCommittedDetails> committed;
  std::vector<PrunedDetails> pruned;
  std::function<void(const PendingNavigation&)> on_start;
  // The answer given when a reload that would send a body again asks for permission.
  bool allow_repost = true;
};

class NavigationControllerTest : public testing::Test {
 protected:
  // Commits what the controller last asked for, as the page would.
  LoadCommittedDetails CommitLast(std::string_view title = {}) {
    // Needs at least one recorded start, as back() on an empty vector is undefined.
    const PendingNavigation& nav = delegate_.started.back();
    CommitParams params;
    // The ID ties the commit to the pending entry; RendererStartedCommits leaves it unset to act
    // as a navigation the browser did not ask for.
    params.entry_id = nav.entry_id;
    params.url = nav.url;
    params.method = nav.method;
    params.transition = nav.transition;
    params.http_status_code = 200;
    params.is_same_document = nav.is_same_document;
    params.did_replace_entry = nav.should_replace_current_entry;
    LoadCommittedDetails details;
    controller_.RendererDidNavigate(params, &details);
    // Each char is widened on its own, which is right for ASCII titles only. The title is set
    // after the commit because the entry to put it on comes out of the details.
    if (!title.empty()) details.entry->SetTitle(std::u16string(title.begin(), title.end()));
    return details;
  }
  void LoadAndCommit(std::string_view url, std::string_view title = {}) {
    // In a helper, ASSERT_TRUE returns from the helper alone: the test goes on after a refused
    // load, with the failure recorded and no commit made.
    ASSERT_TRUE(controller_.LoadURL(U(url), Referrer(), kPageTransitionTyped, ""));
    CommitLast(title);
  }
  std::vector<std::string> Urls() const {
    std::vector<std::string> urls;
    for (int i = 0; i < controller_.GetEntryCount(); ++i)
      urls.push_back(controller_.GetEntryAtIndex(i)->GetURL().spec());
    return urls;
  }

  // Declared before the controller, which holds a pointer to it, so that it is built first and
  // destroyed last.
  RecordingDelegate delegate_;
  NavigationController controller_{&delegate_};
};

TEST_F(NavigationControllerTest, LoadsMakeAPendingEntryThatTheCommitAdds) {
  EXPECT_TRUE(controller_.IsInitialNavigation());
  EXPECT_EQ(controller_.GetCurrentEntryIndex(), -1);
  ASSERT_TRUE(controller_.LoadURL(U("https://a.test/"), Referrer(), kPageTransitionTyped, "X: 1"));
  ASSERT_NE(controller_.GetPendingEntry(), nullptr);
  // A new load has no place in the list yet, hence index -1 with a pending entry present; a back
  // or forward move has a real index here.
  EXPECT_EQ(controller_.GetPendingEntryIndex(), -1);
  EXPECT_EQ(controller_.GetEntryCount(), 0);
  EXPECT_EQ(controller_.GetVisibleEntry(), controller_.GetPendingEntry());
  ASSERT_EQ(delegate_.started.size(), 1u);
  EXPECT_EQ(delegate_.started[0].extra_headers, "X: 1");
  EXPECT_EQ(delegate_.started[0].method, "GET");
  EXPECT_FALSE(delegate_.started[0].is_history_navigation);

  LoadCommittedDetails details = CommitLast();
  EXPECT_EQ(details.type, NavigationType::kMainFrameNewEntry);
  // There was no committed entry before this one, so the previous index is -1 and not 0.
  EXPECT_EQ(details.previous_entry_index, -1);
  EXPECT_EQ(controller_.GetPendingEntry(), nullptr);
  EXPECT_EQ(controller_.GetEntryCount(), 1);
  EXPECT_EQ(controller_.GetLastCommittedEntryIndex(), 0);
  EXPECT_EQ(controller_.GetLastCommittedEntry()->GetHttpStatusCode(), 200);
  EXPECT_EQ(delegate_.committed.size(), 1u);

  // Invalid URLs start nothing and leave the history alone.
  EXPECT_FALSE(controller_.LoadURL(U("not a url"), Referrer(), kPageTransitionTyped, ""));
  EXPECT_EQ(delegate_.started.size(), 1u);
}

TEST_F(NavigationControllerTest, BackForwardOffsetAndIndex) {
  LoadAndCommit("https://a.test/1", "one");
  LoadAndCommit("https://a.test/2", "two");
  LoadAndCommit("https://a.test/3", "three");
  EXPECT_TRUE(controller_.CanGoBack());
  EXPECT_FALSE(controller_.CanGoForward());

  controller_.GoBack();
  // This refers into the vector of starts, so it may be used only until the next start, which can
  // move the elements.
  const PendingNavigation& back = delegate_.started.back();
  EXPECT_TRUE(back.is_history_navigation);
  EXPECT_EQ(back.history_offset, -1);
  EXPECT_EQ(back.url.spec(), "https://a.test/2");
  EXPECT_TRUE(back.transition & kPageTransitionForwardBack);
  // The current index follows the pending entry at once, while the last committed index stays at 2
  // until the page commits.
  EXPECT_EQ(controller_.GetCurrentEntryIndex(), 1);
  EXPECT_EQ(controller_.GetLastCommittedEntryIndex(), 2);
  LoadCommittedDetails details = CommitLast();
  EXPECT_EQ(details.type, NavigationType::kMainFrameExistingEntry);
  // The entry keeps its title, so the page can announce it again.
  EXPECT_EQ(details.entry->GetTitle(), u"two");
  EXPECT_EQ(controller_.GetEntryCount(), 3);
  EXPECT_TRUE(controller_.CanGoForward());

  controller_.GoForward();
  CommitLast();
  EXPECT_EQ(controller_.GetLastCommittedEntryIndex(), 2);

  // The last committed entry is 2 of 0 to 2, so -2 lands on 0 and -3 on -1, outside the list.
  // Offset 0 is the entry itself. The two extremes guard the sum: 2 + INT32_MAX does not fit in an
  // int.
  struct { int offset; bool can; } offsets[] = {
      {-2, true}, {-3, false}, {0, true}, {1, false}, {INT32_MIN, false}, {INT32_MAX, false}};
  for (const auto& c : offsets) EXPECT_EQ(controller_.CanGoToOffset(c.offset), c.can) << c.offset;

  // Moves to places outside the list must be dropped before they reach the delegate, so the number
  // of starts stays as it was.
  size_t started = delegate_.started.size();
  controller_.GoToIndex(-1);
  controller_.GoToIndex(3);
  controller_.GoToOffset(1);
  EXPECT_EQ(delegate_.started.size(), started);
  EXPECT_EQ(controller_.GetEntryAtIndex(-1), nullptr);
  EXPECT_EQ(controller_.GetEntryAtIndex(3), nullptr);

  controller_.GoToOffset(-2);
  EXPECT_EQ(delegate_.started.back().url.spec(), "https://a.test/1");
  EXPECT_EQ(delegate_.started.back().history_offset, -2);
  CommitLast();

  // A new load from the first entry drops the two forward of it.
  LoadAndCommit("https://b.test/");
  EXPECT_EQ(Urls(), (std::vector<std::string>{"https://a.test/1", "https://b.test/"}));
}

TEST_F(NavigationControllerTest, KeepsAtMostFiftyEntriesDroppingTheOldest) {
  // The loop includes the limit itself, so it makes one load more than fits. The last commit
  // pushes out the entry for /0, which leaves /1 at index 0 and gives a single pruning notice for
  // one entry from the front.
  for (int i = 0; i <= NavigationController::kMaxEntryCount; ++i)
    LoadAndCommit("https://a.test/" + std::to_string(i));
  EXPECT_EQ(controller_.GetEntryCount(), NavigationController::kMaxEntryCount);
  EXPECT_EQ(controller_.GetEntryAtIndex(0)->GetURL().spec(), "https://a.test/1");
  EXPECT_EQ(controller_.GetLastCommittedEntryIndex(), NavigationController::kMaxEntryCount - 1);
  ASSERT_EQ(delegate_.pruned.size(), 1u);
  EXPECT_TRUE(delegate_.pruned[0].from_front);
  EXPECT_EQ(delegate_.pruned[0].count, 1);
}

TEST_F(NavigationControllerTest, RefusesLoadsAndMovesWhileTheStartNoticesRun) {
  LoadAndCommit("https://a.test/1");
  LoadAndCommit("https://a.test/2");
  std::vector<bool> flags;
  int nested = 0;
  // The hook calls back into the controller in the middle of a start. The counter lets only the
  // first call do so: if a nested start were let through, the hook would return at once instead of
  // recursing, and the extra element in flags would fail the test.
  delegate_.on_start = [&](const PendingNavigation&) {
    flags.push_back(controller_.in_navigate_to_pending_entry());
    if (nested++) return;
    EXPECT_FALSE(controller_.LoadURL(U("https://c.test/"), Referrer(), kPageTransitionTyped, ""));
    controller_.GoBack();
    controller_.Reload(ReloadType::kNormal, false);
    // Discarding is ignored here as well, or the entry being started would vanish under the
    // controller; the checks below still find b.test pending.
    controller_.DiscardNonCommittedEntries();
  };
  ASSERT_TRUE(controller_.LoadURL(U("https://b.test/"), Referrer(), kPageTransitionTyped, ""));
  EXPECT_EQ(flags, std::vector<bool>{true});
  EXPECT_FALSE(controller_.in_navigate_to_pending_entry());
  ASSERT_NE(controller_.GetPendingEntry(), nullptr);
  EXPECT_EQ(controller_.GetPendingEntry()->GetURL().spec(), "https://b.test/");
}

TEST_F(NavigationControllerTest, OnlyAChangedFragmentStaysInTheDocument) {
  LoadAndCommit("https://a.test/p?q");
  struct { const char* url; LoadURLType type; bool same; } cases[] = {
      {"https://a.test/p?q#x", LoadURLType::kDefault, true},
      {"https://a.test/p?q", LoadURLType::kDefault, false},
      {"https://a.test/p?r#x", LoadURLType::kDefault, false},
      {"https://a.test/o?q#x", LoadURLType::kDefault, false},
      {"https://a.test/p?q#x", LoadURLType::kHttpPost, false},
  };
  for (const auto& c : cases) {
    LoadURLParams params(U(c.url));
    params.load_type = c.type;
    ASSERT_TRUE(controller_.LoadURLWithParams(params));
    EXPECT_EQ(delegate_.started.back().is_same_document, c.same) << c.url;
  }
  // Drops the pending load left by the last row, so that the moves below start from the committed
  // entry alone.
  controller_.DiscardNonCommittedEntries();

  // Moving between entries of one document loads nothing either.
  controller_.GetLastCommittedEntry()->SetTitle(u"T");
  ASSERT_TRUE(controller_.LoadURL(U("https://a.test/p?q#x"), Referrer(), kPageTransitionLink, ""));
  LoadCommittedDetails details = CommitLast();
  EXPECT_TRUE(details.is_same_document);
  // The new entry takes over the title, since the document it belongs to is still the same one.
  EXPECT_EQ(details.entry->GetTitle(), u"T");
  controller_.GoBack();
  EXPECT_TRUE(delegate_.started.back().is_same_document);
  CommitLast();
  // This load replaces the forward #x entry, so the list is p?q and other. The step back then
  // crosses two documents and has to load.
  LoadAndCommit("https://a.test/other");
  controller_.GoBack();
  EXPECT_FALSE(delegate_.started.back().is_same_document);
}

TEST_F(NavigationControllerTest, LoadParametersReachTheNavigationAndItsReloads) {
  auto body = net::ResourceRequestBody::CreateFromBytes("a=1");
  LoadURLParams post(U("https://a.test/form"));
  post.load_type = LoadURLType::kHttpPost;
  post.post_data = body;
  post.referrer = Referrer(U("https://r.test/"), ReferrerPolicy::kOrigin);
  post.override_user_agent = UserAgentOverrideOption::kTrue;
  ASSERT_TRUE(controller_.LoadURLWithParams(post));
  const PendingNavigation& nav = delegate_.started.back();
  EXPECT_EQ(nav.method, "POST");
  EXPECT_EQ(nav.post_data, body);
  // The entry keeps the referrer together with its policy, so both are compared.
  EXPECT_EQ(nav.referrer, post.referrer);
  EXPECT_TRUE(nav.is_overriding_user_agent);
  CommitLast();

  // Reloads resend the body, unless the page refuses.
  controller_.Reload(ReloadType::kBypassingCache, true);
  EXPECT_EQ(delegate_.started.back().reload_type, ReloadType::kBypassingCache);
  EXPECT_EQ(delegate_.started.back().post_data, body);
  EXPECT_TRUE(PageTransitionCoreTypeIs(delegate_.started.back().transition, kPageTransitionReload));
  // A reload commits onto the entry it started from, so the count stays at 1.
  EXPECT_EQ(CommitLast().type, NavigationType::kMainFrameExistingEntry);
  EXPECT_EQ(controller_.GetEntryCount(), 1);
  // The second argument of Reload decides whether the delegate is asked. With true and a refusal
  // nothing starts; with false the question is skipped and the reload goes out despite the
  // refusal.
  delegate_.allow_repost = false;
  size_t started = delegate_.started.size();
  controller_.Reload(ReloadType::kNormal, true);
  EXPECT_EQ(delegate_.started.size(), started);
  controller_.Reload(ReloadType::kNormal, false);
  EXPECT_EQ(delegate_.started.back().reload_type, ReloadType::kNormal);
  CommitLast();

  // The next load inherits the override; a data load takes its base URL
  // and drops the body.
  LoadURLParams data(U("data:text/html,x"));
  data.load_type = LoadURLType::kData;
  data.base_url_for_data_url = U("https://base.test/");
  data.post_data = body;
  ASSERT_TRUE(controller_.LoadURLWithParams(data));
  EXPECT_TRUE(delegate_.started.back().is_overriding_user_agent);
  EXPECT_EQ(delegate_.started.back().base_url_for_data_url.spec(), "https://base.test/");
  // The body was set on the parameters but the load type is not a POST, so neither the body nor
  // the method survives.
  EXPECT_EQ(delegate_.started.back().post_data, nullptr);
  EXPECT_EQ(delegate_.started.back().method, "GET");
}

TEST_F(NavigationControllerTest, BackAndForwardStepOverSkippedEntries) {
  LoadAndCommit("https://a.test/1");
  LoadAndCommit("https://a.test/2");
  LoadAndCommit("https://a.test/3");
  // With the middle entry marked, one step back from index 2 goes to 0 and not to 1.
  controller_.GetEntryAtIndex(1)->set_should_skip_on_back_forward_ui(true);
  controller_.GoBack();
  EXPECT_EQ(controller_.GetPendingEntryIndex(), 0);
  CommitLast();
  // From index 0, both entries ahead are now marked, so there is nothing to go forward to, and
  // nothing lies behind the first entry.
  controller_.GetEntryAtIndex(2)->set_should_skip_on_back_forward_ui(true);
  EXPECT_FALSE(controller_.CanGoForward());
  EXPECT_FALSE(controller_.CanGoBack());
  // Index and offset moves still reach them.
  EXPECT_TRUE(controller_.CanGoToOffset(1));
}

TEST_F(NavigationControllerTest, PruneAndDiscard) {
  EXPECT_FALSE(controller_.CanPruneAllButLastCommitted());
  LoadAndCommit("https://a.test/1");
  LoadAndCommit("https://a.test/2");
  LoadAndCommit("https://a.test/3");
  controller_.GoBack();
  // The step back is still pending, and pruning is refused until that is settled, here by
  // discarding it. The current index then falls back from 1 to the committed 2.
  EXPECT_FALSE(controller_.CanPruneAllButLastCommitted());
  controller_.DiscardNonCommittedEntries();
  EXPECT_EQ(controller_.GetPendingEntry(), nullptr);
  EXPECT_EQ(controller_.GetCurrentEntryIndex(), 2);
  ASSERT_TRUE(controller_.CanPruneAllButLastCommitted());
  controller_.PruneAllButLastCommitted();
  EXPECT_EQ(Urls(), std::vector<std::string>{"https://a.test/3"});
  EXPECT_EQ(controller_.GetLastCommittedEntryIndex(), 0);
  ASSERT_EQ(delegate_.pruned.size(), 1u);
  // Both entries before the current one go in one notice, with the sum as its count.
  EXPECT_EQ(delegate_.pruned[0].count, 2);
}

TEST_F(NavigationControllerTest, RendererStartedCommits) {
  LoadAndCommit("https://a.test/1", "one");
  // Left pending on purpose: the commit that follows belongs to another navigation.
  ASSERT_TRUE(controller_.LoadURL(U("https://slow.test/"), Referrer(), kPageTransitionTyped, ""));

  // A link commits first: it takes a new entry, and the browser's load is
  // no longer pending.
  CommitParams link;
  link.url = U("https://a.test/2");
  link.http_status_code = 200;
  // The details are optional; a null pointer means the caller does not want them.
  controller_.RendererDidNavigate(link, nullptr);
  EXPECT_EQ(controller_.GetPendingEntry(), nullptr);
  EXPECT_EQ(controller_.GetEntryCount(), 2);
  EXPECT_EQ(controller_.GetLastCommittedEntry()->GetTitle(), u"");

  // location.replace takes the current entry's place.
  CommitParams replace = link;
  replace.url = U("https://a.test/3");
  replace.did_replace_entry = true;
  LoadCommittedDetails details;
  controller_.RendererDidNavigate(replace, &details);
  EXPECT_TRUE(details.did_replace_entry);
  // The replaced URL has to be noted before the entry is overwritten, as the list no longer holds
  // it afterwards.
  EXPECT_EQ(details.previous_url.spec(), "https://a.test/2");
  EXPECT_EQ(Urls(), (std::vector<std::string>{"https://a.test/1", "https://a.test/3"}));
}

TEST(NavigationEntryTest, TitleForDisplay) {
  // A title that is set wins. Without one the whole URL is shown, except for a file URL, which
  // shows only the last part of its path.
  struct { const char* url; std::u16string title; std::u16string shown; } cases[] = {
      {"https://a.test/x", u"T", u"T"},
      {"https://a.test/x", u"", u"https://a.test/x"},
      {"file:///srv/app/index.html", u"", u"index.html"},
      {"file:///srv/app/index.html", u"Home", u"Home"},
  };
  for (const auto& c : cases) {
    NavigationEntry entry(base::Url(c.url), Referrer(), kPageTransitionLink);
    entry.SetTitle(c.title);
    EXPECT_EQ(entry.GetTitleForDisplay(), c.shown) << c.url;
  }
  NavigationEntry a, b;
  EXPECT_NE(a.GetUniqueID(), b.GetUniqueID());
  // A clone gets an ID of its own, so a commit that names one entry cannot match its copy.
  EXPECT_NE(a.Clone()->GetUniqueID(), a.GetUniqueID());
}

}  // namespace
}  // namespace platform::content
