/*
 * Sets up logging through InitLogging, SetLogItems and the LOG macro, then looks at what came out:
 * the file on disk for file logging, captured standard error for the rest. Each test works in its
 * own temporary folder. The settings belong to the process and outlive a test, so the teardown
 * resets them, and InitLogging has to run before the LOG line whose output is examined.
 */
#include "platform/content/logging_settings.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/base/file_util.h"
#include "platform/base/logging.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/strings.h"

namespace platform::content {
namespace {

class LoggingSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    // Only now does the folder have a path: a log named before would land
    // in the current folder.
    log_ = dir_.GetPath().Append("test.log");
  }
  void TearDown() override { ResetLoggingForTesting(); }

  std::string ReadLog() {
    // A failed read is not reported here; it shows up as a mismatch where the caller compares the
    // text.
    std::string text;
    base::ReadFileToString(log_, &text);
    return text;
  }

  base::ScopedTempDir dir_;
  base::FilePath log_;
};

TEST_F(LoggingSettingsTest, FileLinesCarryTheChosenItemsAndOldFilesAreKeptOrReplaced) {
  ASSERT_TRUE(base::WriteFile(log_, "old line\n"));
  LoggingSettings settings;
  settings.logging_dest = LOG_TO_FILE;
  settings.log_file_path = log_;
  settings.delete_old = APPEND_TO_OLD_LOG_FILE;
  ASSERT_TRUE(InitLogging(settings));
  SetLogItems(/*enable_process_id=*/true, /*enable_thread_id=*/false, /*enable_timestamp=*/false,
              /*enable_tickcount=*/false);
  // __LINE__ + 1 names the LOG line right below, so the two must stay adjacent.
  const int kept_line = __LINE__ + 1;
  LOG(WARNING) << "kept";
  EXPECT_EQ(ReadLog(), "old line\n[" + std::to_string(getpid()) +
                           ":WARNING:logging_settings_test.cc(" + std::to_string(kept_line) +
                           ")] kept\n");

  settings.delete_old = DELETE_OLD_LOG_FILE;
  ASSERT_TRUE(InitLogging(settings));
  SetLogItems(false, false, true, false);
  const int fresh_line = __LINE__ + 1;
  LOG(ERROR) << "fresh";
  std::string text = ReadLog();
  // With the timestamp as the only item, the prefix has '[' at 0, the day at 1 to 4, '/' at 5, the
  // time at 6 to 11 and '.' at 12. The size is tested first to keep those indexes in range.
  EXPECT_EQ(text.find("old line"), std::string::npos) << text;
  // MMDD/HHMMSS.mmm
  EXPECT_TRUE(text.size() > 17 && text[0] == '[' && text[5] == '/' && text[12] == '.') << text;
  EXPECT_TRUE(base::EndsWith(text, ":ERROR:logging_settings_test.cc(" +
                                       std::to_string(fresh_line) + ")] fresh\n"))
      << text;
}

TEST_F(LoggingSettingsTest, NoDestinationDropsMessages) {
  LoggingSettings settings;
  settings.logging_dest = LOG_NONE;
  ASSERT_TRUE(InitLogging(settings));
  testing::internal::CaptureStderr();
  LOG(ERROR) << "dropped";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LoggingSettingsTest, UnopenableFileFallsBackToStandardError) {
  LoggingSettings settings;
  settings.logging_dest = LOG_TO_FILE;
  // The parent folder does not exist, so the file cannot be opened.
  settings.log_file_path = dir_.GetPath().Append("missing-folder").Append("test.log");
  EXPECT_FALSE(InitLogging(settings));
  EXPECT_EQ(GetLoggingSettings().logging_dest, static_cast<uint32_t>(LOG_TO_STDERR));
  testing::internal::CaptureStderr();
  LOG(ERROR) << "still seen";
  EXPECT_NE(testing::internal::GetCapturedStderr().find("still seen"), std::string::npos);
}

}  // namespace
}  // namespace platform::content
