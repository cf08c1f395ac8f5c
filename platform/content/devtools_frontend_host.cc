/*
 * Delivers messages from a front end's renderer to the embedder's handler. RenderProcessHost
 * resolves the routing id to a frame, and OnMessageFromFrame checks that frame, looks up its host
 * by process and routing id and runs the handler with the parsed dictionary. Hosts enter the
 * shared map in their constructor and leave it in their destructor.
 */
#include "platform/content/devtools_frontend_host.h"

#include <map>
#include <utility>

#include "platform/base/json.h"
#include "platform/base/strings.h"
#include "platform/content/frame_tree.h"
#include "platform/content/names.h"
#include "platform/content/render_process_host.h"

namespace platform::content {
namespace {

// The pointers are not owned; each host removes its own entry when destroyed.
std::map<std::pair<int, int>, DevToolsFrontendHost*>& Hosts() {
  static auto* hosts = new std::map<std::pair<int, int>, DevToolsFrontendHost*>();
  return *hosts;
}

}  // namespace

std::unique_ptr<DevToolsFrontendHost> DevToolsFrontendHost::Create(RenderFrameHost* frame,
                                                                   HandleMessageCallback handler) {
  if (!frame || frame->GetParent() || !frame->GetProcess()) return nullptr;
  return std::unique_ptr<DevToolsFrontendHost>(new DevToolsFrontendHost(
      frame->GetProcess()->GetID(), frame->GetRoutingID(), std::move(handler)));
}

DevToolsFrontendHost::DevToolsFrontendHost(int process_id, int routing_id,
                                           HandleMessageCallback handler)
    : process_id_(process_id), routing_id_(routing_id), handler_(std::move(handler)) {
  // A second host for the same frame takes over the entry, and the first then hears nothing more.
  Hosts()[{process_id_, routing_id_}] = this;
}

DevToolsFrontendHost::~DevToolsFrontendHost() {
  auto it = Hosts().find({process_id_, routing_id_});
  // Erases only its own entry: if host B replaced host A, destroying A leaves B registered.
  if (it != Hosts().end() && it->second == this) Hosts().erase(it);
}

bool DevToolsFrontendHost::IsFrontEndUrl(const base::Url& url) {
  // A URL that carries a port is refused even when scheme and host match.
  return url.is_valid() && url.SchemeIs(kDevToolsScheme) &&
         base::EqualsCaseInsensitiveASCII(url.host(), kDevToolsFrontEndHost) && url.port().empty();
}

void DevToolsFrontendHost::OnMessageFromFrame(RenderFrameHost* frame, std::string_view message) {
  if (!frame || frame->GetParent() || !frame->GetProcess()) return;
  // Checked for every message, since the host stays registered when its frame navigates elsewhere.
  if (!IsFrontEndUrl(frame->GetLastCommittedURL())) return;
  auto it = Hosts().find({frame->GetProcess()->GetID(), frame->GetRoutingID()});
  if (it == Hosts().end()) return;
  std::optional<base::Value::Dict> dict = base::JSONReader::ReadDict(message);
  if (!dict) return;
  // The handler may destroy this host: it runs on a copy.
  HandleMessageCallback handler = it->second->handler_;
  handler.Run(std::move(*dict));
}

}  // namespace platform::content

namespace platform::content {

void RenderProcessHost::DevToolsFrontEndMessage(int32_t routing_id, std::string message) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return;
  // What the frame is now decides, not what its renderer believes: a
  // document that navigated away from the front end sends in vain.
  DevToolsFrontendHost::OnMessageFromFrame(frame, message);
}

}  // namespace platform::content
