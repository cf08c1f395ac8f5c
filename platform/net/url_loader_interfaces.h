// The URL-loading interfaces and their messages: a factory that starts
// loaders, the loader a request talks to after its start, and the client a
// loader answers (response head with its body pipe, redirects, upload
// progress, completion).
//
// Each interface is a C++ class with a Proxy (calls encoded onto a message
// pipe) and a Stub (messages decoded, checked and dispatched), so the same
// factories serve the browser process and a renderer across a channel
// (platform/ipc/interface_pipe.h: Remote, Receiver, PendingRemote,
// PendingReceiver). A message that does not decode exactly -- unknown name,
// short or trailing bytes, an enum or status out of range, an invalid URL,
// header or method, a missing or extra descriptor -- is refused, which
// closes the pipe.
//
// This is the one definitions file of the loader interfaces: later
// messages get the next ordinal of their interface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/url.h"
#include "platform/ipc/data_pipe.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/ipc/message.h"
#include "platform/net/data_pipe_getter.h"
#include "platform/net/http_request_headers.h"
#include "platform/net/redirect_info.h"
#include "platform/net/resource_request.h"
#include "platform/net/url_loader_completion_status.h"
#include "platform/net/url_response_head.h"

namespace platform::net {

class URLLoader;
class URLLoaderClient;
class URLLoaderFactory;

using ipc::PendingReceiver;
using ipc::PendingRemote;

class URLLoaderClient {
 public:
  enum Name : uint32_t {
    kOnReceiveResponse = 1,
    kOnReceiveRedirect = 2,
    kOnUploadProgress = 3,
    kOnComplete = 4,
  };
  class Proxy;
  class Stub;

  virtual ~URLLoaderClient() = default;
  // The head, and the pipe the body arrives on (the producer's close ends
  // it; OnComplete tells how it ended).
  virtual void OnReceiveResponse(URLResponseHead head, ipc::DataPipeConsumerHandle body) = 0;
  virtual void OnReceiveRedirect(RedirectInfo redirect_info, URLResponseHead head) = 0;
  // Bytes of the request body sent so far; `ack` once the client has seen
  // it (the loader sends the next after that). Optional for clients: the
  // default acknowledges at once.
  virtual void OnUploadProgress(int64_t current_position, int64_t total_size,
                                base::OnceClosure ack) {
    std::move(ack).Run();
  }
  virtual void OnComplete(URLLoaderCompletionStatus status) = 0;
};

class URLLoader {
 public:
  enum Name : uint32_t {
    kFollowRedirect = 1,
    kSetPriority = 2,
    kPauseReadingBodyFromNet = 3,
    kResumeReadingBodyFromNet = 4,
  };
  class Proxy;
  class Stub;

  virtual ~URLLoader() = default;
  // After OnReceiveRedirect: go on to the new URL (or `new_url` when given)
  // with these request header changes.
  virtual void FollowRedirect(std::vector<std::string> removed_headers,
                              HttpRequestHeaders modified_headers,
                              HttpRequestHeaders modified_cors_exempt_headers,
                              std::optional<base::Url> new_url) = 0;
  // Loaders that have no network behind them ignore these.
  virtual void SetPriority(int32_t priority, int32_t intra_priority_value) {}
  virtual void PauseReadingBodyFromNet() {}
  virtual void ResumeReadingBodyFromNet() {}
};

// Load options of URLLoaderFactory::CreateLoaderAndStart, a bit set.
// No cookie goes with the request and none of its responses' is kept.
inline constexpr uint32_t kURLLoadOptionBlockAllCookies = 1u << 5;
// The load asks the header client of its factory (one the browser gave
// the factory when it made it) before it sends each request head and
// before it acts on each response head. Without such a client the bit is
// not honoured.
inline constexpr uint32_t kURLLoadOptionUseHeaderClient = 1u << 4;

class URLLoaderFactory {
 public:
  enum Name : uint32_t {
    kCreateLoaderAndStart = 1,
    kClone = 2,
  };
  class Proxy;
  class Stub;

  virtual ~URLLoaderFactory() = default;
  virtual void CreateLoaderAndStart(PendingReceiver<URLLoader> loader, int32_t request_id,
                                    uint32_t options, ResourceRequest request,
                                    PendingRemote<URLLoaderClient> client) = 0;
  virtual void Clone(PendingReceiver<URLLoaderFactory> receiver) = 0;
};

// The browser's view of one load's heads, for a factory it made with a
// header client: each call waits for its answer.
class TrustedHeaderClient {
 public:
  enum Name : uint32_t {
    kOnBeforeSendHeaders = 1,
    kOnHeadersReceived = 2,
  };
  class Proxy;
  class Stub;
  // A net error (0 goes on) and the header set to send instead.
  using BeforeSendHeadersCallback =
      base::OnceCallback<void(int32_t, std::optional<HttpRequestHeaders>)>;
  // A net error, the raw head to act on instead, and a URL to redirect to
  // (with a 307) instead.
  using HeadersReceivedCallback = base::OnceCallback<void(
      int32_t, std::optional<std::string>, std::optional<base::Url>)>;

  virtual ~TrustedHeaderClient() = default;
  // The exact set about to be written after the request line.
  virtual void OnBeforeSendHeaders(HttpRequestHeaders headers,
                                   BeforeSendHeadersCallback callback) = 0;
  // The head as it arrived (status line and header lines, CRLF-separated)
  // and the server's endpoint.
  virtual void OnHeadersReceived(std::string raw_headers, IPEndPoint remote_endpoint,
                                 HeadersReceivedCallback callback) = 0;
};

// The header client of a factory: told of each load of the factory that
// asked for it (kURLLoadOptionUseHeaderClient) and of each cross-origin
// preflight the service makes for one, with the pipe of that load's
// TrustedHeaderClient.
class TrustedURLLoaderHeaderClient {
 public:
  enum Name : uint32_t {
    kOnLoaderCreated = 1,
    kOnLoaderForCorsPreflightCreated = 2,
  };
  class Proxy;
  class Stub;
  virtual ~TrustedURLLoaderHeaderClient() = default;
  // `request_id` is the one the load was started with.
  virtual void OnLoaderCreated(int32_t request_id,
                               PendingReceiver<TrustedHeaderClient> header_client) = 0;
  virtual void OnLoaderForCorsPreflightCreated(
      ResourceRequest request, PendingReceiver<TrustedHeaderClient> header_client) = 0;
};

// The head that goes out after a header client's answer: the answer's
// lines in its order, except that the lines the service alone writes
// (Host, the body's framing, the connection's, Accept-Encoding) stay as
// `sent` had them,
// so a listener cannot make the body's length or the target a lie.
HttpRequestHeaders ApplyHeaderClientAnswer(const HttpRequestHeaders& sent,
                                           const HttpRequestHeaders& answer);
// Whether the service alone writes the header `name`.
bool IsServiceOwnedRequestHeader(std::string_view name);

class TrustedHeaderClient::Proxy : public TrustedHeaderClient {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void OnBeforeSendHeaders(HttpRequestHeaders headers,
                           BeforeSendHeadersCallback callback) override;
  void OnHeadersReceived(std::string raw_headers, IPEndPoint remote_endpoint,
                         HeadersReceivedCallback callback) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class TrustedHeaderClient::Stub {
 public:
  static bool Accept(TrustedHeaderClient* impl, ipc::Message message, ipc::Responder responder);
};

class TrustedURLLoaderHeaderClient::Proxy : public TrustedURLLoaderHeaderClient {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void OnLoaderCreated(int32_t request_id,
                       PendingReceiver<TrustedHeaderClient> header_client) override;
  void OnLoaderForCorsPreflightCreated(
      ResourceRequest request, PendingReceiver<TrustedHeaderClient> header_client) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class TrustedURLLoaderHeaderClient::Stub {
 public:
  static bool Accept(TrustedURLLoaderHeaderClient* impl, ipc::Message message,
                     ipc::Responder responder);
};

// Request bodies cross a pipe element by element: bytes and file ranges as
// they are, a pipe getter as a pipe of its own served from the sending
// thread (ServeDataPipeGetter). When no pipe can be made for a getter the
// proxy answers the load on its client with this error instead.
inline constexpr int kErrorBodyNotTransferable = -11;

class DataPipeGetter::Proxy : public DataPipeGetter {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void Read(ipc::DataPipeProducerHandle pipe, ReadCallback callback) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class DataPipeGetter::Stub {
 public:
  static bool Accept(DataPipeGetter* impl, ipc::Message message, ipc::Responder responder);
};

class ChunkedDataPipeGetter::Proxy : public ChunkedDataPipeGetter {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void GetSize(GetSizeCallback callback) override;
  void StartReading(ipc::DataPipeProducerHandle pipe) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class ChunkedDataPipeGetter::Stub {
 public:
  static bool Accept(ChunkedDataPipeGetter* impl, ipc::Message message,
                     ipc::Responder responder);
};

// `getter` answering on a new pipe from this thread for as long as the far
// end keeps it; invalid when no pipe can be made.
PendingRemote<DataPipeGetter> ServeDataPipeGetter(std::shared_ptr<DataPipeGetter> getter);
PendingRemote<ChunkedDataPipeGetter> ServeChunkedDataPipeGetter(
    std::shared_ptr<ChunkedDataPipeGetter> getter);
// A getter whose calls go down `remote` (bound to this thread); with the
// pipe gone a read fails with -2.
std::shared_ptr<DataPipeGetter> BindDataPipeGetter(PendingRemote<DataPipeGetter> remote);
std::shared_ptr<ChunkedDataPipeGetter> BindChunkedDataPipeGetter(
    PendingRemote<ChunkedDataPipeGetter> remote);

class URLLoaderClient::Proxy : public URLLoaderClient {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void OnReceiveResponse(URLResponseHead head, ipc::DataPipeConsumerHandle body) override;
  void OnReceiveRedirect(RedirectInfo redirect_info, URLResponseHead head) override;
  void OnUploadProgress(int64_t current_position, int64_t total_size,
                        base::OnceClosure ack) override;
  void OnComplete(URLLoaderCompletionStatus status) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class URLLoaderClient::Stub {
 public:
  static bool Accept(URLLoaderClient* impl, ipc::Message message, ipc::Responder responder);
};

class URLLoader::Proxy : public URLLoader {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void FollowRedirect(std::vector<std::string> removed_headers,
                      HttpRequestHeaders modified_headers,
                      HttpRequestHeaders modified_cors_exempt_headers,
                      std::optional<base::Url> new_url) override;
  void SetPriority(int32_t priority, int32_t intra_priority_value) override;
  void PauseReadingBodyFromNet() override;
  void ResumeReadingBodyFromNet() override;

 private:
  ipc::Endpoint* const endpoint_;
};

class URLLoader::Stub {
 public:
  static bool Accept(URLLoader* impl, ipc::Message message, ipc::Responder responder);
};

class URLLoaderFactory::Proxy : public URLLoaderFactory {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void CreateLoaderAndStart(PendingReceiver<URLLoader> loader, int32_t request_id,
                            uint32_t options, ResourceRequest request,
                            PendingRemote<URLLoaderClient> client) override;
  void Clone(PendingReceiver<URLLoaderFactory> receiver) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class URLLoaderFactory::Stub {
 public:
  static bool Accept(URLLoaderFactory* impl, ipc::Message message, ipc::Responder responder);
};

// Sends only a completion with `error` to `client` (nothing else), for a
// load that ends before it starts.
void CompleteWithError(PendingRemote<URLLoaderClient> client, int error);

}  // namespace platform::net
