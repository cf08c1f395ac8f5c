// A frame's plug-in host as the runtime equips it, the viewer's stub
// host's answers, and which frames print the viewer's element.
#include "renderer/extensions/plugin_frame_helper.h"
#include "renderer/extensions/renderer_print_delegate.h"

#include <gtest/gtest.h>

#include <string>

#include "common/node/names.h"
#include "platform/base/url.h"
#include "platform/content/names.h"

namespace brivanel {
namespace {

namespace content = platform::content;

std::string Field(const std::string& text) {
  std::string out;
  const uint32_t n = static_cast<uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
  return out + text;
}

TEST(PluginFrameHelper, FiltersInOrderAndAStubHostOnlyForTheViewersCreationMessage) {
  content::PluginHost host;
  host.AddInstance(7);
  RendererFrameHelper::OnPluginCreated(&host);
  ASSERT_EQ(host.factories().size(), 2u);
  EXPECT_EQ(host.message_filters().size(), 1u);
  content::PluginMessage create{kPluginCreateViewerHostMessage, ""};
  auto made = host.CreateResourceHost(3, 7, create);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->instance(), 7);
  EXPECT_EQ(made->resource(), 3);
  // Another instance, or another message: no host.
  EXPECT_FALSE(host.CreateResourceHost(3, 8, create));
  EXPECT_FALSE(host.CreateResourceHost(3, 7, content::PluginMessage{kPluginViewerFirstMessage, ""}));
}

TEST(PluginStubHost, AnswersByMessageType) {
  PluginStubHost stub(1, 2);
  struct Case {
    uint32_t type;
    std::string params;
    int32_t result;
  } cases[] = {
      {kPluginViewerNoParamsMessage, "", content::kPluginOk},
      {kPluginViewerNoParamsMessage, "garbage", content::kPluginOk},
      {263292, "", content::kPluginFailed},
      {0, "", content::kPluginFailed},
      {kPluginViewerFirstMessage, Field("a"), content::kPluginOk},
      {kPluginViewerFirstMessage, "", content::kPluginFailed},
      {kPluginViewerFirstMessage, Field("a").substr(0, 3), content::kPluginFailed},
      {kPluginViewerSecondMessage, Field("a") + Field("bc"), content::kPluginOk},
      {kPluginViewerSecondMessage, Field("a"), content::kPluginFailed},
      {kPluginViewerThirdMessage, Field(""), content::kPluginOk},
      {kPluginViewerThirdMessage, Field("x") + "\x05", content::kPluginFailed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(stub.OnMessage(content::PluginMessage{c.type, c.params}), c.result) << c.type;
}

}  // namespace
}  // namespace brivanel

namespace brivanel {
namespace {

TEST(RendererPrintDelegate, OnlyASubframeOfAViewerPageLooksForItsElement) {
  const std::string viewer = std::string(platform::content::kExtensionScheme) + "://" +
                             std::string(kDocumentViewerExtensionId);
  struct Case {
    bool has_parent;
    std::string parent_origin;
    bool looks;
  } cases[] = {
      {false, viewer, false},  // a top-level frame, whatever its document holds
      {true, viewer, true},
      {true, "https://example.test", false},
      {true, std::string(platform::content::kExtensionScheme) + "://otherextensionidotherextensionid", false},
      {true, "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RendererPrintDelegate::LooksForPrintElement(c.has_parent, platform::base::Url(c.parent_origin)),
              c.looks)
        << c.parent_origin;
  // No frame has the viewer plug-in's message channel here.
  EXPECT_FALSE(RendererPrintDelegate::OverridePrint(nullptr));
}

}  // namespace
}  // namespace brivanel
