/*
 * Checks how command-line switches and environment variables turn into logging settings, which log
 * levels are accepted, and what happens when the log file cannot be opened. The fixture points the
 * logs folder at a temporary one, so the default log file's path is known in advance. The first
 * test only computes settings and compares them. The other two go through the whole of
 * InitializeLogging, which changes process-wide state, so TearDown resets logging and the minimum
 * level after each test.
 */
#include "common/logging_setup.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/bindings/names.h"
#include "platform/base/command_line.h"
#include "platform/base/environment.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/content/content_paths.h"
#include "platform/content/names.h"

namespace brivanel {
namespace {

namespace content = platform::content;
using platform::base::CommandLine;
using platform::base::FilePath;

std::string Switch(std::string_view name, std::string_view value) {
  return "--" + std::string(name) + "=" + std::string(value);
}

class LoggingSetupTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(logs_.CreateUniqueTempDir());
    ASSERT_TRUE(platform::base::PathService::Override(content::DIR_LOGS, logs_.GetPath()));
  }
  // The path override, the logging set-up and the minimum level belong to the process, not to the
  // fixture. Left in place, they would reach the next test, with the logs folder still naming this
  // test's temporary one.
  void TearDown() override {
    platform::base::PathService::RemoveOverrideForTests(content::DIR_LOGS);
    content::ResetLoggingForTesting();
    platform::base::SetMinLogLevel(platform::base::LOG_INFO);
  }

  platform::base::ScopedTempDir logs_;
};

TEST_F(LoggingSetupTest, SettingsFollowTheSwitchesVariablesAndSetUpStage) {
  constexpr uint32_t kNone = content::LOG_NONE;
  constexpr uint32_t kFile = content::LOG_TO_FILE;
  // The two console destinations are expected together. The whole bit mask is compared, so a stray
  // file bit fails a console row as well.
  constexpr uint32_t kConsole = content::LOG_TO_STDERR | content::LOG_TO_SYSTEM_DEBUG_LOG;
  constexpr auto kDelete = content::DELETE_OLD_LOG_FILE;
  constexpr auto kAppend = content::APPEND_TO_OLD_LOG_FILE;
  const std::string renderer = Switch(content::kProcessTypeSwitch, content::kRendererProcess);
  const std::string default_file = logs_.GetPath().Append(kDefaultLogFileName).value();
  struct Case {
    std::vector<std::string> switches;
    std::optional<std::string> enable_variable;
    std::optional<std::string> file_variable;
    bool pre_initialization;
    uint32_t destination;
    std::string path;  // of the log file, when it is written
    content::OldFileDeletionState old_file;
  } cases[] = {
      // A log file alone does not enable logging.
      {{Switch(kLogFileSwitch, "/tmp/x.log")}, {}, "/tmp/y.log", false, kNone, "", kAppend},
      {{}, {}, {}, true, kNone, "", kDelete},
      // Any destination text but the file text: standard error and debug log.
      {{Switch(kEnableLoggingSwitch, "")}, {}, {}, true, kConsole, "", kDelete},
      {{Switch(kEnableLoggingSwitch, "stderr")}, {}, {}, false, kConsole, "", kDelete},
      {{Switch(kEnableLoggingSwitch, "FILE")}, {}, {}, false, kConsole, "", kDelete},
      // The file text: not in the browser's first set-up.
      {{Switch(kEnableLoggingSwitch, kLogToFileValue)}, {}, {}, true, kConsole, "", kDelete},
      {{Switch(kEnableLoggingSwitch, kLogToFileValue)}, {}, {}, false, kFile, default_file, kDelete},
      // The variable stands in for an absent switch, not for an empty one.
      {{}, std::string(kLogToFileValue), {}, false, kFile, default_file, kDelete},
      {{Switch(kEnableLoggingSwitch, "")}, std::string(kLogToFileValue), {}, false, kConsole, "",
       kDelete},
      // An explicit file always wins, and the second set-up appends to it.
      {{Switch(kEnableLoggingSwitch, ""), Switch(kLogFileSwitch, "/tmp/x.log")}, {}, {}, true,
       kFile, "/tmp/x.log", kDelete},
      {{Switch(kEnableLoggingSwitch, ""), Switch(kLogFileSwitch, "/tmp/x.log")}, {}, {}, false,
       kFile, "/tmp/x.log", kAppend},
      {{Switch(kEnableLoggingSwitch, ""), Switch(kLogFileSwitch, "")}, {}, "/tmp/y.log", false,
       kFile, "/tmp/y.log", kAppend},
      // Child processes always append.
      {{renderer, Switch(kEnableLoggingSwitch, kLogToFileValue)}, {}, {}, false, kFile,
       default_file, kAppend},
      {{renderer}, {}, {}, false, kNone, "", kAppend},
  };
  // The cases have no names, so a failure prints the row, counted from 0: row 6 is the file text
  // in the second set-up, the first that expects the default file.
  int row = 0;
  for (const Case& c : cases) {
    // Both variables are overridden in every row, with nullopt where the row gives none. The
    // overrides end with the loop pass, so a row's value does not leak into the next.
    platform::base::ScopedEnvVarOverride enable(
        kEnableLoggingEnvVar, c.enable_variable ? std::optional<std::string_view>(*c.enable_variable)
                                                : std::nullopt);
    platform::base::ScopedEnvVarOverride file(
        kLogFileEnvVar,
        c.file_variable ? std::optional<std::string_view>(*c.file_variable) : std::nullopt);
    std::vector<std::string> argv = {"brivanel"};
    argv.insert(argv.end(), c.switches.begin(), c.switches.end());
    content::LoggingSettings settings =
        ComputeLoggingSettings(CommandLine(argv), c.pre_initialization);
    EXPECT_EQ(settings.logging_dest, c.destination) << "row " << row;
    EXPECT_EQ(settings.log_file_path.value(), c.path) << "row " << row;
    // Locking needs no column of its own: the file is to be locked exactly when one is written,
    // that is, when the row's path is not empty.
    EXPECT_EQ(settings.lock_log, c.path.empty() ? content::DONT_LOCK_LOG_FILE
                                                : content::LOCK_LOG_FILE)
        << "row " << row;
    EXPECT_EQ(settings.delete_old, c.old_file) << "row " << row;
    ++row;
  }
}

// An expected 1 means that the value was refused and the preset warning level stayed: "4" and "-1"
// are out of range, "x", "2x" and "" are not whole numbers. "1" is left out because accepting it
// would look the same as refusing it.
TEST_F(LoggingSetupTest, LogLevelTakesOnlyTheFourLevels) {
  struct Case {
    const char* value;
    int level;
  } cases[] = {{"2", 2}, {"0", 0}, {"3", 3}, {"4", 1}, {"-1", 1}, {"x", 1}, {"2x", 1}, {"", 1}};
  for (const Case& c : cases) {
    // Set again for each case, or "4" would find the level 3 left by the case before it.
    platform::base::SetMinLogLevel(platform::base::LOG_WARNING);
    InitializeLogging(CommandLine({"brivanel", Switch(kLogLevelSwitch, c.value)}), false);
    EXPECT_EQ(platform::base::GetMinLogLevel(), c.level) << c.value;
  }
}

TEST_F(LoggingSetupTest, UnopenableLogFileIsReportedAndLoggingGoesOn) {
  // The parent folder does not exist, so opening the file fails whatever rights the test runs
  // with.
  std::string missing = logs_.GetPath().Append("no-such-folder").Append("x.log").value();
  testing::internal::CaptureStderr();
  InitializeLogging(CommandLine({"brivanel", Switch(kEnableLoggingSwitch, ""),
                                 Switch(kLogFileSwitch, missing)}),
                    false);
  std::string output = testing::internal::GetCapturedStderr();
  // The report has to carry both the fixed message and the path that failed.
  EXPECT_NE(output.find(kLoggingSetupFailed), std::string::npos) << output;
  EXPECT_NE(output.find(missing), std::string::npos) << output;
}

}  // namespace
}  // namespace brivanel
