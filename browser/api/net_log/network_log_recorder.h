// A session's network-log recorder: records the network activity of the
// session's default partition into a file in the network-log format. The
// file is opened here, on a worker, and handed to the network service's
// exporter, which writes it. One per session, made on first read of the
// session's property, which keeps it. UI thread.
#pragma once

#include <optional>
#include <string>

#include <v8-forward.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/script_object_base.h"
#include "platform/base/weak_ptr.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/ipc/scoped_fd.h"
#include "platform/net/net_log_exporter.h"

namespace brivanel {

class SessionContext;

class NetworkLogRecorder : public PlatformWrappable<NetworkLogRecorder> {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  // The object's wrapper; empty when none can be made.
  static v8::MaybeLocal<v8::Object> Create(v8::Isolate* isolate, SessionContext* context);

  const char* GetTypeName() override;

  bool IsRecording() const;
  v8::Local<v8::Promise> BeginRecording(ScriptArguments* args);
  v8::Local<v8::Promise> EndRecording(v8::Isolate* isolate);

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  explicit NetworkLogRecorder(SessionContext* context);
  ~NetworkLogRecorder() override;

  struct OpenedFile {
    platform::ipc::ScopedFd fd;
    int error = 0;  // errno when fd is invalid
  };
  void OnFileOpened(uint64_t start, std::string constants, int32_t mode, int64_t max_size,
                    OpenedFile file);
  void OnStarted(int32_t error);
  void OnDisconnected();

  SessionContext* context_;
  platform::ipc::Remote<platform::net::NetLogExporter> exporter_;
  std::optional<PendingPromise> pending_start_;
  // Counts the starts: a file opened for an earlier one (which the service's
  // loss ended meanwhile) is dropped.
  uint64_t start_count_ = 0;
  // Set while the file of the latest start is being opened.
  bool opening_ = false;
  // A stop that came while the file was being opened: the stop's promise
  // and the exporter it took, settled once the file is open.
  struct StopWhileOpening {
    uint64_t start = 0;
    PendingPromise promise;
    platform::ipc::Remote<platform::net::NetLogExporter> exporter;
  };
  std::optional<StopWhileOpening> stop_while_opening_;
  std::shared_ptr<platform::base::SequencedTaskRunner> file_task_runner_;
  platform::base::WeakPtrFactory<NetworkLogRecorder> weak_factory_{this};
};

}  // namespace brivanel
