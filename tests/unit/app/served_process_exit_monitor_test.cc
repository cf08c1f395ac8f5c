/*
 * Runs the exit monitor against real child processes. It must pick up an exit code and count it in
 * a histogram, stop waiting when it is destroyed, and refuse a process that is invalid or already
 * reaped. A successful Watch has to come before Start; the monitor gets a duplicate of the child's
 * handle, while the test keeps the original to end and reap the child.
 */
#include "app/served_process_exit_monitor.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "common/node/names.h"
#include "platform/base/time.h"
#include "platform/content/histograms.h"

namespace brivanel {
namespace {

using platform::content::LaunchOptions;
using platform::content::LaunchProcess;
using platform::content::Process;

Process Shell(const std::string& script) {
  return LaunchProcess({"/bin/sh", "-c", script}, LaunchOptions());
}

TEST(ServedProcessExitMonitorTest, RecordsTheExitCodeOfTheServedProcess) {
  // Histograms are process-wide, so the test compares the count before and after.
  int before = platform::content::GetSparseHistogramSamples(kServedExitCodeHistogram)[42];
  Process child = Shell("exit 42");
  ASSERT_TRUE(child.IsValid());
  ServedProcessExitMonitor monitor;
  EXPECT_EQ(monitor.exit_code(), ServedProcessExitMonitor::kStillActive);
  // The monitor watches a duplicate, as the crash handler does.
  ASSERT_TRUE(monitor.Watch(Process::FromInheritedPidfd(child.pidfd())));
  ASSERT_TRUE(monitor.Start());
  // Polls for at most 500 times 10 ms, about five seconds.
  for (int i = 0; i < 500 && monitor.exit_code() == ServedProcessExitMonitor::kStillActive; ++i) {
    usleep(10000);
  }
  EXPECT_EQ(monitor.exit_code(), 42);
  EXPECT_EQ(platform::content::GetSparseHistogramSamples(kServedExitCodeHistogram)[42],
            before + 1);
  EXPECT_EQ(platform::content::GetHistogramFlags(kServedExitCodeHistogram), 3);
}

TEST(ServedProcessExitMonitorTest, DestructionEndsTheWaitWhileTheProcessLivesOn) {
  Process child = Shell("sleep 30");
  ASSERT_TRUE(child.IsValid());
  auto started = std::chrono::steady_clock::now();
  {
    ServedProcessExitMonitor monitor;
    ASSERT_TRUE(monitor.Watch(Process::FromInheritedPidfd(child.pidfd())));
    ASSERT_TRUE(monitor.Start());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // The kill succeeds because destroying the monitor left the child running.
  EXPECT_TRUE(child.Terminate(SIGKILL));
  child.WaitForExit();
}

TEST(ServedProcessExitMonitorTest, RefusesWhatItCannotWatch) {
  ServedProcessExitMonitor monitor;
  EXPECT_FALSE(monitor.Watch(Process()));
  // Start fails because no Watch has succeeded.
  EXPECT_FALSE(monitor.Start());

  Process gone = Shell("exit 0");
  ASSERT_TRUE(gone.IsValid());
  Process duplicate = Process::FromInheritedPidfd(gone.pidfd());
  gone.WaitForExit();  // reaped: its times can no longer be read
  EXPECT_FALSE(monitor.Watch(std::move(duplicate)));
}

}  // namespace
}  // namespace brivanel
