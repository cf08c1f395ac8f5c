#include "platform/net/service/asio_loop.h"

#include <sys/epoll.h>

#include "platform/base/callback.h"
#include "platform/base/logging.h"
#include "platform/base/run_loop.h"

namespace platform::net::service {
namespace {
thread_local AsioLoop* g_current = nullptr;
}

AsioLoop::AsioLoop() = default;

AsioLoop::~AsioLoop() { Uninstall(); }

AsioLoop* AsioLoop::Current() { return g_current; }

void AsioLoop::Install() {
  base::SingleThreadTaskExecutor* executor = base::SingleThreadTaskExecutor::GetCurrent();
  CHECK(executor) << "the network loop needs a task executor";
  g_current = this;
  installed_ = true;
  executor->pump().SetWaitHook(
      base::BindRepeating([](AsioLoop* self, int fd, int ms) { self->Wait(fd, ms); },
                          base::Unretained(this)));
}

void AsioLoop::Uninstall() {
  if (!installed_) return;
  installed_ = false;
  if (base::SingleThreadTaskExecutor* executor = base::SingleThreadTaskExecutor::GetCurrent())
    executor->pump().SetWaitHook({});
  boost::system::error_code ignored;
  timer_.cancel();
  if (pump_fd_.is_open()) {
    pump_fd_.cancel(ignored);
    // The descriptor is the pump's: it is not ours to close.
    pump_fd_.release();
  }
  // Handlers of cancelled operations still hold state of their owners:
  // run them now, while those owners are known to be gone or going.
  io_.restart();
  io_.poll();
  if (g_current == this) g_current = nullptr;
}

void AsioLoop::Wait(int epoll_fd, int timeout_ms) {
  if (io_.stopped()) io_.restart();
  if (timeout_ms == 0) {
    io_.poll();
    return;
  }
  // The pump's epoll descriptor is level-triggered for the pump but Asio
  // watches it edge-triggered: readiness that came before the wait was
  // armed would not wake it, so look first.
  epoll_event event;
  if (epoll_wait(epoll_fd, &event, 1, 0) > 0) return;
  if (!pump_fd_.is_open()) pump_fd_.assign(epoll_fd);
  if (!fd_wait_pending_) {
    fd_wait_pending_ = true;
    pump_fd_.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                        [this](const boost::system::error_code&) { fd_wait_pending_ = false; });
  }
  if (timeout_ms > 0) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Re-arming cancels the armed wait, which wakes the loop once more for
    // nothing: keep an armed timer that is due soon enough.
    if (!timer_pending_ || timer_deadline_ > deadline + std::chrono::milliseconds(2)) {
      timer_deadline_ = deadline;
      timer_.expires_at(deadline);
      timer_pending_ = true;
      timer_.async_wait([this](const boost::system::error_code& error) {
        if (error != boost::asio::error::operation_aborted) timer_pending_ = false;
      });
    }
  }
  io_.run_one();
}

}  // namespace platform::net::service
