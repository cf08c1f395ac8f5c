// The browser process services: the proxy switches written into a
// preference store, and the local-state file in the user-data folder.
#include "browser/browser_process_services.h"

#include <gtest/gtest.h>

#include "common/app_paths.h"
#include "common/node/names.h"
#include "platform/base/command_line.h"
#include "platform/base/file_util.h"
#include "platform/base/json.h"
#include "platform/base/path_service.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/prefs/proxy_config_dictionary.h"

namespace brivanel {
namespace {

namespace prefs = platform::prefs;
using platform::base::CommandLine;

// Turns proxy switches on the command line into a proxy configuration in a preference store and
// checks what ends up there. The first tests call the static ApplyProxySwitches on an in-memory
// store; the last runs whole services objects against a local-state file in a temporary folder.
// The command line is shared by the whole process, so each test adds its switches there and the
// fixture's destructor takes all five proxy switches off again, even when an ASSERT has ended a
// test early.
class BrowserProcessServicesTest : public ::testing::Test {
 protected:
  BrowserProcessServicesTest() {
    // The command line may already exist, set up by the runner or by an earlier test, so it is
    // created just once.
    if (!CommandLine::InitializedForCurrentProcess()) {
      const char* argv[] = {"browser_unittests"};
      CommandLine::Init(1, argv);
    }
  }
  ~BrowserProcessServicesTest() override {
    for (std::string_view name : {kNoProxyServerSwitch, kProxyPacUrlSwitch, kProxyAutoDetectSwitch,
                                  kProxyServerSwitch, kProxyBypassListSwitch})
      CommandLine::ForCurrentProcess()->RemoveSwitch(name);
  }
};

// Each row with two switches appends the losing one first, so the earliest on the command line is
// not what wins. With server and auto-detect both present, for example, the stored mode is
// auto-detect.
TEST_F(BrowserProcessServicesTest, TheFirstProxySwitchInOrderDecides) {
  struct Case {
    std::vector<std::pair<std::string_view, std::string_view>> switches;
    std::optional<prefs::ProxyMode> mode;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{{kProxyServerSwitch, "p:1"}, {kNoProxyServerSwitch, ""}}, prefs::ProxyMode::kDirect},
      {{{kProxyAutoDetectSwitch, ""}, {kProxyPacUrlSwitch, "http://x/p.pac"}},
       prefs::ProxyMode::kPacScript},
      {{{kProxyServerSwitch, "p:1"}, {kProxyAutoDetectSwitch, ""}}, prefs::ProxyMode::kAutoDetect},
      {{{kProxyServerSwitch, "p:1"}}, prefs::ProxyMode::kFixedServers},
  };
  for (const Case& c : cases) {
    CommandLine* command_line = CommandLine::ForCurrentProcess();
    for (const auto& [name, value] : c.switches) command_line->AppendSwitchValue(name, value);
    prefs::InMemoryPrefStore store;
    BrowserProcessServices::ApplyProxySwitches(&store);
    const platform::base::Value* value = store.GetValue(kProxyPreference);
    // With no proxy switch nothing may be stored at all, not even a default mode, so the lookup
    // has to give null.
    if (!c.mode) {
      EXPECT_EQ(value, nullptr);
    } else {
      ASSERT_TRUE(value && value->is_dict());
      EXPECT_EQ(*value->GetDict().FindString(prefs::kProxyModeKey), prefs::ProxyModeName(*c.mode));
    }
    // The store is new for each row but the command line is not: a no-proxy switch left over from
    // the second row could decide the rows after it.
    for (const auto& [name, value] : c.switches) command_line->RemoveSwitch(name);
  }
  // A null store has to be accepted. There is nothing to compare afterwards; returning without a
  // crash is the whole check.
  BrowserProcessServices::ApplyProxySwitches(nullptr);
}

TEST_F(BrowserProcessServicesTest, AServerWithoutBypassListStoresAnEmptyOne) {
  CommandLine::ForCurrentProcess()->AppendSwitchValue(kProxyServerSwitch, "proxy:8080");
  prefs::InMemoryPrefStore store;
  BrowserProcessServices::ApplyProxySwitches(&store);
  const platform::base::Value::Dict& config = store.GetValue(kProxyPreference)->GetDict();
  EXPECT_EQ(*config.FindString(prefs::kProxyServerKey), "proxy:8080");
  // The lookup result is dereferenced, so the bypass key must be present even though its value is
  // empty.
  EXPECT_EQ(*config.FindString(prefs::kProxyBypassListKey), "");
}

TEST_F(BrowserProcessServicesTest, LocalStateLivesInTheUserDataFolderWithProxySwitchesInMemory) {
  platform::base::ScopedTempDir user_data;
  ASSERT_TRUE(user_data.CreateUniqueTempDir());
  // The override has to be in place before InitLocalState, so that the file is looked for in the
  // temporary folder and not in a real profile.
  ASSERT_TRUE(platform::base::PathService::Override(DIR_SESSION_DATA, user_data.GetPath()));
  const platform::base::FilePath file = user_data.GetPath().Append(kLocalStateFileName);
  CommandLine::ForCurrentProcess()->AppendSwitch(kNoProxyServerSwitch);
  {
    BrowserProcessServices services;
    services.InitLocalState();
    const platform::base::Value* proxy = services.local_state()->GetValue(kProxyPreference);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(*proxy->GetDict().FindString(prefs::kProxyModeKey),
              prefs::ProxyModeName(prefs::ProxyMode::kDirect));
    services.PostMainLoop();
  }
  // Written when it was missing; the switch's value stayed in memory.
  std::string text;
  ASSERT_TRUE(platform::base::ReadFileToString(file, &text));
  EXPECT_EQ(text, "{}");

  // Without the switch the registered default holds; what is set persists.
  CommandLine::ForCurrentProcess()->RemoveSwitch(kNoProxyServerSwitch);
  {
    BrowserProcessServices services;
    services.InitLocalState();
    EXPECT_EQ(*services.local_state()->GetValue(kProxyPreference)->GetDict().FindString(
                  prefs::kProxyModeKey),
              prefs::ProxyModeName(prefs::ProxyMode::kSystem));
    // This scope has no PostMainLoop call, so the value must have reached the file by the time the
    // services object is destroyed; the next object reads it back from there.
    services.local_state()->Set(
        kProxyPreference,
        platform::base::Value(prefs::CreateFixedServersProxyConfig("saved:1", "")));
  }
  // Declared after the temporary folder, this object is destroyed before it, while its file still
  // has a place to be.
  BrowserProcessServices services;
  services.InitLocalState();
  EXPECT_EQ(*services.local_state()->GetValue(kProxyPreference)->GetDict().FindString(
                prefs::kProxyServerKey),
            "saved:1");
  platform::base::PathService::RemoveOverrideForTests(DIR_SESSION_DATA);
}

}  // namespace
}  // namespace brivanel
