// A page's debugger object: the application's protocol client of the
// page's agent host. Commands go out as JSON text, each with the next id
// and a promise that the reply of that id settles; every other message
// reaches script as a message event. When the host goes away (a detach,
// the page's end) the commands still waiting are rejected, in id order,
// before one detach event. Browser main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include <v8-forward.h>

#include "common/bindings/pending_promise.h"
#include "common/bindings/script_event.h"
#include "platform/base/weak_ptr.h"
#include "platform/binding/wrappable.h"
#include "platform/content/devtools_agent_host.h"

namespace platform::binding {
class ScriptArguments;
}

namespace platform::content {
class WebContents;
}

namespace brivanel {

class Debugger : public platform::binding::PlatformWrappable<Debugger>,
                 public EventSourceMixin<Debugger>,
                 public platform::content::DevToolsAgentHostClient {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  // The object's wrapper; empty when none can be made. `contents` may be
  // null (a page without a platform page of its own): attach then fails.
  static v8::MaybeLocal<v8::Object> Create(v8::Isolate* isolate,
                                           platform::content::WebContents* contents);

  const char* GetTypeName() override;

  void Attach(platform::binding::ScriptArguments* args);
  bool IsAttached();
  void Detach();
  v8::Local<v8::Promise> SendCommand(platform::binding::ScriptArguments* args);

  // DevToolsAgentHostClient
  void DispatchProtocolMessage(platform::content::DevToolsAgentHost* host,
                               std::string_view message) override;
  void AgentHostClosed(platform::content::DevToolsAgentHost* host) override;

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  explicit Debugger(platform::content::WebContents* contents);
  ~Debugger() override;

  void HandleAgentHostGone();

  platform::base::WeakPtr<platform::content::WebContents> contents_;
  std::shared_ptr<platform::content::DevToolsAgentHost> agent_host_;
  std::map<int32_t, PendingPromise> pending_;
  int32_t last_id_ = 0;
};

}  // namespace brivanel
