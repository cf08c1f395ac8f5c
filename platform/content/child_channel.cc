/*
 * Checks the channel descriptor a child was handed on its command line, then treats it purely as a
 * lifetime signal: end of file means the other end is closed. A caller waits either by blocking in
 * read or by running a loop that wakes when the descriptor is readable. Both ways take ownership
 * and close the descriptor when done.
 */
#include "platform/content/child_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

#include "platform/base/command_line.h"
#include "platform/base/run_loop.h"
#include "platform/content/names.h"

namespace platform::content {
namespace {

// True at end of file or on an error; false while the channel is open.
bool DrainChannel(int channel) {
  char buffer[4096];
  ssize_t n = read(channel, buffer, sizeof(buffer));
  // An interrupted or empty read says nothing about the other end, so it counts as still open and
  // the caller tries again.
  if (n < 0) return errno != EINTR && errno != EAGAIN;
  return n == 0;
}

}  // namespace

int TakeChildChannel(const base::CommandLine& command_line) {
  std::string value = command_line.GetSwitchValueASCII(kChannelSwitch);
  int fd = -1;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), fd);
  // The whole value must be one number above the standard streams: "7" passes, while "7x" stops
  // short of the end and "2" is too low.
  if (value.empty() || error != std::errc() || end != value.data() + value.size() || fd < 3) {
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !(S_ISSOCK(info.st_mode) || S_ISFIFO(info.st_mode))) return -1;
  // Nothing this process starts may hold the channel open.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

void WaitForChannelClose(int channel) {
  while (!DrainChannel(channel)) {
  }
  close(channel);
}

void RunLoopUntilChannelCloses(int channel) {
  base::RunLoop run_loop;
  std::unique_ptr<base::FdWatchController> watch;
  watch = base::WatchFileDescriptor(channel, base::FdWatchMode::kRead,
                                    base::BindRepeating(
                                        [](int fd, base::RunLoop* loop,
                                           std::unique_ptr<base::FdWatchController>* watch) {
                                          if (!DrainChannel(fd)) return;
                                          (*watch)->StopWatching();
                                          loop->Quit();
                                        },
                                        channel, &run_loop, &watch));
  // Without a watch nothing could quit the loop, so it is not entered and the channel is closed at
  // once.
  if (watch) run_loop.Run();
  close(channel);
}

}  // namespace platform::content
