// The switches the browser client gives each kind of child, and its refusal
// of a child that would run another executable.
#include "browser/browser_client.h"

#include <gtest/gtest.h>

#include <string>

#include "browser/names.h"
#include "common/node/names.h"
#include "platform/base/command_line.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/strings.h"
#include "platform/content/content_paths.h"
#include "platform/content/names.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace content = platform::content;

class BrowserClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!base::CommandLine::InitializedForCurrentProcess()) {
      const char* argv[] = {"browser_unittests"};
      base::CommandLine::Init(1, argv);
    }
    content::RegisterPathProvider();
    ASSERT_TRUE(user_data_.CreateUniqueTempDir());
    ASSERT_TRUE(base::PathService::Override(content::DIR_USER_DATA, user_data_.GetPath()));
    base::CommandLine::ForCurrentProcess()->AppendSwitchValue(kStandardSchemesSwitch, "app");
    base::CommandLine::ForCurrentProcess()->AppendSwitch(kEnableSandboxSwitch);
  }
  void TearDown() override {
    base::PathService::RemoveOverrideForTests(content::DIR_USER_DATA);
    base::CommandLine::ForCurrentProcess()->RemoveSwitch(kStandardSchemesSwitch);
    base::CommandLine::ForCurrentProcess()->RemoveSwitch(kEnableSandboxSwitch);
  }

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
  for (const Case& c : {Case{content::kGpuProcess, true, false},
                        Case{content::kUtilityProcess, true, true},
                        Case{content::kRendererProcess, true, true},
                        Case{content::kZygoteProcess, false, false}}) {
    base::CommandLine line = Child(c.type);
    EXPECT_EQ(line.HasSwitch(content::kUserDataDirSwitch), c.user_data) << c.type;
    if (c.user_data) {
      EXPECT_EQ(line.GetSwitchValuePath(content::kUserDataDirSwitch), user_data_.GetPath());
    }
    EXPECT_EQ(line.GetSwitchValue(kStandardSchemesSwitch), c.schemes ? "app" : "") << c.type;
    EXPECT_EQ(line.HasSwitch(kEnableSandboxSwitch), c.schemes) << c.type;
    // Without an application object there is no folder to pass on.
    EXPECT_FALSE(line.HasSwitch(kAppPathSwitch)) << c.type;
  }
}

TEST_F(BrowserClientTest, UserAgentOverrideAndLocale) {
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

using BrowserClientDeathTest = BrowserClientTest;

TEST_F(BrowserClientDeathTest, AChildOfAnotherExecutableEndsTheBrowser) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const base::FilePath self = base::MakeAbsoluteFilePath(base::FilePath("/proc/self/exe"));
  // The same path in another letter case names another file here.
  std::string other_case = self.value();
  const size_t name = other_case.rfind('/') + 1;
  other_case.replace(name, std::string::npos, base::ToUpperASCII(other_case.substr(name)));
  for (const std::string& program : {other_case, std::string("/bin/true")}) {
    base::CommandLine line{base::FilePath(program)};
    line.AppendSwitchASCII(content::kProcessTypeSwitch, content::kRendererProcess);
    EXPECT_DEATH(client_.AppendExtraCommandLineSwitches(&line, 0), "instead of") << program;
  }
  base::CommandLine same{self};
  client_.AppendExtraCommandLineSwitches(&same, 0);
}

}  // namespace
}  // namespace brivanel
