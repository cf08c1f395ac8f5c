// A loader client for tests and benchmarks: records what a loader sends
// and reads the body pipe as it fills.
//
//   TestURLLoaderClient client;
//   CreateFileURLLoader(request, std::move(loader), client.CreateRemote());
//   client.RunUntilComplete();
//   EXPECT_EQ(client.completion_status().error_code, 0);
//   EXPECT_EQ(client.body(), "...");
//
// Needs a thread with a run loop; the Run* functions run it until what
// they wait for has happened (false if it did not within the time limit).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/callback.h"
#include "platform/base/time.h"
#include "platform/ipc/data_pipe.h"
#include "platform/net/url_loader_interfaces.h"

namespace platform::net {

class TestURLLoaderClient : public URLLoaderClient {
 public:
  TestURLLoaderClient();
  ~TestURLLoaderClient() override;

  // A new pipe to this client (one at a time).
  PendingRemote<URLLoaderClient> CreateRemote();
  // Without reading, the body stays in the pipe (body_pipe()).
  void set_read_body(bool read) { read_body_ = read; }
  // Reads the body but keeps only its length (body_size()).
  void set_keep_body(bool keep) { keep_body_ = keep; }

  void OnReceiveResponse(URLResponseHead head, ipc::DataPipeConsumerHandle body) override;
  void OnReceiveRedirect(RedirectInfo redirect_info, URLResponseHead head) override;
  void OnUploadProgress(int64_t current_position, int64_t total_size,
                        base::OnceClosure ack) override;
  void OnComplete(URLLoaderCompletionStatus status) override;

  // Completion and, after a response, the end of its body.
  bool RunUntilComplete(base::TimeDelta limit = base::TimeDelta::FromSeconds(30));
  bool RunUntilResponseReceived(base::TimeDelta limit = base::TimeDelta::FromSeconds(30));
  bool RunUntilRedirectReceived(base::TimeDelta limit = base::TimeDelta::FromSeconds(30));
  bool RunUntilDisconnect(base::TimeDelta limit = base::TimeDelta::FromSeconds(30));

  bool has_received_response() const { return response_head_.has_value(); }
  bool has_received_redirect() const { return redirect_info_.has_value(); }
  bool has_received_completion() const { return completion_status_.has_value(); }
  bool body_ended() const { return body_ended_; }
  bool disconnected() const { return disconnected_; }
  const URLResponseHead& response_head() const { return *response_head_; }
  const RedirectInfo& redirect_info() const { return *redirect_info_; }
  const URLResponseHead& redirect_head() const { return *redirect_head_; }
  const URLLoaderCompletionStatus& completion_status() const { return *completion_status_; }
  const std::string& body() const { return body_; }
  uint64_t body_size() const { return body_size_; }
  ipc::DataPipeConsumerHandle& body_pipe() { return body_pipe_; }
  int64_t upload_position() const { return upload_position_; }

 private:
  bool RunUntil(bool (TestURLLoaderClient::*done)() const, base::TimeDelta limit);
  bool Completed() const;
  void ReadBody();
  void Wake();

  ipc::Receiver<URLLoaderClient> receiver_;
  bool read_body_ = true;
  bool keep_body_ = true;
  uint64_t body_size_ = 0;
  std::optional<URLResponseHead> response_head_;
  std::optional<RedirectInfo> redirect_info_;
  std::optional<URLResponseHead> redirect_head_;
  std::optional<URLLoaderCompletionStatus> completion_status_;
  ipc::DataPipeConsumerHandle body_pipe_;
  ipc::HandleWatcher watcher_;
  std::string body_;
  bool body_ended_ = false;
  bool disconnected_ = false;
  int64_t upload_position_ = -1;
  base::OnceClosure wake_;
};

}  // namespace platform::net
