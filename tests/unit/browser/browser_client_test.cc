// The switches the browser client gives each kind of child, its refusal of
// a child that would run another executable, its fixed answers and what it
// says about pages.
#include "browser/browser_client.h"

#include <gtest/gtest.h>

#include <string>

#include "browser/api/protocol/privileged_schemes.h"
#include "browser/names.h"
#include "browser/page/page_services.h"
#include "common/bindings/script_dictionary.h"
#include "common/fuses.h"
#include "common/logging_setup.h"
#include "common/node/names.h"
#include "platform/base/command_line.h"
#include "platform/base/environment.h"
#include "platform/base/run_loop.h"
#include "platform/base/test_task_runner.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/strings.h"
#include "platform/content/content_paths.h"
#include "platform/content/font_resources.h"
#include "platform/content/names.h"
#include "platform/content/scripted_renderer.h"
#include "platform/content/web_contents.h"
#include "platform/ui/screen.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace content = platform::content;

// Gives each test a client, a user data folder of its own and two switches on this process's
// command line, which are what the client passes on to children. All but the client and the folder
// is state of the whole process and is undone in TearDown().
class BrowserClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The command line exists once per process, and an earlier test may have set it up already.
    if (!base::CommandLine::InitializedForCurrentProcess()) {
      const char* argv[] = {"browser_unittests"};
      base::CommandLine::Init(1, argv);
    }
    content::RegisterPathProvider();
    ASSERT_TRUE(user_data_.CreateUniqueTempDir());
    ASSERT_TRUE(base::PathService::Override(content::DIR_USER_DATA, user_data_.GetPath()));
    // The tests look for this value, "app", on the children's lines.
    base::CommandLine::ForCurrentProcess()->AppendSwitchValue(kStandardSchemesSwitch, "app");
    base::CommandLine::ForCurrentProcess()->AppendSwitch(kEnableSandboxSwitch);
  }
  void TearDown() override {
    // Taken back before the folder is deleted with the fixture, so the path service never names a
    // folder that is gone.
    base::PathService::RemoveOverrideForTests(content::DIR_USER_DATA);
    base::CommandLine::ForCurrentProcess()->RemoveSwitch(kStandardSchemesSwitch);
    base::CommandLine::ForCurrentProcess()->RemoveSwitch(kEnableSandboxSwitch);
  }

  // Builds a child's line as the client would meet it. The program has to be this very executable,
  // since the client ends the process for another one, and the type is appended first because the
  // client picks the switches by it.
  base::CommandLine Child(std::string_view type) {
    base::CommandLine line{base::FilePath("/proc/self/exe")};
    line.AppendSwitchASCII(content::kProcessTypeSwitch, type);
    client_.AppendExtraCommandLineSwitches(&line, 0);
    return line;
  }

  base::ScopedTempDir user_data_;
  BrowserClient client_;
};

TEST_F(BrowserClientTest, EachKindGetsItsSwitches) {
  struct Case {
    std::string_view type;
    bool user_data;
    bool schemes;
  };
  // The GPU process gets the folder but not the schemes or the sandbox switch, the zygote gets
  // none of them, and the utility and renderer processes get them all.
  for (const Case& c : {Case{content::kGpuProcess, true, false},
                        Case{content::kUtilityProcess, true, true},
                        Case{content::kRendererProcess, true, true},
                        Case{content::kZygoteProcess, false, false}}) {
    base::CommandLine line = Child(c.type);
    EXPECT_EQ(line.HasSwitch(content::kUserDataDirSwitch), c.user_data) << c.type;
    if (c.user_data) {
      EXPECT_EQ(line.GetSwitchValuePath(content::kUserDataDirSwitch), user_data_.GetPath());
    }
    // A missing switch reads as an empty value, so one comparison covers both presence and
    // content.
    EXPECT_EQ(line.GetSwitchValue(kStandardSchemesSwitch), c.schemes ? "app" : "") << c.type;
    EXPECT_EQ(line.HasSwitch(kEnableSandboxSwitch), c.schemes) << c.type;
    // Without an application object there is no folder to pass on.
    EXPECT_FALSE(line.HasSwitch(kAppPathSwitch)) << c.type;
  }
}

TEST_F(BrowserClientTest, UserAgentOverrideAndLocale) {
  // Read before the override is set, to have something to compare with once an empty string has
  // removed it.
  const std::string own = client_.GetUserAgent();
  EXPECT_FALSE(own.empty());
  client_.SetUserAgent("Other/1");
  EXPECT_EQ(client_.GetUserAgent(), "Other/1");
  client_.SetUserAgent("");
  EXPECT_EQ(client_.GetUserAgent(), own);
  BrowserClient::SetApplicationLocale("de-AT");
  EXPECT_EQ(BrowserClient::GetApplicationLocale(), "de-AT");
  EXPECT_EQ(client_.GetProductToken(), kProductToken);
}

// The fixed answers the engine's services get: the cache in the session's
// folder, the downloads folder, the location-service key from its
// variable, the log path, and the two scheme lists.
TEST_F(BrowserClientTest, FixedAnswersForTheEnginesServices) {
  // With no browser context there is no session folder to name; the cache is still enabled, with
  // an empty directory and a size of 0.
  content::HttpCacheSettings none = client_.GetHttpCacheSettings(nullptr);
  EXPECT_TRUE(none.enabled);
  EXPECT_EQ(none.max_size, 0);
  EXPECT_TRUE(none.directory.empty());

  base::ScopedTempDir downloads;
  ASSERT_TRUE(downloads.CreateUniqueTempDir());
  ASSERT_TRUE(base::PathService::Override(content::DIR_DEFAULT_DOWNLOADS, downloads.GetPath()));
  EXPECT_EQ(client_.GetDefaultDownloadDirectory(), downloads.GetPath());
  // Removed here, while the temporary folder still exists, and not in TearDown(), which knows
  // nothing of it.
  base::PathService::RemoveOverrideForTests(content::DIR_DEFAULT_DOWNLOADS);

  // One round with the variable set and one without it; the second expects an empty key, not a
  // failure. The override ends with each round.
  for (std::optional<std::string_view> value : {std::optional<std::string_view>("k-1"),
                                                std::optional<std::string_view>()}) {
    base::ScopedEnvVarOverride key(kLocationServiceKeyEnvVar, value);
    EXPECT_EQ(client_.GetLocationServiceKey(), std::string(value.value_or("")));
  }

  const base::CommandLine& line = *base::CommandLine::ForCurrentProcess();
  // Compared with the log's own resolver on the same line, so the two must agree whatever switches
  // the test run was given.
  EXPECT_EQ(client_.GetNetLogPath(line), ResolveLogFilePath(line));

  std::vector<std::string> file_system;
  client_.GetAdditionalFileSystemSchemes(&file_system);
  // The order counts, as whole lists are compared: the registered standard schemes first, then the
  // two of the engine.
  std::vector<std::string> expected = GetStandardSchemeList();
  expected.emplace_back(content::kDevToolsScheme);
  expected.emplace_back(content::kInternalPagesScheme);
  EXPECT_EQ(file_system, expected);
  std::vector<std::string> internal;
  client_.GetInternalPageSchemes(&internal);
  EXPECT_EQ(internal, std::vector<std::string>{std::string(content::kDevToolsScheme)});
}

// A page in a scripted renderer, to ask the client about.
class BrowserClientPageTest : public BrowserClientTest {
 protected:
  // The page exists since construction, but the load needs a renderer. The scripted factory and
  // the client therefore have to be in place before LoadURL(), and the old ones are kept for
  // TearDown().
  void SetUp() override {
    BrowserClientTest::SetUp();
    old_factory_ = content::RenderProcessHost::SetRendererBackendFactory(renderers_.GetFactory());
    old_client_ = content::GetContentBrowserClient();
    content::internal::SetContentBrowserClient(&client_);
    ASSERT_TRUE(page_->GetController().LoadURL(platform::base::Url("about:blank"),
                                               content::Referrer(), content::kPageTransitionTyped,
                                               ""));
    // Loading goes on in posted tasks. The limit of 100 rounds keeps a load that never ends from
    // hanging the test.
    for (int i = 0; i < 100 && page_->IsLoading(); ++i) base::RunLoop().RunUntilIdle();
    ASSERT_TRUE(page_->GetPrimaryMainFrame());
  }
  void TearDown() override {
    // The page goes first, while the client and renderer factory it works with are still
    // installed. The theme colours are reset for all tests, though only one changes them.
    page_.reset();
    content::internal::SetContentBrowserClient(old_client_);
    content::RenderProcessHost::SetRendererBackendFactory(std::move(old_factory_));
    platform::ui::NativeTheme::SetSystemDarkColors(false);
    platform::ui::NativeTheme::SetSystemForcedColors(false);
    BrowserClientTest::TearDown();
  }

  // Asks as if the page's main frame wanted a normal window. The result is whether it may open;
  // the pointer receives whether the opener loses script access to it.
  bool MayOpen(bool* no_javascript_access) {
    return client_.MayCreateWindow(page_->GetPrimaryMainFrame(), {}, {}, "null",
                                   content::WindowContainerType::kNormal, {}, false,
                                   no_javascript_access);
  }

  // Declared ahead of the page, so that the thread environment is there when the page is created
  // and outlives it.
  base::TestThreadEnvironment env_;
  content::ScriptedRendererFactory renderers_;
  content::RendererBackendFactory old_factory_;
  content::ContentBrowserClient* old_client_ = nullptr;
  std::unique_ptr<content::WebContents> page_ =
      content::WebContents::Create(content::WebContents::CreateParams(nullptr));
};

TEST_F(BrowserClientPageTest, AWindowOpensForAPageWithPreferencesOnlyWithoutAnApplicationObject) {
  // No preferences, and no application object to ask: refused.
  bool no_access = true;
  EXPECT_FALSE(MayOpen(&no_access));
  // With (default) preferences: allowed, the opener keeps script access.
  PagePreferences::Create(page_.get(), ScriptDictionary());
  // The flag began as true, so the false below has to have been written by the client.
  EXPECT_TRUE(MayOpen(&no_access));
  EXPECT_FALSE(no_access);
}

TEST_F(BrowserClientPageTest, DefaultsFromTheFuseTheThemeAndTheEnginesFonts) {
  PagePreferences::Create(page_.get(), ScriptDictionary());
  struct Case {
    bool dark, forced;
    content::PreferredColorScheme scheme;
  } cases[] = {
      {false, false, content::PreferredColorScheme::kLight},
      {true, true, content::PreferredColorScheme::kDark},
  };
  // Light without forced colours, then dark with them. The preferences are computed anew in each
  // round, so they must follow the theme as it is at that moment.
  for (const Case& c : cases) {
    platform::ui::NativeTheme::SetSystemDarkColors(c.dark);
    platform::ui::NativeTheme::SetSystemForcedColors(c.forced);
    const content::WebPreferences preferences = page_->ComputeWebPreferences();
    EXPECT_EQ(preferences.preferred_color_scheme, c.scheme) << c.dark;
    EXPECT_EQ(preferences.in_forced_colors, c.forced) << c.forced;
  }
  const content::WebPreferences preferences = page_->ComputeWebPreferences();
  // Both are compared with the fuse rather than with a fixed value, so the test holds whichever
  // way the fuse is set.
  EXPECT_EQ(preferences.allow_file_access_from_file_urls, IsFileProtocolPrivilegesEnabled());
  EXPECT_EQ(preferences.allow_universal_access_from_file_urls, IsFileProtocolPrivilegesEnabled());
  EXPECT_FALSE(preferences.allow_running_insecure_content);
  // Equal limits of 1 leave no range for the page scale.
  EXPECT_EQ(preferences.default_minimum_page_scale_factor, 1.0f);
  EXPECT_EQ(preferences.default_maximum_page_scale_factor, 1.0f);
  EXPECT_FALSE(page_->GetRendererPrefs().can_accept_load_drops);
  // Every script of the engine's table has a font of each of five
  // families, from the engine's own resources: each family's own.
  const content::ScriptFontFamilyMap* tables[] = {
      &preferences.standard_font_family_map, &preferences.fixed_font_family_map,
      &preferences.serif_font_family_map, &preferences.sans_serif_font_family_map,
      &preferences.cursive_font_family_map};
  for (int family = 0; family < static_cast<int>(std::size(tables)); ++family) {
    const content::ScriptFontFamilyMap* table = tables[family];
    // Stops here if a table is short or has extra entries, before at() is called, which throws for
    // a missing script.
    ASSERT_EQ(table->size(), content::kDefaultFontScripts.size());
    for (int script = 0; script < static_cast<int>(content::kDefaultFontScripts.size()); ++script) {
      const std::string& font = table->at(std::string(content::kDefaultFontScripts[script]));
      EXPECT_FALSE(font.empty()) << family << " " << script;
      EXPECT_EQ(font, base::UTF16ToUTF8(content::DefaultFontResourceName(
                          content::DefaultFontResourceId(family, script))))
          << family << " " << script;
    }
  }
  // The loop would pass even if all families resolved to one font; this shows that at least two
  // differ.
  EXPECT_NE(preferences.standard_font_family_map.at(std::string(content::kCommonScript)),
            preferences.fixed_font_family_map.at(std::string(content::kCommonScript)));
}

using BrowserClientDeathTest = BrowserClientTest;

TEST_F(BrowserClientDeathTest, AChildOfAnotherExecutableEndsTheBrowser) {
  // Runs each death check in a freshly started copy of the test program instead of a bare fork,
  // which is unreliable once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Resolves the link to the real path, so that the variant made from it differs in letter case
  // and nothing else.
  const base::FilePath self = base::MakeAbsoluteFilePath(base::FilePath("/proc/self/exe"));
  // The same path in another letter case names another file here.
  std::string other_case = self.value();
  // The first character of the file name. Only the name is changed: "/out/browser_unittests" would
  // become "/out/BROWSER_UNITTESTS", with the folders as they were.
  const size_t name = other_case.rfind('/') + 1;
  other_case.replace(name, std::string::npos, base::ToUpperASCII(other_case.substr(name)));
  for (const std::string& program : {other_case, std::string("/bin/true")}) {
    base::CommandLine line{base::FilePath(program)};
    line.AppendSwitchASCII(content::kProcessTypeSwitch, content::kRendererProcess);
    // The text is looked for in the child's error output, so a crash for some other reason does
    // not pass.
    EXPECT_DEATH(client_.AppendExtraCommandLineSwitches(&line, 0), "instead of") << program;
  }
  // The counterpart: the resolved path of this executable is accepted, though it is not spelled
  // "/proc/self/exe". A refusal would end the test process here.
  base::CommandLine same{self};
  client_.AppendExtraCommandLineSwitches(&same, 0);
}

}  // namespace
}  // namespace brivanel
