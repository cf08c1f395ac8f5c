// A session's extension system and the browser's answers to the extensions
// framework, over real session contexts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "browser/extensions/extension_host_client.h"
#include "browser/extensions/extension_loader.h"
#include "browser/extensions/extension_names.h"
#include "browser/extensions/extension_site_rules.h"
#include "browser/extensions/mime_handler_map.h"
#include "browser/extensions/mime_handler_stream.h"
#include "platform/content/mime_handler_response.h"
#include "platform/content/frame_tree.h"
#include "platform/content/web_contents.h"
#include "browser/extensions/session_extension_system.h"
#include "browser/names.h"
#include "browser/session_context.h"
#include "common/app_paths.h"
#include "common/extensions/extension_common_client.h"
#include "common/node/names.h"
#include "platform/base/command_line.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/base/run_loop.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/content/names.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/names.h"
#include "platform/prefs/pref_service.h"

namespace brivanel {
namespace {

namespace extensions = platform::extensions;

// Tests the extension code against real sessions, each kept in a fresh temporary folder. The
// constructor points the session data path at that folder before a test makes its first context,
// and tests then get their contexts from SessionContext::FromPartition and their extension system
// from the context. Contexts outlive the test body, so the destructor destroys them while the
// executor, the path override and the folder still exist. The tests with no fixture need no
// session and work on a client object or a parsed manifest alone.
class ExtensionSystemTest : public ::testing::Test {
 protected:
  ExtensionSystemTest() {
    // The command line belongs to the process and not to a test, so only the first fixture to find
    // it unset fills it in.
    if (!platform::base::CommandLine::InitializedForCurrentProcess()) {
      const char* argv[] = {"browser_unittests"};
      platform::base::CommandLine::Init(1, argv);
    }
    // CHECK and not ASSERT_TRUE: a fatal gtest assertion returns from the function, which a
    // constructor does not allow.
    CHECK(user_data_.CreateUniqueTempDir());
    platform::base::PathService::Override(DIR_SESSION_DATA, user_data_.GetPath());
  }
  ~ExtensionSystemTest() override {
    // Must come before the override is removed and before the members go: the sessions still have
    // their data path, their folder and their task executor while they shut down.
    SessionContext::DestroyAll();
    platform::base::PathService::RemoveOverrideForTests(DIR_SESSION_DATA);
  }

  // Declared first, so it is built before the folder and destroyed after it.
  platform::base::SingleThreadTaskExecutor executor_;
  platform::base::ScopedTempDir user_data_;
};

TEST_F(ExtensionSystemTest, OnDiskSessionsAreReadyWithTheViewerInMemoryOnesHaveNone) {
  SessionContext* disk = SessionContext::FromPartition("disk", false);
  SessionContext* memory = SessionContext::FromPartition("memory", true);
  EXPECT_EQ(SessionExtensionSystem::Get(memory), nullptr);
  SessionExtensionSystem* system = SessionExtensionSystem::Get(disk);
  ASSERT_TRUE(system);
  EXPECT_TRUE(system->is_ready());
  auto viewer = system->registry()->GetEnabled(std::string(kBuiltInComponentId));
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->location(), extensions::ManifestLocation::kComponent);
  EXPECT_TRUE(system->GetDependentExtensions(viewer->id()).empty());
  // A task for the ready signal runs on a later turn, once posted.
  bool ran = false;
  // The system is ready already, yet the callback must not run inside this call. It holds a
  // pointer to the local flag, so the loop has to run before the test ends.
  system->RunWhenReady(platform::base::BindOnce([](bool* ran) { *ran = true; }, &ran));
  EXPECT_FALSE(ran);
  platform::base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(ran);
}

TEST_F(ExtensionSystemTest, TheLoaderLeavesTheReservedFolderAndRecordsTheInstall) {
  SessionContext* disk = SessionContext::FromPartition("", false);
  SessionExtensionSystem* system = SessionExtensionSystem::Get(disk);
  ASSERT_TRUE(system);
  platform::base::ScopedTempDir folder;
  ASSERT_TRUE(folder.CreateUniqueTempDir());
  // The reserved folder and the manifest are both placed under the resolved path, the same one
  // that is handed to the loader.
  const auto root = platform::base::MakeAbsoluteFilePath(folder.GetPath());
  ASSERT_TRUE(platform::base::WriteFile(root.Append("manifest.json"),
                                        R"({"manifest_version": 2, "name": "N", "version": "1"})"));
  // A reserved folder inside the extension must neither stop the load nor be deleted by it; both
  // are checked after the loop has run.
  ASSERT_TRUE(platform::base::CreateDirectory(root.Append(kReservedFolderName)));
  // Starts as something other than the empty string, so that the empty text expected below also
  // proves that the callback ran.
  std::string text = "unset";
  std::shared_ptr<const extensions::Extension> loaded;
  system->LoadExtension(root, 0,
                        platform::base::BindOnce(
                            [](std::string* text, std::shared_ptr<const extensions::Extension>* out,
                               std::shared_ptr<const extensions::Extension> extension,
                               const std::string& message) {
                              *text = message;
                              *out = std::move(extension);
                            },
                            &text, &loaded));
  // The result comes through the callback, so both outputs are read after the loop has gone idle.
  platform::base::RunLoop().RunUntilIdle();
  ASSERT_TRUE(loaded) << text;
  EXPECT_EQ(text, "");
  EXPECT_TRUE(platform::base::DirectoryExists(root.Append(kReservedFolderName)));
  // The install is recorded in the session's preferences, under the extension's id, with the time
  // kept as a string and not as a number.
  const std::string* time = disk->prefs()
                                ->GetDict(extensions::kExtensionSettingsPreference)
                                ->FindDict(loaded->id())
                                ->FindString(extensions::kInstallTimeKey);
  ASSERT_TRUE(time);
  // Needed beside the digit check: on an empty string find_first_not_of also gives npos, so the
  // next line alone would pass with no time recorded.
  EXPECT_FALSE(time->empty());
  EXPECT_EQ(time->find_first_not_of("0123456789"), std::string::npos) << *time;
}

TEST_F(ExtensionSystemTest, OneFolderNamedTwoWaysIsOneExtension) {
  platform::base::ScopedTempDir folder;
  ASSERT_TRUE(folder.CreateUniqueTempDir());
  // Resolved first, because the loaded path is compared with ext below. If the temporary folder
  // were itself reached through a link, the two would differ in spelling.
  const auto root = platform::base::MakeAbsoluteFilePath(folder.GetPath());
  const auto ext = root.Append("ext");
  // Makes ext as well as sub. The sub folder has to exist for the spelling that goes through
  // "sub/.." to name a real route.
  ASSERT_TRUE(platform::base::CreateDirectory(ext.Append("sub")));
  ASSERT_TRUE(platform::base::WriteFile(ext.Append("manifest.json"),
                                        R"({"manifest_version": 2, "name": "N", "version": "1"})"));
  // The existing folder comes first and the new link second; 0 means the link was made.
  ASSERT_EQ(::symlink(ext.value().c_str(), root.Append("link").value().c_str()), 0);
  const std::string plain = ExtensionLoader::LoadUnpackedFolder(ext, 0).extension->id();
  // A trailing slash, a detour through dots and a symbolic link. Each must give the id of the
  // plain path, so a user who picks the folder another way does not get a second extension.
  for (const std::string& spelling :
       {ext.value() + "/", ext.value() + "/./sub/..", root.Append("link").value()}) {
    auto result = ExtensionLoader::LoadUnpackedFolder(platform::base::FilePath(spelling), 0);
    ASSERT_TRUE(result.extension) << spelling << ": " << result.text;
    EXPECT_EQ(result.extension->id(), plain) << spelling;
    // The stored path is the resolved one: loading through "link" still reports ext.
    EXPECT_EQ(result.extension->path(), ext) << spelling;
  }
}

TEST_F(ExtensionSystemTest, HostClientAnswersAndBroadcastsByTheOffTheRecordFlag) {
  ExtensionHostClient client;
  SessionContext* memory = SessionContext::FromPartition("m", true);
  // The default on-disk session stands behind an in-memory one, made now.
  platform::content::BrowserContext* original = client.GetOriginalContext(memory);
  ASSERT_TRUE(original);
  EXPECT_FALSE(original->IsOffTheRecord());
  // Asking for the default partition returns the context the client has just made, not a second
  // one.
  EXPECT_EQ(original, SessionContext::FromPartition("", false));
  EXPECT_EQ(client.GetContextForOriginalOnly(memory), nullptr);
  EXPECT_EQ(client.GetOriginalContext(original), original);
  EXPECT_TRUE(client.IsValidContext(memory));
  int not_a_context = 0;
  // The address of an int stands for a stale pointer. The answer has to come from comparing
  // addresses, since reading a context through it would be undefined.
  EXPECT_FALSE(client.IsValidContext(reinterpret_cast<platform::content::BrowserContext*>(&not_a_context)));

  SessionContext* second = SessionContext::FromPartition("z-second", false);
  std::vector<std::string> heard;
  for (SessionContext* context : {static_cast<SessionContext*>(original), memory, second}) {
    // The in-memory session gets a listener too: it has an event router although it has no
    // extension system.
    ExtensionEventRouterService::Get(context)->AddListener(
        "ping", platform::base::BindRepeating(
                    [](std::vector<std::string>* heard, std::string label,
                       const extensions::Event& event) {
                      heard->push_back(label + ":" + event.args[0].GetString());
                    },
                    &heard, context->label()));
  }
  auto args = [](const char* text) {
    platform::base::Value::List list;
    list.Append(text);
    return list;
  };
  // With the last argument false the in-memory session is passed over. The result is compared
  // without running a loop, so listeners must be called before the broadcast returns.
  client.BroadcastEventToRenderers(1, "ping", args("disk only"), false);
  client.BroadcastEventToRenderers(1, "ping", args("all"), true);
  // Nobody listens for "other", so this must add nothing to heard.
  client.BroadcastEventToRenderers(1, "other", args("none"), true);
  // In the context map's order, in-memory sessions only with the flag.
  std::vector<std::string> expected;
  // Built from the map, since the order of delivery follows it. With two sessions on disk and one
  // in memory this gives two "disk only" entries, then three "all" entries. A further context in
  // the map without a listener would fail the comparison.
  for (const auto& [key, context] : SessionContext::GetContextMap())
    if (!context->IsInMemory()) expected.push_back(context->label() + ":disk only");
  for (const auto& [key, context] : SessionContext::GetContextMap())
    expected.push_back(context->label() + ":all");
  EXPECT_EQ(heard, expected);
}

TEST_F(ExtensionSystemTest, ExtensionSitesKeepToExtensionProcesses) {
  SessionExtensionSystem* system = SessionExtensionSystem::Get(SessionContext::FromPartition("", false));
  ASSERT_TRUE(system);
  platform::extensions::ProcessMap* map = system->process_map();
  const std::string id(kBuiltInComponentId);
  EXPECT_TRUE(map->Insert(id, 7));
  // The same pair again is refused, so the return value tells a new entry from a duplicate.
  EXPECT_FALSE(map->Insert(id, 7));
  const platform::base::Url extension_site(std::string(platform::content::kExtensionScheme) + "://" + id + "/");
  const platform::base::Url web_site("https://example.com/");
  struct Case {
    int process;
    const platform::base::Url* site;
    bool suits;
  };
  // Process 7 is in the map and 8 is not. The rule works both ways: 7 may hold the extension site
  // but no web page, and 8 the reverse.
  for (const Case& c : {Case{7, &extension_site, true}, Case{7, &web_site, false},
                        Case{8, &extension_site, false}, Case{8, &web_site, true}}) {
    EXPECT_EQ(IsSuitableProcessForSite(map, c.process, *c.site), c.suits)
        << c.process << " " << c.site->spec();
  }
  EXPECT_TRUE(NeedsProcessPerSite(system, extension_site));
  // An extension address whose id is not in the registry: the scheme alone does not earn a process
  // per site.
  EXPECT_FALSE(NeedsProcessPerSite(
      system, platform::base::Url(std::string(platform::content::kExtensionScheme) + "://" +
                                  std::string(32, 'a') + "/")));
  EXPECT_FALSE(NeedsProcessPerSite(system, web_site));
  // With its entries gone, process 7 suits web pages again, so the answer follows the map's
  // present state.
  map->RemoveAllForProcess(7);
  EXPECT_TRUE(IsSuitableProcessForSite(map, 7, web_site));
  // The extension scheme passes even with the second argument false, the internal pages scheme
  // passes only with it true, and https fails even then.
  EXPECT_TRUE(IsTopLevelFirstPartyScheme(platform::content::kExtensionScheme, false));
  EXPECT_TRUE(IsTopLevelFirstPartyScheme(platform::content::kInternalPagesScheme, true));
  EXPECT_FALSE(IsTopLevelFirstPartyScheme(platform::content::kInternalPagesScheme, false));
  EXPECT_FALSE(IsTopLevelFirstPartyScheme("https", true));
}

TEST_F(ExtensionSystemTest, OnlyTheViewerHandlesItsDocumentType) {
  SessionContext* disk = SessionContext::FromPartition("", false);
  const ExtensionMimeHandlerMap map = GetExtensionMimeHandlerMap(disk);
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map[0], std::make_pair(std::string(kDocumentMimeType), std::string(kBuiltInComponentId)));
  EXPECT_EQ(LookupExtensionMimeHandler(disk, std::string(kDocumentMimeType)), kBuiltInComponentId);
  // A type without a handler gives an empty id, not an error.
  EXPECT_EQ(LookupExtensionMimeHandler(disk, "text/plain"), "");
  // Two types: the document type the extension handles, and the plug-in's own type, which stays in
  // the set for an in-memory session too.
  EXPECT_EQ(PluginTypesOfExtensions(disk),
            (std::set<std::string>{std::string(kDocumentMimeType), std::string(kDocumentViewerMimeType)}));
  // In memory: no extensions, only the plug-in's own type.
  SessionContext* memory = SessionContext::FromPartition("m", true);
  EXPECT_TRUE(GetExtensionMimeHandlerMap(memory).empty());
  EXPECT_EQ(PluginTypesOfExtensions(memory), std::set<std::string>{std::string(kDocumentViewerMimeType)});
}

TEST(ExtensionCommonClientTest, NameListUrlsAndPermissions) {
  ExtensionCommonClient client;
  ExtensionCommonClient::Set(&client);
  EXPECT_EQ(ExtensionCommonClient::Get(), &client);
  EXPECT_EQ(client.GetProductName(), "app_shell");
  client.SetStringList({"a", "b"});
  // Hands the client its own list back; the contents must survive even if the getter returns the
  // stored vector itself.
  client.SetStringList(client.GetStringList());
  EXPECT_EQ(client.GetStringList(), (std::vector<std::string>{"a", "b"}));
  for (const platform::base::Url* url : {&client.GetGalleryUrl(), &client.GetUpdateUrl(), &client.GetNewItemUrl()})
    EXPECT_TRUE(url->is_valid());
  // Pins the size of the permission list: adding or removing one means changing this number.
  EXPECT_EQ(ExtensionCommonClient::ApiPermissions().size(), 6u);
  // The client is a local, so the global pointer is cleared before it goes out of scope.
  ExtensionCommonClient::Set(nullptr);
}

TEST(ExtensionHostClientRules, DevToolsPagesLoadAcrossRenderers) {
  // The manifest text is left open after the version, so extra must be empty or start with a
  // comma; the closing brace is added last.
  auto make = [](const char* extra) {
    std::string error;
    auto manifest = extensions::ParseManifestText(
        std::string(R"({"manifest_version": 2, "name": "N", "version": "1")") + extra + "}", &error);
    return extensions::Extension::Create(platform::base::FilePath("/x"),
                                         extensions::ManifestLocation::kComponent,
                                         std::move(*manifest), 0, &error);
  };
  EXPECT_TRUE(ExtensionHostClient::MayLoadResourceAcrossRenderers(make(R"(, "devtools_page": "d.html")").get()));
  // An empty page name counts as no page, the same as a manifest without the key.
  EXPECT_FALSE(ExtensionHostClient::MayLoadResourceAcrossRenderers(make(R"(, "devtools_page": "")").get()));
  EXPECT_FALSE(ExtensionHostClient::MayLoadResourceAcrossRenderers(make("").get()));
  // A null extension is a valid question and gets the answer no.
  EXPECT_FALSE(ExtensionHostClient::MayLoadResourceAcrossRenderers(nullptr));
}

}  // namespace
}  // namespace brivanel

namespace brivanel {
namespace {

TEST_F(ExtensionSystemTest, AStreamReachesItsHandlerOnlyWithAPageAndAnEnabledHandler) {
  SessionContext* disk = SessionContext::FromPartition("", false);
  auto contents = platform::content::WebContents::Create(platform::content::WebContents::CreateParams(disk));
  const int node = contents->GetFrameTree()->root()->frame_tree_node_id();
  // Makes a new loader for each call, because every send takes ownership of the one it is given.
  auto loader = [] { return std::make_unique<TransferableResponseLoader>(); };
  const platform::base::Url original("app://host/doc.pdf");
  // No page of that frame, or no such enabled extension: dropped.
  SendMimeHandlerStream(std::string(kBuiltInComponentId), "s1", false, node + 100000, loader(), original, "i1");
  SendMimeHandlerStream("abcdefghijklmnopabcdefghijklmnop", "s2", false, node, loader(), original, "i2");
  // Still null, so a dropped stream does not even create the page's manager; the session's manager
  // holds nothing either.
  EXPECT_EQ(ViewerStreamManager::FromWebContents(contents.get()), nullptr);
  EXPECT_EQ(MimeHandlerStreamManager::Get(disk)->size(), 0u);
  // The viewer's own road; a page without a page object is tab -1.
  SendMimeHandlerStream(std::string(kBuiltInComponentId), "s3", true, node, loader(), original, "i3");
  ViewerStreamManager* viewer = ViewerStreamManager::FromWebContents(contents.get());
  ASSERT_TRUE(viewer);
  // The wrong id gives null and must leave the stream in place, as the next line still takes it.
  EXPECT_EQ(viewer->TakeStream(node, "other"), nullptr);
  std::unique_ptr<MimeHandlerStreamContainer> stream = viewer->TakeStream(node, "i3");
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->tab_id, -1);
  EXPECT_TRUE(stream->embedded);
  EXPECT_TRUE(stream->loader);
  EXPECT_EQ(stream->original_url, original);
  auto extension = SessionExtensionSystem::Get(disk)->registry()->GetEnabled(std::string(kBuiltInComponentId));
  // The handler's address is a page inside the enabled extension, not the address of the document,
  // which is kept apart in original_url.
  EXPECT_EQ(stream->handler_url.spec(), extension->GetResourceUrl(kBuiltInPageFile));
  // Taken once.
  EXPECT_EQ(viewer->TakeStream(node, "i3"), nullptr);
  // The page goes before the fixture destroys the session it was made for, and while the taken
  // stream is still held by the test.
  contents.reset();
}

}  // namespace
}  // namespace brivanel
