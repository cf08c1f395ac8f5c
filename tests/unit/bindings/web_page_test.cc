// The page object: its kinds and ids, lookups over the registry, its
// wrapper's template, the owner window link and throttling source, the
// weakly held embedder, ending it (at once, posted, or from inside its
// own notices and events), and its platform page's events on its wrapper.
#include "browser/api/page/web_page.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <v8.h>

#include "browser/api/window/top_level_window_names.h"
#include "browser/api/page/web_page_event_names.h"
#include "browser/api/page/web_page_events.h"
#include "browser/api/page/web_page_names.h"
#include "browser/browser_client.h"
#include "browser/net/protocol_loader.h"
#include "browser/net/scheme_handler_table.h"
#include "browser/page/page_services.h"
#include "browser/session_context.h"
#include "browser/ui/names.h"
#include "browser/ui/owner_window_link.h"
#include "common/api/event_emitter_module.h"
#include "common/app_paths.h"
#include "common/bindings/names.h"
#include "common/node/names.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/base/run_loop.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/thread_pool.h"
#include "platform/base/url.h"
#include "platform/binding/converter.h"
#include "platform/base/command_line.h"
#include "platform/content/content_client.h"
#include "platform/content/content_paths.h"
#include "platform/content/frame_tree.h"
#include "platform/content/names.h"
#include "platform/content/render_process_host.h"
#include "platform/content/scripted_renderer.h"
#include "platform/net/net_errors.h"
#include "tests/unit/bindings/script_test_environment.h"
#include "tests/unit/browser/recording_host_window.h"
#include "tools/vesk/vesk_pack.h"

namespace brivanel {
namespace {

using platform::content::WebContents;

// Quotes a name as a script string literal, for use both as an object key and as a value in built
// source. Nothing is escaped, so it fits names that hold no quote or backslash.
std::string Key(std::string_view key) { return "'" + std::string(key) + "'"; }

// Base fixture for page tests. Each test has its own session data directory and destroys its
// sessions at the end, although Make uses one partition name throughout.
class WebPageTest : public test::ScriptTest {
 protected:
  void SetUp() override {
    CHECK(user_data_.CreateUniqueTempDir());
    platform::base::PathService::Override(DIR_SESSION_DATA, user_data_.GetPath());
    // In Node.js the prototype of process's own prototype is EventEmitter.prototype. Page wrappers
    // need it to have page.on, so it is stored before the first wrapper is made.
    StoreEventEmitterPrototype(
        isolate(), Run("Object.getPrototypeOf(Object.getPrototypeOf(process))").As<v8::Object>());
  }
  void TearDown() override {
    // Order matters: Destroy may have posted a page's deletion, and those tasks must run while the
    // page's session still exists. The path override goes last, when no session is left to use it.
    RunUntilIdle();
    SessionContext::DestroyAll();
    platform::base::PathService::RemoveOverrideForTests(DIR_SESSION_DATA);
  }

  // A page from options given as script object members, in an in-memory
  // session.
  WebPage* Make(const std::string& members = "") {
    std::string source = "({" + Key(kPartitionOption) + ": 'page-test'";
    if (!members.empty()) source += ", " + members;
    source += "})";
    // The caller gets a plain pointer and ends the page with Destroy. The page then deletes
    // itself, at once or from a posted task, so the pointer must not be used past that.
    return new WebPage(isolate(), ScriptDictionary(isolate(), Run(source).As<v8::Object>()));
  }

  v8::Local<v8::Object> Wrap(WebPage* page) {
    return page->GetOrCreateWrapper(isolate()).ToLocalChecked();
  }

  // `name()` in script calls Destroy on `page`.
  void SetDestroyFunction(const char* name, WebPage* page) {
    // The callback captures nothing, as v8::Function::New takes a plain function pointer, and
    // finds the page through the function's data. That is a raw pointer: script may call the
    // function only while the page is alive.
    SetGlobal(name, v8::Function::New(
                        context(),
                        [](const v8::FunctionCallbackInfo<v8::Value>& info) {
                          static_cast<WebPage*>(info.Data().As<v8::External>()->Value())
                              ->Destroy();
                        },
                        v8::External::New(isolate(), page))
                        .ToLocalChecked());
  }

  std::string Text(std::string_view expression) {
    return platform::binding::V8ToString(isolate(), Run(expression));
  }

  platform::base::ScopedTempDir user_data_;
};

TEST_F(WebPageTest, KindsFromTheOptions) {
  const std::string offscreen = Key(kOffscreenOption) + ": true";
  // Missing and unknown kinds both fall back to a window page. The transparent column counts for
  // offscreen pages alone, and there '#00000000' is transparent while '#80000000' is not.
  const struct {
    std::string members;
    PageKind kind;
    bool transparent;
  } cases[] = {
      {"", PageKind::kWindow, false},
      {Key(kPageKindOption) + ": " + Key(kPageKindBrowserView), PageKind::kBrowserView, false},
      {Key(kPageKindOption) + ": 'no such kind'", PageKind::kWindow, false},
      // The offscreen option wins over the kind option.
      {Key(kPageKindOption) + ": " + Key(kPageKindWebview) + ", " + offscreen,
       PageKind::kOffscreen, false},
      {offscreen + ", " + Key(kBackgroundColorOption) + ": '#00000000'", PageKind::kOffscreen,
       true},
      {offscreen + ", " + Key(kBackgroundColorOption) + ": '#80000000'", PageKind::kOffscreen,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    WebPage* page = Make(c.members);
    EXPECT_EQ(page->kind(), c.kind);
    EXPECT_EQ(PageKindText(page->kind()), PageKindText(c.kind));
    ASSERT_EQ(page->offscreen_view() != nullptr, c.kind == PageKind::kOffscreen);
    if (page->offscreen_view()) {
      EXPECT_EQ(page->offscreen_view()->transparent(), c.transparent);
      EXPECT_EQ(page->offscreen_view()->web_contents(), page->web_contents());
    }
    ASSERT_NE(page->web_contents(), nullptr);
    EXPECT_EQ(WebPage::FromContents(page->web_contents()), page);
    EXPECT_NE(page->zoom_controller(), nullptr);
    page->Destroy();
  }
}

TEST_F(WebPageTest, OffscreenFramesReachScriptAsImages) {
  WebPage* page = Make(Key(kOffscreenOption) + ": true");
  SetGlobal("page", Wrap(page));
  Run("globalThis.painted = [];"
      "page.on(" + Key(kPagePaintEvent) + ", (event, dirty, image) => "
      "painted.push([dirty.width, image.getSize().width]));");
  platform::content::RenderWidgetHost host{nullptr};
  auto* view = static_cast<OffscreenWidgetView*>(
      page->offscreen_view()->CreateViewForWidget(&host));
  host.SetWidgetView(view);
  // 8 x 6 pixels at 4 bytes each are 192 bytes. The row stride passed below is 8 * 4 = 32, so the
  // rows are packed without padding.
  std::vector<uint8_t> pixels(8 * 6 * 4, 0xFF);
  view->OnFrame(platform::ui::Rect(0, 0, 8, 6),
                platform::content::BitmapView{8, 6, 8 * 4, pixels.data()});
  // The page has no owner window, so its view is 0 x 0: the damage is
  // clipped to nothing, the frame still arrives.
  EXPECT_EQ(Text("JSON.stringify(painted)"), R"([[0,8]])");
  page->Destroy();
}

TEST_F(WebPageTest, IdsAreConsecutiveNeverReusedAndRemovalsWaitForIterations) {
  WebPage* a = Make();
  std::unique_ptr<WebContents> contents = WebContents::Create(WebContents::CreateParams(nullptr));
  WebPage* b = WebPage::FromOrCreate(isolate(), contents.get()).page;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->kind(), PageKind::kRemote);
  EXPECT_EQ(b->GetId(), a->GetId() + 1);
  EXPECT_EQ(WebPage::FromOrCreate(isolate(), contents.get()).page, b);
  EXPECT_EQ(WebPage::FromId(b->GetId()), b);

  // Copied while b is alive, since the lookups below run after its platform page has gone and b
  // must then serve as an address to compare, not be read.
  const int32_t b_id = b->GetId();
  {
    // While the scope lives the registry may not drop an entry under the walk, yet b has to look
    // gone at once: FromId gives null and GetAll leaves it out, while a stays listed.
    WebPageRegistry::IterationScope iteration;
    // A handler ends b's platform page while the pages are being walked.
    for (WebPage* page : WebPage::GetAll())
      if (page == a) contents.reset();
    EXPECT_EQ(WebPage::FromId(b_id), nullptr);
    auto all = WebPage::GetAll();
    EXPECT_EQ(std::count(all.begin(), all.end(), b), 0);
    EXPECT_EQ(std::count(all.begin(), all.end(), a), 1);
  }
  EXPECT_EQ(WebPage::FromId(b_id), nullptr);

  a->Destroy();
  RunUntilIdle();
  WebPage* c = Make();
  // With a at id 1 and b at 2, c gets 3 although both earlier pages are gone: an id that script
  // may still hold does not come to mean another page.
  EXPECT_EQ(c->GetId(), b_id + 1);
  c->Destroy();
}

TEST_F(WebPageTest, WrapperIsAnEventEmitterThatReportsItsPlatformPageGone) {
  std::unique_ptr<WebContents> contents = WebContents::Create(WebContents::CreateParams(nullptr));
  WebPage::Wrapped wrapped = WebPage::FromOrCreate(isolate(), contents.get());
  ASSERT_FALSE(wrapped.wrapper.IsEmpty());
  SetGlobal("page", wrapped.wrapper);
  Run("globalThis.heard = 0; page.on(" + Key(kPageDestroyedEvent) + ", () => ++heard);");
  EXPECT_EQ(Text("page.constructor.name"), kWebPageClassName);
  EXPECT_EQ(Text("String(page." + std::string(kIsDestroyedMethodName) + "())"), "false");

  // Destroying the platform page fires the event in the same call, so heard is read without
  // running the loop. Page object and wrapper outlast it: script can still ask whether the page is
  // destroyed, and wrapped.page can still give the id that FromId no longer finds.
  contents.reset();
  EXPECT_EQ(Text("String(heard)"), "1");
  EXPECT_EQ(Text("String(page." + std::string(kIsDestroyedMethodName) + "())"), "true");
  EXPECT_EQ(WebPage::FromId(wrapped.page->GetId()), nullptr);
}

TEST_F(WebPageTest, DestroyIsPostedOrAtOnceAndOnlyTheFirstCounts) {
  // A window page survives until the posted task runs.
  WebPage* window = Make();
  auto window_alive = window->GetWeakPtr();
  window->Destroy();
  EXPECT_TRUE(window_alive);
  RunUntilIdle();
  EXPECT_FALSE(window_alive);

  // A webview goes at once, but not from inside its platform page's notice.
  WebPage* webview = Make(Key(kPageKindOption) + ": " + Key(kPageKindWebview));
  auto webview_alive = webview->GetWeakPtr();
  {
    // A notice scope says that the page is being called by its platform page. Deleting it there
    // would pull the object out from under its own caller, so Destroy puts the deletion off even
    // for a webview.
    WebPage::NoticeScope notice(webview);
    webview->Destroy();
    EXPECT_TRUE(webview_alive);
  }
  RunUntilIdle();
  EXPECT_FALSE(webview_alive);

  // Listeners of the page's last events that destroy it again do nothing.
  WebPage* ending = Make(Key(kPageKindOption) + ": " + Key(kPageKindWebview));
  auto ending_alive = ending->GetWeakPtr();
  SetGlobal("page", Wrap(ending));
  SetDestroyFunction("destroyPage", ending);
  // Each listener calls Destroy twice more from within the ending page's own events. heard must
  // hold each name once; a second round of events or a double deletion would show up here.
  Run("globalThis.heard = [];"
      "for (const name of [" + Key(kPageWillDestroyEvent) + ", " + Key(kPageDestroyedEvent) +
      "]) page.on(name, () => { heard.push(name); destroyPage(); destroyPage(); });");
  ending->Destroy();
  EXPECT_FALSE(ending_alive);
  EXPECT_EQ(Text("heard.join()"),
            std::string(kPageWillDestroyEvent) + "," + std::string(kPageDestroyedEvent));
  RunUntilIdle();
}

TEST_F(WebPageTest, OwnerWindowMovesTheLinkAndTheThrottlingSource) {
  WebPage* page = Make();
  test::RecordingHostWindow first, second;
  page->SetOwnerWindow(&first);
  // The move from first to second is made with no null step between, so SetOwnerWindow itself must
  // take the page off the first window's throttling sources.
  page->SetOwnerWindow(&second);
  EXPECT_EQ(OwnerWindowLink::Get(page->web_contents()), &second);
  EXPECT_TRUE(first.throttling_sources().empty());
  ASSERT_EQ(second.throttling_sources().size(), 1u);
  EXPECT_EQ(second.throttling_sources()[0], page);
  page->SetOwnerWindow(nullptr);
  EXPECT_EQ(OwnerWindowLink::Get(page->web_contents()), nullptr);
  EXPECT_TRUE(second.throttling_sources().empty());

  // The window goes first: nothing is left to remove the page from.
  auto third = std::make_unique<test::RecordingHostWindow>();
  page->SetOwnerWindow(third.get());
  // The page must notice that its window has gone: its pointer and the link both read null, and
  // the SetOwnerWindow(nullptr) below then has no dead window to reach for.
  third.reset();
  EXPECT_EQ(page->owner_window(), nullptr);
  EXPECT_EQ(OwnerWindowLink::Get(page->web_contents()), nullptr);
  page->SetOwnerWindow(nullptr);
  page->Destroy();
}

TEST_F(WebPageTest, GuestFollowsItsEmbeddersWindowAndOutlivesIt) {
  WebPage* embedder = Make();
  test::RecordingHostWindow window;
  embedder->SetOwnerWindow(&window);
  // The embedder option takes a script object, so the embedder's wrapper is made a global that the
  // guest's options can name.
  SetGlobal("embedder", Wrap(embedder));
  WebPage* guest = Make(Key(kPageKindOption) + ": " + Key(kPageKindWebview) + ", " +
                        Key(kEmbedderOption) + ": embedder");
  EXPECT_EQ(guest->embedder(), embedder);
  ASSERT_NE(guest->guest_delegate(), nullptr);
  EXPECT_EQ(guest->guest_delegate()->embedder(), embedder->web_contents());
  EXPECT_EQ(guest->owner_window(), &window);

  // The embedder is a window page, whose deletion is posted, so the loop runs before the weak link
  // is checked. The guest stays alive with a null embedder, both on the page and on its guest
  // delegate.
  embedder->Destroy();
  RunUntilIdle();
  EXPECT_EQ(guest->embedder(), nullptr);
  EXPECT_EQ(guest->guest_delegate()->embedder(), nullptr);
  guest->Destroy();
}

TEST_F(WebPageTest, AcceptLanguagesStartWithTheLocaleOnce) {
  const std::string old_locale = BrowserClient::GetApplicationLocale();
  const char* old_all = getenv("LC_ALL");
  const char* old_language = getenv("LANGUAGE");
  // setenv may invalidate what getenv returned, so the texts are copied first. The old pointers
  // are used below just for whether they were null, since an unset variable and an empty one are
  // restored differently.
  const std::string saved_all = old_all ? old_all : "", saved_language = old_language ? old_language : "";
  setenv("LC_ALL", "de_AT.UTF-8", 1);
  BrowserClient::SetApplicationLocale("de-AT");
  // Underscores become hyphens, and the application's locale leads the list without being
  // repeated: fr:de_AT:it gives de-AT,fr,it and not de-AT,fr,de-AT,it.
  const struct {
    const char* language;
    const char* expected;
  } cases[] = {{"de_AT", "de-AT"}, {"fr:de_AT:it", "de-AT,fr,it"}};
  for (const auto& c : cases) {
    setenv("LANGUAGE", c.language, 1);
    WebPage* page = Make();
    EXPECT_EQ(page->web_contents()->GetRendererPrefs().accept_languages, c.expected);
    page->Destroy();
  }
  BrowserClient::SetApplicationLocale(old_locale);
  old_all ? setenv("LC_ALL", saved_all.c_str(), 1) : unsetenv("LC_ALL");
  old_language ? setenv("LANGUAGE", saved_language.c_str(), 1) : unsetenv("LANGUAGE");
}

// Pages whose documents come from the scripted renderer; script listeners
// record what the wrapper hears in one list.
class WebPageEventsOnWrapperTest : public WebPageTest {
 protected:
  void SetUp() override {
    WebPageTest::SetUp();
    old_factory_ =
        platform::content::RenderProcessHost::SetRendererBackendFactory(renderers_.GetFactory());
    platform::content::DocumentScript main;
    main.title = "T";
    main.children = {{"f", kSub}};
    renderers_.SetScript(kMain, main);
  }
  void TearDown() override {
    // The base goes first: it runs the posted deletions and destroys the sessions while the
    // scripted factory is still installed. The factory is then taken out before renderers_, which
    // it came from, is destroyed with the fixture.
    WebPageTest::TearDown();
    platform::content::RenderProcessHost::SetRendererBackendFactory(std::move(old_factory_));
  }

  // Puts the page's wrapper in `page` and a listener pushing each event's
  // name to `heard` for every name in `names`; `then` runs in each listener
  // with the event's name `n`, its event object `e` and arguments `args`.
  void Listen(WebPage* page, const std::vector<std::string_view>& names,
              const std::string& then = "") {
    SetGlobal("page", Wrap(page));
    std::string list;
    for (std::string_view name : names) list += (list.empty() ? "" : ", ") + Key(name);
    // The Set gives a name that is listed twice one listener, so its event is not recorded double.
    // The quit listeners are added last: emitters call listeners in the order they were added, so
    // an event is recorded before it ends the wait. quit is looked up when called, so it can be
    // set after Listen.
    Run("globalThis.heard = [];"
        "for (const n of new Set([" + list + "]))"
        "  page.on(n, (e, ...args) => { heard.push(n); " + then + " });"
        "for (const n of [" + Key(kPageStopLoadingEvent) + ", " + Key(kPageDestroyedEvent) + "])"
        "  page.on(n, () => quit());");
  }

  // Runs the loop until the page stops loading or is destroyed: the
  // renderer's answers arrive while the loop waits.
  void RunUntilQuit() {
    // quit is set after the load was started, so the event that ends the wait has to come from a
    // later task; one given inside the load call would be missed and the loop would not end.
    platform::base::RunLoop loop;
    SetQuitGlobal(&loop);
    loop.Run();
    // The loop dies with this function, while the listeners stay on the page and a later Destroy
    // gives the destroyed event. An empty quit keeps them from ending a loop that is gone.
    Run("globalThis.quit = () => {};");
  }

  static constexpr char kSub[] = "data:text/html,sub";
  static constexpr char kMain[] = "data:text/html,<title>T</title><iframe name=f src=s.html>";
  platform::content::ScriptedRendererFactory renderers_;
  platform::content::RendererBackendFactory old_factory_;
};

std::string Joined(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::string_view name : names) out += (out.empty() ? "" : ",") + std::string(name);
  return out;
}

TEST_F(WebPageEventsOnWrapperTest, OneListOfEventsForAPageWithATitleAndAChildFrame) {
  WebPage* page = Make();
  // The exact order on the wrapper. Several names come twice: once for the main frame and once for
  // the child, and the title once for the new document and once for its own title.
  const std::vector<std::string_view> expected = {
      kPageStartLoadingEvent,      kPageStartNavigationEvent,   kPageFrameCreatedEvent,
      kPageEntryCommittedEvent,    kPageFrameNavigatedEvent,    kPageNavigatedEvent,
      kPageTitleEvent,             kPageTitleEvent,             kPageFrameCreatedEvent,
      kPageStartNavigationEvent,   kPageDocumentReadyEvent,     kPageFrameNavigatedEvent,
      kPageFrameLoadFinishedEvent, kPageFrameLoadFinishedEvent, kPageLoadFinishedEvent,
      kPageStopLoadingEvent,
  };
  // The start events' objects carry the navigation; the title events
  // carry the title and whether it was set explicitly.
  Listen(page, expected,
         "if (n === " + Key(kPageStartNavigationEvent) + ") heard.push(e." +
             std::string(kNavigationMainFrameKey) + " + '@' + (e." +
             std::string(kNavigationUrlKey) + " === args[0]));"
         "if (n === " + Key(kPageTitleEvent) + ") heard.push(args.join('/'));");
  ASSERT_TRUE(LoadUrlInPage(page->web_contents(), page, kMain, {}));
  RunUntilQuit();

  std::vector<std::string_view> with_details;
  // Adds the detail entry the listener pushes after each start navigation. The first of these is
  // the second event, so the list then holds 2 entries and the main frame's text is chosen; by the
  // second one the list is longer and the child's text is used.
  for (std::string_view name : expected) {
    with_details.push_back(name);
    if (name == kPageStartNavigationEvent)
      with_details.push_back(with_details.size() < 3 ? "true@true" : "false@true");
  }
  std::string want = Joined(with_details);
  // The first title is the new document's empty one, then the document's.
  const std::string title = std::string(kPageTitleEvent) + ",";
  // The two title entries are neighbours: find takes the first, whose empty title gives /true, and
  // rfind takes the last, which gives T/true. Name and comma are matched together, so the detail
  // is put in after the separator.
  want.replace(want.find(title), title.size(), title + "/true,");
  want.replace(want.rfind(title), title.size(), title + "T/true,");
  EXPECT_EQ(Text("heard.join()"), want);
  page->Destroy();
}

TEST_F(WebPageEventsOnWrapperTest, AListenerThatDestroysThePageEndsTheNoticesEvents) {
  // A webview is deleted at once outside its notices: from inside one the
  // deletion waits, and the page says nothing more of the load.
  WebPage* page = Make(Key(kPageKindOption) + ": " + Key(kPageKindWebview));
  auto alive = page->GetWeakPtr();
  SetDestroyFunction("destroyPage", page);
  // Listens for the whole load and for the page's end, so an event given after the destroying
  // listener would show up. Inside that listener the page must still say it is not destroyed,
  // since the deletion waits for the notice to finish.
  Listen(page,
         {kPageStartLoadingEvent, kPageStartNavigationEvent, kPageFrameCreatedEvent,
          kPageEntryCommittedEvent, kPageFrameNavigatedEvent, kPageNavigatedEvent,
          kPageWebviewCommitEvent, kPageTitleEvent, kPageDocumentReadyEvent,
          kPageFrameLoadFinishedEvent, kPageLoadFinishedEvent, kPageStopLoadingEvent,
          kPageWillDestroyEvent, kPageDestroyedEvent},
         "if (n === " + Key(kPageFrameNavigatedEvent) +
             ") { destroyPage(); heard.push(String(page." +
             std::string(kIsDestroyedMethodName) + "())); }");
  ASSERT_TRUE(LoadUrlInPage(page->web_contents(), page, kMain, {}));
  // The load does not get as far as its stop event; the destroyed event ends this wait.
  RunUntilQuit();
  EXPECT_FALSE(alive);
  EXPECT_EQ(Text("heard.join()"),
            Joined({kPageStartLoadingEvent, kPageStartNavigationEvent, kPageFrameCreatedEvent,
                    kPageEntryCommittedEvent, kPageFrameNavigatedEvent, "false",
                    kPageWillDestroyEvent, kPageDestroyedEvent}));
}


TEST_F(WebPageEventsOnWrapperTest, ObserverNoticesReachTheWrapperWithTheirArguments) {
  using platform::content::FaviconIconType;
  auto icon = [](const char* url, FaviconIconType type = FaviconIconType::kFavicon) {
    platform::content::FaviconURL f;
    f.icon_url = platform::base::Url(url);
    f.icon_type = type;
    return f;
  };
  platform::content::DocumentScript icons;
  // Given out of order, with one address twice and a touch icon among them: the event must carry
  // a, then b, once each, and no touch icon.
  icons.favicons = {icon("https://b/f.ico"), icon("https://a/f.ico"), icon("https://b/f.ico"),
                    icon("https://a/t.png", FaviconIconType::kTouchIcon)};
  renderers_.SetScript("data:,icons", icons);
  platform::content::DocumentScript touch;
  touch.favicons = {icon("https://a/t.png", FaviconIconType::kTouchIcon)};
  renderers_.SetScript("data:,touch", touch);
  platform::content::DocumentScript themed;
  themed.theme_color = 0xFF112233u;
  renderers_.SetScript("data:,themed", themed);

  WebPage* page = Make();
  // Each recorded event adds its name and its arguments as JSON. The audio event has no arguments,
  // its state being on the event object, so that one adds a third entry such as audible=true.
  Listen(page,
         {kPageFaviconEvent, kPageThemeColorEvent, kPageAudioStateEvent, kPageMediaStartedEvent,
          kPageMediaPausedEvent, kPageRenderViewDeletedEvent, kPageCurrentRenderViewDeletedEvent},
         "heard.push(JSON.stringify(args));"
         "if (n === " + Key(kPageAudioStateEvent) + ") heard.push('audible=' + e." +
             std::string(kPageAudibleKey) + ");");
  WebContents* contents = page->web_contents();
  auto load = [&](const char* url) {
    // An ASSERT in a lambda leaves just the lambda, not the test; a failed load is reported here
    // and the case goes on to its own check.
    ASSERT_TRUE(LoadUrlInPage(contents, page, url, {}));
    RunUntilQuit();
  };
  auto process = [&] {
    return std::to_string(contents->GetPrimaryMainFrame()->GetProcess()->GetID());
  };
  std::string old_process;
  // act and heard are functions so that they run in turn on one page: each case starts from the
  // document the one before left, and heard may depend on what act stored. The order of the rows
  // is part of the test.
  const struct {
    const char* what;
    std::function<void()> act;
    std::function<std::string()> heard;
  } cases[] = {
      {"plain favicons, sorted, once", [&] { load("data:,icons"); },
       [] { return Joined({kPageFaviconEvent}) + R"(,[["https://a/f.ico","https://b/f.ico"]])"; }},
      {"touch icons only", [&] { load("data:,touch"); },
       [] { return Joined({kPageFaviconEvent}) + ",[[]]"; }},
      {"a theme colour", [&] { load("data:,themed"); },
       [] { return Joined({kPageThemeColorEvent}) + R"(,["#112233"])"; }},
      {"no theme colour",
       [&] {
         load("data:,plain");
         // Sent by hand after the load. One event in all is expected, so loading a document with
         // no colour must not give a second one.
         page->event_router()->DidChangeThemeColor();
       },
       [] { return Joined({kPageThemeColorEvent}) + ",[null]"; }},
      {"audible, then not",
       [&] {
         contents->SetAudible(true);
         contents->SetAudible(false);
       },
       [] {
         const std::string audio = Joined({kPageAudioStateEvent}) + ",[],";
         return audio + "audible=true," + audio + "audible=false";
       }},
      {"media playing, then not",
       [&] {
         contents->SetMediaPlaying(true);
         contents->SetMediaPlaying(false);
       },
       [] {
         return Joined({kPageMediaStartedEvent}) + ",[]," + Joined({kPageMediaPausedEvent}) +
                ",[]";
       }},
      {"a view left behind by a cross-site load",
       [&] {
         // Kept before the load: the event names the process of the view left behind, and by then
         // process() would give the new one.
         old_process = process();
         load("foo:bar");
       },
       [&] { return Joined({kPageRenderViewDeletedEvent}) + ",[" + old_process + "]"; }},
      {"the current view",
       [&] { page->event_router()->RenderViewDeleted(contents->GetRenderViewHost()); },
       [&] {
         // A deleted view that is the page's current one gives two events, the general one first,
         // both with the same process id; the case before had the general one alone.
         return Joined({kPageRenderViewDeletedEvent}) + ",[" + process() + "]," +
                Joined({kPageCurrentRenderViewDeletedEvent}) + ",[" + process() + "]";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Run("heard.length = 0;");
    c.act();
    EXPECT_EQ(Text("heard.join()"), c.heard());
  }
  page->Destroy();
}

TEST_F(WebPageEventsOnWrapperTest, BackgroundsByKindAndColour) {
  const std::string webview = Key(kPageKindOption) + ": " + Key(kPageKindWebview);
  const struct {
    std::string members;
    // No colour means the kind's default: opaque for a window page, transparent for a browser view
    // and for a webview, unless the webview's background option is false.
    std::optional<uint32_t> color;
    // The page's colour, the view's and the content's are checked apart, because 0x80FFFFFF is
    // kept as it is for page and content but gives a view of 0.
    uint32_t page, view, content;
  } cases[] = {
      {"", std::nullopt, WebPage::kOpaqueBackground, WebPage::kOpaqueBackground,
       WebPage::kOpaqueBackground},
      {Key(kPageKindOption) + ": " + Key(kPageKindBrowserView), std::nullopt, 0u, 0u, 0u},
      {webview, std::nullopt, 0u, 0u, 0u},
      {webview + ", " + Key(kGuestBackgroundOption) + ": false", std::nullopt,
       WebPage::kOpaqueBackground, WebPage::kOpaqueBackground, WebPage::kOpaqueBackground},
      // Half-transparent: the view itself stays transparent.
      {"", 0x80FFFFFFu, 0x80FFFFFFu, 0u, 0x80FFFFFFu},
      {"", 0xFF102030u, 0xFF102030u, 0xFF102030u, 0xFF102030u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members + " " + std::to_string(c.color.value_or(1)));
    WebPage* page = Make(c.members);
    // Records no event, but still adds the listeners that end RunUntilQuit.
    Listen(page, {});
    ASSERT_TRUE(LoadUrlInPage(page->web_contents(), page, "about:blank", {}));
    RunUntilQuit();
    page->SetBackgroundColor(c.color);
    platform::content::RenderWidgetHostView* view =
        page->web_contents()->GetPrimaryMainFrame()->GetView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(page->web_contents()->GetPageBaseBackgroundColor(), c.page);
    EXPECT_EQ(view->GetBackgroundColor(), c.view);
    EXPECT_EQ(view->GetContentBackgroundColor(), c.content);
    page->Destroy();
    RunUntilIdle();
  }
}

TEST_F(WebPageEventsOnWrapperTest, TabbingPastAnEdgeWrapsInATopLevelPageOnly) {
  const struct {
    std::string members;
    bool load;
    bool wraps;
  } cases[] = {
      {"", true, true},
      {"", false, false},  // no live frame to move the focus in
      {Key(kPageKindOption) + ": " + Key(kPageKindWebview), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members + (c.load ? " loaded" : ""));
    WebPage* page = Make(c.members);
    if (c.load) {
      Listen(page, {});
      ASSERT_TRUE(LoadUrlInPage(page->web_contents(), page, "data:,x", {}));
      RunUntilQuit();
    }
    // The renderer factory keeps its record for the whole test, so this turn's own entries start
    // at this index.
    const size_t before = renderers_.edge_focus().size();
    // True means that the page moved the focus to one of its own edges; false leaves it to the
    // caller. The null source is refused even by a loaded window page.
    EXPECT_EQ(page->TakeFocus(page->web_contents(), false), c.wraps);
    EXPECT_EQ(page->TakeFocus(page->web_contents(), true), c.wraps);
    EXPECT_FALSE(page->TakeFocus(nullptr, false));
    // The focus messages reach the renderer through the loop, so they are compared after it has
    // run: false, then true, in the order of the calls, or none at all.
    RunUntilIdle();
    const std::vector<bool> sent(renderers_.edge_focus().begin() + before,
                                 renderers_.edge_focus().end());
    const std::vector<bool> expected =
        c.wraps ? std::vector<bool>{false, true} : std::vector<bool>();
    EXPECT_EQ(sent, expected);
    page->Destroy();
    RunUntilIdle();
  }
}

TEST_F(WebPageEventsOnWrapperTest, PreferredSizeModeIsOnBeforeLoadingIsSaidToStop) {
  for (bool preferred : {false, true}) {
    SCOPED_TRACE(preferred);
    WebPage* page = Make(preferred ? Key(kPreferredSizeModePreference) + ": true" : "");
    // Reads the flag from script at the moment of the event. Asking after RunUntilQuit would not
    // tell whether the mode was on before or after the stop event was given.
    SetGlobal("preferredSizeMode",
              v8::Function::New(
                  context(),
                  [](const v8::FunctionCallbackInfo<v8::Value>& info) {
                    auto* contents = static_cast<WebContents*>(
                        info.Data().As<v8::External>()->Value());
                    info.GetReturnValue().Set(
                        contents->GetRenderViewHost()->IsPreferredSizeModeEnabled());
                  },
                  v8::External::New(isolate(), page->web_contents()))
                  .ToLocalChecked());
    Listen(page, {kPageStopLoadingEvent}, "heard.push(String(preferredSizeMode()));");
    ASSERT_TRUE(LoadUrlInPage(page->web_contents(), page, "data:,x", {}));
    RunUntilQuit();
    EXPECT_EQ(Text("heard.join()"),
              Joined({kPageStopLoadingEvent}) + "," + (preferred ? "true" : "false"));
    page->Destroy();
    RunUntilIdle();
  }
}

// Bodies come from the session's own factories, through the runtime's
// browser client: files (also inside an archive) and the application's
// schemes.
class WebPageSchemesTest : public WebPageEventsOnWrapperTest {
 protected:
  void SetUp() override {
    WebPageEventsOnWrapperTest::SetUp();
    ASSERT_TRUE(files_.CreateUniqueTempDir());
    // Files are read on the pool.
    if (!platform::base::ThreadPool::Get()) {
      // A pool may already be running in this binary; one is started just when there is none, and
      // own_pool_ remembers that TearDown has to shut it down.
      platform::base::ThreadPool::StartDefault(2);
      own_pool_ = true;
    }
    old_client_ = platform::content::GetContentBrowserClient();
    platform::content::internal::SetContentBrowserClient(&client_);
  }
  void TearDown() override {
    // client_ is a member, so the old client goes back in before the fixture dies. The pool stops
    // last, after the base has run the loop empty and destroyed the sessions that read files on
    // it.
    platform::content::internal::SetContentBrowserClient(old_client_);
    WebPageEventsOnWrapperTest::TearDown();
    if (own_pool_) platform::base::ThreadPool::ShutdownDefault();
  }

  platform::base::FilePath Write(std::string_view relative, std::string_view contents) {
    platform::base::FilePath path = files_.GetPath().Append(relative);
    EXPECT_TRUE(platform::base::CreateDirectory(path.DirName()));
    EXPECT_TRUE(platform::base::WriteFile(path, contents));
    return path;
  }
  std::string FileUrl(const platform::base::FilePath& path) {
    return platform::base::FilePathToFileUrl(path).spec();
  }

  // A string handler answering every request with the same document.
  void RegisterStringHandler(WebPage* page, std::string_view scheme) {
    ASSERT_NE(page->browser_context(), nullptr);
    page->browser_context()->scheme_handlers()->RegisterProtocol(
        HandlerKind::kString, scheme,
        platform::base::BindRepeating(
            [](v8::Isolate* isolate, const platform::net::ResourceRequest&,
               ProtocolAnswerCallback answer) {
              // StringToV8 gives a local handle, which needs this scope. The answer leaves the
              // scope with a handle of its own, set by Reset, so the document text lives on until
              // it is read.
              v8::HandleScope scope(isolate);
              ProtocolAnswer document;
              document.isolate = isolate;
              document.has_value = true;
              document.value.Reset(isolate, platform::binding::StringToV8(isolate, "<p>app</p>"));
              std::move(answer).Run(std::move(document));
            },
            isolate()));
  }

  // The page's warnings go to its process object, which the test's plain
  // Node.js environment does not route: a second router on the same
  // platform page records the warnings the page's own router gives.
  class WarningSink : public PageEventSink {
   public:
    bool EmitPageEvent(std::string_view, const PageEventArgs&) override { return false; }
    bool EmitPageNavigationEvent(std::string_view, const NavigationEventInfo&) override {
      return false;
    }
    void EmitAudioStateEvent(bool) override {}
    // The one call this sink keeps. The others are dropped, so a second router on the page does
    // not double the events script hears.
    void EmitLoadWarning(const std::string& message) override { warnings.push_back(message); }
    std::vector<std::string> warnings;
  };

  // The runtime's client with one throttle hook: every navigation meets a
  // throttle giving `verdict` at `stage` (0 start, 1 redirect, 2 response).
  class ThrottlingClient : public BrowserClient {
   public:
    std::vector<std::unique_ptr<platform::content::NavigationThrottle>>
    CreateThrottlesForNavigation(platform::content::NavigationHandle* handle) override {
      // Asks the client for stage and verdict at each call and holds no copy, so a test can set
      // both on client_ up to the time a navigation reaches the stage. The client must outlive the
      // throttle.
      class Throttle : public platform::content::NavigationThrottle {
       public:
        Throttle(platform::content::NavigationHandle* handle, const ThrottlingClient* client)
            : NavigationThrottle(handle), client_(client) {}
        Result WillStartRequest() override { return At(0); }
        Result WillRedirectRequest() override { return At(1); }
        Result WillProcessResponse() override { return At(2); }

       private:
        // Stages other than the chosen one get a default Result, which lets the navigation go on.
        // With stage 2 the start and redirect calls pass and the response is what gets the
        // verdict.
        Result At(int stage) const { return stage == client_->stage ? client_->verdict : Result(); }
        const ThrottlingClient* client_;
      };
      std::vector<std::unique_ptr<platform::content::NavigationThrottle>> throttles;
      throttles.push_back(std::make_unique<Throttle>(handle, this));
      return throttles;
    }
    platform::content::NavigationThrottle::Result verdict;
    int stage = 0;
  };

  platform::base::ScopedTempDir files_;
  ThrottlingClient client_;
  platform::content::ContentBrowserClient* old_client_ = nullptr;
  bool own_pool_ = false;
};

TEST_F(WebPageSchemesTest, EachSchemeCommitsOrFailsWithItsCode) {
  Write("app/index.html", "<p>packed</p>");
  vesk_tool::PackOptions pack;
  pack.source = files_.GetPath().Append("app");
  pack.output = files_.GetPath().Append("app.vesk");
  pack.block_size = 4096;
  // Pack returns an error text, empty on success. The archive is then used like a folder:
  // app.vesk/index.html names the packed file.
  ASSERT_EQ(vesk_tool::Pack(pack), "");
  const platform::base::FilePath locked = Write("locked.html", "<p>locked</p>");
  ASSERT_EQ(chmod(locked.value().c_str(), 0), 0);

  using platform::net::ErrorToShortString;
  // A success shows the frame-navigated event's status and text; a
  // failure its error page's event, the warning and the load failure.
  auto failed = [](int code) {
    const std::string error = std::to_string(code) + "/" + std::string(ErrorToShortString(code));
    return Joined({kPageNavigationFailedEvent}) + "," + error + "," +
           Joined({kPageLoadFailedEvent}) + "," + error;
  };
  auto warning = [](const std::string& url, int code) {
    return std::string(kLoadFailedWarningPrefix) + url +
           std::string(kLoadFailedWarningSeparator) + std::string(ErrorToShortString(code));
  };
  const std::string navigated = Joined({kPageFrameNavigatedEvent}) + ",";
  const std::string folder_file = FileUrl(Write("page.html", "<p>folder</p>"));
  const std::string packed = FileUrl(pack.output.Append("index.html"));
  const std::string missing = FileUrl(files_.GetPath().Append("missing.html"));
  const std::string unreadable = FileUrl(locked);
  // about:blank has no response, which shows as status -1 with an empty text; data, file, archive
  // and application documents all report 200/OK. Rows that leave warning out expect none.
  const struct {
    std::string url;
    std::string heard;
    std::string body;     // empty: none
    std::string warning;  // empty: none
    bool skip = false;
  } cases[] = {
      {"about:blank", navigated + "-1/", ""},
      {"data:text/html,<b>hi</b>", navigated + "200/OK", "<b>hi</b>"},
      {folder_file, navigated + "200/OK", "<p>folder</p>"},
      {packed, navigated + "200/OK", "<p>packed</p>"},
      {"brivanel-app://doc/index.html", navigated + "200/OK", "<p>app</p>"},
      {missing, failed(platform::net::ERR_FILE_NOT_FOUND), "",
       warning(missing, platform::net::ERR_FILE_NOT_FOUND)},
      // Root reads any file.
      {unreadable, failed(platform::net::ERR_ACCESS_DENIED), "",
       warning(unreadable, platform::net::ERR_ACCESS_DENIED), geteuid() == 0},
      {"foo:bar", failed(platform::net::ERR_UNKNOWN_URL_SCHEME), "",
       warning("foo:bar", platform::net::ERR_UNKNOWN_URL_SCHEME)},
  };
  for (const auto& c : cases) {
    if (c.skip) continue;
    SCOPED_TRACE(c.url);
    WebPage* page = Make();
    RegisterStringHandler(page, "brivanel-app");
    // The frame-navigated event carries its status from args[1] on, the two failure events their
    // code from args[0] on.
    Listen(page, {kPageNavigationFailedEvent, kPageLoadFailedEvent, kPageFrameNavigatedEvent},
           // Status code and text, or error code and text.
           "const at = n === " + Key(kPageFrameNavigatedEvent) + " ? 1 : 0;"
           "heard.push(args[at] + '/' + args[at + 1]);");
    // Declared before the router that writes to it, so it outlives that router. The router in turn
    // is reset before the page goes, since it observes the page's platform page.
    WarningSink warnings;
    auto router = std::make_unique<PageEventRouter>(page->web_contents(), &warnings);
    ASSERT_TRUE(LoadUrlInPage(page->web_contents(), page, c.url, {}));
    RunUntilQuit();
    EXPECT_EQ(Text("heard.join()"), c.heard);
    if (!c.body.empty()) EXPECT_EQ(renderers_.bodies().at(c.url), c.body);
    EXPECT_EQ(warnings.warnings,
              c.warning.empty() ? std::vector<std::string>() : std::vector<std::string>{c.warning});
    router.reset();
    page->Destroy();
    RunUntilIdle();
  }
}


TEST_F(WebPageSchemesTest, ThrottlesCancelOrBlockWithAnErrorPage) {
  using Action = platform::content::NavigationThrottle::Action;
  using platform::net::ErrorToShortString;
  const std::string url = "data:text/html,<p>x</p>";
  auto error = [](int code) {
    return std::to_string(code) + "/" + std::string(ErrorToShortString(code));
  };
  const std::string failed = Joined({kPageNavigationFailedEvent}) + ",";
  const std::string load_failed = Joined({kPageLoadFailedEvent}) + ",";
  // Cancelling leaves no trace in script, at the start or at the response. Blocking commits an
  // error page and gives the failed-navigation event; the failed load and the warning follow for
  // each code here except ERR_ABORTED.
  const struct {
    Action action;
    int code;
    int stage;
    std::string heard;
    bool warned;
  } cases[] = {
      // Cancelled: nothing commits, so no event tells of it.
      {Action::kCancel, 0, 0, "", false},
      {Action::kCancel, 0, 2, "", false},
      // Blocked: an error page; an aborted one is neither warned of nor a
      // failed load.
      {Action::kBlockRequest, platform::net::ERR_ABORTED, 0,
       failed + error(platform::net::ERR_ABORTED), false},
      {Action::kBlockRequest, platform::net::ERR_BLOCKED_BY_CLIENT, 0,
       failed + error(platform::net::ERR_BLOCKED_BY_CLIENT) + "," + load_failed +
           error(platform::net::ERR_BLOCKED_BY_CLIENT),
       true},
      {Action::kBlockRequest, platform::net::ERR_BLOCKED_BY_RESPONSE, 2,
       failed + error(platform::net::ERR_BLOCKED_BY_RESPONSE) + "," + load_failed +
           error(platform::net::ERR_BLOCKED_BY_RESPONSE),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.action)) + " " + std::to_string(c.code) +
                 " at " + std::to_string(c.stage));
    client_.verdict = {c.action, c.code};
    client_.stage = c.stage;
    WebPage* page = Make();
    Listen(page, {kPageNavigationFailedEvent, kPageLoadFailedEvent, kPageFrameNavigatedEvent,
                  kPageNavigatedEvent},
           "if (n !== " + Key(kPageNavigatedEvent) + ") heard.push(args[0] + '/' + args[1]);");
    WarningSink warnings;
    auto router = std::make_unique<PageEventRouter>(page->web_contents(), &warnings);
    // A navigation cancelled as it starts ends inside the load call.
    Run("globalThis.quit = () => {};");
    ASSERT_TRUE(LoadUrlInPage(page->web_contents(), page, url, {}));
    // A navigation that has ended inside the load call has given its stop event already, and
    // waiting for another would hang. The others go on and need the loop.
    if (page->web_contents()->IsLoading()) RunUntilQuit();
    EXPECT_EQ(Text("heard.join()"), c.heard);
    EXPECT_EQ(warnings.warnings.size(), c.warned ? 1u : 0u);
    const bool committed = c.action == Action::kBlockRequest;
    // A blocked navigation commits under the requested address as one entry; a cancelled one
    // leaves the new page with no entry and an empty address. Either way the requested document's
    // body does not reach the renderer.
    EXPECT_EQ(page->web_contents()->GetLastCommittedURL().spec(), committed ? url : "");
    EXPECT_EQ(page->web_contents()->GetController().GetEntryCount(), committed ? 1 : 0);
    EXPECT_EQ(renderers_.bodies().count(url), 0u);
    router.reset();
    page->Destroy();
    RunUntilIdle();
  }
}

// The switches the runtime's browser client gives the renderers of a page's
// frames: a renderer started for a sub frame runs sandboxed unless the page
// lets Node.js into sub frames, and the frame a process was last announced
// for is what counts.
class WebPageRendererSwitchesTest : public WebPageEventsOnWrapperTest {
 protected:
  // Builds each launching renderer's command line as the child launcher
  // does, then lets the scripted renderer run it.
  class SwitchRecordingBackend : public platform::content::RendererBackend {
   public:
    // Wraps the scripted backend and passes each call on to it; launching is the one place where
    // something is added. The client and the list are borrowed from the fixture and must outlive
    // the backend.
    SwitchRecordingBackend(std::unique_ptr<RendererBackend> inner, BrowserClient* client,
                           std::vector<platform::base::CommandLine>* lines)
        : inner_(std::move(inner)), client_(client), lines_(lines) {}
    void Launch(platform::content::PendingReceiver<platform::content::Renderer> renderer,
                platform::content::PendingRemote<platform::content::RendererHost> host,
                Client* client) override {
      platform::base::CommandLine line{platform::base::FilePath("/proc/self/exe")};
      line.AppendSwitchASCII(platform::content::kProcessTypeSwitch,
                             platform::content::kRendererProcess);
      client_->AppendExtraCommandLineSwitches(&line, 0);
      lines_->push_back(line);
      inner_->Launch(std::move(renderer), std::move(host), client);
    }
    void Kill(int signal) override { inner_->Kill(signal); }
    void BindFrameInterface(int32_t routing_id, std::string name,
                            platform::ipc::PipeHandle pipe) override {
      inner_->BindFrameInterface(routing_id, std::move(name), std::move(pipe));
    }
    void Ping(platform::base::OnceCallback<void(bool)> done) override {
      inner_->Ping(std::move(done));
    }

   private:
    std::unique_ptr<RendererBackend> inner_;
    BrowserClient* const client_;
    std::vector<platform::base::CommandLine>* const lines_;
  };

  void SetUp() override {
    WebPageEventsOnWrapperTest::SetUp();
    platform::content::RegisterPathProvider();
    old_client_ = platform::content::GetContentBrowserClient();
    platform::content::internal::SetContentBrowserClient(&client_);
    // The base SetUp has put the plain scripted factory in and kept the one before it. This call
    // wraps the scripted factory; the one it returns is not needed, as the base TearDown restores
    // the first.
    platform::content::RenderProcessHost::SetRendererBackendFactory(platform::base::BindRepeating(
        [](platform::content::RendererBackendFactory inner, BrowserClient* client,
           std::vector<platform::base::CommandLine>* lines)
            -> std::unique_ptr<platform::content::RendererBackend> {
          return std::make_unique<SwitchRecordingBackend>(inner.Run(), client, lines);
        },
        renderers_.GetFactory(), &client_, &lines_));
  }
  void TearDown() override {
    platform::content::internal::SetContentBrowserClient(old_client_);
    WebPageEventsOnWrapperTest::TearDown();
  }

  // A page of `preferences` showing the document with one child frame.
  WebPage* Loaded(const std::string& preferences) {
    WebPage* page = Make(preferences);
    Listen(page, {});
    EXPECT_TRUE(LoadUrlInPage(page->web_contents(), page, kMain, {}));
    RunUntilQuit();
    return page;
  }
  static platform::content::RenderFrameHost* MainFrame(WebPage* page) {
    return page->web_contents()->GetPrimaryMainFrame();
  }
  static platform::content::RenderFrameHost* SubFrame(WebPage* page) {
    platform::content::FrameTreeNode* root = page->web_contents()->GetFrameTree()->root();
    return root->child_count() ? root->child_at(0)->current_frame_host() : nullptr;
  }
  bool LastSandboxed() const { return lines_.back().HasSwitch(kEnableSandboxSwitch); }

  BrowserClient client_;
  platform::content::ContentBrowserClient* old_client_ = nullptr;
  std::vector<platform::base::CommandLine> lines_;
};

TEST_F(WebPageRendererSwitchesTest, SubFrameRendererSwitches) {
  const std::string node = Key(kNodeIntegrationPreference) + ": true";
  struct Case {
    std::string preferences;
    // The frames the new process is announced for, in order.
    std::vector<bool> announced_for_sub_frame;
    bool sandboxed;
  };
  // Announced for a sub frame and then for a main frame, the process counts as a main-frame one
  // and runs unsandboxed; the other way round it is sandboxed. The last row is sandboxed although
  // announced for a main frame, because its page has no Node.js preference.
  const Case cases[] = {
      {node, {true}, true},
      {node + ", " + Key(kNodeInSubFramesPreference) + ": true", {true}, false},
      // Announced for a sub frame, then for a main frame: a main-frame process.
      {node, {true, false}, false},
      {node, {false, true}, true},
      // A sandboxed page's renderers are sandboxed whatever they host.
      {"", {false}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preferences + " " + std::to_string(c.announced_for_sub_frame.size()) +
                 (c.announced_for_sub_frame[0] ? " sub" : " main"));
    WebPage* page = Loaded(c.preferences);
    ASSERT_NE(SubFrame(page), nullptr);
    // The main frame's own renderer, announced by the engine as it commits.
    ASSERT_FALSE(lines_.empty());
    EXPECT_EQ(LastSandboxed(), c.preferences.empty());
    EXPECT_FALSE(client_.IsSubFrameProcess(MainFrame(page)->GetProcess()->GetID()));

    int id = 0;
    {
      // A host the test builds itself, so that it can be announced for chosen frames ahead of its
      // launch. It lives in this block because its end is part of the test; the id is copied out
      // for the checks after it.
      platform::content::RenderProcessHost process(page->browser_context(), "data:other");
      id = process.GetID();
      for (bool sub : c.announced_for_sub_frame)
        client_.NotePendingSiteInstance(sub ? SubFrame(page) : MainFrame(page), &process);
      EXPECT_EQ(client_.PendingPageOf(id), page->web_contents());
      EXPECT_EQ(client_.IsSubFrameProcess(id), c.announced_for_sub_frame.back());
      const size_t launched = lines_.size();
      ASSERT_TRUE(process.Init());
      ASSERT_EQ(lines_.size(), launched + 1);
      EXPECT_EQ(LastSandboxed(), c.sandboxed);
      // Exactly one of the two switches is given: a sandboxed renderer has the enabling one, an
      // unsandboxed renderer the one that turns the sandbox off.
      EXPECT_NE(lines_.back().HasSwitch(platform::content::kNoSandboxSwitch), c.sandboxed);
    }
    // Its host gone, nothing of the process is kept.
    EXPECT_EQ(client_.PendingPageOf(id), nullptr);
    EXPECT_FALSE(client_.IsSubFrameProcess(id));
    page->Destroy();
    RunUntilIdle();
  }
}

TEST_F(WebPageRendererSwitchesTest, AProcessKeepsTheLastPageItWasAnnouncedForWhileThatLives) {
  WebPage* first = Loaded("");
  WebPage* second = Loaded("");
  platform::content::RenderProcessHost process(first->browser_context(), "data:shared");
  client_.NotePendingSiteInstance(MainFrame(first), &process);
  client_.NotePendingSiteInstance(MainFrame(second), &process);
  EXPECT_EQ(client_.PendingPageOf(process.GetID()), second->web_contents());
  // A page gone before the process: the process is for no page.
  second->Destroy();
  RunUntilIdle();
  // The process does not fall back to the first page, which is still alive: a later announcement
  // replaces the earlier one, it is not stacked on it.
  EXPECT_EQ(client_.PendingPageOf(process.GetID()), nullptr);
  first->Destroy();
  RunUntilIdle();
  // A host that never launched takes what is kept of it along.
  int id = 0;
  {
    // Init is not called on this host, so no launched renderer's end can clear its record. The
    // host's own destruction at the end of the block has to do it.
    platform::content::RenderProcessHost unlaunched(nullptr, "data:never");
    id = unlaunched.GetID();
    WebPage* page = Loaded("");
    client_.NotePendingSiteInstance(SubFrame(page), &unlaunched);
    EXPECT_TRUE(client_.IsSubFrameProcess(id));
    page->Destroy();
    RunUntilIdle();
  }
  EXPECT_FALSE(client_.IsSubFrameProcess(id));
}

}  // namespace
}  // namespace brivanel
