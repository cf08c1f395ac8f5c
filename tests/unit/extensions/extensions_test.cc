// The extensions framework: ids, the schema checker, paths resolved inside
// a folder, web-accessible resources, and the registrar over the registry
// and preferences.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/file_util.h"
#include "platform/base/run_loop.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/strings.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/extension_prefs.h"
#include "platform/extensions/extension_registrar.h"
#include "platform/extensions/extension_registry.h"
#include "platform/extensions/names.h"
#include "platform/prefs/pref_service.h"
#include "platform/prefs/pref_store.h"

namespace platform::extensions {
namespace {

using base::FilePath;

// The digits map 0 to a through f to p, so e3b0c442 gives odlameec, the first eight letters
// expected below. An id is 32 letters, which is the first 16 of the hash's 32 bytes.
TEST(ExtensionIds, HashOfBytesKeyAndPath) {
  // SHA-256("") starts e3b0c442...: one letter a-p per hex digit.
  EXPECT_EQ(GenerateIdFromBytes(""), "odlameecjipmbmbejkplpemijjgpljce");
  // Pinned as a literal, so a change in which bytes of the path are hashed shows up here. The key
  // checks below only compare two functions with each other.
  EXPECT_EQ(GenerateIdFromPath(FilePath("/some/folder")), "epgiahacjmkcejlhhgjailnbaojhokpn");
  // A key is hashed as the bytes it encodes, line breaks ignored.
  EXPECT_EQ(GenerateIdFromPublicKey("YWJj"), GenerateIdFromBytes("abc"));
  // YWJj is base64 for abc, and the line break in the middle must not change the id.
  EXPECT_EQ(GenerateIdFromPublicKey("YW\nJj"), GenerateIdFromBytes("abc"));
  EXPECT_EQ(GenerateIdFromPublicKey("not base64!"), std::nullopt);
  // An empty key yields no id, although hashing empty bytes does, as the first check shows. The
  // emptiness therefore has to be caught before the hash.
  EXPECT_EQ(GenerateIdFromPublicKey(""), std::nullopt);
  // The cases sit on the edges of the rule: p is the last letter allowed and q the first refused,
  // 31 letters are one too few, and 31 plus a capital A has the right length but the wrong case.
  for (const auto& [id, valid] : std::vector<std::pair<std::string, bool>>{
           {std::string(32, 'a'), true}, {std::string(32, 'p'), true}, {std::string(32, 'q'), false},
           {std::string(31, 'a'), false}, {std::string(31, 'a') + "A", false}, {"", false}}) {
    EXPECT_EQ(IsValidExtensionId(id), valid) << id;
  }
}

TEST(ExtensionSchema, EachKeywordNamesTheKeyPath) {
  const std::string schema = R"({
    "type": "object", "required": ["a"],
    "properties": {
      "a": {"type": "integer", "minimum": 2, "maximum": 3},
      "b": {"type": "array", "items": {"type": "object", "required": ["c"],
            "properties": {"c": {"type": "string", "enum": ["x", "y"]}}}},
      "d": {"type": "array", "items": {"choices": [{"type": "string"}, {"type": "boolean"}]}},
      "e": {"type": "number"}
    }})";
  // The formats are string views, so they are copied into strings to get the terminated text that
  // printf-style formatting needs. A format with a single placeholder ignores the second, empty
  // argument.
  auto format = [](std::string_view f, std::string_view a, std::string_view b = {}) {
    return base::StringPrintf(std::string(f).c_str(), std::string(a).c_str(), std::string(b).c_str());
  };
  // Both bounds are inclusive, so 2 and 3 pass while 1 and 4 fail. 2.0 counts as an integer and
  // 2.5 does not. A key the schema doesn't list, such as other, is accepted. When no choice fits,
  // as for the 1 in d, the error names the type of the first choice, string. Array steps in a path
  // are zero-based, so the second item of b lacking c is reported as b[1].c.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {R"({"a": 2, "b": [{"c": "x"}], "d": ["s", true], "e": 1.5, "other": 1})", std::nullopt},
      {R"({"e": 1})", format(kMissingKeyErrorFormat, "a")},
      {R"({"a": "2"})", format(kWrongTypeErrorFormat, "a", "integer")},
      {R"({"a": 2.5})", format(kWrongTypeErrorFormat, "a", "integer")},
      {R"({"a": 2.0})", std::nullopt},
      {R"({"a": 1})", format(kOutOfRangeErrorFormat, "a")},
      {R"({"a": 4})", format(kOutOfRangeErrorFormat, "a")},
      {R"({"a": 3, "b": [{"c": "x"}, {}]})", format(kMissingKeyErrorFormat, "b[1].c")},
      {R"({"a": 3, "b": [{"c": "z"}]})", format(kNotAllowedValueErrorFormat, "b[0].c")},
      {R"({"a": 3, "d": ["s", 1]})", format(kWrongTypeErrorFormat, "d[1]", "string")},
      {R"({"a": 3, "e": "1"})", format(kWrongTypeErrorFormat, "e", "number")},
  };
  for (const auto& [value, error] : cases) EXPECT_EQ(CheckAgainstSchema(schema, value), error) << value;
}

// Builds a folder named ext with a real script in sub, next to a file that lies outside it. Three
// links then cover the ways a path can lead elsewhere: to a file inside, to a file outside, and to
// the parent directory.
class FolderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    root_ = base::MakeAbsoluteFilePath(temp_.GetPath());
    folder_ = root_.Append("ext");
    ASSERT_TRUE(base::CreateDirectory(folder_.Append("sub")));
    ASSERT_TRUE(base::WriteFile(folder_.Append("sub/a.js"), "a"));
    ASSERT_TRUE(base::WriteFile(root_.Append("outside.js"), "o"));
    ASSERT_TRUE(base::CreateSymbolicLink(folder_.Append("sub/a.js"), folder_.Append("in.js")));
    ASSERT_TRUE(base::CreateSymbolicLink(root_.Append("outside.js"), folder_.Append("out.js")));
    // A link to a directory lets up/outside.js leave the folder without any dot-dot in its text,
    // so checking the text alone would not catch it.
    ASSERT_TRUE(base::CreateSymbolicLink(root_, folder_.Append("up")));
  }

  // Each call overwrites the manifest in the same folder, while everything else on disk stays from
  // one call to the next. A refused manifest gives a null pointer and fills in the error.
  std::shared_ptr<const Extension> Load(std::string_view manifest, std::string* error) {
    EXPECT_TRUE(base::WriteFile(folder_.Append(kManifestFileName), manifest));
    return LoadExtensionFromFolder(folder_, ManifestLocation::kUnpacked, 0, error);
  }

  base::ScopedTempDir temp_;
  FilePath root_;
  FilePath folder_;
};

TEST_F(FolderTest, PathsResolveOnlyInsideTheFolder) {
  // sub/../sub/a.js would end up inside, yet it counts as outside because it contains a dot-dot
  // step. The empty path is outside too, while missing.js is a proper inside path with nothing
  // there.
  const std::vector<std::pair<std::string, ResolveResult>> cases = {
      {"sub/a.js", ResolveResult::kOk},       {"./sub/a.js", ResolveResult::kOk},
      {"in.js", ResolveResult::kOk},          {"out.js", ResolveResult::kOutside},
      {"up/outside.js", ResolveResult::kOutside}, {"../outside.js", ResolveResult::kOutside},
      {"sub/../sub/a.js", ResolveResult::kOutside}, {"/etc/passwd", ResolveResult::kOutside},
      {"", ResolveResult::kOutside},          {"missing.js", ResolveResult::kMissing},
  };
  for (const auto& [relative, expected] : cases) {
    FilePath resolved;
    EXPECT_EQ(ResolveInsideFolder(folder_, relative, &resolved), expected) << relative;
    // All three accepted spellings must come out as the same file, so in.js has to be reported as
    // the target of its link, not as the link.
    if (expected == ResolveResult::kOk) EXPECT_EQ(resolved, folder_.Append("sub/a.js")) << relative;
  }
}

TEST_F(FolderTest, ManifestChecksKeysPathsAndLocales) {
  std::string error;
  auto ext = Load(R"({"manifest_version": 3, "name": "N", "version": "1", "zz": 1, "aa": 2,
                      "permissions": ["storage", "https://*.example.com/*", "bogus"],
                      "background": {"service_worker": "in.js"}})",
                  &error);
  ASSERT_TRUE(ext) << error;
  // Unknown keys in manifest order, then unknown permissions.
  std::vector<InstallWarning> expected = {
      {base::StringPrintf(kUnknownKeyWarningFormat.data(), "zz"), "zz"},
      {base::StringPrintf(kUnknownKeyWarningFormat.data(), "aa"), "aa"},
      {base::StringPrintf(kUnknownPermissionWarningFormat.data(), "bogus"), "permissions"}};
  // Warnings don't stop the load. zz comes before aa, which shows that the keys are not sorted,
  // and the two valid permissions add nothing to the list.
  EXPECT_EQ(ext->install_warnings(), expected);
  // With no key in the manifest, the id comes from the folder's path.
  EXPECT_EQ(ext->id(), GenerateIdFromPath(folder_));

  EXPECT_FALSE(Load(R"({"manifest_version": 2, "name": "N", "version": "1",
                        "icons": {"16": "up/outside.js"}})", &error));
  EXPECT_EQ(error, base::StringPrintf(kPathOutsideErrorFormat.data(), "icons.16", "up/outside.js"));
  // The entry is a pattern and not the name of a file, but it is still refused for climbing out,
  // and the error gives its index in the list.
  EXPECT_FALSE(Load(R"({"manifest_version": 2, "name": "N", "version": "1",
                        "web_accessible_resources": ["../*"]})", &error));
  EXPECT_EQ(error, base::StringPrintf(kPathOutsideErrorFormat.data(), "web_accessible_resources[0]", "../*"));
  EXPECT_FALSE(Load(R"({"manifest_version": 2, "name": "N", "version": "1", "devtools_page": "no.html"})", &error));
  EXPECT_EQ(error, base::StringPrintf(kPathMissingErrorFormat.data(), "devtools_page", "no.html"));
  EXPECT_FALSE(Load(R"({"manifest_version": 2, "name": "N", "version": "1", "key": "%%"})", &error));
  EXPECT_EQ(error, kInvalidKeyError);

  // Locales: the default one's messages replace the placeholders; a
  // locale that climbs out or has no messages fails the load.
  ASSERT_TRUE(base::CreateDirectory(folder_.Append("_locales/fr")));
  ASSERT_TRUE(base::WriteFile(folder_.Append("_locales/fr/messages.json"),
                              R"({"Title": {"message": "Titre"}})"));
  // The catalog spells the name Title and the placeholder says title, so the lookup ignores case.
  // Only the placeholder is replaced, and the exclamation mark after it stays.
  ext = Load(R"({"manifest_version": 2, "name": "__MSG_title__!", "version": "1", "default_locale": "fr"})",
             &error);
  ASSERT_TRUE(ext) << error;
  EXPECT_EQ(ext->name(), "Titre!");
  // The _locales folder made above is still on disk, and its presence without a default_locale is
  // the error. The loads without that key had to come before the folder was created.
  EXPECT_FALSE(Load(R"({"manifest_version": 2, "name": "N", "version": "1"})", &error));
  EXPECT_EQ(error, kLocalesWithoutDefaultError);
  for (const char* locale : {"de", "..", "../ext/_locales/fr"}) {
    EXPECT_FALSE(Load(base::StringPrintf(R"({"manifest_version": 2, "name": "N", "version": "1", "default_locale": "%s"})", locale), &error)) << locale;
    EXPECT_EQ(error, base::StringPrintf(kDefaultLocaleMissingErrorFormat.data(), locale));
  }
}

TEST_F(FolderTest, WebAccessibleResourcesByFormAndOrigin) {
  std::string error;
  auto v3 = Load(R"({"manifest_version": 3, "name": "N", "version": "1", "web_accessible_resources": [
      {"resources": ["img/*.png"], "matches": ["https://*.example.com/*"]},
      {"resources": ["any.txt"], "matches": ["<all_urls>"]}]})", &error);
  ASSERT_TRUE(v3) << error;
  EXPECT_TRUE(v3->IsResourceWebAccessible("img/a.png", "https://www.example.com"));
  // A leading slash on the resource and a port on the origin make no difference, and *.example.com
  // also covers example.com itself.
  EXPECT_TRUE(v3->IsResourceWebAccessible("/img/a.png", "https://example.com:8443"));
  EXPECT_FALSE(v3->IsResourceWebAccessible("img/a.png", "https://example.org"));
  EXPECT_FALSE(v3->IsResourceWebAccessible("img/a.js", "https://www.example.com"));
  EXPECT_TRUE(v3->IsResourceWebAccessible("any.txt", "http://anything.test"));
  // An empty origin matches nothing, not even <all_urls>.
  EXPECT_FALSE(v3->IsResourceWebAccessible("any.txt", ""));
  auto v2 = Load(R"({"manifest_version": 2, "name": "N", "version": "1", "web_accessible_resources": ["pub/*"]})",
                 &error);
  ASSERT_TRUE(v2) << error;
  // The version 2 form lists resources without origins, so a site named nowhere in the manifest
  // gets pub/x.
  EXPECT_TRUE(v2->IsResourceWebAccessible("pub/x", "https://a.test"));
  EXPECT_FALSE(v2->IsResourceWebAccessible("priv/x", "https://a.test"));
}

// Records what the registry tells and what the registrar asks.
struct Recorder : ExtensionRegistryObserver, ExtensionRegistrar::Delegate {
  void OnExtensionLoaded(const Extension& e) override { log.push_back("loaded " + e.version()); }
  void OnExtensionReady(const Extension& e) override { log.push_back("ready " + e.version()); }
  // The version comes first and the numeric reason second, so "unloaded 1 2" means version 1 went
  // for reason 2.
  void OnExtensionUnloaded(const Extension& e, UnloadedReason r) override {
    log.push_back("unloaded " + e.version() + " " + std::to_string(static_cast<int>(r)));
  }
  void PreAddExtension(const Extension& e, const Extension* previous) override {
    log.push_back("pre-add " + e.version() + (previous ? " over " + previous->version() : ""));
  }
  void LoadExtensionForReload(const std::string& id, const FilePath& path,
                              ExtensionRegistrar::LoadErrorBehavior) override {
    log.push_back("reload " + path.value());
  }
  // Shared by the observer and delegate calls, so the tests can check the order between the two
  // kinds.
  std::vector<std::string> log;
};

TEST(ExtensionRegistrarTest, AddReplaceDisableRemoveAndReload) {
  base::SingleThreadTaskExecutor executor;
  auto registry = std::make_unique<prefs::PrefRegistry>();
  ExtensionPrefs::RegisterPrefs(registry.get());
  prefs::PrefService service(std::move(registry), std::make_shared<prefs::InMemoryPersistentPrefStore>(),
                             nullptr);
  ExtensionPrefs prefs(&service);
  ExtensionRegistry extensions;
  Recorder recorder;
  extensions.AddObserver(&recorder);
  ExtensionRegistrar registrar(&extensions, &prefs, &recorder);
  // The path is the same each time and there is no key, so every version gets the same id and a
  // later one replaces an earlier one.
  auto make = [](std::string version) {
    base::Value::Dict manifest;
    manifest.Set("manifest_version", 2);
    manifest.Set("name", "N");
    manifest.Set("version", version);
    std::string error;
    auto e = Extension::Create(FilePath("/x"), ManifestLocation::kComponent, std::move(manifest), 0, &error);
    EXPECT_TRUE(e) << error;
    return e;
  };
  const std::string id = make("1")->id();

  // Ready comes on a later turn, and only for the one enabled then.
  registrar.AddExtension(make("1"));
  // Added before the loop has run, so the ready notice for version 1 is still pending when version
  // 1 is replaced, and it must never arrive.
  registrar.AddExtension(make("2"));
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"pre-add 1", "loaded 1", "pre-add 2 over 1",
                                                    "unloaded 1 2", "loaded 2", "ready 2"}));
  recorder.log.clear();

  // A reload unloads it, marks it, and asks for the folder again; its
  // preferences say disabled until it is back.
  registrar.ReloadExtension(id, ExtensionRegistrar::LoadErrorBehavior::kQuiet);
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"unloaded 2 1", "reload /x"}));
  // During a reload the extension is in none of the registry's sets, not even the disabled one;
  // only the preferences still remember it.
  EXPECT_EQ(extensions.StateOf(id), ExtensionRegistry::kNone);
  EXPECT_TRUE(prefs.IsExtensionDisabled(id));
  EXPECT_EQ(prefs.GetDisableReasons(id), kDisableReload);
  recorder.log.clear();

  // Disabled in its preferences: installed, found, never loaded.
  registrar.AddExtension(make("3"));
  // The line has no "over" part because the reload already took version 2 out of the registry, so
  // there is no previous extension to pass.
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"pre-add 3"}));
  EXPECT_EQ(extensions.StateOf(id), ExtensionRegistry::kDisabled);
  EXPECT_TRUE(extensions.GetExtensionById(id, ExtensionRegistry::kEverything));
  EXPECT_FALSE(extensions.GetEnabled(id));
  EXPECT_EQ(extensions.GenerateInstalledExtensionsSet().size(), 1u);
  recorder.log.clear();

  // Removal: no event for a disabled one; an uninstall drops its record;
  // an unknown id changes nothing.
  prefs.SetInstallTime(id, base::Time::Now());
  registrar.RemoveExtension(id, UnloadedReason::kUninstall);
  // The id is unknown by now, so the second call must be harmless.
  registrar.RemoveExtension(id, UnloadedReason::kUninstall);
  EXPECT_EQ(recorder.log, std::vector<std::string>{});
  EXPECT_FALSE(prefs.IsExtensionDisabled(id));
  EXPECT_EQ(service.GetDict(kExtensionSettingsPreference)->FindDict(id), nullptr);
  // The recorder is declared after the registry and so is destroyed before it; without this the
  // registry would be left holding a dangling observer.
  extensions.RemoveObserver(&recorder);
}

}  // namespace
}  // namespace platform::extensions
