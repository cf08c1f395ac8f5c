/*
 * Lets clients speak the DevTools protocol to the application, over HTTP and WebSockets on the
 * loopback address or as NUL-terminated messages on two descriptors. Endpoints live on the UI
 * thread; I/O runs on one asio thread for the server, or on a reader and a writer thread for the
 * pipe. Incoming messages reach the UI thread through OnUi, which drops them once Stop has run;
 * outgoing ones return by asio::post or a locked queue. Stop runs on the UI thread and joins the
 * I/O threads, so it must come before a core is released.
 */
#include "browser/devtools/remote_debugging_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <pthread.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "browser/devtools/devtools_endpoints.h"
#include "browser/devtools/remote_debugging_names.h"
#include "browser/app_lifecycle.h"
#include "platform/base/command_line.h"
#include "platform/base/file_util.h"
#include "platform/base/json.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/base/unguessable_token.h"
#include "platform/content/content_client.h"
#include "platform/content/content_paths.h"
#include "platform/content/devtools_manager_delegate.h"
#include "platform/content/devtools_agent_host.h"
#include "platform/content/names.h"
#include "common/node/names.h"

namespace brivanel {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A request's headers and body are small; a protocol message may be large
// (a heap snapshot chunk, a long source).
constexpr size_t kMaxRequestBody = 64 * 1024;
// 256 MiB. A longer WebSocket message fails the read and ends the connection; on the pipe, a
// longer unfinished message ends the read loop.
constexpr size_t kMaxProtocolMessage = 256 * 1024 * 1024;
// Set anew for each read and each write, so it also bounds how long a kept-alive connection may
// sit idle between requests.
constexpr auto kHttpTimeout = std::chrono::seconds(30);

// What the user asked for on the command line and did not get is said on
// standard error, whatever the logging settings.
void SayOnStderr(std::string_view text, std::string_view detail = {}) {
  // The views need not end in a NUL, so their lengths are passed along with the pointers.
  std::fprintf(stderr, "%s: %.*s%.*s\n", std::string(kNodeProgramName).c_str(),
               static_cast<int>(text.size()), text.data(), static_cast<int>(detail.size()),
               detail.data());
  std::fflush(stderr);
}

// Empty text is not digits, so callers need no check of their own for a missing number.
bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An optional ":port" after a host: digits only, a real port number.
bool IsPortSuffix(std::string_view rest) {
  if (rest.empty()) return true;
  if (rest[0] != ':') return false;
  std::string_view digits = rest.substr(1);
  // At most five digits, so the value is 99999 at most and cannot overflow below. A lone ":" is
  // refused here, as its digits are empty.
  if (!IsDigits(digits) || digits.size() > 5) return false;
  unsigned value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // ":65535" passes and ":65536" does not, though both have five digits.
  return value <= 65535;
}

// Folds only `text` to lower case, and only ASCII letters; `prefix` must already be lower case or
// its capitals never match.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// The browser endpoint's id, in the form clients expect of it.
std::string NewBrowserId() {
  // The cuts below take 8, 4, 4, 4 and 12 characters, 32 in all, and the four dashes make the id
  // 36 long.
  std::string hex = platform::base::UnguessableToken::Create().ToString();
  for (char& c : hex) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

}  // namespace

// Returns 0, which lets the system pick a free port, for whatever is not a usable number: "9222"
// gives 9222, while "", "92a", "65535" and a number too long for the type all give 0.
uint16_t RemoteDebuggingPortFromSwitch(std::string_view value) {
  if (!IsDigits(value)) return 0;
  unsigned long long number = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // An overflow shows only in the error code; the range check then keeps the cast to 16 bits from
  // cutting off high bits.
  if (error != std::errc() || end != value.data() + value.size() || number >= 65535) return 0;
  return static_cast<uint16_t>(number);
}

bool IsLoopbackHostHeader(std::string_view host) {
  if (host.starts_with('[')) {
    size_t close = host.find(']');
    // A bracketed host is compared whole, as its own colons would otherwise be taken for the start
    // of a port.
    return close != std::string_view::npos && host.substr(0, close + 1) == "[::1]" &&
           IsPortSuffix(host.substr(close + 1));
  }
  for (std::string_view name : {std::string_view(kRemoteDebuggingAddress), std::string_view("localhost")}) {
    if (StartsWithNoCase(host, name) && IsPortSuffix(host.substr(name.size()))) return true;
  }
  return false;
}

// An exact, case-sensitive match of scheme and host: an origin with a port or a trailing slash is
// refused.
bool IsAllowedOriginHeader(std::string_view origin) {
  std::string front_end(platform::content::kDevToolsScheme);
  front_end += "://";
  front_end += platform::content::kDevToolsHost;
  return origin == front_end;
}

// ---- The server -------------------------------------------------------------

class RemoteDebuggingServer::Core : public std::enable_shared_from_this<Core> {
 public:
  class HttpSession;
  class SocketSession;

  // The work guard keeps io_.run() from returning at a moment when no operation is pending; Stop
  // lets go of it.
  Core() : work_(asio::make_work_guard(io_)) {}

  asio::io_context& io() { return io_; }
  tcp::acceptor& acceptor() { return acceptor_; }

  // A single thread runs the context, so handlers never overlap and the sessions' fields need no
  // lock. What Start fills in must be set before this call.
  void Run() {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "DevToolsServer");
      io_.run();
    });
  }
  // UI thread: every endpoint goes (detaching its clients), then the socket
  // thread with every connection.
  void Stop();

  void Accept();

  // Posts to the UI thread with the core kept alive; nothing runs there
  // once the server stopped.
  template <typename F>
  void OnUi(F task) {
    // stopped_ is tested when the task runs, not when it is posted, so tasks still waiting at the
    // time of Stop are dropped too. Both sides touch the flag on the UI thread only, hence no
    // lock.
    ui_->PostTask(FROM_HERE, platform::base::BindOnce(
                                 [](std::shared_ptr<Core> core, F task) {
                                   if (!core->stopped_) {
                                     task(*core);
                                     return;
                                   }
                                   // What the task holds (sockets of the
                                   // stopped thread) goes before the core.
                                   { F dropped = std::move(task); }
                                 },
                                 shared_from_this(), std::move(task)));
  }

  // UI thread.
  uint64_t AddEndpoint(std::unique_ptr<DevToolsEndpoint> endpoint) {
    // Ids count up from 1 and are not reused, so 0 can stand for "no endpoint" and a late message
    // cannot reach a newer endpoint.
    uint64_t id = next_endpoint_++;
    endpoints_.emplace(id, std::move(endpoint));
    return id;
  }
  // Null is an ordinary answer: a message may have been posted before its endpoint was removed.
  DevToolsEndpoint* FindEndpoint(uint64_t id) {
    auto it = endpoints_.find(id);
    return it == endpoints_.end() ? nullptr : it->second.get();
  }
  void RemoveEndpoint(uint64_t id) {
    auto it = endpoints_.find(id);
    if (it == endpoints_.end()) return;
    // The endpoint may be the one that is calling.
    ui_->DeleteSoon(FROM_HERE, std::move(it->second));
    // Only the emptied slot goes here; from now on FindEndpoint returns null for this id, though
    // the object itself lives a little longer.
    endpoints_.erase(it);
  }

  // This and the texts below are set in RemoteDebuggingServer::Start before the socket thread
  // exists and do not change later, so both threads read them without a lock.
  std::shared_ptr<platform::base::SingleThreadTaskRunner> ui_;
  uint16_t port_ = 0;
  std::string browser_path_;
  std::string host_and_port_;
  std::string version_json_;
  std::string discovery_html_;
  // Used on the UI thread only; shared with the browser endpoints.
  std::shared_ptr<platform::content::DevToolsManagerDelegate> delegate_;
  // Socket thread.
  std::set<std::weak_ptr<SocketSession>, std::owner_less<std::weak_ptr<SocketSession>>> sockets_;

 private:
  // The hint of 1 tells asio that one thread runs the context. Declared before the guard and the
  // acceptor, which are built from it and must be destroyed before it.
  asio::io_context io_{1};
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  tcp::acceptor acceptor_{io_};
  // Must be joined before the core is destroyed, as destroying a joinable std::thread ends the
  // process.
  std::thread thread_;
  // UI thread.
  bool stopped_ = false;
  std::map<uint64_t, std::unique_ptr<DevToolsEndpoint>> endpoints_;
  uint64_t next_endpoint_ = 1;
};

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Takes the HTTP version and the keep-alive wish from the request, so `request` must still be
// whole here. A caller that wants the connection closed sets keep_alive(false) on the result.
Response MakeResponse(const Request& request, http::status status, std::string_view type,
                      std::string body) {
  Response response(status, request.version());
  response.set(http::field::content_type, type);
  response.set(http::field::cache_control, "no-cache");
  response.keep_alive(request.keep_alive());
  response.body() = std::move(body);
  // Computes Content-Length from the body, so it has to come after the body is set.
  response.prepare_payload();
  return response;
}

Response TextResponse(const Request& request, http::status status, std::string_view text) {
  return MakeResponse(request, status, "text/plain; charset=UTF-8", std::string(text));
}

// One WebSocket: to a page or to the browser endpoint. Messages from the
// client go to the endpoint on the UI thread; the endpoint's go out in
// order, one write at a time.
class RemoteDebuggingServer::Core::SocketSession
    : public std::enable_shared_from_this<SocketSession> {
 public:
  SocketSession(Core* core, beast::tcp_stream stream)
      : core_(core), socket_(std::move(stream)) {}

  // Asks the UI thread for the endpoint; accepts the upgrade only when
  // there is one.
  void Open(Request request, std::string target, bool browser) {
    // Kept in the session because the handshake needs it only later, in Opened, after the trip to
    // the UI thread.
    request_ = std::move(request);
    // Registered before the endpoint exists, so that Stop also finds a session still waiting for
    // its answer.
    core_->sockets_.insert(weak_from_this());
    std::weak_ptr<SocketSession> weak = weak_from_this();
    Core* core = core_;
    // The task holds the session strongly, as no socket operation is pending that would keep it
    // alive. The transport gets only the weak pointer, so an endpoint does not prolong the life of
    // its connection.
    core_->OnUi([self = shared_from_this(), weak, core, target, browser](Core&) mutable {
      DevToolsTransport transport;
      // Called by the endpoint, then carried to the socket thread. Posted handlers run there in
      // the order of posting, which keeps the messages in order.
      transport.send = [core, weak](std::string message) {
        asio::post(core->io(), [weak, message = std::move(message)]() mutable {
          if (std::shared_ptr<SocketSession> socket = weak.lock()) socket->Send(std::move(message));
        });
      };
      // May be posted while the endpoint is still being made, and then runs before Opened;
      // closing_ remembers it.
      transport.close = [core, weak] {
        asio::post(core->io(), [weak] {
          if (std::shared_ptr<SocketSession> socket = weak.lock()) socket->Shutdown();
        });
      };
      // For a page, `target` is the id taken from the URL; for the browser endpoint it is empty
      // and unused.
      std::unique_ptr<DevToolsEndpoint> endpoint =
          browser ? CreateBrowserEndpoint(std::move(transport), core->delegate_)
                  : CreatePageEndpoint(platform::content::DevToolsAgentHost::GetForId(target),
                                       std::move(transport));
      // A null endpoint, as for an id that leads to no page, becomes 0, which Opened answers with
      // 404.
      uint64_t id = endpoint ? core->AddEndpoint(std::move(endpoint)) : 0;
      // The session goes back to its own thread, never ends here.
      asio::post(core->io(), [self = std::move(self), id] { self->Opened(id); });
    });
  }

  // Socket thread. Messages sent before the handshake is done wait in the queue, and the accept
  // handler starts on them.
  void Send(std::string message) {
    if (closing_) return;
    queue_.push_back(std::move(message));
    // The message being written stays at the front until its write ends. A size of 1 therefore
    // means nothing was under way; with 2, the completion handler picks up the new one.
    if (accepted_ && queue_.size() == 1) WriteNext();
  }

  // Closes now, after the write under way, or after the handshake, whichever the state allows.
  // Later calls change nothing.
  void Shutdown() {
    if (closing_) return;
    closing_ = true;
    queue_.clear();
    // closing_ stays set, and the accept handler comes back here once there is a WebSocket to
    // close.
    if (!accepted_) return;
    if (writing_) {
      // After the write under way.
      close_after_write_ = true;
      return;
    }
    socket_.async_close(websocket::close_code::normal,
                        [self = shared_from_this()](beast::error_code) {});
  }

 private:
  // Back on the socket thread with the endpoint's id. This is where the upgrade is either refused
  // or carried out.
  void Opened(uint64_t endpoint) {
    endpoint_ = endpoint;
    if (!endpoint_) {
      // No such page: a plain answer, no upgrade.
      auto response = std::make_shared<Response>(
          TextResponse(request_, http::status::not_found, kNoSuchPageBody));
      // The request asked for an upgrade, so the connection is not kept for further requests.
      response->keep_alive(false);
      // Written to the TCP stream beneath the WebSocket, which has not been through its handshake.
      // The handler holds `response`, as the message must outlive the asynchronous write.
      http::async_write(socket_.next_layer(), *response,
                        [self = shared_from_this(), response](beast::error_code, size_t) {
                          beast::error_code ignored;
                          self->socket_.next_layer().socket().shutdown(tcp::socket::shutdown_send,
                                                                       ignored);
                        });
      return;
    }
    // The endpoint asked to close while it was being made: no handshake, only its removal.
    if (closing_) return Gone();
    // The HTTP session's 30-second limit moved over with the stream and would cut off a long-lived
    // WebSocket. The WebSocket's own timeouts, set next, take its place.
    socket_.next_layer().expires_never();
    socket_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // Raised from Beast's much smaller default; it has to be set before the first read.
    socket_.read_message_max(kMaxProtocolMessage);
    socket_.async_accept(request_, [self = shared_from_this()](beast::error_code error) {
      // A failed handshake still has an endpoint on the UI thread, and Gone is what removes it.
      if (error) return self->Gone();
      self->accepted_ = true;
      self->Read();
      if (self->closing_) {
        // Shutdown returns at once while closing_ is set, so the flag is cleared for it to run in
        // full this time.
        self->closing_ = false;
        self->Shutdown();
      } else if (!self->queue_.empty()) {
        // Starts on what Send queued during the handshake; Send itself starts a write only when
        // its message is the first in the queue.
        self->WriteNext();
      }
    });
  }

  // Keeps one read pending at a time and starts the next from its handler. The handler's shared
  // pointer is what keeps an idle session alive.
  void Read() {
    socket_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, size_t) {
      if (error) return self->Gone();
      std::string message = beast::buffers_to_string(self->buffer_.data());
      // Empties the buffer, or the next message would be appended to this one.
      self->buffer_.consume(self->buffer_.size());
      // Only the number travels to the UI thread: the endpoint may be gone by the time the task
      // runs, and the lookup then finds nothing.
      const uint64_t id = self->endpoint_;
      self->core_->OnUi([id, message = std::move(message)](Core& core) {
        if (DevToolsEndpoint* endpoint = core.FindEndpoint(id)) endpoint->HandleMessage(message);
      });
      self->Read();
    });
  }

  // Needs a non-empty queue and no write under way, as Beast allows one pending write per stream.
  // Each message leaves as a text message.
  void WriteNext() {
    writing_ = true;
    socket_.text(true);
    socket_.async_write(asio::buffer(queue_.front()),
                        [self = shared_from_this()](beast::error_code error, size_t) {
                          self->writing_ = false;
                          if (error) return self->Gone();
                          if (!self->queue_.empty()) self->queue_.pop_front();
                          // Shutdown came during the write and left the close to this handler.
                          if (self->close_after_write_) {
                            self->close_after_write_ = false;
                            self->socket_.async_close(websocket::close_code::normal,
                                                      [self](beast::error_code) {});
                            return;
                          }
                          // Carries on until the queue is empty; after that, Send starts the next
                          // write.
                          if (!self->queue_.empty()) self->WriteNext();
                        });
  }

  // The connection ended: its endpoint goes, once.
  void Gone() {
    // The pending read and a pending write can both fail when a connection breaks, so this may be
    // called twice.
    if (gone_) return;
    gone_ = true;
    // From here on Send drops whatever the endpoint still posts before it is removed.
    closing_ = true;
    queue_.clear();
    if (endpoint_) {
      const uint64_t id = endpoint_;
      core_->OnUi([id](Core& core) { core.RemoveEndpoint(id); });
    }
  }

  Core* const core_;
  websocket::stream<beast::tcp_stream> socket_;
  Request request_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  // 0 until Opened, and for good when no endpoint was made.
  uint64_t endpoint_ = 0;
  bool accepted_ = false;
  bool writing_ = false;
  // Set by Shutdown or Gone; while it is set, Send drops messages.
  bool closing_ = false;
  bool close_after_write_ = false;
  bool gone_ = false;
};

// One HTTP connection: requests in turn until the client closes it or
// upgrades it to a WebSocket.
class RemoteDebuggingServer::Core::HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(Core* core, tcp::socket socket) : core_(core), stream_(std::move(socket)) {}

  void Read() {
    // A Beast parser reads one message only, so each request gets a new one.
    parser_.emplace();
    // 64 KiB; a longer body ends the read with an error, and so the connection.
    parser_->body_limit(kMaxRequestBody);
    stream_.expires_after(kHttpTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, size_t) {
                       // The client closing its side and the timeout arrive here as errors as
                       // well.
                       if (error) return self->Close();
                       self->Handle(self->parser_->release());
                     });
  }

 private:
  // Every path ends in one Write or hands the stream to a SocketSession. No read is pending
  // meanwhile, so answers leave in the order of the requests.
  void Handle(Request request) {
    // Before anything else: a page elsewhere must not reach the port by a
    // name that resolves to the loopback address, nor by script of its own
    // origin.
    auto hosts = request.equal_range(http::field::host);
    // Exactly one Host header: with two, the one checked here need not be the one meant.
    const bool one_host = std::distance(hosts.first, hosts.second) == 1;
    auto origins = request.equal_range(http::field::origin);
    const auto origin_count = std::distance(origins.first, origins.second);
    // No Origin at all is allowed, as clients that are not browsers usually send none; two or more
    // are refused whatever they say.
    const bool origin_ok = origin_count == 0 ||
                           (origin_count == 1 && IsAllowedOriginHeader(origins.first->value()));
    if (!one_host || !IsLoopbackHostHeader(hosts.first->value()) || !origin_ok) {
      Response response = TextResponse(request, http::status::forbidden, kForbiddenBody);
      response.keep_alive(false);
      return Write(std::move(response));
    }

    std::string_view target = request.target();
    // Without a "?", find returns npos and the whole target stays; "/json/list?x=1" becomes
    // "/json/list".
    target = target.substr(0, target.find('?'));
    if (websocket::is_upgrade(request)) {
      bool browser = false;
      std::string id;
      if (target.starts_with(kPageSocketPrefix)) {
        // A copy, because `target` is a view into the request, which is moved away below.
        id = std::string(target.substr(kPageSocketPrefix.size()));
      } else if (target == core_->browser_path_) {
        // The path ends in the random id made at start-up, so a client has to learn it from the
        // port file, standard error or /json/version.
        browser = true;
      } else {
        Response response = TextResponse(request, http::status::not_found, kNotFoundBody);
        response.keep_alive(false);
        return Write(std::move(response));
      }
      // The connection belongs to the new session from here. This one starts no further read or
      // write and goes away when its handler returns.
      auto socket = std::make_shared<SocketSession>(core_, std::move(stream_));
      socket->Open(std::move(request), std::move(id), browser);
      return;
    }
    if (request.method() != http::verb::get) {
      Response response = TextResponse(request, http::status::method_not_allowed, kMethodNotAllowedBody);
      // HTTP requires a 405 answer to name the methods that are allowed.
      response.set(http::field::allow, "GET");
      return Write(std::move(response));
    }
    // Served from the text built at start-up, with no trip to the UI thread.
    if (target == kJsonVersionPath) {
      return Write(MakeResponse(request, http::status::ok, "application/json; charset=UTF-8",
                                core_->version_json_));
    }
    // Both names give the same list, each with or without a trailing slash.
    if (target == kJsonListPath || target == kJsonPath || target == std::string(kJsonListPath) + "/" ||
        target == std::string(kJsonPath) + "/") {
      // The pages are the UI thread's; the answer comes back here.
      Core* core = core_;
      core_->OnUi([self = shared_from_this(), core, request = std::move(request)](Core&) mutable {
        std::string json;
        platform::base::JSONWriter::Write(DescribeTargetsForHttp(core->host_and_port_), &json);
        // stream_ belongs to the socket thread, so the finished text is posted back instead of
        // being written from here.
        asio::post(core->io(), [self = std::move(self), request = std::move(request),
                                json = std::move(json)]() mutable {
          self->Write(MakeResponse(request, http::status::ok, "application/json; charset=UTF-8",
                                   std::move(json)));
        });
      });
      return;
    }
    // Empty when there is no delegate or it has no page; "/" then falls through to 404.
    if (target == "/" && !core_->discovery_html_.empty()) {
      return Write(MakeResponse(request, http::status::ok, "text/html; charset=UTF-8",
                                core_->discovery_html_));
    }
    Write(TextResponse(request, http::status::not_found, kNotFoundBody));
  }

  void Write(Response response) {
    // On the heap and held by the handler, as the message must stay in place until the
    // asynchronous write is done.
    auto message = std::make_shared<Response>(std::move(response));
    stream_.expires_after(kHttpTimeout);
    http::async_write(stream_, *message,
                      [self = shared_from_this(), message](beast::error_code error, size_t) {
                        // This is where a kept-alive connection goes round again: Read, Handle,
                        // Write, Read.
                        if (error || !message->keep_alive()) return self->Close();
                        self->Read();
                      });
  }

  // Ends the sending side only, so that the answer still reaches the client. The socket itself
  // closes with the session, once the last handler has let go of it.
  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  Core* const core_;
  beast::tcp_stream stream_;
  // Kept from one request to the next: a read may already have taken in the start of the following
  // request.
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

void RemoteDebuggingServer::Core::Stop() {
  // Set first, so that tasks already waiting on the UI thread find it and are dropped.
  stopped_ = true;
  // Endpoints go while the socket thread still runs, so what they post as they are destroyed has a
  // live context to go to.
  endpoints_.clear();
  // The acceptor and the set of sockets are the socket thread's, so they are closed there.
  // Capturing `this` is enough, as the join below waits for that thread.
  asio::post(io_, [this] {
    beast::error_code ignored;
    acceptor_.close(ignored);
    for (const std::weak_ptr<SocketSession>& weak : sockets_) {
      if (std::shared_ptr<SocketSession> socket = weak.lock()) socket->Shutdown();
    }
    work_.reset();
    io_.stop();
  });
  if (thread_.joinable()) thread_.join();
}

// Takes one connection at a time and calls itself again after each, also after a failed one, so
// one bad connection does not end the listening.
void RemoteDebuggingServer::Core::Accept() {
  acceptor_.async_accept([this](beast::error_code error, tcp::socket socket) {
    // Closing the acceptor in Stop cancels the pending accept, and this breaks the chain.
    if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
    // No list holds the session; the handler of its first read keeps it alive.
    if (!error) std::make_shared<HttpSession>(this, std::move(socket))->Read();
    Accept();
  });
}

std::unique_ptr<RemoteDebuggingServer> RemoteDebuggingServer::Start(
    uint16_t port, const platform::base::FilePath& output_dir,
    std::unique_ptr<platform::content::DevToolsManagerDelegate> delegate) {
  auto core = std::make_shared<Core>();
  // Start runs on the UI thread, and the runner taken here is where later tasks for the endpoints
  // go.
  core->ui_ = platform::base::SingleThreadTaskRunner::GetCurrentDefault();
  // Asked here, on the UI thread: the socket thread only serves it.
  if (delegate) core->discovery_html_ = delegate->GetDiscoveryPageHTML();
  core->delegate_ = std::move(delegate);
  beast::error_code error;
  tcp::endpoint endpoint(asio::ip::make_address(kRemoteDebuggingAddress), port);
  tcp::acceptor& acceptor = core->acceptor();
  acceptor.open(endpoint.protocol(), error);
  // Lets a restarted process bind the same port while old connections on it still linger in
  // TIME_WAIT. Each step runs only if those before it succeeded, so `error` holds the first
  // failure.
  if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(kRemoteDebuggingBacklog, error);
  if (error) {
    SayOnStderr(kListenFailedLog, error.message());
    return nullptr;
  }
  // The listening socket is no child's to inherit.
  ::fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
  // Read back from the socket, as a requested port of 0 has by now become a real one.
  core->port_ = acceptor.local_endpoint(error).port();
  core->browser_path_ = std::string(kBrowserSocketPrefix) + NewBrowserId();
  core->host_and_port_ = std::string(kRemoteDebuggingAddress) + ":" + std::to_string(core->port_);

  DevToolsVersion version = GetDevToolsVersion();
  platform::base::Value::Dict info;
  info.Set("Browser", version.product);
  info.Set("Protocol-Version", std::string(kProtocolVersion));
  info.Set("User-Agent", version.user_agent);
  info.Set("V8-Version", version.v8_version);
  info.Set("webSocketDebuggerUrl", "ws://" + core->host_and_port_ + core->browser_path_);
  platform::base::JSONWriter::Write(info, &core->version_json_);

  platform::base::FilePath port_file;
  if (!output_dir.empty()) {
    port_file = output_dir.Append(kActivePortFileName);
    platform::base::CreateDirectory(output_dir, platform::base::kPrivateDirectoryMode);
    // Written only once the server listens, so whoever reads the file finds the port open.
    if (!platform::base::WriteFileAtomically(
            port_file, std::to_string(core->port_) + "\n" + core->browser_path_,
            platform::base::kPrivateFileMode)) {
      // An empty path tells the destructor that there is no file of its own to delete.
      port_file = platform::base::FilePath();
    }
  }
  // The system already queues connections on the listening socket, so a client that reads this
  // line may connect before the thread below runs.
  std::fprintf(stderr, "\n%.*s%s\n", static_cast<int>(kListeningLog.size()), kListeningLog.data(),
               ("ws://" + core->host_and_port_ + core->browser_path_).c_str());
  std::fflush(stderr);

  // The first accept is pending before the thread starts; from then on only that thread touches
  // the acceptor.
  core->Accept();
  core->Run();
  return std::unique_ptr<RemoteDebuggingServer>(new RemoteDebuggingServer(std::move(core), port_file));
}

RemoteDebuggingServer::RemoteDebuggingServer(std::shared_ptr<Core> core,
                                             platform::base::FilePath port_file)
    : core_(std::move(core)), port_file_(std::move(port_file)) {}

RemoteDebuggingServer::~RemoteDebuggingServer() {
  // Joins the socket thread, after which no handler can reach the core.
  core_->Stop();
  if (!port_file_.empty()) platform::base::DeleteFile(port_file_);
}

uint16_t RemoteDebuggingServer::port() const { return core_->port_; }
const std::string& RemoteDebuggingServer::browser_path() const { return core_->browser_path_; }

// ---- The pipe -----------------------------------------------------------------

class DevToolsPipeHandler::Core : public std::enable_shared_from_this<Core> {
 public:
  // Takes over both descriptors; the destructor closes them, also when Start failed.
  Core(int read_fd, int write_fd, platform::base::OnceClosure on_disconnect,
       std::unique_ptr<platform::content::DevToolsManagerDelegate> delegate)
      : read_fd_(read_fd),
        write_fd_(write_fd),
        delegate_(std::move(delegate)),
        on_disconnect_(std::move(on_disconnect)) {}
  ~Core() {
    if (wake_fd_ >= 0) ::close(wake_fd_);
    ::close(read_fd_);
    ::close(write_fd_);
  }

  bool Start() {
    // Wakes both threads out of poll. Nothing reads it, so once written it stays readable and one
    // write is enough for the two.
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) return false;
    ui_ = platform::base::SingleThreadTaskRunner::GetCurrentDefault();
    DevToolsTransport transport;
    // The core owns the endpoint, so the plain pointer suffices; Enqueue may run before the writer
    // exists, as the queue holds the messages.
    transport.send = [this](std::string message) { Enqueue(std::move(message)); };
    // The browser endpoint never ends the pipe.
    transport.close = [] {};
    // Made before the reader starts, so that no message arrives without an endpoint to take it.
    endpoint_ = CreateBrowserEndpoint(std::move(transport), delegate_);
    std::shared_ptr<Core> self = shared_from_this();
    reader_ = std::thread([this, self] {
      pthread_setname_np(pthread_self(), "DevToolsPipeIn");
      ReadLoop();
    });
    writer_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "DevToolsPipeOut");
      WriteLoop();
    });
    return true;
  }

  // UI thread.
  void Stop() {
    // Tasks still waiting are dropped from here on, so a disconnect already posted does not run
    // its closure.
    stopped_ = true;
    endpoint_.reset();
    {
      // Changed under the lock, so the writer cannot test it, miss the change and then sleep
      // through the notify.
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    ready_.notify_all();
    // An eventfd takes exactly eight bytes, added to its counter. It ends the poll in WaitFor,
    // which the condition variable cannot reach.
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wake_fd_, &one, sizeof(one));
    if (reader_.joinable()) reader_.join();
    if (writer_.joinable()) writer_.join();
  }

 private:
  void OnUi(platform::base::OnceCallback<void(Core&)> task) {
    ui_->PostTask(FROM_HERE, platform::base::BindOnce(
                                 [](std::shared_ptr<Core> core,
                                    platform::base::OnceCallback<void(Core&)> task) {
                                   if (!core->stopped_) std::move(task).Run(*core);
                                 },
                                 shared_from_this(), std::move(task)));
  }

  // Waits for `fd` to be ready for `events`; false once the handler stops.
  bool WaitFor(int fd, short events) {
    pollfd fds[2] = {{fd, events, 0}, {wake_fd_, POLLIN, 0}};
    while (true) {
      int ready = ::poll(fds, 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      // The stop wins even when `fd` is ready too, so a busy client cannot hold up Stop.
      if (ready < 0 || fds[1].revents) return false;
      // True also on a hang-up or an error; the read or write that follows reports which.
      if (fds[0].revents) return true;
    }
  }

  // Splits the byte stream at NUL bytes. If "ab\0cd" arrives and then "e\0", the messages are "ab"
  // and "cde", the "cd" waiting in `pending` in between.
  void ReadLoop() {
    std::string pending;
    char chunk[64 * 1024];
    while (WaitFor(read_fd_, POLLIN)) {
      ssize_t got = ::read(read_fd_, chunk, sizeof(chunk));
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // 0 means the client closed its end; a negative value here is a real error.
      if (got <= 0) break;
      size_t start = 0;
      for (size_t i = 0; i < static_cast<size_t>(got); ++i) {
        if (chunk[i] != '\0') continue;
        pending.append(chunk + start, i - start);
        start = i + 1;
        OnUi(platform::base::BindOnce(
            [](std::string message, Core& core) {
              if (core.endpoint_) core.endpoint_->HandleMessage(message);
            },
            std::move(pending)));
        // A moved-from string holds unspecified text, so it is emptied before it is used again.
        pending.clear();
      }
      pending.append(chunk + start, static_cast<size_t>(got) - start);
      // A client that never ends its message is not waited for without
      // bound.
      if (pending.size() > kMaxProtocolMessage) break;
    }
    // When the handler itself is stopping, the end of the loop is no disconnect.
    if (quit_flag()) return;
    // Posted after the messages read so far, so these are handled before the closure runs.
    OnUi(platform::base::BindOnce([](Core& core) {
      if (core.on_disconnect_) std::move(core.on_disconnect_).Run();
    }));
  }

  bool quit_flag() {
    std::lock_guard<std::mutex> lock(mutex_);
    return quit_;
  }

  void Enqueue(std::string message) {
    // The terminator is part of the queued text, so the writer needs no framing of its own.
    message.push_back('\0');
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The writer ends at its first failed write; queuing more would only pile up messages no one
      // sends.
      if (broken_) return;
      queue_.push_back(std::move(message));
    }
    ready_.notify_one();
  }

  void WriteLoop() {
    while (true) {
      std::string message;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers a notify that came before the wait as well as a spurious wake-up.
        ready_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        // Whatever is still queued at a stop is not sent.
        if (quit_) return;
        message = std::move(queue_.front());
        queue_.pop_front();
      }
      // Written outside the lock, so a slow client does not block Enqueue on the UI thread.
      if (!WriteAll(message)) {
        std::lock_guard<std::mutex> lock(mutex_);
        broken_ = true;
        queue_.clear();
        return;
      }
    }
  }

  // Writes without ever blocking past a stop: a socket takes non-blocking
  // sends; a pipe that polls writable takes a page at once.
  bool WriteAll(std::string_view data) {
    while (!data.empty()) {
      if (!WaitFor(write_fd_, POLLOUT)) return false;
      // On a descriptor that is no socket, send fails with ENOTSOCK and the next line takes over.
      // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
      ssize_t put = ::send(write_fd_, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      // 10000 bytes leave as 4096, 4096 and 1808, with a wait for room before each.
      if (put < 0 && errno == ENOTSOCK) put = ::write(write_fd_, data.data(), std::min<size_t>(data.size(), 4096));
      if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (put <= 0) return false;
      // Either call may take only part of the data; the loop goes on with the rest.
      data.remove_prefix(static_cast<size_t>(put));
    }
    return true;
  }

  const int read_fd_;
  const int write_fd_;
  int wake_fd_ = -1;
  std::shared_ptr<platform::base::SingleThreadTaskRunner> ui_;
  std::thread reader_;
  std::thread writer_;
  // UI thread.
  bool stopped_ = false;
  std::shared_ptr<platform::content::DevToolsManagerDelegate> delegate_;
  std::unique_ptr<DevToolsEndpoint> endpoint_;
  platform::base::OnceClosure on_disconnect_;
  // Both threads, under the lock.
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> queue_;
  bool quit_ = false;
  bool broken_ = false;
};

namespace {

// The descriptors ClaimRemoteDebuggingPipe took (-1: none).
int g_claimed_read_fd = -1;
int g_claimed_write_fd = -1;

// A descriptor that is not open makes fstat fail and so counts as neither.
bool IsPipeOrSocket(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

}  // namespace

void ClaimRemoteDebuggingPipe(const platform::base::CommandLine& command_line) {
  // A second call does nothing once the descriptors are taken: numbers 3 and 4 may by then belong
  // to something else.
  if (!command_line.HasSwitch(kRemoteDebuggingPipeSwitch) || g_claimed_read_fd >= 0) return;
  if (!IsPipeOrSocket(kRemoteDebuggingPipeReadFd) || !IsPipeOrSocket(kRemoteDebuggingPipeWriteFd))
    return;
  // Above the numbers the process's own early descriptors take, and ours
  // alone: no child started later inherits them.
  constexpr int kAbove = 100;
  // Gives the lowest free number from 100 up, with close-on-exec set in the same step.
  const int read_fd = ::fcntl(kRemoteDebuggingPipeReadFd, F_DUPFD_CLOEXEC, kAbove);
  const int write_fd = ::fcntl(kRemoteDebuggingPipeWriteFd, F_DUPFD_CLOEXEC, kAbove);
  // Both or none: after a failure the copies are closed, and 3 and 4 stay as they were.
  if (read_fd < 0 || write_fd < 0) {
    if (read_fd >= 0) ::close(read_fd);
    if (write_fd >= 0) ::close(write_fd);
    return;
  }
  ::close(kRemoteDebuggingPipeReadFd);
  ::close(kRemoteDebuggingPipeWriteFd);
  g_claimed_read_fd = read_fd;
  g_claimed_write_fd = write_fd;
}

std::unique_ptr<DevToolsPipeHandler> DevToolsPipeHandler::Start(
    int read_fd, int write_fd, platform::base::OnceClosure on_disconnect,
    std::unique_ptr<platform::content::DevToolsManagerDelegate> delegate) {
  // Both are -1 when nothing was claimed, so there is no pipe to run.
  if (read_fd < 0 || write_fd < 0) return nullptr;
  auto core = std::make_shared<Core>(read_fd, write_fd, std::move(on_disconnect), std::move(delegate));
  if (!core->Start()) return nullptr;
  return std::unique_ptr<DevToolsPipeHandler>(new DevToolsPipeHandler(std::move(core)));
}

DevToolsPipeHandler::DevToolsPipeHandler(std::shared_ptr<Core> core) : core_(std::move(core)) {}
// Must come before the core is released: it joins the reader and the writer.
DevToolsPipeHandler::~DevToolsPipeHandler() { core_->Stop(); }

// ---- Start-up -------------------------------------------------------------------

RemoteDebugging::RemoteDebugging() = default;
RemoteDebugging::~RemoteDebugging() {
  // The pipe first: it is the one a client may be waiting on to end.
  pipe.reset();
  server.reset();
}

namespace {

std::unique_ptr<platform::content::DevToolsManagerDelegate> NewManagerDelegate() {
  platform::content::ContentBrowserClient* client = platform::content::GetContentBrowserClient();
  return client ? client->CreateDevToolsManagerDelegate() : nullptr;
}

}  // namespace

// The pipe switch wins over the port switch, even when the pipe cannot be started. Null means that
// neither transport runs.
std::unique_ptr<RemoteDebugging> StartRemoteDebugging(const platform::base::CommandLine& command_line) {
  auto debugging = std::make_unique<RemoteDebugging>();
  if (command_line.HasSwitch(kRemoteDebuggingPipeSwitch)) {
    // Takes the descriptors out of the globals, so that only one handler can ever own and close
    // them.
    const int read_fd = std::exchange(g_claimed_read_fd, -1);
    const int write_fd = std::exchange(g_claimed_write_fd, -1);
    // Start gets -1 just after and returns null, so this line is how the user learns of it.
    if (read_fd < 0) SayOnStderr(kPipeMissingLog);
    debugging->pipe = DevToolsPipeHandler::Start(
        read_fd, write_fd, platform::base::BindOnce([] {
          // Posted, so that the quit runs as its own task.
          platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
              FROM_HERE, platform::base::BindOnce([] {
                if (AppLifecycle* lifecycle = AppLifecycle::Get()) lifecycle->Quit();
              }));
        }),
        NewManagerDelegate());
  } else if (command_line.HasSwitch(kRemoteDebuggingPortSwitch)) {
    // Where the port file goes; with an empty path the server runs without one.
    platform::base::FilePath user_data;
    platform::base::PathService::Get(platform::content::DIR_USER_DATA, &user_data);
    debugging->server = RemoteDebuggingServer::Start(
        RemoteDebuggingPortFromSwitch(command_line.GetSwitchValueASCII(kRemoteDebuggingPortSwitch)),
        user_data, NewManagerDelegate());
  }
  if (!debugging->pipe && !debugging->server) return nullptr;
  return debugging;
}

}  // namespace brivanel
