// The renderer client's pure decisions: the scheme-list switches the
// browser writes, and which world of a frame the client hears of.
#include "renderer/renderer_client_common.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/node/names.h"
#include "platform/base/command_line.h"
#include "platform/content/frame_interfaces.h"
#include "platform/content/renderer/render_frame.h"
#include "renderer/names.h"

namespace brivanel {
namespace {

namespace content = platform::content;

TEST(RendererClientCommonTest, SchemeListSwitchKeepsTrimmedNonEmptyItems) {
  const std::string name(kStandardSchemesSwitch);
  const std::string sep(kSchemeListSeparator);
  struct Case {
    std::vector<std::string> argv;
    std::vector<std::string> expected;
  } cases[] = {
      {{"brivanel"}, {}},
      {{"brivanel", "--" + name + "="}, {}},
      {{"brivanel", "--" + name + "=app"}, {"app"}},
      {{"brivanel", "--" + name + "= app " + sep + sep + " " + sep + "\tdocs" + sep},
       {"app", "docs"}},
  };
  for (const Case& c : cases) {
    platform::base::CommandLine command_line(c.argv);
    EXPECT_EQ(RendererClientCommon::ReadSchemeListSwitch(command_line, name), c.expected)
        << (c.argv.size() > 1 ? c.argv[1] : "(none)");
  }
}

TEST(RendererClientCommonTest, ShouldNotifyClientPicksOneWorldPerFrame) {
  constexpr uint32_t kIsolation = content::kRendererFlagContextIsolation;
  constexpr uint32_t kSubFrames = content::kRendererFlagNodeIntegrationInSubFrames;
  constexpr int32_t kMain = content::kMainWorldId;
  constexpr int32_t kIsolated = kPreloadWorldId;
  struct Case {
    uint32_t flags;
    bool main_frame;
    bool about_blank;
    bool main_world;      // the answer for world 0
    bool isolated_world;  // for world 999
  } cases[] = {
      {0, true, false, true, false},
      {kIsolation, true, false, false, true},
      // A subframe without subframe integration: its main world, even with
      // isolation (it runs no preload, so no isolated world is made).
      {kIsolation, false, false, true, false},
      {kIsolation | kSubFrames, false, false, false, true},
      {kSubFrames, false, false, true, false},
      // A Node-enabled subframe still on about:blank: no world at all.
      {kSubFrames, false, true, false, false},
      {kIsolation | kSubFrames, false, true, false, false},
      // A main frame on about:blank is reported as any other.
      {kSubFrames, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " main " << c.main_frame
                                    << " blank " << c.about_blank);
    EXPECT_EQ(RendererClientCommon::ShouldNotifyClient(c.flags, c.main_frame, c.about_blank, kMain),
              c.main_world);
    EXPECT_EQ(
        RendererClientCommon::ShouldNotifyClient(c.flags, c.main_frame, c.about_blank, kIsolated),
        c.isolated_world);
    EXPECT_FALSE(RendererClientCommon::ShouldNotifyClient(c.flags, c.main_frame, c.about_blank, 7));
  }
}

}  // namespace
}  // namespace brivanel
