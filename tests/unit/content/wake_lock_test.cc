// The wake lock's sleep inhibitor: started by argument vector while a
// type-0 lock is held, gone (killed and reaped) when it is let go or
// changes to the display type; state only without systemd-inhibit.
#include "platform/content/wake_lock.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/scoped_temp_dir.h"

namespace platform::content {
namespace {

class WakeLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    const char* path = getenv("PATH");
    saved_path_ = path ? path : "";
    unsetenv("DISPLAY");
    ClearWakeLockEventsForTesting();
  }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  // A systemd-inhibit of ours first on PATH: it writes its arguments and
  // pid, then becomes its last argument (the command to run).
  void InstallFakeInhibitor() {
    const std::string bin = dir_.GetPath().Append("bin").value();
    ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
    const std::string script = bin + "/systemd-inhibit";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "printf '%s\\n' \"$@\" > '" << Out("argv") << ".tmp'\n"
                          << "mv '" << Out("argv") << ".tmp' '" << Out("argv") << "'\n"
                          << "for last; do :; done\nexec \"$last\"\n";
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    setenv("PATH", (bin + ":" + saved_path_).c_str(), 1);
  }
  std::string Out(const char* name) const { return dir_.GetPath().Append(name).value(); }
  std::string WaitForFile(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(path);
      if (in) {
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }

  base::ScopedTempDir dir_;
  std::string saved_path_;
};

bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

TEST_F(WakeLockTest, ASleepLockIsAnInhibitorChildWhileHeld) {
  InstallFakeInhibitor();
  std::unique_ptr<WakeLock> lock =
      WakeLockProvider::Get()->GetWakeLockWithoutContext(kWakeLockPreventAppSuspension, 2, "Brivanel");
  lock->RequestWakeLock();
  const std::string argv = WaitForFile(Out("argv"));
  EXPECT_EQ(argv.substr(0, argv.rfind('\n', argv.size() - 2) + 1),
            "--what=sleep\n--mode=block\n--who=Brivanel\n--why=Brivanel\n");
  EXPECT_NE(argv.find("/cat\n"), std::string::npos) << argv;
  std::vector<WakeLockEvent> events = WakeLockEventsForTesting();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].what, "request");
  EXPECT_TRUE(events[1].inhibitor_running);
  const pid_t child = events[1].inhibitor_pid;
  ASSERT_NE(child, 0);
  EXPECT_TRUE(Alive(child));
  // In a process group of its own (the whole group is killed).
  EXPECT_EQ(getpgid(child), child);
  // The display type lets go of the sleep lock; back to type 0 takes it
  // again; cancelling ends it.
  lock->ChangeType(kWakeLockPreventDisplaySleep, base::OnceCallback<void(bool)>());
  EXPECT_FALSE(Alive(child));
  lock->ChangeType(kWakeLockPreventAppSuspension, base::OnceCallback<void(bool)>());
  const pid_t again = WakeLockEventsForTesting().back().inhibitor_pid;
  ASSERT_NE(again, 0);
  EXPECT_TRUE(Alive(again));
  lock->CancelWakeLock();
  EXPECT_FALSE(Alive(again));
  EXPECT_FALSE(WakeLockEventsForTesting().back().inhibitor_running);
  // Cancelling twice is harmless.
  lock->CancelWakeLock();
  lock.reset();
  EXPECT_EQ(WakeLockEventsForTesting().back().what, "destroy");
}

TEST_F(WakeLockTest, WithoutSystemdInhibitTheLockIsStateOnly) {
  setenv("PATH", dir_.GetPath().value().c_str(), 1);
  std::unique_ptr<WakeLock> lock =
      WakeLockProvider::Get()->GetWakeLockWithoutContext(kWakeLockPreventAppSuspension, 2, "Brivanel");
  lock->RequestWakeLock();
  EXPECT_TRUE(lock->held());
  EXPECT_FALSE(WakeLockEventsForTesting().back().inhibitor_running);
  lock->CancelWakeLock();
  EXPECT_FALSE(lock->held());
}

}  // namespace
}  // namespace platform::content
