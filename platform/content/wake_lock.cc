/*
 * Keeps the system or the display awake on behalf of numbered locks and logs each step. A request
 * calls Hold(), which picks the means by type: a systemd-inhibit child, or a private X connection
 * that suspends the screen saver. Release() undoes whichever is in place, so cancelling, changing
 * type and destruction share it. The held state is separate from the means: a lock whose means
 * could not be had still counts as held, and its events show that nothing real backs it.
 */
#include "platform/content/wake_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/base/file_util.h"
#include "platform/base/logging.h"

namespace platform::content {
namespace {

std::vector<WakeLockEvent>& Events() {
  static auto* const events = new std::vector<WakeLockEvent>;
  return *events;
}

// Said once per process: from then on locks of that kind are state only.
void LogStateOnlyOnce(bool* logged, const std::string& why) {
  if (*logged) return;
  *logged = true;
  LOG(WARNING) << "Wake locks are recorded only: " << why;
}
bool g_inhibit_logged = false;
bool g_x_logged = false;

// Starts `argv` (argv[0] a full path) in a process group of its own, its
// standard input the read end of a new pipe whose write end is returned in
// `pipe_out`, its output on /dev/null. The pid, or 0.
int StartInhibitor(const std::vector<std::string>& argv, int* pipe_out) {
  int fds[2];
  // Close-on-exec matters for the write end: if the child kept a copy, its command would never see
  // end of file when this process closes or loses its own.
  if (pipe2(fds, O_CLOEXEC) != 0) return 0;
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  // Built before the fork because allocating memory is not async-signal-safe. The pointers refer
  // to the strings of `argv`, which outlive the call.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before prctl took effect, and then no death signal would come; a
    // changed parent pid reveals that.
    if (getppid() != parent) _exit(127);
    dup2(fds[0], 0);
    if (null_fd >= 0) {
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    // A blocked signal mask and an ignored SIGPIPE survive exec, so both are reset for the new
    // program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fds[0]);
  if (null_fd >= 0) close(null_fd);
  if (pid < 0) {
    close(fds[1]);
    return 0;
  }
  // Set on both sides of the fork: whichever runs first, the group exists before Release() signals
  // it. Failure after the child's exec does no harm, as the child has already done it.
  setpgid(pid, pid);
  *pipe_out = fds[1];
  return pid;
}

}  // namespace

struct XScreenSaverSuspension {
  xcb_connection_t* connection = nullptr;
  ~XScreenSaverSuspension() {
    if (!connection) return;
    xcb_screensaver_suspend(connection, 0);
    // Requests are only queued until flushed, so this must come before the disconnect.
    xcb_flush(connection);
    xcb_disconnect(connection);
  }
};

namespace {

// A connection of its own whose suspension of the screen saver is held
// (the server ends it when the connection closes); null when there is no
// display or it has no screensaver extension.
std::unique_ptr<XScreenSaverSuspension> SuspendScreenSaver();

}  // namespace

WakeLock::WakeLock(int id, int32_t type, int32_t reason, std::string description)
    : id_(id), type_(type), reason_(reason), description_(std::move(description)) {}

WakeLock::~WakeLock() {
  Release();
  Events().push_back({id_, "destroy", type_, reason_, description_, false, false});
}

void WakeLock::RequestWakeLock() {
  if (!held_) {
    held_ = true;
    Hold();
  }
  // Recorded after Hold(), so the flags tell what was really obtained. A repeated request is
  // recorded as well, with the means already in place.
  Events().push_back({id_, "request", type_, reason_, description_, inhibitor_pid_ != 0,
                      x_suspension_ != nullptr, inhibitor_pid_});
}

void WakeLock::CancelWakeLock() {
  if (held_) {
    held_ = false;
    Release();
  }
  Events().push_back({id_, "cancel", type_, reason_, description_, false, false});
}

void WakeLock::ChangeType(int32_t type, base::OnceCallback<void(bool)> done) {
  if (type != type_) {
    type_ = type;
    if (held_) {
      // Release() goes by the handles and not by `type_`, so it still undoes the old type's means
      // although `type_` is already the new one.
      Release();
      Hold();
    }
  }
  Events().push_back({id_, "type", type_, reason_, description_, inhibitor_pid_ != 0,
                      x_suspension_ != nullptr, inhibitor_pid_});
  if (done) std::move(done).Run(true);
}

void WakeLock::Hold() {
  if (type_ == kWakeLockPreventAppSuspension) {
    const std::string inhibit = base::FindExecutableOnPath("systemd-inhibit");
    const std::string cat = base::FindExecutableOnPath("cat");
    if (inhibit.empty() || cat.empty()) {
      LogStateOnlyOnce(&g_inhibit_logged, "systemd-inhibit is not installed");
      return;
    }
    // The command `cat` gets no input and waits on the pipe, and the sleep lock lasts as long as
    // it runs. No shell is involved, so a description with spaces stays within one argument.
    inhibitor_pid_ = StartInhibitor({inhibit, "--what=sleep", "--mode=block",
                                     "--who=" + description_, "--why=" + description_, cat},
                                    &inhibitor_pipe_);
    if (!inhibitor_pid_) LogStateOnlyOnce(&g_inhibit_logged, "systemd-inhibit cannot be started");
    return;
  }
  x_suspension_ = SuspendScreenSaver();
}

// Can be called with nothing held: each handle is checked, then reset, so a second call does
// nothing.
void WakeLock::Release() {
  x_suspension_.reset();
  if (inhibitor_pipe_ >= 0) {
    close(inhibitor_pipe_);
    inhibitor_pipe_ = -1;
  }
  if (!inhibitor_pid_) return;
  const pid_t pid = inhibitor_pid_;
  inhibitor_pid_ = 0;
  int status = 0;
  // One that ended by itself was refused (no logind, no system bus).
  pid_t done = waitpid(pid, &status, WNOHANG);
  // Closing the pipe may already have let the child end with status 0, which is no refusal; status
  // 1 is logged as one. Either way it is now reaped, and its pid must not be signalled, since the
  // system may reuse it.
  if (done == pid) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      LogStateOnlyOnce(&g_inhibit_logged, "systemd-inhibit was refused the sleep lock");
    return;
  }
  // The negative pid reaches the whole group, systemd-inhibit and its `cat` alike. The wait below
  // then reaps the child so that no zombie stays.
  kill(-pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

namespace {

std::unique_ptr<XScreenSaverSuspension> SuspendScreenSaver() {
  const char* display = getenv("DISPLAY");
  if (!display || !*display) {
    LogStateOnlyOnce(&g_x_logged, "no X display to keep awake");
    return nullptr;
  }
  auto suspension = std::make_unique<XScreenSaverSuspension>();
  suspension->connection = xcb_connect(display, nullptr);
  // xcb_connect() returns a connection object even on failure, and that must be disconnected too.
  // Clearing the pointer keeps the destructor from using it again.
  if (xcb_connection_has_error(suspension->connection)) {
    xcb_disconnect(suspension->connection);
    suspension->connection = nullptr;
    LogStateOnlyOnce(&g_x_logged, "the X display does not answer");
    return nullptr;
  }
  xcb_generic_error_t* error = nullptr;
  xcb_screensaver_query_version_reply_t* version = xcb_screensaver_query_version_reply(
      suspension->connection, xcb_screensaver_query_version(suspension->connection, 1, 1), &error);
  // Suspending came with version 1.1 of the extension: 1.0 fails this test, 1.1 and 2.0 pass.
  const bool has_suspend =
      version && (version->server_major_version > 1 ||
                  (version->server_major_version == 1 && version->server_minor_version >= 1));
  free(version);
  free(error);
  if (has_suspend) {
    // The checked form waits for the server's verdict; a null error means the suspension was
    // accepted.
    error = xcb_request_check(suspension->connection,
                              xcb_screensaver_suspend_checked(suspension->connection, 1));
  }
  if (!has_suspend || error) {
    free(error);
    LogStateOnlyOnce(&g_x_logged, "the X server cannot suspend its screen saver");
    return nullptr;
  }
  return suspension;
}

}  // namespace

WakeLockProvider* WakeLockProvider::Get() {
  static auto* const provider = new WakeLockProvider;
  return provider;
}

std::unique_ptr<WakeLock> WakeLockProvider::GetWakeLockWithoutContext(
    int32_t type, int32_t reason, const std::string& description) {
  // Plain `new`, because the constructor is private and std::make_unique could not reach it.
  std::unique_ptr<WakeLock> lock(new WakeLock(next_id_++, type, reason, description));
  Events().push_back({lock->id(), "create", type, reason, description, false, false});
  return lock;
}

// Returns a copy, so later steps or a clear do not alter what a test already holds.
std::vector<WakeLockEvent> WakeLockEventsForTesting() { return Events(); }
void ClearWakeLockEventsForTesting() { Events().clear(); }

}  // namespace platform::content
