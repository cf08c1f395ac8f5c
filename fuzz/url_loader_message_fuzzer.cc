// Feeds arbitrary messages to the decoders of the URL-loading interfaces:
// the first byte picks the interface (client, loader, factory), the next
// four the message's name, the rest is its payload (no descriptors). No
// decoder may crash, hang or read past its bytes, and whatever one accepts
// must hold only values a sender could have sent.
//
//   make fuzz-smoke          (a bounded run, as `make test` does)
//   build-fuzz/fuzz/url_loader_message_fuzzer -max_len=4096
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/net/http_util.h"
#include "platform/net/url_loader_interfaces.h"

namespace {

using namespace platform::net;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckHead(const URLResponseHead& head) {
  Check(head.content_length >= -1);
  if (head.headers) {
    for (const auto& line : head.headers->lines()) {
      Check(IsValidHeaderName(line.name));
      Check(IsValidHeaderValue(line.value));
    }
  }
}

class Sink : public URLLoaderClient, public URLLoader, public URLLoaderFactory {
 public:
  void OnReceiveResponse(URLResponseHead head, platform::ipc::DataPipeConsumerHandle) override {
    CheckHead(head);
  }
  void OnReceiveRedirect(RedirectInfo info, URLResponseHead head) override {
    Check(info.status_code >= 300 && info.status_code <= 399);
    Check(info.new_url.is_valid());
    CheckHead(head);
  }
  void OnUploadProgress(int64_t current, int64_t total, platform::base::OnceClosure) override {
    Check(current >= 0 && total >= 0);
  }
  void OnComplete(URLLoaderCompletionStatus status) override { Check(status.error_code <= 0); }
  void FollowRedirect(std::vector<std::string> removed, HttpRequestHeaders modified,
                      HttpRequestHeaders, std::optional<platform::base::Url>) override {
    for (const std::string& name : removed) Check(IsValidHeaderName(name));
    for (const auto& pair : modified.GetHeaderVector()) {
      Check(IsValidHeaderName(pair.key) && IsValidHeaderValue(pair.value));
    }
  }
  void CreateLoaderAndStart(PendingReceiver<URLLoader>, int32_t, uint32_t, ResourceRequest request,
                            PendingRemote<URLLoaderClient>) override {
    Check(IsToken(request.method));
  }
  void Clone(PendingReceiver<URLLoaderFactory>) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  platform::ipc::Message message;
  std::memcpy(&message.name, data + 1, sizeof(uint32_t));
  message.payload.assign(data + 5, data + size);
  Sink sink;
  switch (data[0] % 3) {
    case 0:
      URLLoaderClient::Stub::Accept(&sink, std::move(message), {});
      break;
    case 1:
      URLLoader::Stub::Accept(&sink, std::move(message), {});
      break;
    case 2:
      URLLoaderFactory::Stub::Accept(&sink, std::move(message), {});
      break;
  }
  return 0;
}
