// A page's zoom controller over its session's zoom levels: the four modes,
// what its observers hear, the default factor on navigations, the page's
// zoom methods and their refusals, and a guest following its embedder.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <v8.h>

#include "browser/api/page/web_page.h"
#include "browser/api/page/web_page_names.h"
#include "browser/page/page_services.h"
#include "browser/page/page_zoom_controller.h"
#include "common/bindings/names.h"
#include "platform/content/browser_context.h"
#include "platform/content/frame_tree.h"
#include "platform/content/host_zoom_map.h"
#include "platform/content/page_zoom.h"
#include "tests/unit/bindings/scripted_page_test.h"

namespace brivanel {
namespace {

namespace content = platform::content;

struct Recorder : ZoomObserver {
  void OnZoomChanged(const ZoomChange& change) override { changes.push_back(change); }
  void OnZoomControllerDestroyed(PageZoomController* controller) override {
    ++destroyed;
    controller->RemoveObserver(this);
  }
  std::vector<ZoomChange> changes;
  int destroyed = 0;
};

class PageZoomTest : public test::ScriptedPageTest {
 protected:
  static PageZoomController* Zoom(WebPage* page) {
    return PageZoomController::FromWebContents(page->web_contents());
  }
  static content::HostZoomMap* Store(WebPage* page) {
    return page->web_contents()->GetBrowserContext()->GetDefaultStoragePartition()->GetHostZoomMap();
  }
  // Loads `url` in `page` and waits for the load to stop.
  void Load(WebPage* page, const std::string& url) {
    platform::base::RunLoop loop;
    SetQuitGlobal(&loop);
    SetGlobal("loading", page->GetOrCreateWrapper(isolate()).ToLocalChecked());
    Run("loading.once('" + std::string(kPageStopLoadingEvent) + "', () => quit());");
    ASSERT_TRUE(LoadUrlInPage(page->web_contents(), page, url, {}));
    loop.Run();
  }
  static void ExpectChange(const ZoomChange& change, double old_level, double new_level,
                           bool temporary, int32_t mode) {
    EXPECT_DOUBLE_EQ(change.old_level, old_level);
    EXPECT_DOUBLE_EQ(change.new_level, new_level);
    EXPECT_EQ(change.temporary, temporary);
    EXPECT_EQ(change.mode, mode);
  }
};

TEST_F(PageZoomTest, ModesDecideWhereTheLevelLives) {
  WebPage* first = LoadedPage();
  WebPage* second = LoadedPage();  // the same host
  PageZoomController* zoom = Zoom(first);
  ASSERT_TRUE(zoom);
  Recorder recorder;
  zoom->AddObserver(&recorder);

  // Default: the host's level, for every page of the host; one notice.
  EXPECT_TRUE(zoom->SetZoomLevel(2));
  EXPECT_DOUBLE_EQ(zoom->GetZoomLevel(), 2);
  EXPECT_DOUBLE_EQ(Zoom(second)->GetZoomLevel(), 2);
  ASSERT_EQ(recorder.changes.size(), 1u);
  ExpectChange(recorder.changes[0], 0, 2, false, 0);
  EXPECT_EQ(recorder.changes[0].contents, first->web_contents());

  // Isolated: this page alone.
  zoom->SetZoomMode(1);
  EXPECT_TRUE(zoom->SetZoomLevel(3));
  EXPECT_DOUBLE_EQ(zoom->GetZoomLevel(), 3);
  EXPECT_DOUBLE_EQ(Zoom(second)->GetZoomLevel(), 2);

  // Manual: the controller's own level; the same level again is no change.
  PageZoomController* manual = Zoom(second);
  Recorder manual_recorder;
  manual->AddObserver(&manual_recorder);
  manual->SetZoomMode(2);
  manual_recorder.changes.clear();
  EXPECT_TRUE(manual->SetZoomLevel(1));
  EXPECT_TRUE(manual->SetZoomLevel(1.0005));
  ASSERT_EQ(manual_recorder.changes.size(), 1u);
  ExpectChange(manual_recorder.changes[0], 2, 1, true, 2);
  EXPECT_DOUBLE_EQ(manual->GetZoomLevel(), 1);

  // Disabled: refused, shown at the default level; then to isolated: one
  // notice, the level before the switch as both levels.
  manual->SetZoomMode(3);
  EXPECT_FALSE(manual->SetZoomLevel(4));
  EXPECT_DOUBLE_EQ(manual->GetZoomLevel(), 0);
  manual_recorder.changes.clear();
  manual->SetZoomMode(1);
  ASSERT_EQ(manual_recorder.changes.size(), 1u);
  ExpectChange(manual_recorder.changes[0], 0, 0, false, 1);

  // Not a level: refused, nothing stored.
  for (double level : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(zoom->SetZoomLevel(level));
    zoom->SetTemporaryZoomLevel(level);
    EXPECT_DOUBLE_EQ(zoom->GetZoomLevel(), 3);
  }
  zoom->RemoveObserver(&recorder);
  manual->RemoveObserver(&manual_recorder);
}

TEST_F(PageZoomTest, OtherHostsAndTheRenderersTemporaryLevel) {
  WebPage* first = LoadedPage();
  WebPage* second = LoadedPage();
  Recorder recorder;
  Zoom(first)->AddObserver(&recorder);
  Store(first)->SetZoomLevelForHost("elsewhere.test", 1);
  EXPECT_TRUE(recorder.changes.empty());
  // The renderer's temporary level: this page only.
  first->SetTemporaryZoomLevel(-1);
  EXPECT_DOUBLE_EQ(first->GetZoomLevel(), -1);
  EXPECT_DOUBLE_EQ(second->GetZoomLevel(), 0);
  ASSERT_FALSE(recorder.changes.empty());
  ExpectChange(recorder.changes.back(), 0, -1, true, 0);
  Zoom(first)->RemoveObserver(&recorder);
}

TEST_F(PageZoomTest, NavigationsApplyTheDefaultFactorAndResetTheMode) {
  WebPage* page = LoadedPage();
  PageZoomController* zoom = Zoom(page);
  // No factor: the store's level of each new host (none: the default).
  Load(page, "data:text/html,plain");
  EXPECT_DOUBLE_EQ(zoom->GetZoomLevel(), 0);
  // A factor of 1.5 on a host with no level of its own.
  zoom->SetDefaultZoomFactor(1.5);
  Load(page, "data:text/html,fresh");
  EXPECT_NEAR(page->GetZoomFactor(), 1.5, 1e-9);
  // A host with a level keeps it.
  Store(page)->SetZoomLevelForHost("data:text/html,kept", 2);
  Load(page, "data:text/html,kept");
  EXPECT_DOUBLE_EQ(zoom->GetZoomLevel(), 2);
  // Bad factors are ignored.
  for (double factor : {0.0, -1.0, std::nan("")}) zoom->SetDefaultZoomFactor(factor);
  EXPECT_DOUBLE_EQ(zoom->default_zoom_factor(), 1.5);

  // A same-document navigation keeps an isolated mode; another document
  // resets it.
  zoom->SetZoomMode(1);
  Load(page, "data:text/html,kept#part");
  EXPECT_EQ(zoom->zoom_mode(), 1);
  Load(page, "data:text/html,other");
  EXPECT_EQ(zoom->zoom_mode(), 0);
}

TEST_F(PageZoomTest, ThePagesMethodsAndTheirRefusals) {
  WebPage* page = LoadedPage();
  Run("page.setZoomFactor(1)");
  EXPECT_EQ(Run("page.getZoomLevel()")->NumberValue(context()).FromJust(), 0);
  Run("page.setZoomLevel(0)");
  EXPECT_EQ(Run("page.getZoomFactor()")->NumberValue(context()).FromJust(), 1);
  Run("page.setZoomFactor(1.2)");
  EXPECT_NEAR(Run("page.getZoomLevel()")->NumberValue(context()).FromJust(), 1, 1e-9);
  const std::string factor_error = "Error: " + std::string(kZoomFactorError);
  const std::string level_error = "RangeError: " + std::string(kZoomLevelError);
  const struct {
    const char* call;
    std::string error;
  } refused[] = {
      {"page.setZoomFactor(0)", factor_error},
      {"page.setZoomFactor(-1)", factor_error},
      {"page.setZoomFactor(1e-300)", factor_error},
      {"page.setZoomFactor(NaN)", factor_error},
      {"page.setZoomFactor(Infinity)", factor_error},
      {"page.setZoomFactor(-Infinity)", factor_error},
      {"page.setZoomLevel(NaN)", level_error},
      {"page.setZoomLevel(Infinity)", level_error},
      {"page.setZoomLevel(-Infinity)", level_error},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(RunExpectingError(c.call), c.error) << c.call;
    EXPECT_NEAR(page->GetZoomLevel(), 1, 1e-9) << c.call;
  }
  EXPECT_EQ(RunExpectingError("page.setZoomFactor('2')").rfind("TypeError", 0), 0u);
  // The smallest factor taken.
  static_assert(kMinimumZoomFactor == std::numeric_limits<double>::epsilon());
  Run("page.setZoomFactor(Number.EPSILON)");
  EXPECT_NEAR(page->GetZoomFactor(), kMinimumZoomFactor, 1e-20);
}

TEST_F(PageZoomTest, AGuestFollowsItsEmbeddersZoom) {
  WebPage* embedder = LoadedPage();
  WebPage* other = LoadedPage();
  Load(other, "data:text/html,other-embedder");
  WebPage* guest = LoadedPage();
  Load(guest, "data:text/html,guest");
  PageZoomController* own = Zoom(guest);
  auto delegate = std::make_unique<GuestPageDelegate>(embedder->web_contents(), guest);
  delegate->FollowEmbedderZoom(embedder->web_contents());
  EXPECT_EQ(own->embedder_zoom_controller(), Zoom(embedder));

  // A host level of the embedder: the guest's level and default factor.
  ASSERT_TRUE(Zoom(embedder)->SetZoomLevel(2));
  EXPECT_DOUBLE_EQ(own->GetZoomLevel(), 2);
  EXPECT_NEAR(own->default_zoom_factor(), content::ZoomLevelToZoomFactor(2), 1e-9);

  const struct {
    const char* name;
    bool from_embedder;
    double new_level;
    bool temporary;
    double level;   // the guest's level after
    double factor;  // and its default factor
  } cases[] = {
      {"another page's change", false, 3, false, 2, content::ZoomLevelToZoomFactor(2)},
      {"equal within 0.001", true, 2.0008, false, 2, content::ZoomLevelToZoomFactor(2)},
      {"temporary", true, 1.5, true, 1.5, content::ZoomLevelToZoomFactor(1.5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZoomChange change;
    change.contents = c.from_embedder ? embedder->web_contents() : other->web_contents();
    change.old_level = 0;
    change.new_level = c.new_level;
    change.temporary = c.temporary;
    delegate->OnZoomChanged(change);
    EXPECT_DOUBLE_EQ(own->GetZoomLevel(), c.level);
    EXPECT_NEAR(own->default_zoom_factor(), c.factor, 1e-9);
  }

  // A second embedder: the first one's changes no longer reach the guest.
  delegate->FollowEmbedderZoom(other->web_contents());
  ASSERT_TRUE(Zoom(embedder)->SetZoomLevel(-2));
  EXPECT_DOUBLE_EQ(own->GetZoomLevel(), 1.5);
  ASSERT_TRUE(Zoom(other)->SetZoomLevel(1));
  EXPECT_DOUBLE_EQ(own->GetZoomLevel(), 1);

  // The embedder goes first: the delegate forgets its controller, and
  // going later touches nothing of it.
  other->Destroy();
  RunUntilIdle();
  EXPECT_FALSE(delegate->observing_embedder_zoom());
  delegate.reset();
}

}  // namespace
}  // namespace brivanel
