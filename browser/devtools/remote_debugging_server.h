// Remote debugging: the debugging protocol for clients outside the process.
//
// RemoteDebuggingServer listens on the loopback address (HTTP and WebSocket
// on its own thread): "/" a discovery page, "/json/version", "/json/list"
// (also "/json"), a WebSocket per page ("/devtools/page/<id>") and one for
// the browser ("/devtools/browser/<id>"). Every request must name a loopback
// Host and carry no Origin but the built-in front end's: a web page cannot
// reach the port by rebinding a name of its own to 127.0.0.1.
//
// DevToolsPipeHandler speaks the browser endpoint's protocol on two
// inherited descriptors instead, each message ended by a NUL byte.
//
// Both are made and destroyed on the UI thread, where the pages' agent
// hosts live; the protocol itself reaches the hosts there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/callback.h"
#include "platform/base/file_path.h"

namespace platform::base {
class CommandLine;
}
namespace platform::content {
class DevToolsManagerDelegate;
}

namespace brivanel {

// The port a switch value asks for: a decimal number below 65535 is that
// port; anything else (not a number, negative, 65535 or more) is 0, which
// lets the system choose.
uint16_t RemoteDebuggingPortFromSwitch(std::string_view value);

// Whether a request's Host header names the loopback address: 127.0.0.1,
// localhost or [::1], each with an optional port.
bool IsLoopbackHostHeader(std::string_view host);
// Whether a request may carry this Origin header: only the built-in front
// end's origin ("absent" is the caller's to allow).
bool IsAllowedOriginHeader(std::string_view origin);

class RemoteDebuggingServer {
 public:
  // Listens on 127.0.0.1:`port` (0: a free port) with a backlog of 10 and
  // writes the active-port file into `output_dir` (none when empty). The
  // browser endpoint asks `delegate` about browser-level commands, and
  // "/" is its discovery page (none: not found). Null when the port cannot
  // be listened on (logged).
  static std::unique_ptr<RemoteDebuggingServer> Start(
      uint16_t port, const platform::base::FilePath& output_dir,
      std::unique_ptr<platform::content::DevToolsManagerDelegate> delegate);
  // Closes every connection (detaching its clients), stops the thread and
  // removes the active-port file.
  ~RemoteDebuggingServer();
  RemoteDebuggingServer(const RemoteDebuggingServer&) = delete;
  RemoteDebuggingServer& operator=(const RemoteDebuggingServer&) = delete;

  uint16_t port() const;
  // "/devtools/browser/<id>".
  const std::string& browser_path() const;

  class Core;

 private:
  explicit RemoteDebuggingServer(std::shared_ptr<Core> core, platform::base::FilePath port_file);
  std::shared_ptr<Core> core_;
  platform::base::FilePath port_file_;
};

class DevToolsPipeHandler {
 public:
  // Reads commands from `read_fd` and writes answers and events to
  // `write_fd` (both taken over: closed with the handler). `on_disconnect`
  // runs once, on the UI thread, when the reading end reaches its end or
  // breaks. Browser-level commands go to `delegate` first. Null when a
  // descriptor is negative.
  static std::unique_ptr<DevToolsPipeHandler> Start(
      int read_fd, int write_fd, platform::base::OnceClosure on_disconnect,
      std::unique_ptr<platform::content::DevToolsManagerDelegate> delegate);
  ~DevToolsPipeHandler();
  DevToolsPipeHandler(const DevToolsPipeHandler&) = delete;
  DevToolsPipeHandler& operator=(const DevToolsPipeHandler&) = delete;

  class Core;

 private:
  explicit DevToolsPipeHandler(std::shared_ptr<Core> core);
  std::shared_ptr<Core> core_;
};

// With the pipe switch, takes descriptors 3 and 4 over before anything of
// the process opens a descriptor that could take their numbers: moved to
// close-on-exec descriptors of ours, kept for the pipe handler. Nothing is
// taken unless both are open pipes or sockets. The browser process's
// entry calls it first.
void ClaimRemoteDebuggingPipe(const platform::base::CommandLine& command_line);

// What the start-up stages keep from the remote-debugging switches.
struct RemoteDebugging {
  std::unique_ptr<DevToolsPipeHandler> pipe;
  std::unique_ptr<RemoteDebuggingServer> server;
  RemoteDebugging();
  ~RemoteDebugging();
};

// The pipe when its switch is given (closing it quits the application),
// else the server when the port switch is given; nothing otherwise. The
// active-port file goes into the user-data folder; the browser client
// makes the delegate.
std::unique_ptr<RemoteDebugging> StartRemoteDebugging(const platform::base::CommandLine& command_line);

}  // namespace brivanel
