// The application's name and version overrides, the user agent built from
// them, and the direction of the user-interface language.
#include "common/application_identity.h"

#include <gtest/gtest.h>

#include "browser/browser_process_services.h"
#include "browser/ui_locale.h"
#include "common/node/names.h"
#include "platform/base/command_line.h"
#include "platform/content/user_agent.h"
#include "platform/ui/text_direction.h"
#include "platform/base/strings.h"
#include "platform/win/shell.h"

namespace brivanel {
namespace {

class ApplicationIdentityTest : public ::testing::Test {
 protected:
  ~ApplicationIdentityTest() override {
    GetOverriddenAppName().clear();
    GetOverriddenAppVersion().clear();
  }
};

std::string Product(std::string_view text) {
  return platform::content::BuildUserAgentFromProduct(text);
}

TEST_F(ApplicationIdentityTest, AppUserModelIdIsKeptMadeOrSet) {
  namespace win = platform::win;
  ResetAppUserModelIdCacheForTesting();
  win::ResetAppUserModelIdForTesting();
  // Made from the product name, and handed to the system.
  std::string made(kAppUserModelIdTemplate);
  made.replace(made.find("$1"), 2, kProductName);
  EXPECT_EQ(platform::base::UTF16ToUTF8(GetAppUserModelId()), made);
  std::u16string system_id;
  ASSERT_EQ(win::GetCurrentProcessExplicitAppUserModelID(&system_id), win::S_OK);
  EXPECT_EQ(system_id, GetAppUserModelId());

  // One the process was started with is kept as it is.
  ResetAppUserModelIdCacheForTesting();
  win::SetCurrentProcessExplicitAppUserModelID(u"Launcher.Given.Id");
  EXPECT_EQ(GetAppUserModelId(), u"Launcher.Given.Id");

  // A set one is read back, and the system has it too.
  EXPECT_EQ(SetProcessAppUserModelId(u"com.example.notes"), win::S_OK);
  EXPECT_EQ(GetAppUserModelId(), u"com.example.notes");
  ASSERT_EQ(win::GetCurrentProcessExplicitAppUserModelID(&system_id), win::S_OK);
  EXPECT_EQ(system_id, u"com.example.notes");
  // Setting the cache to itself changes nothing.
  EXPECT_EQ(SetProcessAppUserModelId(GetAppUserModelId()), win::S_OK);
  EXPECT_EQ(GetAppUserModelId(), u"com.example.notes");
  // The system refuses an over-long id.
  EXPECT_EQ(win::SetCurrentProcessExplicitAppUserModelID(std::u16string(129, u'a').c_str()),
            win::E_INVALIDARG);
  ResetAppUserModelIdCacheForTesting();
  win::ResetAppUserModelIdForTesting();
}

TEST_F(ApplicationIdentityTest, UserAgentFollowsTheNameRules) {
  struct Case {
    std::string name;
    std::string version;
    std::string product;
  };
  const std::string runtime(kProductName);
  const std::string engine = " Engine/" + std::string(kPlatformVersion);
  const Case cases[] = {
      {"", "", std::string(kProductUserAgentText)},
      // Spaces go before the name is compared, so the runtime's own name
      // with spaces in it is still the runtime's.
      {" " + runtime.substr(0, 3) + " " + runtime.substr(3) + " ", "2.0.0",
       std::string(kProductUserAgentText)},
      {"Fancy Notes", "", "FancyNotes/" + std::string(kRuntimeVersion) + engine},
      {"Fancy Notes", "3.1.4", "FancyNotes/3.1.4" + engine},
      // A format directive in the name is text like any other.
      {"100%s done", "1", "100%sdone/1" + engine},
      // Case counts: only the exact name is the runtime's.
      {"brivanel", "1", "brivanel/1" + engine},
  };
  for (const Case& c : cases) {
    GetOverriddenAppName() = c.name;
    GetOverriddenAppVersion() = c.version;
    EXPECT_EQ(GetApplicationUserAgent(), Product(c.product)) << c.name;
  }
  EXPECT_TRUE(GetApplicationUserAgent().starts_with("Mozilla/5.0 (X11; Linux "));
}

TEST_F(ApplicationIdentityTest, AnEmptyOverrideFallsBackToTheExecutable) {
  GetOverriddenAppName() = "Notes";
  GetOverriddenAppVersion() = "1.2.3";
  EXPECT_EQ(GetApplicationName(), "Notes");
  EXPECT_EQ(GetApplicationVersion(), "1.2.3");
  GetOverriddenAppName() = "";
  GetOverriddenAppVersion() = "";
  EXPECT_EQ(GetApplicationName(), GetExecutableProductName());
  EXPECT_EQ(GetApplicationVersion(), GetExecutableFileVersion());
}

TEST(TextDirectionTest, RightToLeftLocales) {
  const std::pair<std::string_view, bool> cases[] = {
      {"ar", true},     {"ar-EG", true},   {"he", true},     {"he_IL", true},
      {"fa-IR", true},  {"ur", true},      {"iw", true},     {"AR", true},
      {"en", false},    {"en-US", false},  {"de_DE", false}, {"", false},
      {"a", false},     {"arx", false},    {"uz-Arab", true}, {"ks-Deva", false},
      {"pa-Arab-PK", true}, {"zh-Hans-CN", false},
  };
  for (const auto& [locale, rtl] : cases)
    EXPECT_EQ(platform::ui::IsRightToLeftLocale(locale), rtl) << locale;
}

TEST(UiLocaleTest, FollowsTheApplicationLocale) {
  EXPECT_FALSE(IsUiLocaleRightToLeft());  // no services yet
  if (!platform::base::CommandLine::InitializedForCurrentProcess()) {
    const char* argv[] = {"browser_unittests"};
    platform::base::CommandLine::Init(1, argv);
  }
  BrowserProcessServices services;
  for (const auto& [locale, rtl] : {std::pair{"ar", true}, {"he", true}, {"en-US", false}}) {
    services.SetApplicationLocale(locale);
    EXPECT_EQ(IsUiLocaleRightToLeft(), rtl) << locale;
  }
}

}  // namespace
}  // namespace brivanel
