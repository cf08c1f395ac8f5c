/*
 * Records a session's network log into a file through an exporter pipe to the network service,
 * behind a script object whose start and stop return promises. A start checks its arguments, binds
 * the pipe, opens the file on a background sequence and only then, in OnFileOpened, hands the file
 * to the service. A bound exporter_ counts as recording, opening_ marks the time before the file
 * is there, and start_count_ tells which start a file reply belongs to. A stop in that time waits
 * for the reply; a later one asks the service at once.
 */
#include "browser/api/net_log/network_log_recorder.h"

#include <fcntl.h>

#include <cerrno>
#include <cmath>
#include <utility>

#include <v8.h>

#include "browser/api/net_log/network_log_names.h"
#include "browser/session_context.h"
#include "common/bindings/script_scopes.h"
#include "platform/base/command_line.h"
#include "platform/base/file_util.h"
#include "platform/base/json.h"
#include "platform/base/thread_pool.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/content/browser_context.h"
#include "platform/net/net_errors.h"
#include "platform/net/network_interfaces.h"

namespace brivanel {

namespace base = platform::base;
namespace binding = platform::binding;
namespace net = platform::net;

binding::WrapperInfo NetworkLogRecorder::kWrapperInfo{kNetworkLogTypeName.data()};

namespace {

// No limit: every bit of the unsigned size set.
constexpr int64_t kUnlimitedFileSize = -1;

// The platform's wording of a file error.
std::string FileErrorText(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "FILE_ERROR_NOT_FOUND";
    case EACCES:
    case EPERM:
    case EROFS:
      return "FILE_ERROR_ACCESS_DENIED";
    case EEXIST:
      return "FILE_ERROR_EXISTS";
    case EISDIR:
      return "FILE_ERROR_NOT_A_FILE";
    case ENOSPC:
    case EDQUOT:
      return "FILE_ERROR_NO_SPACE";
    case EMFILE:
    case ENFILE:
      return "FILE_ERROR_TOO_MANY_OPENED";
    case ENAMETOOLONG:
      return "FILE_ERROR_PATH_TOO_LONG";
    default:
      return "FILE_ERROR_FAILED";
  }
}

// The match is exact, case included: "Everything" gives nullopt, which BeginRecording turns into a
// TypeError.
std::optional<int32_t> CaptureModeFromText(std::string_view text) {
  if (text == kCaptureModeDefault) return net::kNetLogCaptureDefault;
  if (text == kCaptureModeIncludeSensitive) return net::kNetLogCaptureIncludeSensitive;
  if (text == kCaptureModeEverything) return net::kNetLogCaptureEverything;
  return std::nullopt;
}

std::string ClientConstants() {
  base::Value::Dict client;
  client.Set("name", std::string(kNetworkLogClientName));
  client.Set("channel", std::string(kNetworkLogChannel));
  client.Set("command_line", base::CommandLine::ForCurrentProcess()->GetCommandLineString());
  base::Value::Dict constants;
  constants.Set("clientInfo", std::move(client));
  std::string json;
  base::JSONWriter::Write(constants, &json);
  return json;
}

// Read when present (and not undefined); false when reading threw.
bool ReadOption(v8::Local<v8::Context> context, v8::Local<v8::Object> options,
                std::string_view key, v8::Local<v8::Value>* out) {
  v8::Isolate* isolate = context->GetIsolate();
  return options->Get(context, binding::StringToV8(isolate, key)).ToLocal(out);
}

}  // namespace

v8::MaybeLocal<v8::Object> NetworkLogRecorder::Create(v8::Isolate* isolate,
                                                      SessionContext* context) {
  if (!context) return {};
  return (new NetworkLogRecorder(context))->GetWrapper(isolate);
}

NetworkLogRecorder::NetworkLogRecorder(SessionContext* context)
    : context_(context),
      file_task_runner_(base::ThreadPool::Get()->CreateSequencedTaskRunner()) {}

// A pending start is dropped unsettled; the exporter's pipe closes, and
// the service closes its file with valid JSON.
NetworkLogRecorder::~NetworkLogRecorder() = default;

const char* NetworkLogRecorder::GetTypeName() { return kNetworkLogTypeName.data(); }

NetworkLogRecorder::Builder NetworkLogRecorder::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  Builder builder = ClassBuilder(isolate);
  builder.SetProperty(kNetworkLogRecordingProperty, &NetworkLogRecorder::IsRecording)
      .SetMethod(kNetworkLogStartMethod, &NetworkLogRecorder::BeginRecording)
      .SetMethod(kNetworkLogStopMethod, &NetworkLogRecorder::EndRecording);
  return builder;
}

// True from the start call on, while the file is still being opened, and false as soon as a stop
// is asked for, before the service has answered it.
bool NetworkLogRecorder::IsRecording() const { return exporter_.is_bound(); }

v8::Local<v8::Promise> NetworkLogRecorder::BeginRecording(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> path_value;
  // A null passes this test but leaves the path empty, so it ends in the empty-path TypeError
  // below; a number or a missing path gets the general argument error here.
  if (!args->TakeNext(&path_value) || !(path_value->IsString() || path_value->IsNull())) {
    args->ThrowError();
    return {};
  }
  std::string path;
  if (path_value->IsString()) binding::ConvertFromV8(isolate, path_value, &path);
  if (path.empty()) {
    args->ThrowTypeError(kNetworkLogEmptyPathError);
    return {};
  }
  int32_t mode = net::kNetLogCaptureDefault;
  int64_t max_size = kUnlimitedFileSize;
  v8::Local<v8::Value> options_value;
  // A second argument that is not an object is ignored, and the defaults stand.
  if (args->TakeNext(&options_value) && options_value->IsObject()) {
    v8::Local<v8::Object> options = options_value.As<v8::Object>();
    v8::Local<v8::Value> value;
    if (!ReadOption(context, options, kCaptureModeOption, &value)) return {};
    if (!value->IsUndefined()) {
      std::string text;
      std::optional<int32_t> parsed;
      if (value->IsString() && binding::ConvertFromV8(isolate, value, &text))
        parsed = CaptureModeFromText(text);
      if (!parsed) {
        args->ThrowTypeError(kNetworkLogCaptureModeError);
        return {};
      }
      mode = *parsed;
    }
    if (!ReadOption(context, options, kMaxFileSizeOption, &value)) return {};
    if (!value->IsUndefined()) {
      // The bound keeps the cast below defined: int64_t ends at about 9.22e18, and NaN and the
      // infinities have no integer value. The cast drops the fraction, so 1500.7 becomes 1500.
      const bool number = value->IsNumber() && std::isfinite(value.As<v8::Number>()->Value()) &&
                          std::abs(value.As<v8::Number>()->Value()) < 9.2e18;
      if (!number) {
        args->ThrowTypeError(kNetworkLogMaxFileSizeError);
        return {};
      }
      max_size = static_cast<int64_t>(value.As<v8::Number>()->Value());
    }
  }
  // Tested after the options are read, since their getters can run script that itself starts a
  // recording; an earlier test would miss that one.
  if (exporter_.is_bound()) {
    args->ThrowTypeError(kNetworkLogAlreadyRecordingError);
    return {};
  }
  // The checks above throw; failures from here on reject the promise. Whoever settles the start
  // takes the promise out of pending_start_ first, so a later reply finds nothing to settle twice.
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  pending_start_.emplace(std::move(promise));

  platform::content::StoragePartition* partition =
      context_->is_being_destroyed() ? nullptr : context_->GetDefaultStoragePartition();
  net::NetworkContext* network = partition ? partition->GetNetworkContext() : nullptr;
  auto [remote, receiver] = platform::ipc::CreateInterfacePipe<net::NetLogExporter>();
  if (network && remote) network->CreateNetLogExporter(std::move(receiver));
  // With no service to ask, the pipe is closed already: the start rejects
  // as a lost connection does.
  exporter_.Bind(std::move(remote));
  // Set before the file is opened, so that a service lost meanwhile rejects the start at once. The
  // weak pointer keeps the handler from running on a destroyed recorder.
  exporter_.set_disconnect_handler(base::BindOnce(&NetworkLogRecorder::OnDisconnected,
                                                  weak_factory_.GetWeakPtr()));
  opening_ = true;
  const base::FilePath file_path(path);
  // The reply carries this start's number, counted up here, so that OnFileOpened can tell it from
  // a newer start. If the recorder is gone by then, the reply is dropped and the descriptor closes
  // with its OpenedFile.
  file_task_runner_->PostTaskAndReplyWithResult(
      base::BindOnce(
          [](base::FilePath path) {
            OpenedFile file;
            // An existing file is emptied here, before the service has been asked to start, and
            // even when a stop has already come in.
            file.fd = platform::ipc::ScopedFd(
                open(path.value().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
            // errno belongs to the thread that ran open, so it is read inside this task and
            // carried back with the file.
            if (!file.fd.is_valid()) file.error = errno;
            return file;
          },
          file_path),
      base::BindOnce(&NetworkLogRecorder::OnFileOpened, weak_factory_.GetWeakPtr(),
                     ++start_count_, ClientConstants(), mode, max_size));
  return handle;
}

void NetworkLogRecorder::OnFileOpened(uint64_t start, std::string constants, int32_t mode,
                                      int64_t max_size, OpenedFile file) {
  if (stop_while_opening_ && stop_while_opening_->start == start) {
    // Take start 1, a stop, then start 2 before the first file is open. The reply for 1 finds the
    // stop numbered 1 but start_count_ at 2, so opening_ and pending_start_, which now belong to
    // start 2, are left alone.
    if (start == start_count_) opening_ = false;
    // Stopped before the file was open: the start is over, the stop ends
    // once the file holds a valid empty log.
    StopWhileOpening stop = std::move(*stop_while_opening_);
    stop_while_opening_.reset();
    if (pending_start_ && start == start_count_) {
      PendingPromise starting = std::move(*pending_start_);
      pending_start_.reset();
      starting.RejectWithErrorMessage(kNetworkLogStoppedWhileOpeningError);
    }
    // With no file there is no log to finish: the stop rejects with the file error, and its pipe
    // closes on return.
    if (!file.fd.is_valid()) {
      stop.promise.RejectWithErrorMessage(FileErrorText(file.error));
      return;
    }
    // Shared so that the reply to Stop can hold the pipe; a plain local would close it on return,
    // before the service answered. The result of Start is ignored here, and the error from Stop
    // decides the promise.
    auto exporter = std::make_shared<platform::ipc::Remote<net::NetLogExporter>>(
        std::move(stop.exporter));
    auto promise = std::make_shared<PendingPromise>(std::move(stop.promise));
    // EndRecording silenced the disconnect handler, so a service lost during the opening shows
    // only here.
    if (!exporter->is_connected()) {
      promise->RejectWithErrorMessage(net::ErrorToString(net::ERR_FAILED));
      return;
    }
    (*exporter)->Start(std::move(file.fd), std::move(constants), mode, max_size,
                       base::BindOnce([](int32_t) {}));
    (*exporter)->Stop("{}", base::BindOnce(
                                [](std::shared_ptr<platform::ipc::Remote<net::NetLogExporter>>,
                                   std::shared_ptr<PendingPromise> promise, int32_t error) {
                                  if (error != net::OK)
                                    promise->RejectWithErrorMessage(net::ErrorToString(error));
                                  else
                                    promise->Resolve();
                                },
                                exporter, promise));
    return;
  }
  // The file of a start that is over: closed as it goes.
  if (start != start_count_) return;
  opening_ = false;
  // Stopped otherwise (the service went) meanwhile: nothing to do.
  if (!exporter_.is_bound()) return;
  if (!file.fd.is_valid()) {
    exporter_.reset();
    if (pending_start_) {
      PendingPromise starting = std::move(*pending_start_);
      pending_start_.reset();
      starting.RejectWithErrorMessage(FileErrorText(file.error));
    }
    return;
  }
  exporter_->Start(std::move(file.fd), std::move(constants), mode, max_size,
                   base::BindOnce(&NetworkLogRecorder::OnStarted, weak_factory_.GetWeakPtr()));
}

void NetworkLogRecorder::OnStarted(int32_t error) {
  if (!pending_start_) return;
  PendingPromise start = std::move(*pending_start_);
  pending_start_.reset();
  if (error != net::OK)
    start.RejectWithErrorMessage(net::ErrorToString(error));
  else
    start.Resolve();
}

void NetworkLogRecorder::OnDisconnected() {
  exporter_.reset();
  // Once a start has been settled there is no promise left, so a lost service ends the recording
  // silently and the next stop rejects as not running.
  if (!pending_start_) return;
  PendingPromise start = std::move(*pending_start_);
  pending_start_.reset();
  start.RejectWithErrorMessage(kNetworkLogServiceLostError);
}

v8::Local<v8::Promise> NetworkLogRecorder::EndRecording(v8::Isolate* isolate) {
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  if (!exporter_.is_bound()) {
    promise.RejectWithErrorMessage(kNetworkLogNotRecordingError);
    return handle;
  }
  // Start has not been sent yet, so the service has nothing to stop. Pipe and promise wait under
  // the current start number for OnFileOpened, which sends both calls in order.
  if (opening_) {
    // Replaces OnDisconnected, which would drop exporter_ and the pending start even when they
    // belong to a newer recording.
    exporter_.set_disconnect_handler(base::BindOnce([] {}));
    stop_while_opening_.emplace(
        StopWhileOpening{start_count_, std::move(promise), std::move(exporter_)});
    exporter_.reset();
    return handle;
  }
  // Not recording from here on; the exporter lives until it has answered.
  exporter_.set_disconnect_handler(base::BindOnce([] {}));
  // Moved out of the member, so a new start can bind its own pipe while this stop is still waiting
  // for its answer.
  auto exporter =
      std::make_shared<platform::ipc::Remote<net::NetLogExporter>>(std::move(exporter_));
  exporter_.reset();
  auto shared = std::make_shared<PendingPromise>(std::move(promise));
  (*exporter)->Stop("{}", base::BindOnce(
                              [](std::shared_ptr<platform::ipc::Remote<net::NetLogExporter>>,
                                 std::shared_ptr<PendingPromise> promise, int32_t error) {
                                if (error != net::OK)
                                  promise->RejectWithErrorMessage(net::ErrorToString(error));
                                else
                                  promise->Resolve();
                              },
                              exporter, shared));
  return handle;
}

}  // namespace brivanel
