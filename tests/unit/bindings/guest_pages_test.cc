// Guest pages: the session's registry of guests (order, replacement,
// removal, walks that stop, embedders kept apart, pages that went), a
// guest attached into its embedder's frame or refused, detached again,
// its host page, an embedder leaving full screen with its guests, and a
// nested guest's keys reaching the outermost window.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <v8.h>

#include "browser/api/page/guest_page_names.h"
#include "browser/api/page/web_page_delegate_names.h"
#include "browser/api/page/web_page_module_names.h"
#include "browser/page/guest_page_registry.h"
#include "browser/page/page_services.h"
#include "platform/binding/converter.h"
#include "platform/content/guest_delegate.h"
#include "tests/unit/bindings/scripted_page_test.h"
#include "tests/unit/browser/recording_host_window.h"

namespace brivanel {
namespace {

namespace content = platform::content;
using content::WebContents;

std::unique_ptr<WebContents> NewContents() {
  return WebContents::Create(WebContents::CreateParams(nullptr));
}

// The guests a walk over `embedder` visits, by their place in `pages`;
// the walk stops at the guest `stop_at` (-1: never).
std::vector<int> Walk(GuestPageRegistry& registry, WebContents* embedder,
                      const std::vector<std::unique_ptr<WebContents>>& pages, int stop_at,
                      bool* answer = nullptr) {
  std::vector<int> seen;
  bool stopped = registry.ForEachGuest(
      embedder, platform::base::BindRepeating(
                    [](const std::vector<std::unique_ptr<WebContents>>* pages, std::vector<int>* seen,
                       int stop_at, WebContents* guest) {
                      int index = -1;
                      for (size_t i = 0; i < pages->size(); ++i)
                        if ((*pages)[i].get() == guest) index = static_cast<int>(i);
                      seen->push_back(index);
                      return index == stop_at;
                    },
                    &pages, &seen, stop_at));
  if (answer) *answer = stopped;
  return seen;
}

// Plain platform pages, in the script test's thread environment.
class GuestPageRegistryTest : public test::ScriptTest {};

TEST_F(GuestPageRegistryTest, OrderReplacementRemovalAndWalks) {
  // Pages 0 and 1 embed; 2, 3, 4 are guests of 0, 5 of 1, 6 replaces 3.
  std::vector<std::unique_ptr<WebContents>> pages;
  for (int i = 0; i < 7; ++i) pages.push_back(NewContents());
  GuestPageRegistry registry;
  bool answer = true;
  EXPECT_EQ(Walk(registry, pages[0].get(), pages, -1, &answer), std::vector<int>{});
  EXPECT_FALSE(answer);
  registry.RemoveGuest(4);  // nothing to remove
  EXPECT_EQ(registry.GetIdsForTesting(), std::vector<int32_t>{});

  registry.AddGuest(5, pages[0].get(), pages[2].get());
  registry.AddGuest(2, pages[0].get(), pages[3].get());
  registry.AddGuest(9, pages[0].get(), pages[4].get());
  registry.AddGuest(7, pages[1].get(), pages[5].get());
  EXPECT_EQ(registry.GetIdsForTesting(), (std::vector<int32_t>{2, 5, 7, 9}));
  // Ascending ids; the other embedder's guest is not visited.
  EXPECT_EQ(Walk(registry, pages[0].get(), pages, -1, &answer), (std::vector<int>{3, 2, 4}));
  EXPECT_FALSE(answer);
  EXPECT_EQ(Walk(registry, pages[1].get(), pages, -1), std::vector<int>{5});
  // A call that answers true ends the walk there.
  EXPECT_EQ(Walk(registry, pages[0].get(), pages, 3, &answer), std::vector<int>{3});
  EXPECT_TRUE(answer);
  // The same id again replaces its pages; the list does not grow.
  registry.AddGuest(2, pages[0].get(), pages[6].get());
  EXPECT_EQ(registry.GetIdsForTesting(), (std::vector<int32_t>{2, 5, 7, 9}));
  EXPECT_EQ(Walk(registry, pages[0].get(), pages, -1), (std::vector<int>{6, 2, 4}));
  registry.RemoveGuest(3);  // not recorded
  registry.RemoveGuest(5);
  EXPECT_EQ(registry.GetIdsForTesting(), (std::vector<int32_t>{2, 7, 9}));

  // A guest that went is never visited, and its entry goes; so do the
  // entries of an embedder that went.
  pages[4].reset();
  EXPECT_EQ(Walk(registry, pages[0].get(), pages, -1), std::vector<int>{6});
  EXPECT_EQ(registry.GetIdsForTesting(), (std::vector<int32_t>{2, 7}));
  pages[1].reset();
  registry.RemoveGuest(100);
  EXPECT_EQ(registry.GetIdsForTesting(), std::vector<int32_t>{2});
}

TEST_F(GuestPageRegistryTest, AWalkSurvivesItsCallsEndingAndAddingPages) {
  std::unique_ptr<WebContents> embedder = NewContents();
  std::vector<std::unique_ptr<WebContents>> guests;
  for (int i = 0; i < 3; ++i) guests.push_back(NewContents());
  GuestPageRegistry registry;
  for (int i = 0; i < 3; ++i) registry.AddGuest(i, embedder.get(), guests[i].get());
  int calls = 0;
  registry.ForEachGuest(
      embedder.get(),
      platform::base::BindRepeating(
          [](GuestPageRegistry* registry, std::vector<std::unique_ptr<WebContents>>* guests,
             WebContents* embedder, int* calls, WebContents* guest) {
            ++*calls;
            // The first call ends the second guest and records a new one.
            if (guest == (*guests)[0].get()) {
              (*guests)[1].reset();
              guests->push_back(WebContents::Create(WebContents::CreateParams(nullptr)));
              registry->AddGuest(-1, embedder, guests->back().get());
            }
            return false;
          },
          &registry, &guests, embedder.get(), &calls));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(registry.GetIdsForTesting(), (std::vector<int32_t>{-1, 0, 2}));
}

class GuestPageTest : public test::ScriptedPageTest {
 protected:
  // A loaded guest of the page in the script global `embedder`.
  WebPage* Guest() {
    return LoadedPage("'" + std::string(kPageKindOption) + "': '" + std::string(kPageKindWebview) +
                      "', '" + std::string(kEmbedderOption) + "': embedder");
  }
  void SetEmbedder(WebPage* page) {
    SetGlobal("embedder", page->GetOrCreateWrapper(isolate()).ToLocalChecked());
  }
  static content::RenderFrameHost* SubFrame(WebPage* page) {
    content::FrameTreeNode* root = page->web_contents()->GetFrameTree()->root();
    return root->child_count() ? root->child_at(0)->current_frame_host() : nullptr;
  }
  // Attaches `guest` into `embedder`'s frame `routing_id` as script would:
  // the Error's message, or "" when it attached.
  std::string Attach(WebPage* guest, WebPage* embedder, int routing_id) {
    SetGlobal("g", guest->GetOrCreateWrapper(isolate()).ToLocalChecked());
    SetGlobal("e", embedder->GetOrCreateWrapper(isolate()).ToLocalChecked());
    return platform::binding::V8ToString(
        isolate(),
        Run("(() => { try { g." + std::string(kWebPageAttachMember) + "(e, " +
            std::to_string(routing_id) +
            "); return ''; } catch (error) { return error instanceof Error ? error.message : 'no Error'; } })()"));
  }
};

TEST_F(GuestPageTest, AttachIntoTheEmbeddersFrameOrAnError) {
  WebPage* embedder = LoadedPage();
  SetEmbedder(embedder);
  WebPage* guest = Guest();
  WebPage* other = LoadedPage();
  SetEmbedder(guest);
  WebPage* inner = Guest();  // a guest of the guest
  Run("globalThis.attached = 0; g = null;");
  SetGlobal("guest", guest->GetOrCreateWrapper(isolate()).ToLocalChecked());
  Run("guest.on('" + std::string(kGuestAttachedEvent) + "', () => ++attached);");
  const int main_id = embedder->web_contents()->GetPrimaryMainFrame()->GetRoutingID();
  const int sub_id = SubFrame(embedder)->GetRoutingID();

  const struct {
    WebPage* target;
    int routing_id;
    std::string_view error;
  } refused[] = {
      {embedder, 99999, kGuestAttachNoFrameError},
      {embedder, main_id, kGuestAttachNoFrameError},
      {guest, SubFrame(guest)->GetRoutingID(), kGuestAttachCycleError},
      {inner, SubFrame(inner)->GetRoutingID(), kGuestAttachCycleError},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.routing_id);
    EXPECT_EQ(Attach(guest, c.target, c.routing_id), c.error);
    EXPECT_FALSE(guest->guest_attached());
    EXPECT_EQ(guest->web_contents()->GetOuterWebContents(), nullptr);
  }
  EXPECT_EQ(platform::binding::V8ToString(isolate(), Run("String(attached)")), "0");
  // Another page's frame never shows the guest.
  EXPECT_FALSE(embedder->web_contents()->AttachInnerWebContents(guest->web_contents(),
                                                               SubFrame(other)));
  EXPECT_EQ(guest->web_contents()->GetOuterWebContents(), nullptr);

  EXPECT_EQ(Attach(guest, embedder, sub_id), "");
  EXPECT_TRUE(guest->guest_attached());
  EXPECT_EQ(platform::binding::V8ToString(isolate(), Run("String(attached)")), "1");
  EXPECT_EQ(guest->web_contents()->GetOuterWebContents(), embedder->web_contents());
  EXPECT_EQ(guest->web_contents()->GetOuterDelegateFrameTreeNodeId(),
            SubFrame(embedder)->GetFrameTreeNodeId());
  EXPECT_EQ(embedder->web_contents()->GetInnerWebContents(),
            std::vector<WebContents*>{guest->web_contents()});
  EXPECT_TRUE(Run("guest." + std::string(kWebPageHostPageMember) + " === e")->IsTrue());
  EXPECT_TRUE(Run("e." + std::string(kWebPageHostPageMember) + " === null")->IsTrue());
  // Where the element puts the guest holds while it is shown there.
  guest->web_contents()->SetViewOriginInOuter({100, 50});
  EXPECT_EQ(guest->web_contents()->view_origin_in_outer(), (platform::ui::Point{100, 50}));
  // Nor may a second page take the embedder's frame.
  SetEmbedder(embedder);
  WebPage* second = Guest();
  EXPECT_EQ(Attach(second, embedder, sub_id), kGuestAttachFrameTakenError);
  EXPECT_EQ(Attach(inner, embedder, sub_id), kGuestAttachFrameTakenError);

  // Detaching removes the embedder's frame; the guest is shown nowhere.
  Run("guest." + std::string(kWebPageDetachMember) + "(); guest." +
      std::string(kWebPageDetachMember) + "();");
  EXPECT_EQ(SubFrame(embedder), nullptr);
  EXPECT_EQ(guest->web_contents()->GetOuterDelegateFrameTreeNodeId(),
            WebContents::kNoFrameTreeNodeId);
  EXPECT_EQ(guest->web_contents()->view_origin_in_outer(), platform::ui::Point());
  EXPECT_TRUE(embedder->web_contents()->GetInnerWebContents().empty());
  // A page never attached: nothing happens.
  const size_t frames = other->web_contents()->GetFrameTree()->Nodes().size();
  other->DetachFromOuterFrame();
  EXPECT_EQ(other->web_contents()->GetFrameTree()->Nodes().size(), frames);
  for (WebPage* page : {second, inner, guest, other, embedder}) page->Destroy();
}

TEST_F(GuestPageTest, TheOuterPageGoingLeavesTheGuestShownNowhere) {
  WebPage* embedder = LoadedPage();
  SetEmbedder(embedder);
  WebPage* guest = Guest();
  ASSERT_EQ(Attach(guest, embedder, SubFrame(embedder)->GetRoutingID()), "");
  embedder->Destroy();
  RunUntilIdle();
  EXPECT_EQ(guest->web_contents()->GetOuterWebContents(), nullptr);
  EXPECT_EQ(guest->web_contents()->GetOuterDelegateFrameTreeNodeId(),
            WebContents::kNoFrameTreeNodeId);
  EXPECT_TRUE(Run("g." + std::string(kWebPageHostPageMember) + " === null")->IsTrue());
  guest->Destroy();
}

// A window that is full screen when told, and keeps the keys it is given.
class KeyedWindow : public test::RecordingHostWindow {
 public:
  void SetFullScreen(bool on) override { full_screen_ = on; }
  bool IsFullScreen() const override { return full_screen_; }
  void HandleKeyboardEvent(const platform::ui::NativeKeyboardEvent& event) override {
    keys.push_back(event.windows_key_code);
  }
  std::vector<int32_t> keys;

 private:
  bool full_screen_ = false;
};

TEST_F(GuestPageTest, AnEmbedderLeavingFullScreenTakesItsGuestsOut) {
  WebPage* embedder = LoadedPage();
  KeyedWindow window;
  embedder->SetOwnerWindow(&window);
  SetEmbedder(embedder);
  GuestPageRegistry* registry = GuestPageRegistry::ForWebPage(embedder->web_contents());
  ASSERT_NE(registry, nullptr);
  std::vector<WebPage*> guests;
  Run("globalThis.left = [];");
  for (int i = 0; i < 4; ++i) {
    guests.push_back(Guest());
    registry->AddGuest(10 - i, embedder->web_contents(), guests.back()->web_contents());
    Run("page.on('" + std::string(kPageLeaveHtmlFullScreenEvent) + "', () => left.push(" +
        std::to_string(i) + "));");
  }
  for (WebPage* guest : guests) guest->SetFullscreenWithOwner(true);
  for (WebPage* guest : guests) EXPECT_TRUE(guest->IsHtmlFullscreen());
  EXPECT_TRUE(embedder->IsHtmlFullscreen());
  EXPECT_TRUE(window.IsFullScreen());
  EXPECT_EQ(embedder->GetFullscreenState(embedder->web_contents()),
            (content::FullscreenState{true, true}));
  // Picture in picture has no window to go to.
  EXPECT_FALSE(embedder->EnterPictureInPicture(embedder->web_contents()));
  // A guest that has gone is passed over.
  guests[3]->Destroy();
  RunUntilIdle();
  guests.pop_back();

  embedder->SetFullscreenWithOwner(false);
  EXPECT_FALSE(embedder->IsHtmlFullscreen());
  EXPECT_FALSE(window.IsFullScreen());
  for (WebPage* guest : guests) EXPECT_FALSE(guest->IsHtmlFullscreen());
  EXPECT_EQ(guests[0]->GetFullscreenState(guests[0]->web_contents()), content::FullscreenState{});
  // Ascending ids: the last made first.
  EXPECT_EQ(platform::binding::V8ToString(isolate(), Run("left.join()")), "2,1,0");
  for (WebPage* guest : guests) guest->Destroy();
  embedder->SetOwnerWindow(nullptr);
  embedder->Destroy();
}

TEST_F(GuestPageTest, ANestedGuestsUnhandledKeysReachTheOutermostWindow) {
  WebPage* embedder = LoadedPage();
  KeyedWindow window;
  embedder->SetOwnerWindow(&window);
  SetEmbedder(embedder);
  WebPage* guest = Guest();
  SetEmbedder(guest);
  WebPage* inner = Guest();
  platform::ui::NativeKeyboardEvent key;
  key.set_type(platform::ui::InputEvent::kRawKeyDown);
  key.windows_key_code = 66;
  inner->web_contents()->ForwardKeyboardEvent(key);
  RunUntilIdle();
  EXPECT_EQ(window.keys, std::vector<int32_t>{66});
  // The guest's page may keep them from the window.
  SetGlobal("inner", inner->GetOrCreateWrapper(isolate()).ToLocalChecked());
  Run("inner." + std::string(kWebPageIgnoreMenuShortcutsMember) + "(true);");
  inner->web_contents()->ForwardKeyboardEvent(key);
  RunUntilIdle();
  EXPECT_EQ(window.keys, std::vector<int32_t>{66});
  for (WebPage* page : {inner, guest}) page->Destroy();
  embedder->SetOwnerWindow(nullptr);
  embedder->Destroy();
}

TEST_F(GuestPageTest, TheGuestsDelegateMakesItsNewPagesShownUnlessTheyStartHidden) {
  WebPage* embedder = LoadedPage();
  SetEmbedder(embedder);
  WebPage* guest = Guest();
  content::GuestDelegate* delegate = guest->web_contents()->GetGuestDelegate();
  ASSERT_TRUE(delegate);
  const struct {
    bool hidden, no_opener, visible;
  } cases[] = {
      {false, false, true},
      {true, false, false},
      {false, true, true},
      {true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hidden << c.no_opener);
    WebContents::CreateParams params(guest->web_contents()->GetBrowserContext());
    params.initially_hidden = c.hidden;
    params.opener_suppressed = c.no_opener;
    std::unique_ptr<WebContents> made = delegate->CreateNewGuestPage(params);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetBrowserContext(), guest->web_contents()->GetBrowserContext());
    EXPECT_EQ(made->IsVisible(), c.visible);
    // No window shows the embedder: no parent view.
    EXPECT_EQ(made->parent_native_view(), 0u);
  }
  // Once the embedder is gone the guest opens nothing.
  embedder->Destroy();
  RunUntilIdle();
  WebContents::CreateParams params(guest->web_contents()->GetBrowserContext());
  EXPECT_EQ(delegate->CreateNewGuestPage(params), nullptr);
  guest->Destroy();
}

}  // namespace
}  // namespace brivanel
