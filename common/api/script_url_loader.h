// The application's own requests, from the browser process and from
// utility processes: the request object that the net module's creation
// function makes from an options dictionary, and the upload writer that a
// body function fills.
//
// A request loads through a URL loader factory that its process's
// NetRequestHost gives it for each URL (the browser: the session's
// network, the application's protocol handlers, files; a utility process:
// the one factory the browser granted it). It reports the response head,
// redirects (a redirect that leaves the network's own schemes starts the
// request again on the new URL's factory), progress, the body one chunk at
// a time (the next chunk is read only once the listener calls the resume
// function it got, so a slow listener slows the download instead of
// buffering it), completion and failure. While it loads it pins its own
// wrapper: dropping every reference does not stop it. Main thread of the
// process.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <v8-forward.h>
#include <v8-persistent-handle.h>

#include "common/api/net_names.h"
#include "common/bindings/bound_method.h"
#include "common/bindings/script_event.h"
#include "platform/base/callback.h"
#include "platform/base/url.h"
#include "platform/base/weak_ptr.h"
#include "platform/ipc/data_pipe.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/host_resolver_params.h"
#include "platform/net/ip_endpoint.h"
#include "platform/net/network_interfaces.h"
#include "platform/net/resource_request.h"
#include "platform/net/url_loader_interfaces.h"

namespace platform::ipc {
class DataPipeProducer;
}

namespace brivanel {

class ScriptDictionary;

// The URL-loader option bits a request passes to its factory.
inline constexpr uint32_t kLoadOptionSniffMimeType = 2;
inline constexpr uint32_t kLoadOptionBlockAllCookies = 32;

// How a process's requests find their factories. One per process, set at
// start-up (the browser's and the utility process's module installation).
class NetRequestHost {
 public:
  // The factory that serves `url` for one request with these option bits
  // (shared: a session's network factory serves every request of the
  // session); null or unbound when nothing can serve it.
  using SharedFactory = std::shared_ptr<platform::ipc::Remote<platform::net::URLLoaderFactory>>;
  using FactoryForUrl = platform::base::RepeatingCallback<SharedFactory(
      const platform::base::Url& url, uint32_t load_options)>;

  virtual ~NetRequestHost() = default;
  // Reads what of the options is the process's own (the session in the
  // browser) and gives the factory source of the new request. False with
  // an exception pending: no request is made.
  virtual bool GetFactorySource(v8::Isolate* isolate, const ScriptDictionary& options,
                                FactoryForUrl* out) = 0;
  // Whether the machine has a network connection.
  virtual bool IsOnline() { return true; }

  // The net module's host resolution: `reply` runs once, later, with 0 and
  // the addresses (in the resolver's order) or with a net error and none
  // (-2 when the resolver went away before it answered). `parameters`:
  // null for the resolver's defaults.
  using ResolveReply = platform::base::OnceCallback<void(
      int error, std::optional<std::vector<platform::net::IPEndPoint>> addresses)>;
  virtual void ResolveHost(std::string host,
                           std::unique_ptr<platform::net::ResolveHostParameters> parameters,
                           ResolveReply reply);

  static void Set(std::unique_ptr<NetRequestHost> host);
  static NetRequestHost* Get();
};

class ChunkedUploadWriter;

class ScriptUrlLoader : public PlatformWrappable<ScriptUrlLoader>,
                        public EventSourceMixin<ScriptUrlLoader>,
                        public platform::net::URLLoaderClient {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  // The net module's creation function: one options dictionary.
  static void Create(ScriptArguments* args);

  ~ScriptUrlLoader() override;
  const char* GetTypeName() override;

  // The script method: stops the load; nothing more is emitted.
  void Cancel();

  // A challenge for the request of this process with `request_id`: the
  // login event, whose answer function goes to `callback` (no listener,
  // or the function collected unanswered: no credentials, at once). False
  // when no loading request has the id.
  static bool DispatchAuthRequired(uint64_t request_id, const platform::net::AuthChallengeInfo& info,
                                   platform::net::NetworkObserver::AuthCallback callback);

  // URLLoaderClient:
  void OnReceiveResponse(platform::net::URLResponseHead head,
                         platform::ipc::DataPipeConsumerHandle body) override;
  void OnReceiveRedirect(platform::net::RedirectInfo redirect_info,
                         platform::net::URLResponseHead head) override;
  void OnUploadProgress(int64_t current_position, int64_t total_size,
                        platform::base::OnceClosure ack) override;
  void OnComplete(platform::net::URLLoaderCompletionStatus status) override;

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  ScriptUrlLoader(NetRequestHost::FactoryForUrl factory_source,
                  platform::net::ResourceRequest request, uint32_t load_options);

  void Start();
  bool loading() const { return loader_.is_bound(); }
  void OnClientDisconnected();
  // Reads the next chunk and emits it, or watches the pipe when it has
  // nothing yet.
  void ReadBody();
  v8::Local<v8::Value> ResponseToV8(v8::Isolate* isolate,
                                    const platform::net::URLResponseHead& head);
  void Resume(uint64_t start_id);
  // The end of one start: the completion has come and the body is read.
  void MaybeFinish();
  void End();
  void ReleaseLoop();
  void OnAuthRequired(const platform::net::AuthChallengeInfo& info,
                      platform::net::NetworkObserver::AuthCallback callback);

  NetRequestHost::FactoryForUrl factory_source_;
  const uint32_t load_options_;
  platform::net::ResourceRequest request_;
  // The request's URLs: the first, then each redirect's (whichever start
  // followed it), never reset by a restart.
  std::vector<platform::base::Url> redirect_chain_;
  NetRequestHost::SharedFactory factory_;
  platform::ipc::Remote<platform::net::URLLoader> loader_;
  platform::ipc::Receiver<platform::net::URLLoaderClient> client_receiver_{this};
  // Counts the starts, so a resume function of an earlier one does nothing.
  uint64_t start_id_ = 0;
  platform::ipc::DataPipeConsumerHandle body_;
  std::unique_ptr<platform::ipc::HandleWatcher> body_watcher_;
  bool body_done_ = true;
  bool waiting_for_resume_ = false;
  // Set while the body pipe's wake-up runs.
  bool in_watch_callback_ = false;
  uint64_t bytes_received_ = 0;
  std::optional<platform::net::URLLoaderCompletionStatus> completion_;
  bool holds_loop_ = false;
  v8::Global<v8::Object> self_pin_;
  v8::Global<v8::Object> upload_pin_;
  friend class ChunkedUploadWriter;
  platform::base::WeakPtrFactory<ScriptUrlLoader> weak_factory_{this};
};

// Whether `method` may stand in a request line (an RFC 9110 token).
bool IsValidRequestMethod(std::string_view method);

}  // namespace brivanel
