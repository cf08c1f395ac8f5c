/*
 * Asks the desktop portal for its colour scheme by running dbus-send and reading what it prints.
 * ReadDesktopColorScheme blocks its caller until the reply ends or time runs out, then hands the
 * text to ParsePortalColorSchemeReply. ApplyDesktopColorSchemeInBackground moves that wait to the
 * thread pool and posts the answer back, so the theme is changed on the sequence that asked.
 */
#include "platform/ui/desktop_appearance.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/environment.h"
#include "platform/base/file_util.h"
#include "platform/base/spawn.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread_pool.h"
#include "platform/ui/screen.h"

namespace platform::ui {
namespace {

// An answer is a few dozen bytes; anything past this is not one.
constexpr size_t kMaxReplyBytes = 4096;

// Monotonic time keeps the deadline right when the wall clock is changed.
int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

std::optional<DesktopColorScheme> ParsePortalColorSchemeReply(std::string_view output) {
  // The last word is the number; the one before it its type.
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < output.size()) {
    while (at < output.size() && base::IsAsciiWhitespace(output[at])) ++at;
    const size_t start = at;
    while (at < output.size() && !base::IsAsciiWhitespace(output[at])) ++at;
    if (at > start) words.push_back(output.substr(start, at - start));
  }
  // Text ending in "uint32 1" yields the value 1. Empty output, as after a timeout, has no words
  // and yields nothing.
  if (words.size() < 2 || words[words.size() - 2] != "uint32") return std::nullopt;
  unsigned value = 0;
  if (!base::StringToUint(words.back(), &value) || value > 2) return std::nullopt;
  // The number is cast directly, so the enumerators must keep the values 0 to 2.
  return static_cast<DesktopColorScheme>(value);
}

std::optional<DesktopColorScheme> ReadDesktopColorScheme(int timeout_ms) {
  if (base::GetEnvVar("DBUS_SESSION_BUS_ADDRESS").value_or("").empty())
    return std::nullopt;
  const std::string program = base::FindExecutableOnPath("dbus-send");
  if (program.empty()) return std::nullopt;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  base::SpawnOptions options;
  options.stdout_fd = fds[1];
  const pid_t pid = base::SpawnProcess(
      {program, "--session", "--print-reply=literal",
       "--reply-timeout=" + std::to_string(timeout_ms), "--dest=org.freedesktop.portal.Desktop",
       "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings.Read",
       "string:org.freedesktop.appearance", "string:color-scheme"},
      options);
  // Our copy of the write end must go before reading, or the pipe would not report its end when
  // the child exits.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return std::nullopt;
  }
  std::string output;
  const int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) break;
    pollfd poll_fd{fds[0], POLLIN, 0};
    // Each wait gets only the time left, so a child that trickles output cannot extend the
    // deadline.
    if (poll(&poll_fd, 1, static_cast<int>(left)) <= 0) break;
    char buffer[512];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
    // Tested after appending, so output holds at most 4096 + 512 bytes.
    if (output.size() > kMaxReplyBytes) break;
  }
  close(fds[0]);
  // Ended already, or ended now: either way reaped, never left behind.
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ParsePortalColorSchemeReply(output);
}

void ApplyDesktopColorSchemeInBackground() {
  base::ThreadPool* pool = base::ThreadPool::Get();
  if (!pool || base::GetEnvVar("DBUS_SESSION_BUS_ADDRESS").value_or("").empty())
    return;
  // Taken here because inside the pool job the current runner would not be the caller's.
  auto reply_to = base::SequencedTaskRunner::GetCurrentDefault();
  pool->PostTask(base::BindOnce(
      [](std::shared_ptr<base::SequencedTaskRunner> reply_to) {
        const std::optional<DesktopColorScheme> scheme = ReadDesktopColorScheme();
        // Without an answer the theme is left as it is.
        if (!scheme) return;
        reply_to->PostTask(base::BindOnce(
            [](DesktopColorScheme scheme) {
              NativeTheme::SetSystemDarkColorsUnlessSet(scheme == DesktopColorScheme::kPreferDark);
            },
            *scheme));
      },
      reply_to));
}

}  // namespace platform::ui
