// Pieces of long protocol messages for the front end, and the built-in
// front end's data source: MIME types by suffix and paths that leave its
// files.
#include <cmath>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "browser/devtools/builtin_devtools_page.h"
#include "browser/devtools/devtools_embedder.h"
#include "browser/devtools/devtools_names.h"
#include "browser/devtools/devtools_resource_loader.h"
#include "platform/base/logging.h"
#include "platform/base/test_task_runner.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/net_errors.h"
#include "platform/net/url_loader_interfaces.h"
#include "platform/prefs/pref_service.h"
#include "platform/prefs/pref_store.h"
#include "platform/ui/display.h"
#include "platform/ui/screen.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace ipc = platform::ipc;
namespace net = platform::net;

// A factory whose first `failures` loads end short of resources; each
// attempt's mock time is kept.
class ScarceFactory : public net::URLLoaderFactory {
 public:
  // The runner is borrowed and has to outlive the factory. With `failures` at 0 the first load
  // already ends in ERR_FILE_NOT_FOUND.
  ScarceFactory(base::TestMockTimeTaskRunner* runner, int failures)
      : runner_(runner), failures_(failures) {}
  // Makes a new pipe on each call with this object at the receiving end, so a loader that binds
  // again for a retry still lands in the same attempts and urls.
  net::PendingRemote<net::URLLoaderFactory> Bind() {
    auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
    receivers_.push_back(std::make_unique<ipc::Receiver<net::URLLoaderFactory>>(this));
    receivers_.back()->Bind(std::move(receiver));
    return std::move(remote);
  }
  // Ends the load inside the call with a completion alone: no response head and no body are sent,
  // which is why the reply checked later has status 0.
  void CreateLoaderAndStart(net::PendingReceiver<net::URLLoader> loader, int32_t, uint32_t,
                            net::ResourceRequest request,
                            net::PendingRemote<net::URLLoaderClient> pending) override {
    // Recorded before the error is chosen, so the size counts this attempt too. With failures_ at
    // 2, sizes 1 and 2 give ERR_INSUFFICIENT_RESOURCES and size 3 gives ERR_FILE_NOT_FOUND.
    attempts.push_back(runner_->NowTicks());
    urls.push_back(request.url.spec());
    auto client = std::make_unique<ipc::Remote<net::URLLoaderClient>>(std::move(pending));
    (*client)->OnComplete(net::URLLoaderCompletionStatus(
        static_cast<int>(attempts.size()) <= failures_ ? net::ERR_INSUFFICIENT_RESOURCES
                                                       : net::ERR_FILE_NOT_FOUND));
    // Both ends stay here as long as the factory does; left as locals they would be destroyed when
    // this call returns.
    clients_.push_back(std::move(client));
    loaders_.push_back(std::move(loader));
  }
  void Clone(net::PendingReceiver<net::URLLoaderFactory>) override {}

  // Runs in step with urls: entry i of both belongs to the same load.
  std::vector<base::TimeTicks> attempts;
  std::vector<std::string> urls;

 private:
  base::TestMockTimeTaskRunner* runner_;
  const int failures_;
  std::vector<std::unique_ptr<ipc::Receiver<net::URLLoaderFactory>>> receivers_;
  std::vector<std::unique_ptr<ipc::Remote<net::URLLoaderClient>>> clients_;
  std::vector<net::PendingReceiver<net::URLLoader>> loaders_;
};

// The log handler is a plain function and cannot capture, so it reaches the test's vector through
// this pointer. Null means nothing is kept.
std::vector<std::string>* g_warnings = nullptr;
// Picks out messages that contain the retry warning and answers false for the rest. The text is
// copied, since the view need not last beyond the call.
bool KeepWarning(int severity, const char*, int, std::string_view message) {
  if (!g_warnings || message.find(kResourceRetryWarning) == std::string_view::npos) return false;
  g_warnings->emplace_back(message);
  return true;
}

// Two loads fail for want of resources and the third ends with another error, so attempts are
// expected at the start, after the first delay and after a longer second one.
TEST(DevToolsEmbedderTest, ALoadShortOfResourcesIsTriedAgainLaterUnderItsStream) {
  // The pipes need the thread's executor; the timers run on mock time.
  base::TestThreadEnvironment env;
  auto runner = std::make_shared<base::TestMockTimeTaskRunner>();
  base::SingleThreadTaskRunner::CurrentDefaultHandleOverride use_mock(runner);
  // Pipe messages run on the thread's executor and posted tasks on the mock runner, and either can
  // give the other more work, so the two are drained in turn. Mock time must stand still here,
  // because the checks below count single microseconds.
  auto settle = [&] {
    for (int i = 0; i < 20; ++i) {
      env.RunUntilIdle();
      runner->RunUntilIdle();
    }
  };
  std::vector<std::string> warnings;
  g_warnings = &warnings;
  // Kept so that the handler in place before the test can be put back at its end.
  base::LogMessageHandler previous = base::GetLogMessageHandler();
  base::SetLogMessageHandler(&KeepWarning);
  {
    // Declared before the embedder and so destroyed after it: the embedder owns the retries, and
    // those still bind to this factory.
    ScarceFactory factory(runner.get(), 2);
    DevToolsEmbedder embedder(nullptr, nullptr, false);
    std::vector<base::Value::Dict> replies;
    net::ResourceRequest request;
    request.url = base::Url("http://a.test/res");
    // Taken before the loader exists, so the first delay is measured from the moment of the first
    // attempt.
    const base::TimeTicks start = runner->NowTicks();
    // Owned by the test: the embedder owns the retries it makes.
    DevToolsResourceLoader first(7, &embedder, request, [&] { return factory.Bind(); },
                                 [&](base::Value::Dict reply) { replies.push_back(std::move(reply)); },
                                 base::TimeDelta());
    settle();
    ASSERT_EQ(factory.attempts.size(), 1u);
    // Not a moment before the first delay.
    runner->FastForwardBy(base::TimeDelta::FromMicroseconds(kFirstRetryDelayUs - 1));
    settle();
    EXPECT_EQ(factory.attempts.size(), 1u);
    // Adds the missing microsecond: exactly kFirstRetryDelayUs has now passed since the start.
    runner->FastForwardBy(base::TimeDelta::FromMicroseconds(1));
    settle();
    ASSERT_EQ(factory.attempts.size(), 2u);
    EXPECT_EQ((factory.attempts[1] - start).InMicroseconds(), kFirstRetryDelayUs);
    // The next one waits longer.
    const int64_t second = DevToolsResourceLoader::NextRetryDelay(
                               base::TimeDelta::FromMicroseconds(kFirstRetryDelayUs))
                               .InMicroseconds();
    ASSERT_GT(second, kFirstRetryDelayUs);
    runner->FastForwardBy(base::TimeDelta::FromMicroseconds(second - 1));
    settle();
    EXPECT_EQ(factory.attempts.size(), 2u);
    runner->FastForwardBy(base::TimeDelta::FromMicroseconds(1));
    settle();
    ASSERT_EQ(factory.attempts.size(), 3u);
    // Measured from the second attempt, not from the start: each wait begins when the load before
    // it fails.
    EXPECT_EQ((factory.attempts[2] - factory.attempts[1]).InMicroseconds(), second);
    EXPECT_EQ(factory.urls, std::vector<std::string>(3, "http://a.test/res"));
    // Both failures were of stream 7: the retry kept its stream.
    ASSERT_EQ(warnings.size(), 2u);
    // The stream number is the last thing in the message, so the end is compared; whatever the log
    // puts in front does not matter.
    for (const std::string& w : warnings) EXPECT_TRUE(w.ends_with(std::string(kResourceRetryWarning) + "7")) << w;
    // One reply, the last attempt's: no response, its error.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].FindInt(kResourceStatusKey), 0);
    EXPECT_EQ(replies[0].FindInt(kResourceNetErrorKey), net::ERR_FILE_NOT_FOUND);
  }
  base::SetLogMessageHandler(previous);
  g_warnings = nullptr;
}

// Puts the pieces together in order, so that comparing with the message shows bytes lost, doubled
// or moved.
std::string Joined(const std::vector<std::string_view>& pieces) {
  std::string out;
  for (std::string_view p : pieces) out += p;
  return out;
}

// Limits and sizes count bytes, not characters. In "ab", euro, "cd" with limit 3, a cut at byte 3
// would fall inside the euro sign, which fills bytes 2 to 4. It moves back to 2, the euro sign
// then fills a piece exactly, and two bytes remain: 2, 3, 2.
TEST(DevToolsEmbedderTest, PiecesNeverSplitACharacter) {
  struct Case {
    std::string message;
    size_t limit;
    std::vector<size_t> sizes;
  };
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  const Case cases[] = {
      {"abcdef", 3, {3, 3}},
      {"abcdefg", 3, {3, 3, 1}},
      // The cut moves back to where the euro sign begins.
      {"ab" + euro + "cd", 3, {2, 3, 2}},
      {"a" + euro + euro, 4, {4, 3}},
      // A character longer than the limit stays whole in a piece of its own.
      {euro + "x", 2, {3, 1}},
      {"", 4, {}},
  };
  for (const Case& c : cases) {
    // The pieces are views, so the message must outlive them; `cases` lasts until the test ends.
    std::vector<std::string_view> pieces = DevToolsEmbedder::SplitProtocolMessage(c.message, c.limit);
    std::vector<size_t> sizes;
    for (std::string_view p : pieces) sizes.push_back(p.size());
    EXPECT_EQ(sizes, c.sizes) << c.message;
    // Right sizes alone could still hide wrong bytes.
    EXPECT_EQ(Joined(pieces), c.message);
  }
}

TEST(DevToolsEmbedderTest, FrontEndFilesAndTheirTypes) {
  BuiltInDevToolsSource source;
  struct Case {
    std::string url;
    std::string_view mime;
  };
  // Suffixes match in either case, and a name without one counts as HTML.
  const Case types[] = {
      {"devtools://devtools/frontend/index.html", kHtmlMimeType},
      {"devtools://devtools/frontend/INDEX.HTML", kHtmlMimeType},
      {"devtools://devtools/frontend/console.JS", kJavaScriptMimeType},
      {"devtools://devtools/frontend/a.map", kJsonMimeType},
      {"devtools://devtools/frontend/a.ts", kTypeScriptMimeType},
      {"devtools://devtools/frontend/noext", kHtmlMimeType},
  };
  for (const Case& c : types)
    EXPECT_EQ(source.GetMimeType(platform::base::Url(c.url)), c.mime) << c.url;

  struct Load {
    std::string url;
    bool found;
  };
  // The folder name also matches in capitals, and dots that lead back into the folder still find
  // the file. A path beside the folder, or one with encoded slashes leading out of it, gets no
  // bytes.
  const Load loads[] = {
      {"devtools://devtools/frontend/index.html", true},
      {"devtools://devtools/FRONTEND/console.js", true},
      {"devtools://devtools/frontend/../frontend/index.html", true},
      {"devtools://devtools/frontend/missing.js", false},
      {"devtools://devtools/index.html", false},
      {"devtools://devtools/frontend/..%2F..%2Fetc%2Fpasswd", false},
  };
  for (const Load& c : loads) {
    // Kept apart from `got`, because a callback that never ran and one that ran with nullopt both
    // leave `got` empty.
    bool called = false;
    std::optional<std::string> got;
    source.StartDataRequest(platform::base::Url(c.url),
                            platform::base::BindOnce(
                                [](bool* called, std::optional<std::string>* out,
                                   std::optional<std::string> bytes) {
                                  *called = true;
                                  *out = std::move(bytes);
                                },
                                &called, &got));
    // No loop has run since the request, so the source has to answer before StartDataRequest
    // returns.
    EXPECT_TRUE(called) << c.url;
    EXPECT_EQ(got.has_value(), c.found) << c.url;
  }
}

TEST(DevToolsEmbedderTest, FrontEndUrlCarriesTheCanDockParameter) {
  EXPECT_TRUE(FrontEndUrl(true).ends_with(std::string(kFrontEndCanDockParameter) +
                                          std::string(kFrontEndCanDockTrue)));
  // When docking is not possible the parameter is still there, with nothing after it.
  EXPECT_TRUE(FrontEndUrl(false).ends_with(kFrontEndCanDockParameter));
  EXPECT_TRUE(IsBuiltInFrontEndUrl(platform::base::Url(FrontEndUrl(false))));
  // Scheme and host both have to match: this URL has the wrong host, the next one the wrong
  // scheme.
  EXPECT_FALSE(IsBuiltInFrontEndUrl(platform::base::Url("devtools://evil/frontend/index.html")));
  EXPECT_FALSE(IsBuiltInFrontEndUrl(platform::base::Url("https://devtools/frontend/index.html")));
}

TEST(DevToolsEmbedderTest, ZoomMovesBetweenPresetsOnly) {
  // A level is the logarithm of the zoom factor to base 1.2: factor 1.0 is level 0, and 1.1 is
  // about 0.523.
  auto level_of = [](double factor) { return std::log(factor) / std::log(1.2); };
  struct Case {
    double level;
    bool zoom_in;
    double expected;
  };
  const Case cases[] = {
      {0.0, true, level_of(1.1)},
      {0.0, false, level_of(0.9)},
      {level_of(4.0), true, level_of(4.0)},     // largest preset: stays
      {level_of(0.25), false, level_of(0.25)},  // smallest preset: stays
      {level_of(0.25), true, level_of(1.0 / 3.0)},
      {level_of(1.05), true, level_of(1.05)},   // between presets: stays
      {level_of(1.05), false, level_of(1.05)},
  };
  // Levels come out of logarithms, so they are compared with a tolerance rather than exactly.
  for (const Case& c : cases)
    EXPECT_NEAR(DevToolsEmbedder::NextZoomLevel(c.level, c.zoom_in), c.expected, 1e-9)
        << c.level << " " << c.zoom_in;
}

// Saved bounds as the embedder reads them back: too small a size becomes
// the default size at the same place; a missing entry its default.
TEST(DevToolsEmbedderTest, SavedBoundsComeBackUsable) {
  struct Case {
    std::vector<std::pair<std::string_view, int>> saved;
    // A width of 0 marks bounds that depend on the machine's primary display and are worked out in
    // the loop.
    platform::ui::Rect loaded;
  };
  // One side that is too small replaces both: 300 by 99 becomes 800 by 600, while 100 by 100 is
  // kept as it is. With only a width of 400 saved, the corner falls back to 0, 0 and the height to
  // 600.
  const Case cases[] = {
      {{{kBoundsLeftKey, 10}, {kBoundsTopKey, 10}, {kBoundsWidthKey, 50}, {kBoundsHeightKey, 700}},
       {10, 10, 800, 600}},
      {{{kBoundsLeftKey, 5}, {kBoundsTopKey, 6}, {kBoundsWidthKey, 300}, {kBoundsHeightKey, 99}},
       {5, 6, 800, 600}},
      {{{kBoundsLeftKey, 5}, {kBoundsTopKey, 6}, {kBoundsWidthKey, 100}, {kBoundsHeightKey, 100}},
       {5, 6, 100, 100}},
      {{{kBoundsWidthKey, 400}}, {0, 0, 400, 600}},
      // A corner on no display: centred on the primary one.
      {{{kBoundsLeftKey, -5000}, {kBoundsTopKey, 10}, {kBoundsWidthKey, 400}, {kBoundsHeightKey, 200}},
       {0, 0, 0, 0}},
  };
  platform::ui::Screen* screen = platform::ui::Screen::GetScreen();
  ASSERT_TRUE(screen && !screen->GetAllDisplays().empty());
  const platform::ui::Rect area = screen->GetPrimaryDisplay().bounds();
  for (const Case& c : cases) {
    auto registry = std::make_unique<platform::prefs::PrefRegistry>();
    // Has to come before the registry is moved into the service below.
    DevToolsEmbedder::RegisterPrefs(registry.get());
    platform::prefs::PrefService prefs(std::move(registry),
                                       std::make_shared<platform::prefs::InMemoryPersistentPrefStore>(),
                                       nullptr);
    platform::base::Value::Dict saved;
    for (const auto& [key, value] : c.saved) saved.Set(key, value);
    // Stored before the embedder is made, so that it finds the bounds as if left by an earlier
    // run.
    prefs.Set(kDevToolsBoundsPref, platform::base::Value(std::move(saved)));
    DevToolsEmbedder embedder(nullptr, &prefs, false);
    // Size stays 400 by 200 and only the place changes. On a display of 1920 by 1080 at 0, 0 the
    // corner would be (1920 - 400) / 2 = 760 and (1080 - 200) / 2 = 440.
    const platform::ui::Rect want =
        c.loaded.width() ? c.loaded
                         : platform::ui::Rect(area.x() + (area.width() - 400) / 2,
                                              area.y() + (area.height() - 200) / 2, 400, 200);
    EXPECT_EQ(embedder.saved_bounds(), want);
  }
}

}  // namespace
}  // namespace brivanel
