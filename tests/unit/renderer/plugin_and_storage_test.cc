// The renderer's plugin answers and a frame's storage rule: which plugin
// types the client decides, where the internal viewer runs, what a viewer
// container records; which origins may use script storage.
#include <gtest/gtest.h>

#include "common/node/names.h"
#include "platform/base/strings.h"
#include "platform/content/names.h"
#include "platform/content/scheme_registry.h"
#include "renderer/content_settings_observer.h"
#include "renderer/plugin_decisions.h"

namespace brivanel {
namespace {

namespace content = platform::content;
using platform::base::Url;

TEST(PluginDecisionsTest, CreationByTypeAndPreference) {
  const std::string viewer(kDocumentViewerMimeType);
  const std::string browser_plugin(content::kBrowserPluginMimeType);
  struct Case {
    std::string type;
    bool plugins;
    PluginCreation expected;
  } cases[] = {
      // Plugins off: an ordinary type gets none; the two special types work.
      {"application/x-shockwave-flash", false, PluginCreation::kNoPlugin},
      {browser_plugin, false, PluginCreation::kLeftToPlatform},
      {viewer, false, PluginCreation::kInternalViewer},
      {"application/x-shockwave-flash", true, PluginCreation::kLeftToPlatform},
      {viewer, true, PluginCreation::kInternalViewer},
      {"", false, PluginCreation::kNoPlugin},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecidePluginCreation(c.type, c.plugins), c.expected) << c.type << " " << c.plugins;
}

TEST(PluginDecisionsTest, InternalViewerOnlyInTheViewersOwnPages) {
  EXPECT_TRUE(IsAllowedDocumentViewerOrigin(content::kExtensionScheme, kDocumentViewerExtensionId));
  EXPECT_FALSE(IsAllowedDocumentViewerOrigin(content::kExtensionScheme, "otherextensionidotherextensionid"));
  EXPECT_FALSE(IsAllowedDocumentViewerOrigin("https", kDocumentViewerExtensionId));
}

TEST(PluginDecisionsTest, ViewerContainersRecordTheirPluginRecord) {
  constexpr int32_t kFrame = 7001;
  const Url url("https://example.test/a.pdf");
  // In the viewer's own page: answered at once, nothing recorded.
  EXPECT_TRUE(IsPluginHandledByViewer(kFrame, content::kExtensionScheme, kDocumentViewerExtensionId, 1,
                                      url, kDocumentViewerMimeType));
  EXPECT_EQ(ViewerContainerManager::Get(kFrame, false), nullptr);
  // In an ordinary page: a container with the internal record; any other
  // type with the browser's record of the viewer.
  EXPECT_TRUE(IsPluginHandledByViewer(kFrame, "https", "example.test", 2, url, kDocumentViewerMimeType));
  EXPECT_TRUE(IsPluginHandledByViewer(kFrame, "https", "example.test", 3, url, kDocumentMimeType));
  ViewerContainerManager* manager = ViewerContainerManager::Get(kFrame, false);
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->containers().size(), 2u);
  const content::WebPluginInfo& internal = manager->containers()[0].plugin;
  EXPECT_EQ(internal.type, 1);
  EXPECT_EQ(internal.path.value(), kDocumentViewerPluginPath);
  EXPECT_EQ(internal.background_color, 0xff262626u);
  ASSERT_EQ(internal.mime_types.size(), 1u);
  EXPECT_EQ(internal.mime_types[0].mime_type, kDocumentViewerMimeType);
  EXPECT_EQ(internal.mime_types[0].file_extensions, std::vector<std::string>{std::string(kDocumentExtension)});
  EXPECT_EQ(internal.mime_types[0].description, platform::base::UTF8ToUTF16(kDocumentViewerDescription));
  EXPECT_EQ(manager->containers()[1].plugin.path.value(), kDocumentViewerBrowserPluginPath);
  EXPECT_EQ(manager->containers()[1].element_id, 3);
  // Another frame never asked has no manager.
  EXPECT_EQ(ViewerContainerManager::Get(kFrame + 1, false), nullptr);
  ViewerContainerManager::Forget(kFrame);
}

TEST(ContentSettingsTest, StorageByFrameAndTopOrigin) {
  content::AddStandardScheme("brivanel-std-test", content::SchemeType::kWithHost);
  const Url https("https://a.test");
  const Url file("file:///");
  const Url none;
  struct Case {
    const char* name;
    std::string origin;
    Url origin_url;
    std::string top;
    Url top_url;
    bool allowed;
  } cases[] = {
      {"https", "https://a.test", https, "https://a.test", https, true},
      // A data: document or a sandboxed frame.
      {"opaque frame", "null", none, "https://a.test", https, false},
      {"opaque top", "https://a.test", https, "null", none, false},
      // File pages serialise their origin as null, yet keep storage.
      {"file", "null", file, "null", file, true},
      {"https in file", "https://a.test", https, "null", file, true},
      {"not standard", "custom://x", Url("custom://x"), "custom://x", Url("custom://x"), false},
      {"registered standard", "brivanel-std-test://x", Url("brivanel-std-test://x"),
       "brivanel-std-test://x", Url("brivanel-std-test://x"), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContentSettingsObserver::AllowStorageFor(c.origin, c.origin_url, c.top, c.top_url), c.allowed)
        << c.name;
  }
}

}  // namespace
}  // namespace brivanel
