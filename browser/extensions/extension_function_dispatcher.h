// The browser's end of every frame's extension API: calls of extension
// functions, the script contexts that listen for events, and messaging
// (one-shot messages with an answer, and ports). Who calls is decided from
// what the browser knows of the frame -- its committed URL, its process and
// the content scripts injected there -- never from what the renderer says.
// One per browser process. UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/values.h"
#include "platform/content/extension_frame_handler.h"
#include "platform/extensions/extension_function.h"

namespace platform::content {
class BrowserContext;
class RenderFrameHost;
class WebContents;
}  // namespace platform::content
namespace platform::extensions {
class Extension;
}

namespace brivanel {

// What kind of script context calls, as the browser decides it.
enum class CallerKind : int {
  kNone = 0,
  kExtensionPage = 1,
  kBackgroundPage = 2,
  // A version-3 background worker, hosted by its extension's background
  // page and speaking under the worker's world of that page.
  kServiceWorker = 3,
  kContentScript = 4,
};

class ExtensionFunctionDispatcher : public platform::content::ExtensionFrameHandler {
 public:
  // Whether a content-script world of `extension_id` may exist in the
  // frame (its scripts match there, or were injected by the extension).
  using InjectionCheck = std::function<bool(platform::content::RenderFrameHost* frame,
                                            const platform::extensions::Extension& extension)>;

  // The process's dispatcher, made on first use.
  static ExtensionFunctionDispatcher* Get();

  ExtensionFunctionDispatcher();
  ~ExtensionFunctionDispatcher() override;
  ExtensionFunctionDispatcher(const ExtensionFunctionDispatcher&) = delete;
  ExtensionFunctionDispatcher& operator=(const ExtensionFunctionDispatcher&) = delete;

  // ExtensionFrameHandler:
  void HandleRequest(platform::content::RenderFrameHost* frame, int32_t world_id, std::string name,
                     std::string arguments, RequestCallback callback) override;
  void HandleMessage(platform::content::RenderFrameHost* frame, int32_t world_id,
                     std::string message) override;

  // Who a world of the frame is: the extension and the kind, or kNone.
  CallerKind IdentifyCaller(platform::content::RenderFrameHost* frame, int32_t world_id,
                            std::shared_ptr<const platform::extensions::Extension>* extension);
  // The caller record of a frame (tab and frame ids, document id, URL);
  // of its background worker when `kind` says so (no frame, no tab, the
  // worker script's URL).
  static platform::extensions::FunctionCaller CallerOf(
      platform::content::RenderFrameHost* frame, CallerKind kind = CallerKind::kNone,
      const platform::extensions::Extension* extension = nullptr);
  // A document's id as messaging names it: unique while the frame shows
  // that document; parsed back by FrameOfDocumentId.
  static std::string DocumentIdOf(platform::content::RenderFrameHost* frame);
  // A frame's id as extensions see it: 0 for a main frame, else its node's.
  static int FrameIdOf(platform::content::RenderFrameHost* frame);
  static platform::content::RenderFrameHost* FrameOfDocumentId(const std::string& document_id);

  // The event for every listening context of `extension_id` (every
  // extension's when empty) in `context`.
  void DispatchEvent(platform::content::BrowserContext* context, const std::string& extension_id,
                     const std::string& event_name, const platform::base::Value::List& args);
  bool HasListener(platform::content::BrowserContext* context, const std::string& extension_id,
                   const std::string& event_name);
  // The session's extensions changed: each of its extension pages'
  // renderers gets the new list (never a web page's renderer).
  void OnExtensionsChanged(platform::content::BrowserContext* context);
  // A frame's document went: the channels its worlds held close (their
  // other ends hear it), and its contexts are forgotten. Ends of a
  // document still shown stay.
  // With `frame_ending` every end of the frame goes.
  void OnFrameDocumentGone(int process_id, int routing_id, bool frame_ending = false);

  // Replaces the default check (the extension declares content scripts or
  // may inject them).
  void SetInjectionCheck(InjectionCheck check) { injection_check_ = std::move(check); }

  // The functions a content script may call (the rest need the
  // extension's own pages).
  static bool IsContentScriptFunction(const std::string& name);

 private:
  struct Endpoint {
    int process_id = 0;
    int routing_id = 0;
    int world_id = 0;
    uint64_t document_serial = 0;
    bool operator<(const Endpoint& o) const {
      return std::tie(process_id, routing_id, world_id) <
             std::tie(o.process_id, o.routing_id, o.world_id);
    }
    bool SameWorld(const Endpoint& o) const {
      return process_id == o.process_id && routing_id == o.routing_id && world_id == o.world_id &&
             document_serial == o.document_serial;
    }
  };
  struct ScriptContext {
    std::string extension_id;
    CallerKind kind = CallerKind::kNone;
    platform::content::BrowserContext* browser_context = nullptr;
    std::set<std::string> listeners;
  };
  struct Channel {
    Endpoint opener;
    std::vector<Endpoint> receivers;
    std::string extension_id;
    bool one_shot = false;
  };

  static Endpoint EndpointOf(platform::content::RenderFrameHost* frame, int32_t world_id);
  // The frame of a live endpoint whose document is still the same; null
  // otherwise.
  static platform::content::RenderFrameHost* LiveFrame(const Endpoint& endpoint);
  // The context record of a live endpoint (stale ones are dropped).
  ScriptContext* FindContext(const Endpoint& endpoint);
  void Send(const Endpoint& endpoint, const platform::base::Value::Dict& message);

  void RegisterContext(platform::content::RenderFrameHost* frame, int32_t world_id,
                       const platform::base::Value::Dict& message);
  void UpdateListener(platform::content::RenderFrameHost* frame, int32_t world_id,
                      const platform::base::Value::Dict& message, bool add);
  void OpenChannel(platform::content::RenderFrameHost* frame, int32_t world_id,
                   const platform::base::Value::Dict& message);
  void PostPortMessage(platform::content::RenderFrameHost* frame, int32_t world_id,
                       const platform::base::Value::Dict& message);
  void ClosePort(platform::content::RenderFrameHost* frame, int32_t world_id,
                 const platform::base::Value::Dict& message);
  void CloseChannel(int channel_id, const Endpoint* except);
  // The receivers of a tab message: content-script worlds of the
  // extension in the tab's frames the target names.
  std::vector<Endpoint> TabReceivers(const std::string& extension_id, int tab_id, int frame_id,
                                     const std::string& document_id, const std::string& event_name);
  platform::base::Value::Dict SenderOf(platform::content::RenderFrameHost* frame,
                                       const std::string& extension_id, CallerKind kind);
  void HookRouter(platform::content::BrowserContext* context, const std::string& event_name);

  std::map<Endpoint, ScriptContext> contexts_;
  std::map<int, Channel> channels_;
  int next_channel_id_ = 1;
  // Event names already heard from each context's event router.
  std::map<platform::content::BrowserContext*, std::set<std::string>> hooked_;
  InjectionCheck injection_check_;
};

}  // namespace brivanel
