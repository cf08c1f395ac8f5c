/*
 * Records what a URL loader reports over an interface pipe and lets the caller wait for it in a
 * nested run loop. CreateRemote binds the receiving end, the callbacks store what arrives, and
 * Wake quits the loop so that RunUntil tests its condition again. A response body is drained
 * separately through a pipe watcher.
 */
#include "platform/net/test_url_loader_client.h"

#include <utility>

#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"

namespace platform::net {

TestURLLoaderClient::TestURLLoaderClient() : receiver_(this) {}

// The watcher's callback holds a raw pointer to this object, so the watch must end first.
TestURLLoaderClient::~TestURLLoaderClient() { watcher_.Cancel(); }

PendingRemote<URLLoaderClient> TestURLLoaderClient::CreateRemote() {
  auto [remote, receiver] = ipc::CreateInterfacePipe<URLLoaderClient>();
  receiver_.Bind(std::move(receiver));
  disconnected_ = false;
  receiver_.set_disconnect_handler(base::BindOnce(
      [](TestURLLoaderClient* self) {
        self->disconnected_ = true;
        self->Wake();
      },
      base::Unretained(this)));
  return std::move(remote);
}

void TestURLLoaderClient::OnReceiveResponse(URLResponseHead head,
                                            ipc::DataPipeConsumerHandle body) {
  response_head_ = std::move(head);
  body_pipe_ = std::move(body);
  if (read_body_ && body_pipe_.is_valid()) {
    watcher_.Watch(body_pipe_, ipc::kSignalReadable,
                   base::BindRepeating([](TestURLLoaderClient* self, ipc::DataPipeResult,
                                          ipc::HandleSignalsState) { self->ReadBody(); },
                                       base::Unretained(this)));
    watcher_.Arm();
  } else if (!body_pipe_.is_valid()) {
    // Without a body nothing will ever call ReadBody, so the end is marked here for Completed.
    body_ended_ = true;
  }
  Wake();
}

void TestURLLoaderClient::ReadBody() {
  uint8_t buffer[64 * 1024];
  for (;;) {
    size_t read = 0;
    ipc::DataPipeResult result = body_pipe_.ReadData(buffer, &read);
    if (result == ipc::DataPipeResult::kOk) {
      // The size is counted even when the bytes are not kept.
      if (keep_body_) body_.append(reinterpret_cast<const char*>(buffer), read);
      body_size_ += read;
      continue;
    }
    if (result == ipc::DataPipeResult::kShouldWait) {
      // Armed only once the pipe is drained, so the next notice means new data or the end.
      watcher_.Arm();
      return;
    }
    // The producer closed and everything was read, or the pipe failed.
    watcher_.Cancel();
    body_pipe_.reset();
    body_ended_ = true;
    Wake();
    return;
  }
}

void TestURLLoaderClient::OnReceiveRedirect(RedirectInfo redirect_info, URLResponseHead head) {
  redirect_info_ = std::move(redirect_info);
  redirect_head_ = std::move(head);
  Wake();
}

void TestURLLoaderClient::OnUploadProgress(int64_t current_position, int64_t,
                                           base::OnceClosure ack) {
  upload_position_ = current_position;
  std::move(ack).Run();
}

void TestURLLoaderClient::OnComplete(URLLoaderCompletionStatus status) {
  completion_status_ = status;
  Wake();
}

void TestURLLoaderClient::Wake() {
  if (wake_) std::move(wake_).Run();
}

bool TestURLLoaderClient::Completed() const {
  // The status and the body travel on separate pipes, so the status can arrive while body bytes
  // are still unread.
  return completion_status_.has_value() && (!response_head_ || !read_body_ || body_ended_);
}

// The condition is tested before the clock, so an event already recorded succeeds even with a zero
// limit. The deadline is fixed once: with a limit of 5 s and an unrelated wake after 2 s, the next
// pass waits at most 3 s.
bool TestURLLoaderClient::RunUntil(bool (TestURLLoaderClient::*done)() const,
                                   base::TimeDelta limit) {
  const base::TimeTicks deadline = base::TimeTicks::Now() + limit;
  while (!(this->*done)()) {
    if (base::TimeTicks::Now() >= deadline) return false;
    base::RunLoop loop;
    wake_ = loop.QuitClosure();
    base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(
        FROM_HERE, loop.QuitClosure(), deadline - base::TimeTicks::Now());
    loop.Run();
    // After a timeout wake_ still holds the finished loop's closure; clearing it keeps later
    // events from running it.
    wake_ = {};
  }
  return true;
}

bool TestURLLoaderClient::RunUntilComplete(base::TimeDelta limit) {
  return RunUntil(&TestURLLoaderClient::Completed, limit);
}
bool TestURLLoaderClient::RunUntilResponseReceived(base::TimeDelta limit) {
  return RunUntil(&TestURLLoaderClient::has_received_response, limit);
}
bool TestURLLoaderClient::RunUntilRedirectReceived(base::TimeDelta limit) {
  return RunUntil(&TestURLLoaderClient::has_received_redirect, limit);
}
bool TestURLLoaderClient::RunUntilDisconnect(base::TimeDelta limit) {
  return RunUntil(&TestURLLoaderClient::disconnected, limit);
}

}  // namespace platform::net
