/*
 * Checks what the net log hides in each capture mode and how an exporter turns logged events into
 * a JSON file. The redaction test calls the formatting functions directly. The exporter tests
 * share a fixture that opens a file in a temporary directory, adds events to the process-wide log
 * and parses the file back. Events count only between an exporter's start and its stop or
 * destruction, and the file is read once the exporter is gone.
 */
#include "platform/net/service/net_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/base/file_path.h"
#include "platform/base/file_util.h"
#include "platform/base/json.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/net/net_errors.h"
#include "platform/net/service/net_log_file_exporter.h"

namespace platform::net::service {
namespace {

TEST(NetLogTest, SecretsOnlyFromTheSensitiveModeOn) {
  // The two cookie headers carry one marker and the two authorization headers the other, so each
  // search below covers a pair. The upper-case name checks that header names match whatever their
  // case.
  const std::string head =
      "GET / HTTP/1.1\r\nHost: a.test\r\nCookie: id=secret\r\nAUTHORIZATION: Basic c2VjcmV0\r\n"
      "Proxy-Authorization: Basic c2VjcmV0\r\nSet-Cookie: x=secret\r\nAccept: */*\r\n\r\n";
  struct Case {
    NetLogCaptureMode mode;
    bool secrets;
  };
  for (const Case& c : {Case{NetLogCaptureMode::kDefault, false},
                        Case{NetLogCaptureMode::kIncludeSensitive, true},
                        Case{NetLogCaptureMode::kEverything, true}}) {
    base::Value::List lines = NetLogHeaderLines(head, c.mode);
    // The request line and six headers make seven. The count is the same in each mode, so a
    // redacted header keeps its line and loses only its value.
    ASSERT_EQ(lines.size(), 7u);
    std::string all;
    for (const base::Value& line : lines) all += line.GetString() + "\n";
    EXPECT_EQ(all.find("secret") != std::string::npos, c.secrets) << all;
    EXPECT_EQ(all.find("c2VjcmV0") != std::string::npos, c.secrets) << all;
    // What is no secret stays, whatever the mode.
    EXPECT_NE(all.find("Host: a.test"), std::string::npos);
    EXPECT_NE(all.find("GET / HTTP/1.1"), std::string::npos);
    EXPECT_EQ(NetLogUrl("https://user:pw@a.test/p?q", c.mode),
              c.secrets ? "https://user:pw@a.test/p?q" : "https://a.test/p?q");
  }
  // An @ in the path is not the end of a user name and password, so nothing may be cut here.
  EXPECT_EQ(NetLogUrl("https://a.test/p@q", NetLogCaptureMode::kDefault), "https://a.test/p@q");
}

class NetLogExporterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.CreateUniqueTempDir()); }
  ipc::ScopedFd Open(const std::string& name) {
    // Read takes the path of the latest Open, so a test that opens two files has to set path_
    // back.
    path_ = dir_.GetPath().Append(name);
    return ipc::ScopedFd(open(path_.value().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  }
  std::optional<base::Value::Dict> Read() {
    std::string text;
    if (!base::ReadFileToString(path_, &text)) return std::nullopt;
    // Set before parsing, so the size is known even when the text is not valid JSON.
    size_ = text.size();
    return base::JSONReader::ReadDict(text);
  }
  void Entry(const NetLogSource& source) {
    NetLog::Get()->AddEntry(NetLogEventType::kUrlRequestStartJob, source, NetLogPhase::kBegin,
                            [](NetLogCaptureMode) {
                              base::Value::Dict params;
                              // Makes each event larger than 200 bytes, so that 100 of them need
                              // over 20,000 and cannot fit a limit of 4000.
                              params.Set("url", std::string(200, 'x'));
                              return params;
                            });
  }

  base::ScopedTempDir dir_;
  base::FilePath path_;
  size_t size_ = 0;
};

TEST_F(NetLogExporterTest, WritesConstantsThenEventsWithinTheLimit) {
  // Neither OK nor ERR_UNEXPECTED, so a callback that never ran would show. The checks follow the
  // calls directly, which means the answers must arrive before Start and Stop return.
  int32_t result = 1;
  auto answer = [&](int32_t error) { result = error; };
  {
    NetLogFileExporter exporter;
    exporter.Start(Open("log.json"), R"({"clientInfo":{"name":"n"}})", 0, 4000,
                   base::BindOnce(answer));
    ASSERT_EQ(result, OK);
    // A second start on the same exporter is refused.
    exporter.Start(Open("other.json"), "", 0, -1, base::BindOnce(answer));
    EXPECT_EQ(result, ERR_UNEXPECTED);
    path_ = dir_.GetPath().Append("log.json");
    const NetLogSource source = NetLog::Get()->NewSource(NetLogSourceType::kUrlRequest);
    for (int i = 0; i < 100; ++i) Entry(source);
    exporter.Stop(R"({"polled": 1})", base::BindOnce(answer));
    EXPECT_EQ(result, OK);
    // Stopped: later entries go nowhere, a second stop is refused.
    Entry(source);
    exporter.Stop("{}", base::BindOnce(answer));
    EXPECT_EQ(result, ERR_UNEXPECTED);
  }
  std::optional<base::Value::Dict> log = Read();
  ASSERT_TRUE(log);
  EXPECT_LE(size_, 4000u);
  const base::Value::List* events = log->FindList("events");
  ASSERT_TRUE(events);
  EXPECT_GT(events->size(), 0u);
  // Some events have to be dropped for the limit, yet the constants and the polled data checked
  // below must still be in the file.
  EXPECT_LT(events->size(), 100u);
  const std::string* name = log->FindStringByDottedPath("constants.clientInfo.name");
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "n");
  EXPECT_EQ(log->FindIntByDottedPath("polledData.polled"), 1);
}

TEST_F(NetLogExporterTest, AnExporterGoneWithoutAStopLeavesValidJson) {
  {
    NetLogFileExporter exporter;
    // The 2 is the capture mode that the file's constants report as "Everything".
    exporter.Start(Open("gone.json"), "", 2, -1, base::BindOnce([](int32_t) {}));
    Entry(NetLog::Get()->NewSource(NetLogSourceType::kUrlRequest));
  }
  std::optional<base::Value::Dict> log = Read();
  ASSERT_TRUE(log);
  EXPECT_EQ(log->FindList("events")->size(), 1u);
  const std::string* mode = log->FindStringByDottedPath("constants.logCaptureMode");
  ASSERT_TRUE(mode);
  EXPECT_EQ(*mode, "Everything");
  // The exporter must also have left the process-wide log, or capturing would go on for whatever
  // runs next in this process.
  EXPECT_FALSE(NetLog::Get()->IsCapturing());
}

}  // namespace
}  // namespace platform::net::service
