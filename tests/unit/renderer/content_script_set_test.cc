// Which frames a content script is for: patterns and exclusions, the main
// frame or all frames, about: documents by their creator's origin, and the
// pages no script may enter.
#include <string>

#include <gtest/gtest.h>

#include "platform/base/url.h"
#include "platform/content/names.h"
#include "renderer/extensions/content_script_set.h"

namespace brivanel {
namespace {

using platform::base::Url;

TEST(ContentScriptSetTest, AScriptIsForTheFramesItsPatternsAndFlagsName) {
  const std::string extension_id(32, 'a');
  platform::content::ContentScriptItem item;
  item.extension_id = extension_id;
  item.world_id = platform::content::kFirstContentScriptWorldId;
  item.matches = {"https://*.example.com/*", "not a pattern", "app://*/*"};
  item.exclude_matches = {"*://*/private/*"};
  platform::content::ContentScriptItem all_frames = item;
  all_frames.all_frames = true;
  all_frames.match_about_blank = true;
  ContentScriptSet& set = ContentScriptSet::Get();
  set.Set({{extension_id, platform::content::kFirstContentScriptWorldId}}, {item, all_frames});
  ASSERT_EQ(set.scripts().size(), 2u);
  const ContentScript& main_only = set.scripts()[0];
  const ContentScript& everywhere = set.scripts()[1];
  const Url none;
  const Url origin("https://www.example.com/");
  const struct {
    const char* url;
    bool main_frame;
    const Url* origin;
    bool main_only;
    bool everywhere;
  } cases[] = {
      {"https://www.example.com/page", true, &none, true, true},
      {"https://example.com/page", true, &none, true, true},
      {"http://www.example.com/page", true, &none, false, false},
      {"https://www.example.com/private/x", true, &none, false, false},
      {"https://www.example.com/page", false, &none, false, true},
      {"app://bundle/index.html", true, &none, true, true},
      // about: documents: by the creator's origin, only when asked.
      {"about:blank", false, &origin, false, true},
      {"about:blank", true, &none, false, false},
      // Extensions' pages, the DevTools and URL-made documents: never.
      {"extension-bundle://abc/page.html", true, &none, false, false},
      {"data:text/html,x", true, &origin, false, false},
  };
  for (const auto& c : cases) {
    const Url url(c.url);
    EXPECT_EQ(main_only.MatchesFrame(url, *c.origin, c.main_frame), c.main_only) << c.url;
    EXPECT_EQ(everywhere.MatchesFrame(url, *c.origin, c.main_frame), c.everywhere) << c.url;
  }
  EXPECT_EQ(*set.ExtensionOfWorld(platform::content::kFirstContentScriptWorldId), extension_id);
  EXPECT_EQ(set.ExtensionOfWorld(platform::content::kFirstContentScriptWorldId + 1), nullptr);
  set.Set({}, {});
}

}  // namespace
}  // namespace brivanel
