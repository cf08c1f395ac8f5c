/*
 * Launches real programs, among them small /bin/sh scripts, and checks what parent and child can
 * observe of the launch: exit codes, open descriptors, errors, parentage and pidfds. Checks made
 * inside the child come back as its exit code or as bytes on a pipe or in a file, which the test
 * reads after asserting that the launch worked. Launches that must fail are read from the error
 * argument instead. The tests need a Linux system, with /proc, /bin/sh, true and sleep.
 */
#include "platform/content/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/file_util.h"
#include "platform/base/scoped_temp_dir.h"

namespace platform::content {
namespace {

// The script's `$$` is the pid of the launched shell itself, so a script can signal or inspect the
// very process that WaitForExit waits for.
Process Shell(const std::string& script, const LaunchOptions& options = LaunchOptions()) {
  return LaunchProcess({"/bin/sh", "-c", script}, options);
}

TEST(ProcessTest, ExitCodesAndDeathBySignal) {
  struct Case {
    const char* script;
    // Death by a signal is expected as 128 plus its number, as shells report it: SIGKILL is 9, so
    // the third case expects 137, and SIGTERM is 15, so the fourth expects 143.
    int exit_code;
  } cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"kill -KILL $$", 128 + SIGKILL},
      {"kill -TERM $$", 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    Process process = Shell(c.script);
    ASSERT_TRUE(process.IsValid()) << c.script;
    EXPECT_EQ(process.WaitForExit(), c.exit_code) << c.script;
  }
}

TEST(ProcessTest, ChildGetsOnlyTheDescriptorsItIsGiven) {
  // Neither end is close-on-exec: only the launcher keeps them from leaking.
  int leaked[2];
  ASSERT_EQ(pipe(leaked), 0);
  int given[2];
  ASSERT_EQ(pipe(given), 0);
  // A number none of the four has.
  const int target = std::max({leaked[0], leaked[1], given[0], given[1]}) + 1;
  LaunchOptions options;
  options.fds_to_remap = {{given[1], target}};
  // The shell leaves with 10 or 11 if it finds a leaked end among its own descriptors, so the exit
  // code tells which one got through. It reaches the echo only when both are absent.
  std::string script = "test -e /proc/$$/fd/" + std::to_string(leaked[0]) + " && exit 10; " +
                       "test -e /proc/$$/fd/" + std::to_string(leaked[1]) + " && exit 11; " +
                       "echo ok >&" + std::to_string(target);
  Process process = Shell(script, options);
  ASSERT_TRUE(process.IsValid());
  // With the parent's copy of the write end gone, a child that wrote nothing makes the read below
  // return 0 instead of blocking.
  close(given[1]);
  char buffer[8] = {};
  EXPECT_EQ(read(given[0], buffer, sizeof(buffer)), 3);
  EXPECT_STREQ(buffer, "ok\n");
  EXPECT_EQ(process.WaitForExit(), 0);
  for (int fd : {leaked[0], leaked[1], given[0]}) close(fd);
}

TEST(ProcessTest, RemappingHandlesSwappedNumbers) {
  // fd a must become b and b must become a: a naive dup2 order loses one.
  int first[2];
  int second[2];
  ASSERT_EQ(pipe(first), 0);
  ASSERT_EQ(pipe(second), 0);
  LaunchOptions options;
  // If first[1] were 4 and second[1] were 6, the child would need the old 4 at 6 and the old 6 at
  // 4. Copying 4 onto 6 at once would destroy the descriptor still to be copied.
  options.fds_to_remap = {{first[1], second[1]}, {second[1], first[1]}};
  std::string script = "echo one >&" + std::to_string(second[1]) + "; echo two >&" +
                       std::to_string(first[1]);
  Process process = Shell(script, options);
  ASSERT_TRUE(process.IsValid());
  close(first[1]);
  close(second[1]);
  char buffer[8] = {};
  // "one" was written to the number second[1], so its arrival on the first pipe proves the swap.
  ASSERT_EQ(read(first[0], buffer, sizeof(buffer)), 4);
  EXPECT_STREQ(buffer, "one\n");
  EXPECT_EQ(process.WaitForExit(), 0);
  close(first[0]);
  close(second[0]);
}

TEST(ProcessTest, MissingProgramIsReportedNotStarted) {
  int error = 0;
  Process process = LaunchProcess({"/nonexistent/program"}, LaunchOptions(), &error);
  EXPECT_FALSE(process.IsValid());
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(LaunchDetachedProcess({"/nonexistent/program"}, LaunchOptions(), &error));
  EXPECT_EQ(error, ENOENT);
}

TEST(ProcessTest, FailedStepIsReportedWithItsErrno) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  base::FilePath file = dir.GetPath().Append("file");
  ASSERT_TRUE(base::WriteFile(file, "x"));
  struct Case {
    std::vector<std::string> argv;
    std::string folder;
    LaunchStep step;
    int error;
    std::string named;  // what the log line names
  };
  // The plain temp file serves twice: used as a folder it gives ENOTDIR, and used as a program
  // EACCES, the errno for a file without execute permission.
  const Case cases[] = {
      {{"/bin/true"}, dir.GetPath().Append("missing").value(), LaunchStep::kChangeDirectory,
       ENOENT, dir.GetPath().Append("missing").value()},
      {{"/bin/true"}, file.value(), LaunchStep::kChangeDirectory, ENOTDIR, file.value()},
      {{"/nonexistent/program"}, "", LaunchStep::kExecute, ENOENT, "/nonexistent/program"},
      {{file.value()}, "", LaunchStep::kExecute, EACCES, file.value()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[0] + " in " + c.folder);
    LaunchOptions options;
    options.current_directory = c.folder;
    // Both ways of launching must report alike. `error` is made anew for each, so nothing is
    // carried over from the previous launch.
    for (bool detached : {false, true}) {
      LaunchError error;
      bool started = detached ? LaunchDetachedProcess(c.argv, options, &error)
                              : LaunchProcess(c.argv, options, &error).IsValid();
      EXPECT_FALSE(started);
      EXPECT_EQ(error.step, c.step);
      EXPECT_EQ(error.error, c.error);
      std::string line = DescribeLaunchError(c.argv[0], options, error);
      EXPECT_NE(line.find(c.named), std::string::npos) << line;
      EXPECT_NE(line.find(std::strerror(c.error)), std::string::npos) << line;
    }
  }
}

TEST(ProcessTest, ProgramIsLookedUpInPath) {
  Process process = LaunchProcess({"true"}, LaunchOptions());
  ASSERT_TRUE(process.IsValid());
  EXPECT_EQ(process.WaitForExit(), 0);
}

TEST(ProcessTest, ChildDiesWithTheThreadThatLaunchedIt) {
  LaunchOptions options;
  options.kill_on_parent_death = true;
  Process process;
  // The launching thread ends at once while the test process lives on, so it is the thread's end
  // that must kill the child. Otherwise sleep would finish its 30 seconds and exit with 0.
  std::thread launcher([&] { process = LaunchProcess({"sleep", "30"}, options); });
  launcher.join();
  ASSERT_TRUE(process.IsValid());
  EXPECT_EQ(process.WaitForExit(), 128 + SIGKILL);
}

TEST(ProcessTest, DetachedProgramIsNotOurChild) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  base::FilePath out = dir.GetPath().Append("ppid");
  // The pid is written under a temporary name and then renamed, so the loop below never reads a
  // file that exists but is still empty.
  ASSERT_TRUE(LaunchDetachedProcess(
      {"/bin/sh", "-c", "echo $PPID > " + out.value() + ".tmp && mv " + out.value() + ".tmp " +
                            out.value()},
      LaunchOptions()));
  std::string ppid;
  // Polls up to 500 times at 10 ms, about five seconds, since a detached program gives no Process
  // to wait on.
  for (int i = 0; i < 500 && !base::ReadFileToString(out, &ppid); ++i) usleep(10000);
  ASSERT_FALSE(ppid.empty());
  EXPECT_NE(std::stoi(ppid), getpid());
}

TEST(ProcessTest, InheritedPidfdNamesItsProcess) {
  Process child = Shell("sleep 30");
  ASSERT_TRUE(child.IsValid());
  Process watched = Process::FromInheritedPidfd(child.pidfd());
  ASSERT_TRUE(watched.IsValid());
  EXPECT_EQ(watched.Pid(), child.Pid());
  // The watching Process holds a descriptor of its own, marked close-on-exec, and so does not
  // depend on the one it was made from.
  EXPECT_NE(watched.pidfd(), child.pidfd());
  EXPECT_TRUE(fcntl(watched.pidfd(), F_GETFD) & FD_CLOEXEC);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // An open descriptor that is no pidfd is refused, as is a negative number.
  EXPECT_FALSE(Process::FromInheritedPidfd(fds[0]).IsValid());
  EXPECT_FALSE(Process::FromInheritedPidfd(-1).IsValid());
  close(fds[0]);
  close(fds[1]);

  EXPECT_TRUE(child.Terminate(SIGKILL));
  EXPECT_EQ(child.WaitForExit(), 128 + SIGKILL);
}

}  // namespace
}  // namespace platform::content
