// The network-log exporter of a network context: writes the log into the
// file the browser hands over. The file holds one JSON object: the
// constants (the tables, the clock, the browser's extra constants and the
// capture mode), then the events, then the polled data given at the stop.
// Past the size limit further events are dropped and the file stays valid
// JSON; an exporter that goes without a stop closes its file the same way.
// Service thread.
#pragma once

#include <cstdio>
#include <string>

#include "platform/net/net_log_exporter.h"
#include "platform/net/service/net_log.h"

namespace platform::net::service {

class NetLogFileExporter : public NetLogExporter, public NetLog::Observer {
 public:
  // What the closing of the file needs at most, kept free under the limit.
  static constexpr int64_t kClosingReserve = 64;

  NetLogFileExporter();
  ~NetLogFileExporter() override;

  // NetLogExporter
  void Start(ipc::ScopedFd file, std::string extra_constants_json, int32_t capture_mode,
             int64_t max_file_size, StartCallback callback) override;
  void Stop(std::string polled_data_json, StopCallback callback) override;

  // NetLog::Observer
  void OnEntry(const base::Value::Dict& entry) override;

 private:
  // Ends the events, writes the polled data and closes the file; true when
  // everything reached it.
  bool Finish(const std::string& polled_data_json);

  FILE* file_ = nullptr;
  int64_t written_ = 0;
  int64_t max_size_ = -1;
  bool first_event_ = true;
  bool write_failed_ = false;
};

}  // namespace platform::net::service
