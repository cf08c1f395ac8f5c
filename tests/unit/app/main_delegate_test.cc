/*
 * Checks the delegate's start-up decisions: where path keys lead, when the sandbox is on, who gets
 * the alternate snapshot file, who creates the feature list and messaging, and which process type
 * replaces the default main. The path tests share the process-wide path service, so their fixture
 * redirects the XDG variables to a fresh home and clears cached answers around each test. Tests of
 * behaviour that depends on the process's own command line install a ScopedCommandLine before
 * calling the delegate.
 */
#include "app/main_delegate.h"

#include <string>

#include <gtest/gtest.h>

#include "common/fuses.h"
#include "app/startup_support.h"
#include "common/app_paths.h"
#include "common/node/names.h"
#include "platform/base/environment.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/content/content_paths.h"
#include "platform/content/feature_list.h"
#include "platform/content/names.h"
#include "test_util.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace content = platform::content;
using test::ScopedCommandLine;
using test::Switch;

// The folders live under a temporary configuration and data home.
class PathKeysTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.CreateUniqueTempDir());
    config_.emplace("XDG_CONFIG_HOME", home_.GetPath().Append("config").value());
    data_.emplace("XDG_DATA_HOME", home_.GetPath().Append("data").value());
    // The static initializer runs once, in the fixture's first test, and later tests build on the
    // same start-up. It comes after the variables are redirected, so a folder looked up during
    // start-up already lies in the temporary home.
    static bool registered = [] {
      ScopedCommandLine browser({"brivanel"});
      MainDelegate().BasicStartupComplete();
      return true;
    }();
    (void)registered;
    // Each test has a new home, so a cached answer would still name the previous test's folder.
    // Clearing after the start-up call also drops whatever that call has cached.
    base::PathService::ClearCacheForTests();
  }
  void TearDown() override {
    // The user data switch test leaves this key overridden. Without the removal a later test would
    // get the moved folder instead of the one under its own configuration home.
    base::PathService::RemoveOverrideForTests(content::DIR_USER_DATA);
    base::PathService::ClearCacheForTests();
  }

  base::FilePath Get(int key) {
    base::FilePath path;
    // A failed lookup does not stop the test: the key is printed and the caller compares whatever
    // path is left.
    EXPECT_TRUE(base::PathService::Get(key, &path)) << key;
    return path;
  }

  base::ScopedTempDir home_;
  // Optional because the values depend on home_'s path, which is known only once SetUp has created
  // the folder. Declared after home_, the overrides are undone before it is destroyed.
  std::optional<base::ScopedEnvVarOverride> config_;
  std::optional<base::ScopedEnvVarOverride> data_;
};

TEST_F(PathKeysTest, KeysAnswerTheirFoldersAndCreateThem) {
  const base::FilePath app_data = home_.GetPath().Append("config").Append(kProductName);
  struct Case {
    int key;
    base::FilePath path;
  } cases[] = {
      {DIR_APP_DATA, app_data},
      {content::DIR_USER_DATA, app_data},
      {DIR_SESSION_DATA, app_data},
      {DIR_APP_LOGS, app_data.Append(kAppLogsFolderName)},
      {DIR_CRASH_DUMPS, app_data.Append(kCrashDumpsFolderName)},
      {content::DIR_APP_DICTIONARIES, app_data.Append(kDictionariesFolderName)},
      {DIR_RECENT_DOCUMENTS, home_.GetPath().Append("data").Append("recent")},
  };
  for (const Case& c : cases) {
    // Asking for the key is what creates the folder, so the lookup has to come before the
    // existence check.
    EXPECT_EQ(Get(c.key), c.path) << c.key;
    EXPECT_TRUE(base::DirectoryExists(c.path)) << c.key;
  }
  // Keys outside the runtime's are left to the platform.
  base::FilePath path;
  EXPECT_FALSE(GetPathForKey(content::DIR_DEFAULT_DOWNLOADS, &path));
  EXPECT_FALSE(GetPathForKey(PATH_END, &path));
}

TEST_F(PathKeysTest, UserDataSwitchMovesTheUserDataFolderAndWhatIsUnderIt) {
  base::FilePath previous;
  ASSERT_TRUE(base::GetCurrentDirectory(&previous));
  // The relative "moved" has to be resolved while this is the working folder. The old folder is
  // restored before the lookups below, so they pass only if start-up stored an absolute path. The
  // working folder is process-wide and must not stay inside the temporary home.
  ASSERT_TRUE(base::SetCurrentDirectory(home_.GetPath()));
  {
    // Relative to the working folder, and created.
    ScopedCommandLine command_line({"brivanel", Switch(content::kUserDataDirSwitch, "moved")});
    MainDelegate().PreSandboxStartup();
  }
  ASSERT_TRUE(base::SetCurrentDirectory(previous));
  const base::FilePath moved = home_.GetPath().Append("moved");
  EXPECT_EQ(Get(content::DIR_USER_DATA), moved);
  EXPECT_EQ(Get(DIR_SESSION_DATA), moved);
  EXPECT_EQ(Get(DIR_APP_LOGS), moved.Append(kAppLogsFolderName));
  EXPECT_EQ(Get(DIR_CRASH_DUMPS), moved.Append(kCrashDumpsFolderName));
  EXPECT_EQ(Get(content::DIR_APP_DICTIONARIES), moved.Append(kDictionariesFolderName));
  EXPECT_TRUE(base::DirectoryExists(moved.Append(kCrashDumpsFolderName)));
  // The application's own data folder stays where it was.
  EXPECT_EQ(Get(DIR_APP_DATA), home_.GetPath().Append("config").Append(kProductName));
}

TEST_F(PathKeysTest, FolderThatCannotBeCreatedGivesNoPath) {
  // A plain file stands where the configuration home should be, so no folder can be made beneath
  // it, whatever the rights.
  base::FilePath blocker = home_.GetPath().Append("file");
  ASSERT_TRUE(base::WriteFile(blocker, "not a folder"));
  base::ScopedEnvVarOverride config("XDG_CONFIG_HOME", blocker.value());
  base::PathService::ClearCacheForTests();
  // A recognizable starting value shows that a failed lookup leaves the caller's path alone.
  base::FilePath path("untouched");
  EXPECT_FALSE(GetPathForKey(DIR_APP_DATA, &path));
  EXPECT_EQ(path, base::FilePath("untouched"));
}

TEST(MainDelegateTest, SandboxIsOnUnlessTurnedOff) {
  struct Case {
    std::vector<std::string> argv;
    bool enabled;
  } cases[] = {
      {{"brivanel"}, true},
      {{"brivanel", "--" + std::string(content::kNoSandboxSwitch)}, false},
      {{"brivanel", "--" + std::string(content::kNoSandboxSwitch),
        "--" + std::string(kEnableSandboxSwitch)},
       true},
  };
  for (const Case& c : cases) {
    // The argument counts 1, 2 and 3 tell the rows apart in a failure. In the last row both
    // switches are present and the enabling one wins.
    EXPECT_EQ(IsSandboxEnabled(base::CommandLine(c.argv)), c.enabled) << c.argv.size();
  }
}

TEST(MainDelegateTest, DisableSandboxVariableAddsTheNoSandboxSwitch) {
  ScopedCommandLine command_line({"brivanel"});
  base::ScopedEnvVarOverride variable(kDisableSandboxEnvVar, "1");
  MainDelegate().BasicStartupComplete();
  // The variable acts by way of the process's command line, so the check reads that after start-up
  // rather than a copy made before.
  EXPECT_FALSE(IsSandboxEnabled(*base::CommandLine::ForCurrentProcess()));
}

TEST(MainDelegateTest, SnapshotFileOnlyForTheBrowserWithTheFuse) {
  {
    // The expected name follows the binary's own fuse, so the test holds with the fuse on or off.
    // A renderer gets an empty name either way.
    ScopedCommandLine browser({"brivanel"});
    EXPECT_EQ(MainDelegate().GetAltBrowserDataFile(),
              IsAltBrowserDataFileEnabled() ? kAltSnapshotFileName : std::string_view());
  }
  ScopedCommandLine renderer({"brivanel", Switch(content::kProcessTypeSwitch, "renderer")});
  EXPECT_EQ(MainDelegate().GetAltBrowserDataFile(), std::string_view());
}

TEST(MainDelegateTest, FeatureListIsTheRuntimesOwnOnlyInTheBrowser) {
  MainDelegate delegate;
  EXPECT_FALSE(delegate.ShouldCreateFeatureList(content::InvokedIn::kBrowserProcess));
  EXPECT_FALSE(delegate.ShouldInitializeMessaging(content::InvokedIn::kBrowserProcess));
  EXPECT_TRUE(delegate.ShouldCreateFeatureList(content::InvokedIn::kChildProcess));
  EXPECT_TRUE(delegate.ShouldInitializeMessaging(content::InvokedIn::kChildProcess));

  ScopedCommandLine browser({"brivanel"});
  // In the browser this call does the two jobs the delegate declined above: afterwards a feature
  // list with just the always disabled features exists, and messaging is up.
  EXPECT_FALSE(delegate.PostEarlyInitialization(content::InvokedIn::kBrowserProcess));
  ASSERT_TRUE(content::FeatureList::GetInstance());
  EXPECT_TRUE(content::FeatureList::GetInstance()->enabled_features().empty());
  EXPECT_EQ(content::FeatureList::GetInstance()->disabled_features(),
            std::vector<std::string>(kAlwaysDisabledFeatures.begin(),
                                     kAlwaysDisabledFeatures.end()));
  EXPECT_TRUE(content::IsMessagingInitialized());
  // The instance is process-wide, so it is removed before other tests run.
  content::FeatureList::ClearInstanceForTesting();
}

TEST(MainDelegateTest, OnlyTheRelauncherTypeReplacesTheDefaultMain) {
  MainDelegate delegate;
  // RunProcess hands the parameters back when the default main should go on, and an integer exit
  // code when it has run the process itself.
  auto renderer = delegate.RunProcess(std::string(content::kRendererProcess), {});
  EXPECT_TRUE(std::holds_alternative<content::MainFunctionParams>(renderer));
  // The stored arguments are no relauncher command line: exit code 1.
  auto relauncher = delegate.RunProcess(std::string(kRelauncherProcessType), {});
  ASSERT_TRUE(std::holds_alternative<int>(relauncher));
  EXPECT_EQ(std::get<int>(relauncher), 1);
}

}  // namespace
}  // namespace brivanel
