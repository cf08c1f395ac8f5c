/*
 * Writes captured log entries to a file as one JSON object. Start writes the constants and opens
 * the events array, OnEntry appends to it, and Finish, reached from Stop or the destructor, closes
 * the array and adds the polled data. A non-null file_ marks a running capture.
 */
#include "platform/net/service/net_log_file_exporter.h"

#include <unistd.h>

#include <utility>

#include "platform/base/json.h"
#include "platform/net/net_errors.h"

namespace platform::net::service {
namespace {

constexpr const char* kCaptureModeNames[] = {"Default", "IncludeSensitive", "Everything"};

}  // namespace

NetLogFileExporter::NetLogFileExporter() = default;

NetLogFileExporter::~NetLogFileExporter() {
  // A capture that was never stopped still gets its closing brackets.
  if (file_) Finish("{}");
}

void NetLogFileExporter::Start(ipc::ScopedFd file, std::string extra_constants_json,
                               int32_t capture_mode, int64_t max_file_size,
                               StartCallback callback) {
  if (file_) return std::move(callback).Run(ERR_UNEXPECTED);
  if (!file.is_valid()) return std::move(callback).Run(ERR_INVALID_ARGUMENT);
  base::Value::Dict constants = NetLog::GetConstants();
  if (!extra_constants_json.empty()) {
    std::optional<base::Value::Dict> extra = base::JSONReader::ReadDict(extra_constants_json);
    if (!extra) return std::move(callback).Run(ERR_INVALID_ARGUMENT);
    // Extra constants replace built-in ones of the same name, but the capture mode is set
    // afterwards and so wins.
    for (const auto& [key, value] : *extra) constants.Set(key, value.Clone());
  }
  constants.Set("logCaptureMode", kCaptureModeNames[capture_mode]);
  std::string constants_json;
  if (!base::JSONWriter::Write(constants, &constants_json))
    return std::move(callback).Run(ERR_INVALID_ARGUMENT);
  // The stream takes over the descriptor, hence release(): fclose will close it.
  file_ = fdopen(file.release(), "w");
  if (!file_) return std::move(callback).Run(ERR_FAILED);
  const std::string head = "{\"constants\":" + constants_json + ",\n\"events\": [\n";
  write_failed_ = fwrite(head.data(), 1, head.size(), file_) != head.size();
  // The head counts towards the size limit.
  written_ = static_cast<int64_t>(head.size());
  max_size_ = max_file_size;
  first_event_ = true;
  NetLog::Get()->AddObserver(this, static_cast<NetLogCaptureMode>(capture_mode));
  std::move(callback).Run(write_failed_ ? ERR_FAILED : OK);
}

void NetLogFileExporter::OnEntry(const base::Value::Dict& entry) {
  if (!file_ || write_failed_) return;
  std::string json;
  if (!base::JSONWriter::Write(entry, &json)) return;
  // The comma goes before an entry, not after it, so the array can be closed at any moment without
  // a trailing comma.
  if (!first_event_) json.insert(0, ",\n");
  const int64_t size = static_cast<int64_t>(json.size());
  // Over the limit: dropped, and so is everything after it.
  if (max_size_ >= 0 && written_ + size + kClosingReserve > max_size_) {
    // Lowering the limit to what is written makes later, smaller entries fail the check too, so
    // the log ends at one point instead of having gaps.
    max_size_ = written_;
    return;
  }
  if (fwrite(json.data(), 1, json.size(), file_) != json.size()) {
    write_failed_ = true;
    return;
  }
  written_ += size;
  first_event_ = false;
}

void NetLogFileExporter::Stop(std::string polled_data_json, StopCallback callback) {
  if (!file_) return std::move(callback).Run(ERR_UNEXPECTED);
  std::move(callback).Run(Finish(polled_data_json) ? OK : ERR_FAILED);
}

bool NetLogFileExporter::Finish(const std::string& polled_data_json) {
  NetLog::Get()->RemoveObserver(this);
  std::string polled = "{}";
  // Polled data is parsed and written anew, so text that isn't a JSON dictionary becomes "{}" and
  // can't break the file.
  if (std::optional<base::Value::Dict> dict = base::JSONReader::ReadDict(polled_data_json)) {
    std::string json;
    if (base::JSONWriter::Write(*dict, &json)) polled = std::move(json);
  }
  const std::string tail = "\n],\n\"polledData\":" + polled + "}\n";
  bool ok = !write_failed_ && fwrite(tail.data(), 1, tail.size(), file_) == tail.size();
  // fclose stands first so that it runs even after a failed write. It also flushes buffered bytes,
  // so its own failure counts.
  ok = fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}

}  // namespace platform::net::service
