/*
 * Decides who is calling from a renderer, runs extension functions for that caller, and carries
 * events and messages between script contexts. A context registers itself first; its record in
 * contexts_ then holds its extension and listeners, and events and channels find their targets
 * there. Each record is keyed by process, frame, world and document serial, so a navigation makes
 * it stale; stale records are dropped when a lookup or a walk meets them, or when the frame
 * reports its document gone. Channels in channels_ link one opener to its receivers until either
 * side is gone.
 */
#include "browser/extensions/extension_function_dispatcher.h"

#include <cstdio>
#include <tuple>
#include <utility>

#include "browser/api/page/web_page.h"
#include "browser/extensions/api/scripting/scripting_names.h"
#include "browser/extensions/extension_api_names.h"
#include "browser/extensions/extension_background_hosts.h"
#include "browser/extensions/extension_host_client.h"
#include "browser/extensions/extension_messaging_delegate.h"
#include "browser/extensions/extension_page_observer.h"
#include "browser/extensions/session_extension_system.h"
#include "browser/extensions/user_script_manager.h"
#include "platform/base/json.h"
#include "platform/base/strings.h"
#include "platform/content/frame_tree.h"
#include "platform/content/frame_interfaces.h"
#include "platform/content/names.h"
#include "platform/content/render_process_host.h"
#include "platform/content/web_contents.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/names.h"
#include "platform/net/url_match_pattern.h"

namespace brivanel {

namespace base = platform::base;
using platform::content::ExtensionCallOutcome;
using platform::content::RenderFrameHost;
using platform::content::WebContents;
using platform::extensions::Extension;
using platform::extensions::ExtensionFunctionRegistry;
using platform::extensions::FunctionCaller;
using platform::extensions::ResponseValue;

namespace {

// The lowest world id of content-script worlds; worlds below it (but the
// main world) are the runtime's own.
constexpr int32_t kFirstContentScriptWorldId = 1048576;
constexpr int32_t kMainWorldId = 0;
constexpr int32_t kServiceWorkerWorldId = kWireServiceWorkerWorldId;
// IdentifyCaller refuses the ids below the first content-script world except the main and the
// worker world. The worker's id must therefore lie strictly between the two bounds, or it would be
// taken for another kind of world.
static_assert(kServiceWorkerWorldId > kMainWorldId && kServiceWorkerWorldId < kFirstContentScriptWorldId);

// What a content script may call: messaging goes its own road; of the
// functions, only what concerns the extension's own data.
constexpr std::string_view kContentScriptFunctions[] = {
    kApiGetManifestFunction,   kApiStorageGetFunction,   kApiStorageSetFunction,
    kApiStorageRemoveFunction, kApiStorageClearFunction, kApiStorageBytesInUseFunction,
};

bool IsExtensionUrl(const base::Url& url) {
  return url.is_valid() && url.SchemeIs(platform::content::kExtensionScheme);
}

std::string ToJson(const base::Value::List& list) {
  std::string json;
  base::JSONWriter::Write(list, &json);
  return json;
}

// Gives null for a null frame, a frame without contents or a session without an extension system,
// so callers need only this one test before they use the frame.
SessionExtensionSystem* SystemOf(RenderFrameHost* frame) {
  WebContents* contents = frame ? frame->GetWebContents() : nullptr;
  return contents ? SessionExtensionSystem::Get(contents->GetBrowserContext()) : nullptr;
}

// The default check of a content-script world's claim: the extension may
// inject scripts itself, or one of its declared content scripts matches
// the frame's document (an about: document by its origin).
bool MayHaveContentScripts(RenderFrameHost* frame, const Extension& extension) {
  const base::Value::Dict& manifest = extension.manifest();
  // With the scripting permission the extension may inject at run time, so its declared patterns
  // are not consulted.
  if (extension.HasPermission(kScriptingPermission)) return true;
  const base::Value::List* scripts = manifest.FindList(platform::extensions::kContentScriptsKey);
  if (!scripts) return false;
  base::Url url = frame->GetLastCommittedURL();
  if (url.SchemeIs("about")) url = frame->GetLastCommittedOriginURL();
  if (!url.is_valid()) return false;
  for (const base::Value& script : *scripts) {
    const base::Value::Dict* entry = script.GetIfDict();
    const base::Value::List* matches = entry ? entry->FindList(platform::extensions::kMatchesKey) : nullptr;
    if (!matches) continue;
    for (const base::Value& pattern : *matches) {
      // Entries of the wrong type and patterns that do not parse are passed over; one bad pattern
      // does not stop a later one from matching. Only http, https and file patterns are accepted.
      if (!pattern.is_string()) continue;
      platform::net::UrlMatchPattern parsed(platform::net::UrlMatchPattern::kSchemeHttp |
                                            platform::net::UrlMatchPattern::kSchemeHttps |
                                            platform::net::UrlMatchPattern::kSchemeFile);
      if (parsed.Parse(pattern.GetString()) == platform::net::UrlMatchPattern::ParseResult::kSuccess &&
          parsed.MatchesUrl(url))
        return true;
    }
  }
  return false;
}

}  // namespace

// Created on first use and never deleted, so the router callbacks, which call Get() again when an
// event comes, have an object to reach for the life of the process.
ExtensionFunctionDispatcher* ExtensionFunctionDispatcher::Get() {
  static ExtensionFunctionDispatcher* dispatcher = new ExtensionFunctionDispatcher();
  return dispatcher;
}

ExtensionFunctionDispatcher::ExtensionFunctionDispatcher() = default;
ExtensionFunctionDispatcher::~ExtensionFunctionDispatcher() = default;

bool ExtensionFunctionDispatcher::IsContentScriptFunction(const std::string& name) {
  for (std::string_view allowed : kContentScriptFunctions) {
    if (name == allowed) return true;
  }
  return false;
}

// ---- Who calls ---------------------------------------------------------------

CallerKind ExtensionFunctionDispatcher::IdentifyCaller(
    RenderFrameHost* frame, int32_t world_id, std::shared_ptr<const Extension>* extension) {
  SessionExtensionSystem* system = SystemOf(frame);
  // SystemOf has already ruled out a null frame, so the order of the two tests matters. The
  // extension output is written only on the paths that return a real caller kind.
  if (!system || !frame->IsRenderFrameLive()) return CallerKind::kNone;
  if (world_id == kServiceWorkerWorldId) {
    // Only the hidden page that hosts a worker background speaks for the
    // worker; the extension is that page's, never one the renderer names.
    std::shared_ptr<const Extension> host;
    // Asks the same question for the main world of this frame. A child frame or an ordinary
    // extension page fails the first test, and a background page without a worker in its manifest
    // fails the second.
    if (IdentifyCaller(frame, kMainWorldId, &host) != CallerKind::kBackgroundPage ||
        ExtensionBackgroundHosts::BackgroundWorkerPath(*host).empty())
      return CallerKind::kNone;
    *extension = std::move(host);
    return CallerKind::kServiceWorker;
  }
  if (world_id == kMainWorldId) {
    // An extension's own document, in a process of that extension's site
    // (never an ordinary site's renderer that merely shows an extension
    // frame inside a page).
    const base::Url& url = frame->GetLastCommittedURL();
    if (!IsExtensionUrl(url)) return CallerKind::kNone;
    // The host of an extension URL is the extension's id, and only an extension enabled in this
    // session is found.
    std::shared_ptr<const Extension> found = system->registry()->GetEnabled(url.host());
    if (!found) return CallerKind::kNone;
    const std::string site = std::string(platform::content::kExtensionScheme) + "://" + found->id();
    if (frame->GetProcess()->site() != site) return CallerKind::kNone;
    *extension = std::move(found);
    WebContents* contents = frame->GetWebContents();
    // Only the top frame of a background view is the background page; a frame nested in it counts
    // as an ordinary extension page.
    return contents->GetExtensionViewType() == WebContents::kExtensionViewTypeBackgroundPage &&
                   !frame->GetParent()
               ? CallerKind::kBackgroundPage
               : CallerKind::kExtensionPage;
  }
  if (world_id < kFirstContentScriptWorldId) return CallerKind::kNone;
  // A content-script world is known only by the record RegisterContext made after its checks, so a
  // call that comes before the context message is refused.
  ScriptContext* context = FindContext(EndpointOf(frame, world_id));
  if (!context || context->kind != CallerKind::kContentScript) return CallerKind::kNone;
  // Looked up again on each call: an extension that has since been disabled loses its access even
  // though its record is still there.
  std::shared_ptr<const Extension> found = system->registry()->GetEnabled(context->extension_id);
  if (!found) return CallerKind::kNone;
  *extension = std::move(found);
  return CallerKind::kContentScript;
}

// Describes the caller to the function. Without an extension even a worker caller is described by
// its frame, since the script URL comes from the extension's manifest.
FunctionCaller ExtensionFunctionDispatcher::CallerOf(RenderFrameHost* frame, CallerKind kind,
                                                     const Extension* extension) {
  FunctionCaller caller;
  WebContents* contents = frame->GetWebContents();
  caller.context = contents ? contents->GetBrowserContext() : nullptr;
  caller.process_id = frame->GetProcess()->GetID();
  if (kind == CallerKind::kServiceWorker && extension) {
    // A worker has no frame, tab or document of its own.
    caller.is_service_worker = true;
    caller.url = extension->GetResourceUrl(ExtensionBackgroundHosts::BackgroundWorkerPath(*extension));
    return caller;
  }
  caller.frame_routing_id = frame->GetRoutingID();
  WebPage* page = contents ? WebPage::FromContents(contents) : nullptr;
  const bool background =
      contents && contents->GetExtensionViewType() == WebContents::kExtensionViewTypeBackgroundPage;
  // A tab id is the id of the frame's page; -1 stands for no tab, which is what background views
  // and contents without a page get. SenderOf relies on the sign.
  caller.tab_id = page && !background ? page->GetId() : -1;
  caller.frame_id = FrameIdOf(frame);
  caller.document_id = DocumentIdOf(frame);
  caller.url = frame->GetLastCommittedURL().spec();
  return caller;
}

// The id joins process, routing id and document serial, such as 7-3-12. The longest possible text
// is 11 + 1 + 11 + 1 + 20 = 44 characters, which fits the buffer and stays under the limit of 60
// in FrameOfDocumentId.
std::string ExtensionFunctionDispatcher::DocumentIdOf(RenderFrameHost* frame) {
  char text[64];
  std::snprintf(text, sizeof(text), "%d-%d-%llu", frame->GetProcess()->GetID(),
                frame->GetRoutingID(),
                static_cast<unsigned long long>(frame->GetDocumentSerial()));
  return text;
}

// The main frame is 0 whatever its tree node id; a child frame goes by its node id.
int ExtensionFunctionDispatcher::FrameIdOf(RenderFrameHost* frame) {
  return frame->GetParent() ? frame->GetFrameTreeNodeId() : 0;
}

RenderFrameHost* ExtensionFunctionDispatcher::FrameOfDocumentId(const std::string& document_id) {
  int process_id = 0, routing_id = 0;
  unsigned long long serial = 0;
  char rest = 0;
  // The trailing character read catches leftovers: 7-3-12 fills three fields and passes, while
  // 7-3-12x fills four and is refused. The length limit keeps overlong text away from the parser.
  if (document_id.size() > 60 ||
      std::sscanf(document_id.c_str(), "%d-%d-%llu%c", &process_id, &routing_id, &serial, &rest) != 3)
    return nullptr;
  RenderFrameHost* frame = RenderFrameHost::FromID(process_id, routing_id);
  // The frame may have moved on to another document since the id was given out. An id with serial
  // 12 finds nothing once the frame is at 13, and serial 0 is never accepted.
  if (!frame || frame->GetDocumentSerial() != serial || serial == 0) return nullptr;
  // The parser also takes spellings such as 07-3-12 or one with a leading space. Writing the id
  // anew and comparing leaves exactly one valid text per document.
  if (DocumentIdOf(frame) != document_id) return nullptr;
  return frame;
}

// ---- Calls -----------------------------------------------------------------

void ExtensionFunctionDispatcher::HandleRequest(RenderFrameHost* frame, int32_t world_id,
                                                std::string name, std::string arguments,
                                                RequestCallback callback) {
  std::shared_ptr<const Extension> extension;
  const CallerKind kind = IdentifyCaller(frame, world_id, &extension);
  // Access is settled before the name is looked up, so a caller without access gets the same error
  // for a known and an unknown function. Each refusal in this method runs the callback once and
  // returns.
  if (kind == CallerKind::kNone ||
      (kind == CallerKind::kContentScript && !IsContentScriptFunction(name))) {
    std::move(callback).Run(ExtensionCallOutcome::kError, {}, std::string(kApiNoApiAccessError));
    return;
  }
  const ExtensionFunctionRegistry& registry = ExtensionFunctionRegistry::GetInstance();
  const ExtensionFunctionRegistry::Entry* entry = registry.Find(name);
  std::shared_ptr<platform::extensions::ExtensionFunction> function =
      entry ? registry.Create(name) : nullptr;
  if (!function) {
    std::move(callback).Run(ExtensionCallOutcome::kError, {},
                            base::StringPrintf(std::string(kApiUnknownFunctionErrorFormat).c_str(),
                                               name.c_str()));
    return;
  }
  std::optional<base::Value> parsed = base::JSONReader::ReadValue(arguments);
  // The arguments are parsed even when the function has no schema, because SetUp takes them as a
  // list. A JSON object or a bare value is answered as bad arguments.
  if (!parsed || !parsed->is_list()) {
    std::move(callback).Run(ExtensionCallOutcome::kBadArguments, {},
                            std::string(kApiArgumentsNotListError));
    return;
  }
  if (!entry->parameters_schema.empty()) {
    // The schema check reads the raw JSON text, not the parsed value, and its own message becomes
    // the error the caller sees.
    if (std::optional<std::string> error =
            platform::extensions::CheckAgainstSchema(entry->parameters_schema, arguments)) {
      std::move(callback).Run(ExtensionCallOutcome::kBadArguments, {}, std::move(*error));
      return;
    }
  }
  FunctionCaller caller = CallerOf(frame, kind, extension.get());
  // The answer goes back only while the caller's document is the one that
  // called; the IPC drops it when the renderer is gone.
  auto respond = [](RequestCallback callback, const ResponseValue& value) {
    switch (value.kind) {
      // A function that returns nothing still succeeds: the caller gets an empty result list and
      // no error.
      case ResponseValue::Kind::kNoResult:
        std::move(callback).Run(ExtensionCallOutcome::kResults, "[]", {});
        break;
      case ResponseValue::Kind::kResults:
        std::move(callback).Run(ExtensionCallOutcome::kResults, ToJson(value.results), {});
        break;
      case ResponseValue::Kind::kError:
        std::move(callback).Run(ExtensionCallOutcome::kError, {}, value.error);
        break;
      case ResponseValue::Kind::kBadArguments:
        std::move(callback).Run(ExtensionCallOutcome::kBadArguments, {}, value.error);
        break;
    }
  };
  // The function object's callback is copyable; the IPC's is not.
  auto shared = std::make_shared<RequestCallback>(std::move(callback));
  // The function takes over the name, the arguments, the extension and the caller, so none of them
  // may be used here after this call. It gets its own share of the extension, which stays alive
  // while the function holds it.
  function->SetUp(std::move(name), std::move(*parsed->GetIfList()), std::move(extension),
                  std::move(caller), [shared, respond](const ResponseValue& value) {
                    // The first answer moves the callback out of the shared slot, and the test
                    // drops a later one, so the IPC is answered at most once.
                    if (*shared) respond(std::move(*shared), value);
                  });
  function->Start();
}

// ---- Script contexts and messages -----------------------------------------------

ExtensionFunctionDispatcher::Endpoint ExtensionFunctionDispatcher::EndpointOf(
    RenderFrameHost* frame, int32_t world_id) {
  // The document serial makes the address good for one document only. The same frame and world
  // after a navigation give a different endpoint.
  return Endpoint{frame->GetProcess()->GetID(), frame->GetRoutingID(), world_id,
                  frame->GetDocumentSerial()};
}

// Finds the frame by its ids and then compares the serial, so an endpoint kept from an earlier
// document yields null although its frame still lives. Code that sends to a stored endpoint relies
// on this.
RenderFrameHost* ExtensionFunctionDispatcher::LiveFrame(const Endpoint& endpoint) {
  RenderFrameHost* frame = RenderFrameHost::FromID(endpoint.process_id, endpoint.routing_id);
  if (!frame || !frame->IsRenderFrameLive() ||
      frame->GetDocumentSerial() != endpoint.document_serial)
    return nullptr;
  return frame;
}

ExtensionFunctionDispatcher::ScriptContext* ExtensionFunctionDispatcher::FindContext(
    const Endpoint& endpoint) {
  auto it = contexts_.find(endpoint);
  if (it == contexts_.end()) return nullptr;
  // A record found under this key may belong to an earlier document. It is erased on sight, so the
  // world has to register again before it counts. The returned pointer holds only until contexts_
  // drops the entry.
  if (!it->first.SameWorld(endpoint) || !LiveFrame(it->first)) {
    contexts_.erase(it);
    return nullptr;
  }
  return &it->second;
}

// Delivery is best effort: a message to an ended frame, a replaced document or a renderer that is
// gone is dropped without a word to the caller, and nothing is queued for later.
void ExtensionFunctionDispatcher::Send(const Endpoint& endpoint,
                                       const base::Value::Dict& message) {
  RenderFrameHost* frame = LiveFrame(endpoint);
  platform::content::Renderer* renderer = frame ? platform::content::LiveRenderer(frame) : nullptr;
  if (!renderer) return;
  std::string json;
  if (!base::JSONWriter::Write(message, &json)) return;
  renderer->ExtensionMessage(endpoint.routing_id, endpoint.world_id, std::move(json));
}

// Sorts a renderer's message by its type. Text that is not a JSON object, a missing type and an
// unknown type are ignored without an answer; the handlers check the sender and the fields
// themselves.
void ExtensionFunctionDispatcher::HandleMessage(RenderFrameHost* frame, int32_t world_id,
                                                std::string message) {
  std::optional<base::Value::Dict> parsed = base::JSONReader::ReadDict(message);
  if (!parsed) return;
  const std::string* type = parsed->FindString(kWireTypeKey);
  if (!type) return;
  if (*type == kWireContextMessage) {
    RegisterContext(frame, world_id, *parsed);
  } else if (*type == kWireAddListenerMessage) {
    UpdateListener(frame, world_id, *parsed, true);
  } else if (*type == kWireRemoveListenerMessage) {
    UpdateListener(frame, world_id, *parsed, false);
  } else if (*type == kWireOpenChannelMessage) {
    OpenChannel(frame, world_id, *parsed);
  } else if (*type == kWirePostMessage) {
    PostPortMessage(frame, world_id, *parsed);
  } else if (*type == kWireClosePortMessage) {
    ClosePort(frame, world_id, *parsed);
  }
}

// Records what a script world is before it can listen or, for a content script, call. A claim that
// fails a check leaves no record and gets no answer, so later messages from that world find no
// context.
void ExtensionFunctionDispatcher::RegisterContext(RenderFrameHost* frame, int32_t world_id,
                                                  const base::Value::Dict& message) {
  SessionExtensionSystem* system = SystemOf(frame);
  if (!system) return;
  ScriptContext record;
  record.browser_context = frame->GetWebContents()->GetBrowserContext();
  if (world_id == kMainWorldId || world_id == kServiceWorkerWorldId) {
    // The main world is the extension's whose document it shows, whatever
    // the renderer says; so is the worker its background page hosts.
    std::shared_ptr<const Extension> extension;
    // The extension id comes from the browser's own view of the frame; an id in the message is not
    // read for these worlds.
    record.kind = IdentifyCaller(frame, world_id, &extension);
    if (record.kind == CallerKind::kNone) return;
    record.extension_id = extension->id();
  } else if (world_id >= kFirstContentScriptWorldId) {
    // A content-script world names its extension; believed only when the
    // extension is enabled here and its scripts may be in this frame.
    const std::string* id = message.FindString(kWireExtensionIdKey);
    if (!id) return;
    std::shared_ptr<const Extension> extension = system->registry()->GetEnabled(*id);
    if (!extension) return;
    // The browser gives each extension its world: another's is not believed.
    if (world_id != ContentScriptWorldIdFor(*id)) return;
    // A check that was set from outside replaces the default one entirely; the manifest's patterns
    // then count only if that check looks at them.
    const bool allowed =
        injection_check_ ? injection_check_(frame, *extension) : MayHaveContentScripts(frame, *extension);
    if (!allowed) return;
    // One world is one extension's for the life of its document.
    if (ScriptContext* existing = FindContext(EndpointOf(frame, world_id))) {
      // A second registration of the same live world may not switch to another extension; the
      // first record stays as it was.
      if (existing->extension_id != *id) return;
    }
    record.kind = CallerKind::kContentScript;
    record.extension_id = *id;
  } else {
    return;
  }
  Endpoint endpoint = EndpointOf(frame, world_id);
  // Emplace does not replace an entry that is already there, so the old one goes first.
  // Registering again thus starts with an empty listener set, and the context has to add its
  // listeners anew.
  contexts_.erase(endpoint);
  contexts_.emplace(endpoint, std::move(record));
}

void ExtensionFunctionDispatcher::UpdateListener(RenderFrameHost* frame, int32_t world_id,
                                                 const base::Value::Dict& message, bool add) {
  ScriptContext* context = FindContext(EndpointOf(frame, world_id));
  const std::string* name = message.FindString(kApiEventNameKey);
  // A world without a live record cannot listen. Event names must have 1 to 256 bytes; others are
  // ignored.
  if (!context || !name || name->empty() || name->size() > 256) return;
  if (add) {
    // A context holds at most 1000 names, and the next new one is not added. Adding a name twice
    // changes nothing, and one removal then takes it away.
    if (context->listeners.size() < 1000) context->listeners.insert(*name);
    HookRouter(context->browser_context, *name);
  } else {
    context->listeners.erase(*name);
  }
}

void ExtensionFunctionDispatcher::HookRouter(platform::content::BrowserContext* context,
                                             const std::string& event_name) {
  std::set<std::string>& hooked = hooked_[context];
  // Each session hooks an event name once, however many contexts listen for it; a second hook
  // would deliver the event twice. Removing a listener does not unhook the name: DispatchEvent
  // then finds no target and sends nothing.
  if (!hooked.insert(event_name).second) return;
  platform::extensions::EventRouter* router = ExtensionEventRouterService::Get(context);
  if (!router) return;
  // Events broadcast on the session's router reach every listening
  // context of the session.
  router->AddListener(event_name,
                      base::BindRepeating(
                          [](platform::content::BrowserContext* context,
                             const platform::extensions::Event& event) {
                            ExtensionFunctionDispatcher::Get()->DispatchEvent(context, {}, event.name,
                                                                              event.args);
                          },
                          context));
}

// Sends an event to the contexts of one session that listen for it. An empty extension id, as the
// router hook passes, means the listeners of all its extensions, content scripts among them; a
// given id narrows it to that one.
void ExtensionFunctionDispatcher::DispatchEvent(platform::content::BrowserContext* context,
                                                const std::string& extension_id,
                                                const std::string& event_name,
                                                const base::Value::List& args) {
  // The targets are copied out first, so the walk that erases stale records is over before the
  // first message is sent.
  std::vector<Endpoint> targets;
  for (auto it = contexts_.begin(); it != contexts_.end();) {
    if (!LiveFrame(it->first)) {
      it = contexts_.erase(it);
      continue;
    }
    const ScriptContext& c = it->second;
    if (c.browser_context == context && (extension_id.empty() || c.extension_id == extension_id) &&
        c.listeners.count(event_name))
      targets.push_back(it->first);
    ++it;
  }
  base::Value::Dict message;
  message.Set(kWireTypeKey, std::string(kWireEventMessage));
  message.Set(kApiEventNameKey, event_name);
  message.Set(kApiArgumentsKey, args.Clone());
  for (const Endpoint& target : targets) Send(target, message);
}

// Answers for one extension in one session. It skips stale records but leaves them in place,
// unlike the walks that clean up as they go.
bool ExtensionFunctionDispatcher::HasListener(platform::content::BrowserContext* context,
                                              const std::string& extension_id,
                                              const std::string& event_name) {
  for (auto& [endpoint, c] : contexts_) {
    if (c.browser_context == context && c.extension_id == extension_id &&
        c.listeners.count(event_name) && LiveFrame(endpoint))
      return true;
  }
  return false;
}

// Sends the current extension list to each live frame of the session that has an extension page,
// background or worker context. Content-script contexts are left out.
void ExtensionFunctionDispatcher::OnExtensionsChanged(platform::content::BrowserContext* context) {
  std::set<std::pair<int, int>> sent;
  for (auto it = contexts_.begin(); it != contexts_.end();) {
    RenderFrameHost* frame = LiveFrame(it->first);
    if (!frame) {
      it = contexts_.erase(it);
      continue;
    }
    const ScriptContext& c = it->second;
    // A frame can have several records: a background page may be there once for its main world and
    // once for its worker. The set of process and routing ids lets the list go to each frame once.
    if (c.browser_context == context && c.kind != CallerKind::kContentScript &&
        sent.insert({it->first.process_id, it->first.routing_id}).second) {
      if (platform::content::Renderer* renderer = platform::content::LiveRenderer(frame))
        renderer->ExtensionList(frame->GetRoutingID(),
                                ExtensionPageObserver::ExtensionListFor(frame->GetWebContents(), frame));
    }
    ++it;
  }
}

void ExtensionFunctionDispatcher::OnFrameDocumentGone(int process_id, int routing_id,
                                                      bool frame_ending) {
  RenderFrameHost* frame = RenderFrameHost::FromID(process_id, routing_id);
  // When the whole frame ends, every record of it goes. Otherwise only those of older documents
  // do: with the frame now at serial 6, an endpoint of serial 5 is gone and one of serial 6 stays.
  const auto gone = [&](const Endpoint& e) {
    return e.process_id == process_id && e.routing_id == routing_id &&
           (frame_ending || !frame || !frame->IsRenderFrameLive() ||
            frame->GetDocumentSerial() != e.document_serial);
  };
  for (auto it = contexts_.begin(); it != contexts_.end();) {
    if (gone(it->first))
      it = contexts_.erase(it);
    else
      ++it;
  }
  // The ids are gathered first because CloseChannel erases from channels_, which would upset the
  // loop over it.
  std::vector<int> closing;
  for (auto& [id, channel] : channels_) {
    if (gone(channel.opener)) {
      closing.push_back(id);
      continue;
    }
    // Losing one receiver of several leaves the channel open for the rest; it closes when the
    // opener or the last receiver has gone.
    std::erase_if(channel.receivers, gone);
    if (channel.receivers.empty()) closing.push_back(id);
  }
  // No end is left out of the notice. The ends whose document is gone are passed over by Send, so
  // the ones still alive hear of it.
  for (int id : closing) CloseChannel(id, nullptr);
}

// ---- Messaging -------------------------------------------------------------

base::Value::Dict ExtensionFunctionDispatcher::SenderOf(RenderFrameHost* frame,
                                                        const std::string& extension_id,
                                                        CallerKind kind) {
  base::Value::Dict sender;
  sender.Set(kApiSenderIdKey, extension_id);
  sender.Set(kApiSenderOriginKey, frame->GetLastCommittedOrigin());
  if (kind == CallerKind::kServiceWorker) {
    std::shared_ptr<const Extension> extension;
    // The worker is confirmed again to get its extension, whose manifest gives the script URL. A
    // worker sender carries no frame, document or tab; if it is no longer confirmed, the sender is
    // described by its frame below.
    if (IdentifyCaller(frame, kServiceWorkerWorldId, &extension) == CallerKind::kServiceWorker) {
      sender.Set(kApiSenderUrlKey, CallerOf(frame, kind, extension.get()).url);
      return sender;
    }
  }
  sender.Set(kApiSenderUrlKey, frame->GetLastCommittedURL().spec());
  const FunctionCaller caller = CallerOf(frame);
  sender.Set(kApiSenderFrameIdKey, caller.frame_id);
  sender.Set(kApiSenderDocumentIdKey, caller.document_id);
  // A tab is a page of its own, not the extension's background.
  if (caller.tab_id >= 0 && kind != CallerKind::kBackgroundPage) {
    if (std::optional<base::Value::Dict> tab =
            ExtensionApiClient::Get()->GetMessagingDelegate()->GetTabInformation(frame->GetWebContents()))
      sender.Set(kApiSenderTabKey, std::move(*tab));
  }
  return sender;
}

// Finds the content scripts of one extension that listen for the event in a tab. The delegate
// turns tab, frame and document id into a starting frame and says whether its child frames count
// too; no target means an empty list.
std::vector<ExtensionFunctionDispatcher::Endpoint> ExtensionFunctionDispatcher::TabReceivers(
    const std::string& extension_id, int tab_id, int frame_id, const std::string& document_id,
    const std::string& event_name) {
  std::vector<Endpoint> receivers;
  ExtensionMessagingDelegate* delegate = ExtensionApiClient::Get()->GetMessagingDelegate();
  WebContents* contents = delegate->GetWebContentsByTabId(tab_id);
  std::optional<ExtensionMessagingDelegate::TabReceiver> target =
      delegate->GetReceiverForTab(contents, frame_id, document_id);
  if (!target) return receivers;
  std::vector<RenderFrameHost*> frames;
  if (target->include_children) {
    target->frame->ForEachRenderFrameHost(
        base::BindRepeating([](std::vector<RenderFrameHost*>* out, RenderFrameHost* f) {
          out->push_back(f);
        }, &frames));
  } else {
    frames.push_back(target->frame);
  }
  for (RenderFrameHost* frame : frames) {
    if (!frame || !frame->IsRenderFrameLive()) continue;
    const int process_id = frame->GetProcess()->GetID();
    for (auto& [endpoint, c] : contexts_) {
      // Matching the serial as well keeps out records of an earlier document in the same frame.
      // One frame can add more than one receiver if several of its worlds fit.
      if (endpoint.process_id == process_id && endpoint.routing_id == frame->GetRoutingID() &&
          endpoint.document_serial == frame->GetDocumentSerial() &&
          c.kind == CallerKind::kContentScript && c.extension_id == extension_id &&
          c.listeners.count(event_name))
        receivers.push_back(endpoint);
    }
  }
  return receivers;
}

// Opens a channel for a single message or a lasting connection. The opener is answered under its
// request id, with a channel id and the number of receivers or with an error.
void ExtensionFunctionDispatcher::OpenChannel(RenderFrameHost* frame, int32_t world_id,
                                              const base::Value::Dict& message) {
  const Endpoint opener = EndpointOf(frame, world_id);
  std::optional<int> request_id = message.FindInt(kApiRequestIdKey);
  // Without a request id the opener could not match an answer to its call, so nothing is sent.
  if (!request_id) return;
  const bool one_shot = message.FindBool(kApiOneShotKey).value_or(false);
  // The event name decides who receives: a one-shot message reaches contexts listening for
  // messages, a port those listening for connections. Listening for one does not bring the other.
  const std::string event_name(one_shot ? kWireMessageEvent : kWireConnectEvent);
  base::Value::Dict reply;
  reply.Set(kWireTypeKey, std::string(kWireChannelOpenedMessage));
  reply.Set(kApiRequestIdKey, *request_id);
  std::shared_ptr<const Extension> extension;
  const CallerKind kind = IdentifyCaller(frame, world_id, &extension);
  if (kind == CallerKind::kNone) {
    reply.Set(kApiChannelErrorKey, std::string(kApiNoApiAccessError));
    Send(opener, reply);
    return;
  }
  // Messages stay inside the extension: another extension's id reaches no
  // one.
  const std::string* target_id = message.FindString(kWireExtensionIdKey);
  std::vector<Endpoint> receivers;
  std::optional<int> tab_id = message.FindInt(kApiTargetTabKey);
  // Another extension's id leaves the list empty, so the opener gets the same no-receiver error as
  // when nobody listens. No id at all means its own extension.
  if (target_id && *target_id != extension->id()) {
    // none
  } else if (tab_id) {
    // Tab messages are the extension's own pages' to send.
    if (kind == CallerKind::kContentScript) {
      reply.Set(kApiChannelErrorKey, std::string(kApiNoApiAccessError));
      Send(opener, reply);
      return;
    }
    const std::string* document_id = message.FindString(kApiTargetDocumentKey);
    // Content scripts hear tab messages as the runtime's own events.
    receivers = TabReceivers(extension->id(), *tab_id, message.FindInt(kApiTargetFrameKey).value_or(-1),
                             document_id ? *document_id : std::string(), event_name);
  } else {
    // The extension's own pages and background, but the sender itself.
    for (auto it = contexts_.begin(); it != contexts_.end();) {
      if (!LiveFrame(it->first)) {
        it = contexts_.erase(it);
        continue;
      }
      const ScriptContext& c = it->second;
      // The session is compared too, since contexts_ holds the contexts of all sessions and the
      // same extension may be enabled in more than one.
      if (c.extension_id == extension->id() && c.kind != CallerKind::kContentScript &&
          c.browser_context == frame->GetWebContents()->GetBrowserContext() &&
          c.listeners.count(event_name) && !it->first.SameWorld(opener))
        receivers.push_back(it->first);
      ++it;
    }
  }
  if (receivers.empty()) {
    reply.Set(kApiChannelErrorKey, std::string(kApiNoReceiverError));
    Send(opener, reply);
    return;
  }
  // The channel is stored before anything is sent, so a message or a close that comes back finds
  // it.
  const int channel_id = next_channel_id_++;
  Channel channel{opener, receivers, extension->id(), one_shot};
  channels_.emplace(channel_id, channel);
  reply.Set(kApiChannelIdKey, channel_id);
  reply.Set(kApiReceiversKey, static_cast<int>(receivers.size()));
  // The opener hears its channel id before any receiver is told of the connection, so the id is
  // sent ahead of whatever a receiver may answer.
  Send(opener, reply);

  base::Value::Dict connect;
  connect.Set(kWireTypeKey, std::string(kWireConnectMessage));
  connect.Set(kApiChannelIdKey, channel_id);
  connect.Set(kApiOneShotKey, one_shot);
  // A channel name is cut to 1024 bytes. The body is passed on only if the opener sent one with
  // the request.
  if (const std::string* name = message.FindString(kApiChannelNameKey))
    connect.Set(kApiChannelNameKey, name->substr(0, 1024));
  if (const base::Value* body = message.Find(kApiPortMessageKey)) connect.Set(kApiPortMessageKey, body->Clone());
  connect.Set(kApiSenderKey, SenderOf(frame, extension->id(), kind));
  for (const Endpoint& receiver : receivers) Send(receiver, connect);
}

// Passes a message on across an open channel. A missing id or body and a channel that has already
// closed are ignored without an error to the sender.
void ExtensionFunctionDispatcher::PostPortMessage(RenderFrameHost* frame, int32_t world_id,
                                                  const base::Value::Dict& message) {
  std::optional<int> channel_id = message.FindInt(kApiChannelIdKey);
  const base::Value* body = message.Find(kApiPortMessageKey);
  if (!channel_id || !body) return;
  auto it = channels_.find(*channel_id);
  if (it == channels_.end()) return;
  const Endpoint from = EndpointOf(frame, world_id);
  Channel& channel = it->second;
  base::Value::Dict out;
  out.Set(kWireTypeKey, std::string(kWirePostMessage));
  out.Set(kApiChannelIdKey, *channel_id);
  out.Set(kApiPortMessageKey, body->Clone());
  // Only the channel's own ends speak on it.
  if (channel.opener.SameWorld(from)) {
    // The opener's message goes to all receivers, while a receiver's goes to the opener alone, so
    // receivers never hear each other.
    for (const Endpoint& receiver : channel.receivers) Send(receiver, out);
    return;
  }
  bool is_receiver = false;
  for (const Endpoint& receiver : channel.receivers) is_receiver |= receiver.SameWorld(from);
  // Channel ids are handed out by counting up, so knowing one proves nothing; a world that is
  // neither end is ignored.
  if (!is_receiver) return;
  Send(channel.opener, out);
  // A one-shot message takes its first answer and ends.
  if (channel.one_shot) CloseChannel(*channel_id, &channel.opener);
}

void ExtensionFunctionDispatcher::ClosePort(RenderFrameHost* frame, int32_t world_id,
                                            const base::Value::Dict& message) {
  std::optional<int> channel_id = message.FindInt(kApiChannelIdKey);
  if (!channel_id) return;
  auto it = channels_.find(*channel_id);
  if (it == channels_.end()) return;
  const Endpoint from = EndpointOf(frame, world_id);
  Channel& channel = it->second;
  if (channel.opener.SameWorld(from)) {
    // The opener's close ends the channel for everyone; the opener asked for it and gets no notice
    // back.
    CloseChannel(*channel_id, &from);
    return;
  }
  auto& receivers = channel.receivers;
  const size_t before = receivers.size();
  std::erase_if(receivers, [&](const Endpoint& r) { return r.SameWorld(from); });
  // An unchanged count means the sender was no end of this channel, and nothing happens.
  if (receivers.size() == before) return;
  // With three receivers the first two closes only shorten the list; the third empties it, and
  // only then is the opener told.
  if (receivers.empty()) CloseChannel(*channel_id, nullptr);
}

// Ends a channel and tells its remaining ends. An id that is no longer there is ignored, so
// closing twice sends no second notice.
void ExtensionFunctionDispatcher::CloseChannel(int channel_id, const Endpoint* except) {
  auto it = channels_.find(channel_id);
  if (it == channels_.end()) return;
  // Taken out of the map before the notices go, so the channel can no longer be found by its id
  // while they are sent.
  Channel channel = std::move(it->second);
  channels_.erase(it);
  base::Value::Dict out;
  out.Set(kWireTypeKey, std::string(kWireClosePortMessage));
  out.Set(kApiChannelIdKey, channel_id);
  if (!except || !channel.opener.SameWorld(*except)) Send(channel.opener, out);
  for (const Endpoint& receiver : channel.receivers) {
    if (!except || !receiver.SameWorld(*except)) Send(receiver, out);
  }
}

}  // namespace brivanel
