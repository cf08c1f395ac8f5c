/*
 * Checks what a ContentClient adds to the platform's scheme lists and plugin records. SchemesOf
 * puts a command line in place, lets a new client fill an empty Schemes and returns the lists in
 * record order, so the scheme tests compare whole results and also catch a scheme that lands in
 * the wrong list. The plugin test reads the records field by field.
 */
#include "app/content_client.h"

#include <gtest/gtest.h>

#include "common/fuses.h"
#include "common/node/names.h"
#include "platform/base/strings.h"
#include "platform/content/names.h"
#include "test_util.h"

namespace brivanel {
namespace {

namespace content = platform::content;
using test::ScopedCommandLine;
using test::Switch;
using Lists = std::vector<std::vector<std::string>>;

// The lists in record order.
Lists SchemesOf(const std::vector<std::string>& argv) {
  // Has to be in place before the client runs and last until the lists are filled, because the
  // switches on it decide what the client adds.
  ScopedCommandLine command_line(argv);
  content::Schemes schemes;
  ContentClient().AddAdditionalSchemes(&schemes);
  Lists lists;
  for (const std::vector<std::string>* list : schemes.Lists()) lists.push_back(*list);
  return lists;
}

TEST(ContentClientTest, SchemeListsComeFromTheSwitchesOnlyInUtilityProcesses) {
  const std::string ext(content::kExtensionScheme);
  std::vector<std::string> service_worker;
  // This entry depends on a setting of the build, so the expectation follows it. The order counts:
  // the file scheme comes before the extension scheme.
  if (IsFileProtocolPrivilegesEnabled()) service_worker.emplace_back(content::kFileScheme);
  service_worker.push_back(ext);
  // standard, referrer, savable, service worker, local, no access, CORS,
  // CSP bypass, secure, empty document.
  const Lists fixed = {{ext}, {}, {ext}, service_worker, {}, {}, {ext}, {ext}, {ext}, {}};

  // Blanks around items and empty items must vanish: " sw1 ,, sw2," has to yield sw1 and sw2, and
  // ",csp" just csp.
  const std::vector<std::string> privileged = {
      Switch(kServiceWorkerSchemesSwitch, " sw1 ,, sw2,"),
      Switch(kStandardSchemesSwitch, "std"),
      Switch(kSecureSchemesSwitch, "sec, ext-dup"),
      Switch(kBypassCspSchemesSwitch, ",csp"),
      Switch(kCorsSchemesSwitch, "cors"),
  };
  // An empty type leaves the process type switch out altogether, while the scheme switches are
  // passed in every case.
  auto with = [&](std::string_view type) {
    std::vector<std::string> argv = {"brivanel"};
    if (!type.empty()) argv.push_back(Switch(content::kProcessTypeSwitch, type));
    argv.insert(argv.end(), privileged.begin(), privileged.end());
    return argv;
  };
  for (std::string_view type : {content::kRendererProcess, content::kGpuProcess, std::string_view()}) {
    EXPECT_EQ(SchemesOf(with(type)), fixed) << type;
  }

  // Schemes from switches go in front of the built-in ones, so this list reads sw1, sw2, then the
  // fixed entries. Lists that no switch names keep their fixed content.
  std::vector<std::string> utility_service_worker = {"sw1", "sw2"};
  utility_service_worker.insert(utility_service_worker.end(), service_worker.begin(),
                                service_worker.end());
  const Lists utility = {{"std", ext}, {}, {ext}, utility_service_worker, {}, {},
                         {"cors", ext}, {"csp", ext}, {"sec", "ext-dup", ext}, {}};
  EXPECT_EQ(SchemesOf(with(content::kUtilityProcess)), utility);
}

TEST(ContentClientTest, SchemeNamedTwiceIsListedTwice) {
  const std::string ext(content::kExtensionScheme);
  Lists lists = SchemesOf({"brivanel", Switch(content::kProcessTypeSwitch, content::kUtilityProcess),
                           Switch(kStandardSchemesSwitch, ext)});
  // Index 0 is the standard list. One entry comes from the switch and the other is the client's
  // own; they are not merged.
  EXPECT_EQ(lists[0], (std::vector<std::string>{ext, ext}));
}

TEST(ContentClientTest, DocumentViewerRecords) {
  std::vector<content::ContentPluginInfo> plugins;
  ContentClient().AddPlugins(&plugins);
  // Fatal on failure, since the next line indexes the vector.
  ASSERT_EQ(plugins.size(), 1u);
  const content::ContentPluginInfo& plugin = plugins[0];
  EXPECT_TRUE(plugin.is_internal);
  EXPECT_TRUE(plugin.is_out_of_process);
  EXPECT_EQ(plugin.path.value(), kDocumentViewerPluginPath);
  EXPECT_EQ(plugin.description, platform::base::UTF8ToUTF16(kDocumentViewerDescription));
  ASSERT_EQ(plugin.mime_types.size(), 1u);
  EXPECT_EQ(plugin.mime_types[0].mime_type, kDocumentViewerMimeType);
  EXPECT_EQ(plugin.mime_types[0].file_extensions, std::vector<std::string>{"pdf"});

  // Starting with one blank record shows that the call appends: the new record must land at index
  // 1, and replacing the vector would fail the size check.
  std::vector<content::WebPluginInfo> infos(1);
  AppendDocumentViewerPlugin(&infos);
  ASSERT_EQ(infos.size(), 2u);
  const content::WebPluginInfo& info = infos[1];
  EXPECT_EQ(info.background_color, 0xFF262626u);
  EXPECT_EQ(info.type, content::WebPluginInfo::kBrowserPlugin);
  EXPECT_EQ(info.path.value(), kDocumentViewerBrowserPluginPath);
  ASSERT_EQ(info.mime_types.size(), 1u);
  EXPECT_EQ(info.mime_types[0].mime_type, kDocumentMimeType);
}

}  // namespace
}  // namespace brivanel
