/*
 * Launches real child processes and checks what they are given and how their end is reported. The
 * fixture puts a shell script in place of the child executable, and the files that the script
 * leaves in a temporary folder show how far it got. Pid and exit code reach the test through tasks
 * on its own thread, so it must keep polling with RunUntil. Closing the channel is the normal way
 * to end a child; the tests also cover a signal, a destroyed host and a missing executable.
 */
#include "platform/content/child_process_host.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/command_line.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/base/run_loop.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/strings.h"
#include "platform/content/names.h"

namespace platform::content {
namespace {

// Children run a script in place of the executable: it records its
// arguments, serves its channel until end of file, then notes that and
// ends with exit code 7.
class ChildProcessHostTest : public testing::Test {
 protected:
  void SetUp() override {
    // The command line belongs to the whole process, so only the first test to get here sets it
    // up.
    if (!base::CommandLine::InitializedForCurrentProcess()) {
      const char* argv[] = {"content_unittests"};
      base::CommandLine::Init(1, argv);
    }
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    script_ = dir_.GetPath().Append("child");
    std::string dir = dir_.GetPath().value();
    // The script writes its arguments one to a line, then cat holds it until the channel reaches
    // end of file. A "done" file therefore means that the child ran on to its end and was not
    // killed.
    ASSERT_TRUE(base::WriteFile(script_, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + dir +
                                             "/args\ncat <&" + std::to_string(kChildChannelFd) +
                                             " >/dev/null\ntouch " + dir + "/done\nexit 7\n"));
    // The file is executed directly, so it needs the execute permission.
    ASSERT_EQ(chmod(script_.value().c_str(), 0755), 0);
    ASSERT_TRUE(
        base::PathService::OverrideAndCreateIfNeeded(CHILD_PROCESS_EXE, script_, true, false));
  }
  // The GPU host lives outside the fixture and could otherwise outlast the test. It is shut down
  // while the script is still the child executable, and then the override, shared by the whole
  // process, is removed.
  void TearDown() override {
    GpuProcessHost::Shutdown();
    base::PathService::RemoveOverrideForTests(CHILD_PROCESS_EXE);
  }

  // Runs tasks until `done` holds, for at most ten seconds.
  bool RunUntil(const std::function<bool()>& done) {
    // 1000 rounds of 10 ms make the ten seconds. The sleep gives the child time to work, as
    // RunUntilIdle returns as soon as no task is ready.
    for (int i = 0; i < 1000; ++i) {
      base::RunLoop().RunUntilIdle();
      if (done()) return true;
      usleep(10000);
    }
    return false;
  }

  bool Exists(std::string_view name) { return base::PathExists(dir_.GetPath().Append(name)); }

  base::SingleThreadTaskExecutor executor_;
  base::ScopedTempDir dir_;
  base::FilePath script_;
};

TEST_F(ChildProcessHostTest, ChildGetsTypeSwitchesAndChannelAndEndsWhenItCloses) {
  base::CommandLine switches(base::CommandLine::NO_PROGRAM);
  switches.AppendSwitchASCII("answer", "42");
  std::optional<int> exit_code;
  std::unique_ptr<ChildProcessHost> host = ChildProcessHost::Launch(
      kGpuProcess, switches, base::BindOnce([](std::optional<int>* out, int code) { *out = code; },
                                            &exit_code));
  ASSERT_GE(host->channel(), 0);
  // The pid is 0 until the launch has been reported, and the args file shows that the script
  // itself is running.
  ASSERT_TRUE(RunUntil([&] { return host->pid() != 0 && Exists("args"); }));
  EXPECT_FALSE(exit_code.has_value());

  // Closes the sending side only, which the child reads as end of file; cat returns and the script
  // goes on to exit 7.
  ASSERT_EQ(shutdown(host->channel(), SHUT_WR), 0);
  ASSERT_TRUE(RunUntil([&] { return exit_code.has_value(); }));
  EXPECT_EQ(*exit_code, 7);

  std::string args;
  // Read after the exit, because the shell creates the file before printf has filled it.
  ASSERT_TRUE(base::ReadFileToString(dir_.GetPath().Append("args"), &args));
  std::vector<std::string> lines =
      base::SplitString(args, "\n", base::KEEP_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
  auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("--" + std::string(kProcessTypeSwitch) + "=" + std::string(kGpuProcess))) << args;
  EXPECT_TRUE(has("--answer=42")) << args;
  EXPECT_TRUE(has("--" + std::string(kChannelSwitch) + "=" + std::to_string(kChildChannelFd)))
      << args;
}

TEST_F(ChildProcessHostTest, DestroyingTheHostEndsTheChild) {
  std::unique_ptr<ChildProcessHost> host = ChildProcessHost::Launch(
      kRendererProcess, base::CommandLine(base::CommandLine::NO_PROGRAM),
      base::BindOnce([](int) { ADD_FAILURE() << "a destroyed host reports no exit"; }));
  ASSERT_TRUE(RunUntil([&] { return host->pid() != 0 && Exists("args"); }));
  // The child must end through its channel: "done" is written after cat returns, which a killed
  // script would not reach. The exit callback must stay silent.
  host.reset();
  EXPECT_TRUE(RunUntil([&] { return Exists("done"); }));
}

TEST_F(ChildProcessHostTest, DeathBySignalIsReportedAs128PlusTheSignal) {
  std::optional<int> exit_code;
  std::unique_ptr<ChildProcessHost> host = ChildProcessHost::Launch(
      kUtilityProcess, base::CommandLine(base::CommandLine::NO_PROGRAM),
      base::BindOnce([](std::optional<int>* out, int code) { *out = code; }, &exit_code));
  ASSERT_TRUE(RunUntil([&] { return host->pid() != 0; }));
  ASSERT_EQ(kill(host->pid(), SIGKILL), 0);
  ASSERT_TRUE(RunUntil([&] { return exit_code.has_value(); }));
  // SIGKILL is 9, so the code is 137.
  EXPECT_EQ(*exit_code, 128 + SIGKILL);
}

TEST_F(ChildProcessHostTest, MissingExecutableIsReportedAsItsErrnoNegated) {
  // Replaces the override from SetUp with a path where no file exists.
  ASSERT_TRUE(base::PathService::OverrideAndCreateIfNeeded(
      CHILD_PROCESS_EXE, dir_.GetPath().Append("missing"), true, false));
  std::optional<int> exit_code;
  std::unique_ptr<ChildProcessHost> host = ChildProcessHost::Launch(
      kGpuProcess, base::CommandLine(base::CommandLine::NO_PROGRAM),
      base::BindOnce([](std::optional<int>* out, int code) { *out = code; }, &exit_code));
  ASSERT_TRUE(RunUntil([&] { return exit_code.has_value(); }));
  // A negative code sets a failed start apart from an exit code or a signal. The pid stays 0, as
  // no child ever ran.
  EXPECT_EQ(*exit_code, -ENOENT);
  EXPECT_EQ(host->pid(), 0);
}

TEST_F(ChildProcessHostTest, GpuProcessStartsOnFirstUseAndAgainAfterItEnded) {
  ChildProcessHost* first = GpuProcessHost::Get();
  EXPECT_EQ(GpuProcessHost::Get(), first);
  EXPECT_EQ(first->process_type(), kGpuProcess);
  ASSERT_TRUE(RunUntil([&] { return first->pid() != 0; }));
  // Copied now, because the host may be gone once its child has ended.
  int first_pid = first->pid();

  ASSERT_EQ(shutdown(first->channel(), SHUT_WR), 0);
  ASSERT_TRUE(RunUntil([&] { return Exists("done"); }));
  // The host goes once its exit is reported; the next use starts another.
  ASSERT_TRUE(RunUntil([&] {
    // Asks anew in each round: until the exit is reported this can still be the old host, so a
    // different pid is what proves the restart.
    ChildProcessHost* host = GpuProcessHost::Get();
    return host->pid() != 0 && host->pid() != first_pid;
  }));
}

}  // namespace
}  // namespace platform::content
