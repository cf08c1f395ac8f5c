#include "browser/relauncher.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "browser/names.h"
#include "platform/base/file_util.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/strings.h"

namespace brivanel {
namespace {

namespace base = platform::base;

// The usual splitting rules: white space separates, double quotes group,
// 2n backslashes before a quote give n (and the quote toggles), 2n + 1 give
// n and a literal quote; other backslashes are literal.
ArgumentVector Split(const std::string& line) {
  ArgumentVector args;
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      if (line[i] == '\\') {
        size_t run = 0;
        while (i < line.size() && line[i] == '\\') ++run, ++i;
        if (i < line.size() && line[i] == '"') {
          arg.append(run / 2, '\\');
          if (run % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(run, '\\');
        }
      } else if (line[i] == '"') {
        quoted = !quoted;
        ++i;
      } else {
        arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

TEST(JoinArgumentsTest, QuotesWhatNeedsQuotingAndSplitsBackTheSame) {
  struct Case {
    ArgumentVector argv;
    std::string line;
  } cases[] = {
      {{"plain"}, "plain"},
      {{"a b"}, "\"a b\""},
      {{"prog", "x y", "z"}, "prog \"x y\" z"},
      {{"a b\\\\"}, "\"a b\\\\\\\\\""},            // ends in two backslashes: four
      {{"a\\\\b c"}, "\"a\\\\b c\""},              // inner run keeps its length
      {{"say \"hi\""}, "\"say \\\"hi\\\"\""},      // quote: backslash, quote
      {{"a\\\"b"}, "\"a\\\\\\\"b\""},              // backslash before a quote: three
      {{"C:\\dir\\"}, "\"C:\\dir\\\\\""},          // backslash alone needs quoting
      {{"tab\there"}, "\"tab\there\""},
      {{"line\nbreak"}, "\"line\nbreak\""},
      {{"", "x"}, "\"\" x"},                       // empty arguments survive
      {{"a", "", "b"}, "a \"\" b"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinArgumentsForCommandLine(c.argv), c.line) << c.line;
    EXPECT_EQ(Split(JoinArgumentsForCommandLine(c.argv)), c.argv) << c.line;
  }
}

// This test binary plays the runtime's executable: started with the
// relauncher's type argument, its main runs the relauncher (main.cc).
TEST(RelaunchTest, TargetStartsOnlyAfterTheParentHasEnded) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string ended = dir.GetPath().Append("parent-ended").value();
  const std::string result = dir.GetPath().Append("result").value();
  const base::FilePath timing = dir.GetPath().Append("launch-ms");
  const std::string script = "{ if [ -e " + ended + " ]; then echo after; else echo before; fi; " +
                             "printf '%s\\n' \"$@\"; } > " + result + ".tmp && mv " + result +
                             ".tmp " + result;
  // The target's own switches and a second separator reach it untouched.
  const ArgumentVector target = {"/bin/sh", "-c",  script, "sh", "one arg", "--type=renderer",
                                 std::string(kRelauncherArgumentSeparator)};

  pid_t parent = fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    auto start = std::chrono::steady_clock::now();
    bool started = LaunchRelauncher(base::FilePath("/proc/self/exe"), {}, target);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    base::WriteFile(timing, started ? std::to_string(ms) : "not started");
    usleep(300 * 1000);
    base::WriteFile(base::FilePath(ended), "");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(parent, &status, 0), parent);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::string launch_ms;
  ASSERT_TRUE(base::ReadFileToString(timing, &launch_ms));
  ASSERT_NE(launch_ms, "not started");
  // The relauncher answered: the front end did not wait out its second.
  EXPECT_LT(std::stol(launch_ms), 900);

  std::string text;
  for (int i = 0; i < 1000 && !base::ReadFileToString(base::FilePath(result), &text); ++i) {
    usleep(10000);
  }
  EXPECT_EQ(text, "after\none arg\n--type=renderer\n--\n");
}

TEST(RelaunchTest, FrontEndWaitsAtMostASecondForASilentRelauncher) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  base::FilePath silent = dir.GetPath().Append("silent");
  ASSERT_TRUE(base::WriteFile(silent, "#!/bin/sh\nsleep 5\n"));
  ASSERT_EQ(chmod(silent.value().c_str(), 0755), 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(LaunchRelauncher(silent, {}, {"/bin/true"}));
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::milliseconds(3000));

  EXPECT_FALSE(LaunchRelauncher(dir.GetPath().Append("missing"), {}, {"/bin/true"}));
}

}  // namespace
}  // namespace brivanel
