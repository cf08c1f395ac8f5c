/*
 * Carries a frame's preconnect hints from its pipe to the application. BindForFrame registers a
 * binder on the frame; for a pipe that arrives, the binder makes a NetworkHintsReceiver and wraps
 * it in a HintsPipe. The wrapper splits the URL into scheme, host and port, and the receiver
 * checks these, rebuilds the origin and emits the session's event. A hint that fails a check is
 * dropped without an error to the renderer.
 */
#include "browser/net/network_hints_receiver.h"

#include <algorithm>

#include "browser/api/session/session.h"
#include "browser/api/session/session_names.h"
#include "browser/session_context.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/script_scopes.h"
#include "platform/base/url.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/ipc/self_owned_receiver.h"
#include "platform/net/network_interfaces.h"

namespace brivanel {

std::unique_ptr<NetworkHintsReceiver> NetworkHintsReceiver::Create(
    platform::content::RenderFrameHost* frame) {
  if (!frame) return nullptr;
  // A frame without a process still gets a receiver, with process id -1 and a null context.
  platform::content::RenderProcessHost* process = frame->GetProcess();
  return std::make_unique<NetworkHintsReceiver>(
      process ? process->GetID() : -1, frame->GetRoutingID(),
      process ? static_cast<SessionContext*>(process->GetBrowserContext()) : nullptr);
}

NetworkHintsReceiver::NetworkHintsReceiver(int process_id, int routing_id, SessionContext* context)
    : process_id_(process_id), routing_id_(routing_id), context_(context) {}

NetworkHintsReceiver::~NetworkHintsReceiver() { context_ = nullptr; }

bool NetworkHintsReceiver::Preconnect(const std::string& scheme, const std::string& host, int port,
                                      bool allow_credentials) {
  Session* session = Session::FromBrowserContext(context_);
  if (!session) return false;
  // A renderer's triple is believed only as an http(s) origin with a host
  // and a port a socket can have.
  if ((scheme != "http" && scheme != "https") || host.empty() || port < 1 || port > 65535)
    return false;
  // These characters would change what the joined text below parses to: in "a@b" the host would
  // become b, and '/', '?' or '#' would end the host early. Non-ASCII bytes are refused too, so an
  // international name must arrive in its ASCII form.
  if (std::any_of(host.begin(), host.end(), [](unsigned char c) {
        return c <= ' ' || c == '/' || c == '\\' || c == '@' || c == '?' || c == '#' || c >= 0x7f;
      }))
    return false;
  platform::base::Url origin(scheme + "://" + host + ":" + std::to_string(port) + "/");
  if (!origin.is_valid()) return false;
  std::string text = origin.scheme() + "://" + origin.host();
  if (!origin.port().empty()) text += ":" + origin.port();
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  IsolateLockScope lock(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  if (!session->GetWrapper(isolate).ToLocal(&wrapper)) return false;
  v8::Local<v8::Context> context;
  if (!wrapper->GetCreationContext().ToLocal(&context)) return false;
  // Emit runs script, so the context that the session's object was created in is entered first.
  v8::Context::Scope context_scope(context);
  session->Emit(kPreconnectEvent, text, allow_credentials);
  return true;
}

namespace {

// One frame's hints pipe, answered by its receiver; owned by the pipe.
class HintsPipe : public platform::net::NetworkHintsHandler {
 public:
  explicit HintsPipe(std::unique_ptr<NetworkHintsReceiver> receiver)
      : receiver_(std::move(receiver)) {}

  void Preconnect(platform::base::Url url, bool allow_credentials) override {
    // A URL that names no port gets its scheme's default: 443 for https, 80 for anything else. A
    // scheme such as ftp therefore passes here with 80 and is dropped by the receiver's scheme
    // check.
    const int port = url.port().empty() ? (url.SchemeIs("https") ? 443 : 80) : std::stoi(url.port());
    receiver_->Preconnect(url.scheme(), url.host(), port, allow_credentials);
  }

 private:
  std::unique_ptr<NetworkHintsReceiver> receiver_;
};

}  // namespace

void NetworkHintsReceiver::BindForFrame(platform::content::RenderFrameHost* frame) {
  if (!frame) return;
  frame->AddInterfaceBinder(
      std::string(platform::net::NetworkHintsHandler::kName),
      platform::base::BindRepeating(
          [](platform::content::RenderFrameHost* frame, platform::ipc::PipeHandle pipe) {
            if (std::unique_ptr<NetworkHintsReceiver> receiver = NetworkHintsReceiver::Create(frame)) {
              platform::ipc::MakeSelfOwnedReceiver(
                  std::make_unique<HintsPipe>(std::move(receiver)),
                  platform::ipc::PendingReceiver<platform::net::NetworkHintsHandler>(std::move(pipe)));
            }
          },
          frame));
}

}  // namespace brivanel
