// A loopback HTTP server for the service's tests: one request per
// connection, each head recorded and answered by the test's function.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform::net::service::test {

// One request per connection: records each head and answers by `answer`.
class HeadServer {
 public:
  explicit HeadServer(std::function<std::string(const std::string& head)> answer)
      : answer_(std::move(answer)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the system picks a free one, and getsockname below reads back which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 16);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, when the socket is listening and the port is known. Clients can connect before
    // the first accept, as the system queues them.
    thread_ = std::thread([this] { Serve(); });
  }
  ~HeadServer() {
    // Shutting the socket down wakes the thread blocked in accept, which then fails and ends
    // Serve. Without that the join could wait for ever.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  uint16_t port() const { return port_; }
  // Returns a copy made under the lock, as the server thread may be adding to the list.
  std::vector<std::string> heads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return heads_;
  }

 private:
  void Serve() {
    for (;;) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string head;
      char buf[4096];
      // Reads up to the blank line that ends the head; a request body isn't waited for.
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        head.append(buf, n);
      }
      // The blank line is cut off, so the last header line has no line break. A head broken off
      // early is kept as far as it came.
      head.resize(head.find("\r\n\r\n") == std::string::npos ? head.size() : head.find("\r\n\r\n"));
      if (head.empty()) {
        // A connection that never carried a request.
        close(c);
        continue;
      }
      {
        // Recorded before the answer is sent, so a client that has its response will find its
        // request in heads(). The lock is released before the answer function runs.
        std::lock_guard<std::mutex> lock(mutex_);
        heads_.push_back(head);
      }
      std::string response = answer_(head);
      (void)!write(c, response.data(), response.size());
      close(c);
    }
  }

  std::function<std::string(const std::string&)> answer_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> heads_;
};

}  // namespace platform::net::service::test
