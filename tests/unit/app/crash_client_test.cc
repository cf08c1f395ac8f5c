/*
 * Checks the crash client shared by the whole process: how it merges annotations, which process
 * types get reporting, where reports are stored and how upload settings read back. The tests reach
 * it through CrashClient::Get(), so what one test sets can be seen by the next. Those that change
 * annotations or upload settings therefore clear them at their end.
 */
#include "app/crash_client.h"

#include <gtest/gtest.h>

#include "common/app_paths.h"
#include "common/bindings/names.h"
#include "common/node/names.h"
#include "platform/base/environment.h"
#include "platform/base/path_service.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/content/names.h"

namespace brivanel {
namespace {

TEST(CrashClientTest, RuntimeProductAndVersionWinOverGlobalAnnotations) {
  CrashClient* client = CrashClient::Get();
  client->SetGlobalAnnotations({{"prod", "Theirs"}, {"ver", "9"}, {"extra", "kept"}});
  std::map<std::string, std::string> annotations = {{"extra", "replaced"}, {"other", "stays"}};
  client->GetProductAnnotations(&annotations);
  // Three layers meet here. The map passed in keeps "other", the global annotations overwrite its
  // "extra", and the runtime's own product and version overwrite "Theirs" and "9".
  EXPECT_EQ(annotations, (std::map<std::string, std::string>{{"extra", "kept"},
                                                             {"other", "stays"},
                                                             {"prod", std::string(kProductName)},
                                                             {"ver", std::string(kRuntimeVersion)}}));
  client->SetGlobalAnnotations({});
}

TEST(CrashClientTest, ReportingIsOnForChildTypesAndExactlyNode) {
  namespace content = platform::content;
  // The node type must match as a whole: one character more, or its first three alone, turns
  // reporting off. So do the empty type and the relauncher's.
  struct Case {
    std::string type;
    bool enabled;
  } cases[] = {
      {std::string(content::kUtilityProcess), true},
      {std::string(content::kRendererProcess), true},
      {std::string(content::kGpuProcess), true},
      {std::string(content::kPluginProcess), true},
      {std::string(content::kPluginBrokerProcess), true},
      {std::string(kRunAsNodeProcessTypeName), true},
      {std::string(kRunAsNodeProcessTypeName) + "x", false},
      {std::string(kRunAsNodeProcessTypeName).substr(0, 3), false},
      {"", false},
      {std::string(kRelauncherProcessType), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CrashClient::Get()->EnableCrashReportingForProcess(c.type), c.enabled) << c.type;
  }
}

TEST(CrashClientTest, CrashDumpVariableMovesTheReportFolderUnlessEmpty) {
  platform::base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  // Gives the client a default folder inside the temporary directory, set before Create so that
  // both rounds below start from it.
  ASSERT_TRUE(platform::base::PathService::OverrideAndCreateIfNeeded(
      DIR_CRASH_DUMPS, dir.GetPath().Append("before"), true, true));
  {
    // A variable that is set but empty must act like none, leaving the location at "before".
    platform::base::ScopedEnvVarOverride empty(kCrashDumpDirEnvVar, "");
    CrashClient::Create();
  }
  platform::base::FilePath path;
  ASSERT_TRUE(CrashClient::Get()->GetCrashDumpLocation(&path));
  EXPECT_EQ(path, dir.GetPath().Append("before"));
  {
    // The override ends with this block, before the location is read, so Create must already have
    // taken the value in.
    platform::base::ScopedEnvVarOverride set(kCrashDumpDirEnvVar,
                                             dir.GetPath().Append("moved").value());
    CrashClient::Create();
  }
  ASSERT_TRUE(CrashClient::Get()->GetCrashDumpLocation(&path));
  EXPECT_EQ(path, dir.GetPath().Append("moved"));
  EXPECT_EQ(platform::content::GetCrashReporterClient(), CrashClient::Get());
  // Undone while the temporary directory still exists; otherwise later tests would resolve the key
  // to a deleted folder.
  platform::base::PathService::RemoveOverrideForTests(DIR_CRASH_DUMPS);
}

TEST(CrashClientTest, UploadSettingsAreKept) {
  CrashClient* client = CrashClient::Get();
  // These starting values hold only if no earlier test in the process left consent on, which is
  // why the end of this test resets it.
  EXPECT_FALSE(client->GetUploadConsent());
  EXPECT_TRUE(client->GetUploadsDisabled());
  client->SetUploadConsent(true);
  client->SetUploadUrl("https://example.invalid/report");
  client->SetRateLimited(true);
  // The one consent setting drives several getters: stats consent follows it and
  // GetUploadsDisabled is its opposite.
  EXPECT_TRUE(client->GetCollectStatsConsent());
  EXPECT_FALSE(client->GetUploadsDisabled());
  EXPECT_TRUE(client->GetShouldRateLimitUploads());
  EXPECT_FALSE(client->GetShouldCompressUploads());
  EXPECT_EQ(client->GetUploadUrl(), "https://example.invalid/report");
  client->SetUploadConsent(false);
  client->SetRateLimited(false);
  client->SetUploadUrl("");
}

}  // namespace
}  // namespace brivanel
