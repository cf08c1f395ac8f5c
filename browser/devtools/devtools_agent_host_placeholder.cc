// Until the pages' agent hosts exist: no page is inspectable.
#include "platform/content/devtools_agent_host.h"

namespace platform::content {
// Empty, as no method here keeps state.
class DevToolsAgentHost::Impl {};
// With null here, DevToolsEmbedder::AttachToAgentHost leaves its agent_host_ empty; the front end
// still opens, but its protocol messages have no receiver.
std::shared_ptr<DevToolsAgentHost> DevToolsAgentHost::GetOrCreateFor(WebContents*) { return nullptr; }
std::shared_ptr<DevToolsAgentHost> DevToolsAgentHost::GetForId(std::string_view) { return nullptr; }
std::vector<std::shared_ptr<DevToolsAgentHost>> DevToolsAgentHost::GetOrCreateAll() { return {}; }
DevToolsAgentHost::~DevToolsAgentHost() = default;
// The result is a reference, so the empty id has to be a static that outlives the call.
const std::string& DevToolsAgentHost::GetId() const { static std::string id; return id; }
std::string DevToolsAgentHost::GetType() const { return {}; }
std::string DevToolsAgentHost::GetTitle() const { return {}; }
std::string DevToolsAgentHost::GetURL() const { return {}; }
WebContents* DevToolsAgentHost::GetWebContents() const { return nullptr; }
// False means refused: a caller must not keep the host as attached, and AttachToAgentHost drops
// it.
bool DevToolsAgentHost::AttachClient(DevToolsAgentHostClient*) { return false; }
bool DevToolsAgentHost::DetachClient(DevToolsAgentHostClient*) { return false; }
bool DevToolsAgentHost::DispatchProtocolMessage(DevToolsAgentHostClient*, std::string_view) { return false; }
bool DevToolsAgentHost::IsAttached() const { return false; }
void DevToolsAgentHost::ForceDetachAllClients() {}
}  // namespace platform::content
