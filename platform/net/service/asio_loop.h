// One thread, two event loops: the thread's platform run loop (tasks, IPC
// pipes, data pipes) and an Asio io_context (sockets, timers, the
// resolver). The platform pump sleeps inside the io_context, woken by its
// own epoll descriptor becoming readable, so handlers of both run on the
// same thread and nothing of the service needs a lock.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>

namespace platform::net::service {

class AsioLoop {
 public:
  AsioLoop();
  ~AsioLoop();
  AsioLoop(const AsioLoop&) = delete;
  AsioLoop& operator=(const AsioLoop&) = delete;

  // Makes the current thread's pump wait in this loop. On the thread that
  // runs it, which must have a platform task executor.
  void Install();
  // Stops waiting in the loop; what the loop still holds is dropped with it.
  void Uninstall();

  boost::asio::io_context& context() { return io_; }

  // The loop of the service thread (null elsewhere).
  static AsioLoop* Current();

 private:
  void Wait(int epoll_fd, int timeout_ms);

  boost::asio::io_context io_;
  boost::asio::posix::stream_descriptor pump_fd_{io_};
  boost::asio::steady_timer timer_{io_};
  std::chrono::steady_clock::time_point timer_deadline_{};
  bool fd_wait_pending_ = false;
  bool timer_pending_ = false;
  bool installed_ = false;
};

}  // namespace platform::net::service
