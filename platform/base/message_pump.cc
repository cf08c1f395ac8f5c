#include "platform/base/message_pump.h"

#include <errno.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/base/logging.h"

namespace platform::base {

namespace {

// Tasks run between two looks at the descriptors while tasks keep coming,
// so that a busy queue does not starve I/O.
constexpr int kTasksBetweenPolls = 16;
constexpr uint64_t kWakeupKey = UINT64_MAX;

int CreateEpoll() {
  int fd = epoll_create1(EPOLL_CLOEXEC);
  CHECK(fd >= 0) << "epoll_create1: " << strerror(errno);
  return fd;
}

int CreateEventFd() {
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  CHECK(fd >= 0) << "eventfd: " << strerror(errno);
  return fd;
}

int TimeoutMs(TimeTicks run_time) {
  if (run_time.is_max()) return -1;
  TimeDelta delay = run_time - TimeTicks::Now();
  if (!delay.is_positive()) return 0;
  // Round up: waking early would only find the task not yet due.
  return static_cast<int>(std::min<int64_t>(delay.InMillisecondsRoundedUp(), INT_MAX));
}

uint32_t EventsFor(FdWatchMode mode) { return mode == FdWatchMode::kRead ? EPOLLIN : EPOLLOUT; }

}  // namespace

FdWatchController::FdWatchController(MessagePump* pump, int fd, FdWatchMode mode,
                                     RepeatingClosure callback, uint64_t id)
    : pump_(pump), fd_(fd), mode_(mode), callback_(std::move(callback)), id_(id) {}

FdWatchController::~FdWatchController() { StopWatching(); }

bool FdWatchController::StopWatching() {
  if (!pump_) return false;
  pump_->StopWatching(this);
  pump_ = nullptr;
  return true;
}

MessagePump::MessagePump() : epoll_fd_(CreateEpoll()), wakeup_fd_(CreateEventFd()) {
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kWakeupKey;
  CHECK(epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wakeup_fd_, &ev) == 0)
      << "epoll_ctl: " << strerror(errno);
}

MessagePump::~MessagePump() {
  CHECK(!run_state_) << "pump destroyed while running";
  // Controllers may outlive the pump; they then just stop being watchers.
  for (auto& [fd, entry] : fds_) {
    for (FdWatchController* c : entry.controllers) c->pump_ = nullptr;
  }
  close(wakeup_fd_);
  close(epoll_fd_);
}

void MessagePump::Run(Delegate* delegate) {
  RunState state;
  state.delegate = delegate;
  state.previous = run_state_;
  run_state_ = &state;
  for (;;) {
    Delegate::NextWork next;
    for (int i = 0; i < kTasksBetweenPolls; ++i) {
      next = delegate->DoWork();
      if (state.should_quit || !next.is_immediate()) break;
    }
    if (state.should_quit) break;
    if (wait_hook_) wait_hook_.Run(epoll_fd_, 0);
    if (state.should_quit) break;
    bool dispatched = Poll(0);
    if (state.should_quit) break;
    if (next.is_immediate() || dispatched) continue;
    if (delegate->DoIdleWork()) continue;
    if (state.should_quit) break;
    if (wait_hook_) {
      wait_hook_.Run(epoll_fd_, TimeoutMs(next.run_time));
      if (state.should_quit) break;
      Poll(0);
    } else {
      Poll(TimeoutMs(next.run_time));
    }
    if (state.should_quit) break;
  }
  run_state_ = state.previous;
}

void MessagePump::Quit() {
  CHECK(run_state_) << "Quit() outside Run()";
  run_state_->should_quit = true;
}

void MessagePump::ScheduleWork() {
  uint64_t one = 1;
  // A full counter (EAGAIN) still wakes the pump, which is all that matters.
  ssize_t n = write(wakeup_fd_, &one, sizeof(one));
  (void)n;
}

bool MessagePump::Poll(int timeout_ms) {
  epoll_event events[64];
  int n = epoll_wait(epoll_fd_, events, 64, timeout_ms);
  if (n < 0) {
    CHECK(errno == EINTR) << "epoll_wait: " << strerror(errno);
    return false;
  }
  for (int i = 0; i < n; ++i) {
    if (events[i].data.u64 == kWakeupKey) {
      uint64_t count;
      ssize_t r = read(wakeup_fd_, &count, sizeof(count));
      (void)r;
    } else {
      DispatchFd(static_cast<int>(events[i].data.u64), events[i].events);
    }
  }
  return n > 0;
}

void MessagePump::DispatchFd(int fd, uint32_t events) {
  auto it = fds_.find(fd);
  if (it == fds_.end()) return;  // stopped earlier in this batch
  const bool broken = events & (EPOLLERR | EPOLLHUP);
  const bool readable = broken || (events & (EPOLLIN | EPOLLRDHUP));
  const bool writable = broken || (events & EPOLLOUT);
  // Callbacks may stop or destroy any controller, add new ones, or stop the
  // whole entry, so work from a snapshot and look each one up again.
  std::vector<std::pair<uint64_t, FdWatchMode>> snapshot;
  for (FdWatchController* c : it->second.controllers) snapshot.emplace_back(c->id_, c->mode_);
  for (const auto& [id, mode] : snapshot) {
    if (mode == FdWatchMode::kRead ? !readable : !writable) continue;
    auto entry = fds_.find(fd);
    if (entry == fds_.end()) return;
    auto& list = entry->second.controllers;
    auto c = std::find_if(list.begin(), list.end(),
                          [id = id](FdWatchController* c) { return c->id_ == id; });
    if (c == list.end()) continue;
    // A copy, so that the callback survives its controller being destroyed
    // by the call.
    RepeatingClosure callback = (*c)->callback_;
    if (run_state_) {
      run_state_->delegate->RunWatcherCallback(callback);
    } else {
      callback.Run();
    }
  }
}

std::unique_ptr<FdWatchController> MessagePump::WatchFileDescriptor(int fd, FdWatchMode mode,
                                                                    RepeatingClosure callback) {
  CHECK(fd >= 0);
  CHECK(callback);
  auto controller = std::unique_ptr<FdWatchController>(
      new FdWatchController(this, fd, mode, std::move(callback), next_watch_id_++));
  FdEntry& entry = fds_[fd];
  entry.controllers.push_back(controller.get());
  if (!UpdateRegistration(fd, entry)) {
    entry.controllers.pop_back();
    if (entry.controllers.empty()) fds_.erase(fd);
    controller->pump_ = nullptr;
    return nullptr;
  }
  return controller;
}

void MessagePump::StopWatching(FdWatchController* controller) {
  auto it = fds_.find(controller->fd_);
  if (it == fds_.end()) return;
  auto& list = it->second.controllers;
  list.erase(std::remove(list.begin(), list.end(), controller), list.end());
  UpdateRegistration(controller->fd_, it->second);
  if (list.empty()) fds_.erase(it);
}

bool MessagePump::UpdateRegistration(int fd, FdEntry& entry) {
  uint32_t wanted = 0;
  for (FdWatchController* c : entry.controllers) wanted |= EventsFor(c->mode_);
  if (wanted == entry.registered_events) return true;
  epoll_event ev{};
  ev.events = wanted;
  ev.data.u64 = static_cast<uint64_t>(fd);
  int op = entry.registered_events == 0 ? EPOLL_CTL_ADD
                                        : (wanted == 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD);
  int rv = epoll_ctl(epoll_fd_, op, fd, &ev);
  if (rv != 0 && op == EPOLL_CTL_MOD && errno == ENOENT) {
    // The descriptor was closed while watched (which drops it from the set)
    // and this number now names a new one.
    rv = epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev);
  }
  if (rv != 0) {
    // Removing a descriptor that was already closed fails harmlessly: the
    // kernel dropped it from the set on close.
    if (op == EPOLL_CTL_DEL) {
      entry.registered_events = 0;
      return true;
    }
    LOG(ERROR) << "cannot watch file descriptor " << fd << ": " << strerror(errno);
    return false;
  }
  entry.registered_events = wanted;
  return true;
}

}  // namespace platform::base
