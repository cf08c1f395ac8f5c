// The network service's log of what it does: requests, sockets, host
// resolutions and TLS handshakes, as entries (event type, source, phase,
// time, parameters) handed to whoever captures them, in the network-log
// file format's terms. Nothing is built while nobody captures.
//
// What an entry says of secrets depends on the capture mode: the default
// leaves out cookie values and credentials (header values and the user
// name and password of URLs), the sensitive mode keeps them, "everything"
// adds the bytes of bodies. Parameters are built per capture mode.
//
// Entries come from the service thread; observers hear them on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/values.h"

namespace platform::net::service {

enum class NetLogCaptureMode : int32_t {
  kDefault = 0,
  kIncludeSensitive = 1,
  kEverything = 2,
};

// The file format's tables; each name's number is its place here.
enum class NetLogEventType : int32_t {
  kRequestAlive,
  kUrlRequestStartJob,
  kHttpTransactionSendRequestHeaders,
  kHttpTransactionReadResponseHeaders,
  kUrlRequestJobFilteredBytesRead,
  kHostResolverJob,
  kSocketAlive,
  kTcpConnect,
  kSslConnect,
  kCount,
};

enum class NetLogSourceType : int32_t {
  kNone,
  kUrlRequest,
  kHostResolverJob,
  kSocket,
  kCount,
};

enum class NetLogPhase : int32_t {
  kNone = 0,
  kBegin = 1,
  kEnd = 2,
};

struct NetLogSource {
  NetLogSourceType type = NetLogSourceType::kNone;
  uint32_t id = 0;
  // Milliseconds on the log's clock.
  int64_t start_time = 0;
  bool is_valid() const { return id != 0; }
};

class NetLog {
 public:
  using ParamsBuilder = std::function<base::Value::Dict(NetLogCaptureMode)>;

  class Observer {
   public:
    virtual void OnEntry(const base::Value::Dict& entry) = 0;

   protected:
    virtual ~Observer() = default;
  };

  static NetLog* Get();

  NetLogSource NewSource(NetLogSourceType type);
  // Cheap: whether anybody captures now.
  bool IsCapturing() const { return observer_count_.load(std::memory_order_relaxed) > 0; }
  void AddEntry(NetLogEventType type, const NetLogSource& source, NetLogPhase phase,
                const ParamsBuilder& params = nullptr);

  void AddObserver(Observer* observer, NetLogCaptureMode mode);
  void RemoveObserver(Observer* observer);

  // The tables and clock of the file format.
  static base::Value::Dict GetConstants();
  static int64_t NowMs();

 private:
  NetLog() = default;

  struct Watcher {
    Observer* observer;
    NetLogCaptureMode mode;
  };
  std::mutex mutex_;
  std::vector<Watcher> observers_;
  std::atomic<int> observer_count_{0};
  std::atomic<uint32_t> next_id_{1};
};

// The parameters of a header block (the first line, then one "Name: value"
// each) as the capture mode may show them: cookie and credential values
// are replaced by a note of their length below the sensitive mode.
base::Value::List NetLogHeaderLines(std::string_view head, NetLogCaptureMode mode);
// A URL as the capture mode may show it (no user name or password below
// the sensitive mode).
std::string NetLogUrl(std::string_view spec, NetLogCaptureMode mode);

}  // namespace platform::net::service
