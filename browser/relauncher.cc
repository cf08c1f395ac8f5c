/*
 * Starts a program once the current process has ended, by way of a helper process. In the old
 * process, LaunchRelauncher starts the helper with one end of each of two pipes and waits a
 * limited time for its ready byte. In the helper, RunRelauncherProcess has AwaitParentExit send
 * that byte and block on the other pipe, then starts the target. Nothing is written to that parent
 * pipe: its end of file is the message, and it comes however the old process ends, since the
 * kernel closes the descriptors.
 */
#include "browser/relauncher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>

#include "browser/names.h"
#include "common/crash_keys.h"
#include "platform/base/command_line.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/base/strings.h"
#include "platform/content/content_main.h"
#include "platform/content/process.h"

namespace brivanel {
namespace {

void CloseDescriptor(int fd) {
  if (fd >= 0) close(fd);
}

// The write ends of the parent pipes of every relauncher started: held
// until this process ends, which is what the relaunchers wait for.
void KeepUntilExit(int fd) {
  // Neither object is ever deleted, so a call made while static objects are being destroyed still
  // finds both.
  static std::mutex* mutex = new std::mutex();
  static std::vector<int>* kept = new std::vector<int>();
  std::lock_guard<std::mutex> lock(*mutex);
  kept->push_back(fd);
}

// The numbers come from the command line, so they are checked to be open and of the right sort
// before anything is written to or closed through them.
bool IsPipeOrSocket(int fd) {
  struct stat info;
  return fd >= 0 && fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

// "<read fd>,<write fd>" from the handshake switch.
bool ParseHandshake(const std::string& value, int* parent_fd, int* ready_fd) {
  std::vector<std::string> parts =
      platform::base::SplitString(value, ",", platform::base::KEEP_WHITESPACE,
                                  platform::base::SPLIT_WANT_ALL);
  if (parts.size() != 2) return false;
  int fds[2];
  for (int i = 0; i < 2; ++i) {
    const std::string& part = parts[static_cast<size_t>(i)];
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), fds[i]);
    // The order matters: fds[i] is unset when the parse failed. The end check refuses trailing
    // text such as "5x", and numbers below 3 are the standard streams.
    if (part.empty() || error != std::errc() || end != part.data() + part.size() || fds[i] < 3) {
      return false;
    }
  }
  if (fds[0] == fds[1]) return false;
  *parent_fd = fds[0];
  *ready_fd = fds[1];
  return true;
}

}  // namespace

// Gives one readable line for the log; the launches here pass the vector itself. An argument is
// quoted when it is empty or holds a blank, tab, newline, quote or backslash.
std::string JoinArgumentsForCommandLine(const ArgumentVector& argv) {
  std::string result;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (i > 0) result += ' ';
    if (arg.empty()) {
      result += "\"\"";
      continue;
    }
    if (arg.find_first_of(" \t\n\\\"") == std::string::npos) {
      result += arg;
      continue;
    }
    result += '"';
    // Length of the current run of backslashes, held back because what follows decides how many to
    // write.
    size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      if (c == '"') {
        // Doubles the run and adds one backslash to escape the quote: one backslash before a quote
        // becomes three, none becomes one.
        result.append(2 * backslashes + 1, '\\');
      } else {
        result.append(backslashes, '\\');
      }
      result += c;
      backslashes = 0;
    }
    // Before the closing quote, backslashes must be doubled.
    result.append(2 * backslashes, '\\');
    result += '"';
  }
  return result;
}

bool RelaunchApp(const ArgumentVector& target) {
  platform::base::FilePath executable;
  if (!platform::base::PathService::Get(platform::base::FILE_EXE, &executable)) {
    LOG(ERROR) << "cannot relaunch: the running executable's path is unknown";
    return false;
  }
  return LaunchRelauncher(executable, {}, target);
}

// The layout is a contract with RunRelauncherProcess: the type argument at index 1, then the
// helper's own arguments, the separator and the target. `relauncher_args` must not contain the
// separator, since the first one found ends them. True means only that the helper started, not
// that the target will.
bool LaunchRelauncher(const platform::base::FilePath& executable,
                      const ArgumentVector& relauncher_args, const ArgumentVector& target) {
  ArgumentVector argv;
  argv.push_back(executable.value());
  argv.emplace_back(kRelauncherTypeArgument);
  argv.emplace_back(kRelauncherSwitch);
  for (const std::string& arg : relauncher_args) argv.push_back(arg);
  argv.push_back("--" + std::string(kRelaunchPipesSwitch) + "=" +
                 std::to_string(kRelaunchParentPipeFd) + "," +
                 std::to_string(kRelaunchReadyPipeFd));
  argv.emplace_back(kRelauncherArgumentSeparator);
  for (const std::string& arg : target) argv.push_back(arg);

  int parent_pipe[2];
  int ready_pipe[2];
  // Close-on-exec keeps the write end out of other programs this process starts; a copy there
  // would keep the helper waiting after we are gone.
  if (pipe2(parent_pipe, O_CLOEXEC) != 0) {
    LOG(ERROR) << "cannot relaunch: " << std::strerror(errno);
    return false;
  }
  if (pipe2(ready_pipe, O_CLOEXEC) != 0) {
    LOG(ERROR) << "cannot relaunch: " << std::strerror(errno);
    CloseDescriptor(parent_pipe[0]);
    CloseDescriptor(parent_pipe[1]);
    return false;
  }

  // No channel and no death signal: the relauncher must outlive us.
  platform::content::LaunchOptions options;
  options.fds_to_remap = {{parent_pipe[0], kRelaunchParentPipeFd},
                          {ready_pipe[1], kRelaunchReadyPipeFd}};
  int error = 0;
  bool started = platform::content::LaunchDetachedProcess(argv, options, &error);
  // Our copies of the helper's ends go at once. While we held the ready pipe's write end, a helper
  // that died early would cause no hang-up, and the poll below would last its full timeout.
  CloseDescriptor(parent_pipe[0]);
  CloseDescriptor(ready_pipe[1]);
  if (!started) {
    LOG(ERROR) << "cannot start the relauncher " << JoinArgumentsForCommandLine(argv) << ": "
               << std::strerror(error);
    CloseDescriptor(parent_pipe[1]);
    CloseDescriptor(ready_pipe[0]);
    return false;
  }
  KeepUntilExit(parent_pipe[1]);

  // A relauncher that never answers (or fails first) does not change the
  // result: it was started.
  struct pollfd ready = {ready_pipe[0], POLLIN, 0};
  int timeout_ms = static_cast<int>(kRelauncherReadyTimeout.InMilliseconds());
  if (poll(&ready, 1, timeout_ms) == 1 && (ready.revents & POLLIN)) {
    char byte;
    ssize_t ignored = read(ready_pipe[0], &byte, 1);
    (void)ignored;
  }
  CloseDescriptor(ready_pipe[0]);
  return true;
}

// Without a valid handshake this returns at once, and the caller goes on to start the target
// without waiting.
void AwaitParentExit() {
  const platform::base::CommandLine& command_line =
      *platform::base::CommandLine::ForCurrentProcess();
  int parent_fd = -1;
  int ready_fd = -1;
  if (!ParseHandshake(command_line.GetSwitchValueASCII(kRelaunchPipesSwitch), &parent_fd,
                      &ready_fd) ||
      !IsPipeOrSocket(parent_fd) || !IsPipeOrSocket(ready_fd)) {
    LOG(ERROR) << "the relauncher has no handshake with its parent: not waiting for it";
    return;
  }
  // The target program must hold neither end.
  fcntl(parent_fd, F_SETFD, FD_CLOEXEC);
  fcntl(ready_fd, F_SETFD, FD_CLOEXEC);

  // We hold the parent's pipe already, so it cannot end unseen.
  const char byte = 1;
  ssize_t written;
  do {
    written = write(ready_fd, &byte, 1);
  } while (written < 0 && errno == EINTR);
  close(ready_fd);

  char buffer[64];
  for (;;) {
    // Bytes are discarded; a result of 0 means the last write end has closed. Any error but an
    // interrupted call ends the wait too.
    ssize_t n = read(parent_fd, buffer, sizeof(buffer));
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    break;
  }
  close(parent_fd);
}

int StartTargetProgram(const ArgumentVector& /*relauncher_args*/, const ArgumentVector& target) {
  int error = 0;
  if (!platform::content::LaunchDetachedProcess(target, platform::content::LaunchOptions(),
                                                &error)) {
    LOG(ERROR) << "cannot start " << JoinArgumentsForCommandLine(target) << ": "
               << std::strerror(error);
    return 1;
  }
  return 0;
}

// The result is the process's exit code: 0 once the target has been started, 1 otherwise. The size
// test comes first because it guards the access to index 1.
int RunRelauncherProcess(const platform::content::MainFunctionParams& /*params*/) {
  const ArgumentVector arguments = GetStoredProcessArguments();
  if (arguments.size() < 4 || arguments[1] != kRelauncherTypeArgument) {
    LOG(ERROR) << "not a relauncher command line: " << JoinArgumentsForCommandLine(arguments);
    return 1;
  }

  AwaitParentExit();

  ArgumentVector relauncher_args;
  ArgumentVector target;
  bool split = false;
  // Only the first separator splits; a later one belongs to the target. So "x y SEP app SEP z",
  // after the two leading arguments, gives the helper x and y and the target app, SEP and z.
  for (size_t i = 2; i < arguments.size(); ++i) {
    if (!split && arguments[i] == kRelauncherArgumentSeparator) {
      split = true;
      continue;
    }
    (split ? target : relauncher_args).push_back(arguments[i]);
  }
  // Reached with no separator at all, or with nothing after it.
  if (target.empty()) {
    LOG(ERROR) << "the relauncher was given no program to start";
    return 1;
  }
  if (StartTargetProgram(relauncher_args, target) != 0) return 1;
  return 0;
}

}  // namespace brivanel
