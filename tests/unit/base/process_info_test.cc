/*
 * Checks the process and system queries against answers from the kernel itself (getpid, getppid,
 * sysconf, the CPU clock) and against changes the tests cause on purpose: a 64 MiB allocation, a
 * busy loop, a forked child. Child supplies a process in a known state: alive, zombie or gone. Its
 * calls go in the order Kill, WaitUntilExited, Reap, because the zombie can be examined only
 * before the reap.
 */
#include "platform/base/process_info.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>

namespace platform::base {
namespace {

using std::chrono::milliseconds;

constexpr uint64_t kMiB = 1024 * 1024;

// A child that waits to be killed; reaped by the test or at destruction.
class Child {
 public:
  Child() {
    pid_ = fork();
    // The forked copy must not return from the constructor, or it would run the rest of the test a
    // second time. It sleeps here until a signal ends it.
    if (pid_ == 0) {
      while (true) pause();
    }
  }
  ~Child() {
    // A failed fork leaves pid_ at -1, and kill(-1, ...) would signal every process the user may
    // signal. After a reap the kernel may hand the pid to another process, so that case is skipped
    // too.
    if (pid_ > 0 && !reaped_) {
      Kill();
      Reap();
    }
  }
  ProcessId pid() const { return pid_; }
  void Kill() { kill(pid_, SIGKILL); }
  // Waits until the child is a zombie, without reaping it.
  void WaitUntilExited() {
    siginfo_t info;
    // WNOWAIT leaves the child waitable, so the waitpid() in Reap() still finds it.
    waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }
  void Reap() {
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
  }

 private:
  ProcessId pid_;
  bool reaped_ = false;
};

std::chrono::nanoseconds ProcessCpuClock() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

TEST(ProcessInfoTest, SelfIdentity) {
  EXPECT_GE(NumberOfProcessors(), 1);
  // Processors can be configured but offline, so this is an upper bound and not an equality.
  EXPECT_LE(NumberOfProcessors(), sysconf(_SC_NPROCESSORS_CONF));
  EXPECT_EQ(GetCurrentProcId(), getpid());
  EXPECT_EQ(GetParentProcId(GetCurrentProcId()), getppid());
}

TEST(ProcessInfoTest, MemoryFiguresTrackAnAllocation) {
  auto before = GetProcessMemoryInfo(GetCurrentProcId());
  ASSERT_TRUE(before);
  EXPECT_GT(before->resident_set_bytes, 0u);
  EXPECT_GE(before->peak_resident_set_bytes, before->resident_set_bytes);
  EXPECT_GE(before->virtual_bytes, before->resident_set_bytes);
  // Private pages may have been swapped out, so the resident size alone would not bound them.
  EXPECT_LE(before->private_bytes,
            before->resident_set_bytes + before->swap_bytes);

  constexpr size_t kSize = 64 * kMiB;
  std::unique_ptr<char[]> block(new char[kSize]);
  memset(block.get(), 1, kSize);  // touch every page so it is resident
  auto after = GetProcessMemoryInfo(GetCurrentProcId());
  ASSERT_TRUE(after);
  // Figures are in bytes: a unit slip (kB) would miss by a factor of 1024.
  EXPECT_GE(after->resident_set_bytes, before->resident_set_bytes + 48 * kMiB);
  // The bounds are loose around the 64 MiB block: 48 MiB leaves room for pages that went elsewhere
  // meanwhile, 256 MiB for other growth.
  EXPECT_LE(after->resident_set_bytes, before->resident_set_bytes + 256 * kMiB);
  EXPECT_GE(after->private_bytes, before->private_bytes + 48 * kMiB);
  EXPECT_GE(after->peak_resident_set_bytes, after->resident_set_bytes);
  EXPECT_EQ(block[kSize - 1], 1);
}

TEST(ProcessInfoTest, SystemMemoryIsConsistent) {
  auto info = GetSystemMemoryInfo();
  ASSERT_TRUE(info);
  EXPECT_GT(info->total_bytes, 64 * kMiB);
  EXPECT_LE(info->free_bytes, info->total_bytes);
  EXPECT_LE(info->available_bytes, info->total_bytes);
  EXPECT_LE(info->swap_free_bytes, info->swap_total_bytes);
  auto self = GetProcessMemoryInfo(GetCurrentProcId());
  ASSERT_TRUE(self);
  EXPECT_LT(self->resident_set_bytes, info->total_bytes);
}

TEST(ProcessInfoTest, CPUTimeFollowsWorkDone) {
  auto before = GetProcessCPUTimes(GetCurrentProcId());
  ASSERT_TRUE(before);
  auto start = ProcessCpuClock();
  // The volatile store keeps the loop body as real work. The loop is timed by CPU time, so time
  // spent descheduled does not count towards the 300 ms.
  volatile uint64_t sink = 0;
  while (ProcessCpuClock() - start < milliseconds(300)) sink = sink + 1;
  auto after = GetProcessCPUTimes(GetCurrentProcId());
  ASSERT_TRUE(after);
  auto spent = after->total() - before->total();
  // Tick granularity and other threads allow slack, not a wrong scale.
  EXPECT_GE(spent, milliseconds(200));
  // The clock is read after the sample was taken, so the sample may exceed it only by rounding.
  EXPECT_LE(after->total(), ProcessCpuClock() + milliseconds(50));
  EXPECT_GE(after->user, before->user);
  EXPECT_GE(after->system, before->system);
}

TEST(ProcessInfoTest, CreationTimeOfAFreshChild) {
  auto before = std::chrono::system_clock::now();
  Child child;
  ASSERT_GT(child.pid(), 0);
  auto after = std::chrono::system_clock::now();
  auto created = GetProcessCreationTime(child.pid());
  ASSERT_TRUE(created);
  // Clock ticks are 10 ms; allow a few of them either way.
  EXPECT_GE(*created, before - milliseconds(50));
  EXPECT_LE(*created, after + milliseconds(50));

  auto self = GetProcessCreationTime(GetCurrentProcId());
  ASSERT_TRUE(self);
  // This process existed before it forked the child, so its creation time cannot be later, apart
  // from rounding.
  EXPECT_LE(*self, *created + milliseconds(50));
  EXPECT_EQ(GetParentProcId(child.pid()), GetCurrentProcId());
}

TEST(ProcessInfoTest, ZombieAndDeadProcesses) {
  Child child;
  ASSERT_GT(child.pid(), 0);
  ASSERT_TRUE(GetProcessMemoryInfo(child.pid()));
  child.Kill();
  child.WaitUntilExited();
  // A zombie still has a parent and a CPU account, but no memory.
  EXPECT_EQ(GetParentProcId(child.pid()), GetCurrentProcId());
  EXPECT_TRUE(GetProcessCPUTimes(child.pid()));
  EXPECT_FALSE(GetProcessMemoryInfo(child.pid()));

  const ProcessId dead = child.pid();
  child.Reap();
  // After the reap the old pid names nothing, and 0 and -1 are not ids of a single process. All
  // three must give an empty result.
  for (ProcessId pid : {dead, ProcessId{0}, ProcessId{-1}}) {
    EXPECT_FALSE(GetParentProcId(pid)) << pid;
    EXPECT_FALSE(GetProcessMemoryInfo(pid)) << pid;
    EXPECT_FALSE(GetProcessCPUTimes(pid)) << pid;
    EXPECT_FALSE(GetProcessCreationTime(pid)) << pid;
  }
}

}  // namespace
}  // namespace platform::base
