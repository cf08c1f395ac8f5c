#include "browser/devtools/devtools_endpoints.h"

#include <map>
#include <optional>
#include <utility>

#include <v8.h>

#include "browser/devtools/remote_debugging_names.h"
#include "common/application_identity.h"
#include "common/node/names.h"
#include "platform/base/json.h"
#include "platform/base/task_runner.h"
#include "platform/base/unguessable_token.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/devtools_agent_host.h"
#include "platform/content/devtools_manager_delegate.h"
#include "platform/content/names.h"

namespace brivanel {
namespace {

using platform::base::Value;
using platform::content::DevToolsAgentHost;
using platform::content::DevToolsAgentHostClient;
namespace names = platform::content;

std::string Serialize(Value::Dict dict) {
  std::string json;
  platform::base::JSONWriter::Write(dict, &json);
  return json;
}

// An error answer; `id` absent when the command had none usable.
std::string ErrorMessage(std::optional<int> id, int code, std::string message) {
  Value::Dict error;
  error.Set(names::kDevToolsCodeKey, code);
  error.Set(names::kDevToolsMessageKey, std::move(message));
  Value::Dict reply;
  if (id) reply.Set(names::kDevToolsIdKey, *id);
  reply.Set(names::kDevToolsErrorKey, std::move(error));
  return Serialize(std::move(reply));
}

std::string ResultMessage(int id, Value::Dict result) {
  Value::Dict reply;
  reply.Set(names::kDevToolsIdKey, id);
  reply.Set(names::kDevToolsResultKey, std::move(result));
  return Serialize(std::move(reply));
}

std::string EventMessage(std::string_view method, Value::Dict params) {
  Value::Dict event;
  event.Set(names::kDevToolsMethodKey, std::string(method));
  event.Set(names::kDevToolsParamsKey, std::move(params));
  return Serialize(std::move(event));
}

// A message of the host's (a JSON object, which the host makes) with the
// session's id added, without parsing what may be a large answer.
std::string WithSessionId(std::string_view message, const std::string& session_id) {
  // With the id AB, {"id":1} becomes {"sessionId":"AB","id":1} and {} becomes {"sessionId":"AB"}.
  // The first non-blank character after the brace decides this, since a comma before the closing
  // brace would be invalid JSON. Text without a brace comes back unchanged.
  size_t open = message.find('{');
  if (open == std::string_view::npos) return std::string(message);
  size_t next = message.find_first_not_of(" \t\r\n", open + 1);
  const bool empty = next != std::string_view::npos && message[next] == '}';
  std::string out;
  // The fixed text added around the id is at most 15 characters, so 20 spares the appends a
  // reallocation.
  out.reserve(message.size() + session_id.size() + 20);
  out.append(message.substr(0, open + 1));
  out += "\"sessionId\":\"";
  out += session_id;  // our own hex token: nothing to escape
  out += empty ? "\"" : "\",";
  out.append(message.substr(open + 1));
  return out;
}

// The attached flag is the host's state at the moment of the call, so AttachToTarget, which calls
// this before it attaches, has to set the flag itself.
Value::Dict TargetInfo(DevToolsAgentHost& host) {
  Value::Dict info;
  info.Set("targetId", host.GetId());
  info.Set("type", host.GetType());
  info.Set("title", host.GetTitle());
  info.Set("url", host.GetURL());
  info.Set("attached", host.IsAttached());
  info.Set("canAccessOpener", false);
  return info;
}

// A socket to one page: the host's messages go to the transport as they
// are.
class PageEndpoint final : public DevToolsEndpoint, public DevToolsAgentHostClient {
 public:
  PageEndpoint(std::shared_ptr<DevToolsAgentHost> host, DevToolsTransport transport)
      : host_(std::move(host)), transport_(std::move(transport)) {}
  ~PageEndpoint() override {
    if (host_) host_->DetachClient(this);
  }

  bool Attach() { return host_->AttachClient(this); }

  void HandleMessage(std::string_view message) override {
    if (host_) host_->DispatchProtocolMessage(this, message);
  }
  void DispatchProtocolMessage(DevToolsAgentHost*, std::string_view message) override {
    transport_.send(std::string(message));
  }
  void AgentHostClosed(DevToolsAgentHost*) override {
    // Dropped before the transport is told to close: messages that still arrive from the client
    // are then ignored, and the destructor does not detach from a host that has ended.
    host_.reset();
    transport_.close();
  }

 private:
  std::shared_ptr<DevToolsAgentHost> host_;
  DevToolsTransport transport_;
};

class BrowserEndpoint final : public DevToolsEndpoint,
                              public platform::content::DevToolsServerClient {
 public:
  BrowserEndpoint(DevToolsTransport transport,
                  std::shared_ptr<platform::content::DevToolsManagerDelegate> delegate)
      : transport_(std::move(transport)), delegate_(std::move(delegate)) {}
  ~BrowserEndpoint() override = default;  // sessions detach as they go

  void HandleMessage(std::string_view message) override;
  // DevToolsServerClient: the delegate's own answers.
  void SendProtocolMessage(std::string message) override { transport_.send(std::move(message)); }

 private:
  // A browser-level command the delegate left to the endpoint: its id and
  // method are checked.
  void HandleBrowserCommand(Value::Dict command);

  // One flat session: a page's host, its messages marked with the id.
  class Session final : public DevToolsAgentHostClient {
   public:
    Session(BrowserEndpoint* owner, std::string id, std::shared_ptr<DevToolsAgentHost> host)
        : owner_(owner), id_(std::move(id)), host_(std::move(host)) {}
    ~Session() override {
      if (host_) host_->DetachClient(this);
    }
    bool Attach() { return host_->AttachClient(this); }
    void Dispatch(std::string_view message) {
      if (host_) host_->DispatchProtocolMessage(this, message);
    }
    void DispatchProtocolMessage(DevToolsAgentHost*, std::string_view message) override {
      owner_->transport_.send(WithSessionId(message, id_));
    }
    void AgentHostClosed(DevToolsAgentHost*) override {
      host_.reset();
      owner_->SessionClosed(id_);
    }
    const std::string& target_id() const { return target_id_; }
    void set_target_id(std::string id) { target_id_ = std::move(id); }

   private:
    BrowserEndpoint* const owner_;
    const std::string id_;
    // Kept apart from the host because the detached event needs it after host_ has been reset.
    std::string target_id_;
    std::shared_ptr<DevToolsAgentHost> host_;
  };

  void Reply(int id, Value::Dict result) { transport_.send(ResultMessage(id, std::move(result))); }
  void Fail(int id, int code, std::string_view text) {
    transport_.send(ErrorMessage(id, code, std::string(text)));
  }
  void AttachToTarget(int id, const Value::Dict* params);
  void DetachFromTarget(int id, const Value::Dict* params);
  void SessionClosed(const std::string& session_id);
  void SendDetached(const std::string& session_id, const std::string& target_id) {
    Value::Dict params;
    params.Set("sessionId", session_id);
    params.Set("targetId", target_id);
    transport_.send(EventMessage(kTargetDetachedEvent, std::move(params)));
  }

  DevToolsTransport transport_;
  const std::shared_ptr<platform::content::DevToolsManagerDelegate> delegate_;
  std::map<std::string, std::unique_ptr<Session>, std::less<>> sessions_;
  platform::base::WeakPtrFactory<BrowserEndpoint> weak_factory_{this};
};

void BrowserEndpoint::HandleMessage(std::string_view message) {
  std::optional<Value::Dict> command = platform::base::JSONReader::ReadDict(message);
  if (!command) {
    transport_.send(ErrorMessage(std::nullopt, names::kDevToolsParseErrorCode,
                                 std::string(names::kDevToolsParseErrorText)));
    return;
  }
  std::optional<int> id = command->FindInt(names::kDevToolsIdKey);
  const std::string* method = command->FindString(names::kDevToolsMethodKey);
  if (!id || !method) {
    transport_.send(ErrorMessage(id, names::kDevToolsInvalidRequestCode,
                                 std::string(names::kDevToolsInvalidRequestText)));
    return;
  }

  if (const Value* session_value = command->Find(names::kDevToolsSessionIdKey)) {
    const std::string* session_id = session_value->GetIfString();
    auto it = session_id ? sessions_.find(*session_id) : sessions_.end();
    if (it == sessions_.end())
      return Fail(*id, names::kDevToolsServerErrorCode, names::kDevToolsNoSessionText);
    // The page's host sees the command as a socket of its own would send it.
    command->Remove(names::kDevToolsSessionIdKey);
    it->second->Dispatch(Serialize(std::move(*command)));
    return;
  }

  if (!delegate_) return HandleBrowserCommand(std::move(*command));
  delegate_->HandleCommand(this, std::move(*command),
                           platform::base::BindOnce(
                               [](platform::base::WeakPtr<BrowserEndpoint> self, Value::Dict command) {
                                 if (self) self->HandleBrowserCommand(std::move(command));
                               },
                               weak_factory_.GetWeakPtr()));
}

void BrowserEndpoint::HandleBrowserCommand(Value::Dict command) {
  // The delegate hands back what it was given; checked again all the same.
  std::optional<int> id = command.FindInt(names::kDevToolsIdKey);
  const std::string* method = command.FindString(names::kDevToolsMethodKey);
  if (!id || !method) return;
  const Value::Dict* params = command.FindDict(names::kDevToolsParamsKey);
  if (*method == kBrowserGetVersionMethod) {
    DevToolsVersion version = GetDevToolsVersion();
    Value::Dict result;
    result.Set("protocolVersion", std::string(kProtocolVersion));
    result.Set("product", version.product);
    result.Set("revision", std::string());
    result.Set("userAgent", version.user_agent);
    result.Set("jsVersion", version.v8_version);
    return Reply(*id, std::move(result));
  }
  if (*method == names::kDevToolsTargetGetTargets) {
    Value::List infos;
    for (const std::shared_ptr<DevToolsAgentHost>& host : DevToolsAgentHost::GetOrCreateAll())
      infos.Append(TargetInfo(*host));
    Value::Dict result;
    result.Set(names::kDevToolsTargetInfosKey, std::move(infos));
    return Reply(*id, std::move(result));
  }
  if (*method == kTargetAttachMethod) return AttachToTarget(*id, params);
  if (*method == kTargetDetachMethod) return DetachFromTarget(*id, params);
  Fail(*id, names::kDevToolsMethodNotFoundCode,
       "'" + *method + std::string(names::kDevToolsMethodNotFoundSuffix));
}

// Answers a success with two messages: the attached event first, then the reply, both carrying the
// new session id. The target is checked before the flat flag, so an unknown target without the
// flag is reported as an unknown target.
void BrowserEndpoint::AttachToTarget(int id, const Value::Dict* params) {
  const std::string* target_id = params ? params->FindString("targetId") : nullptr;
  std::shared_ptr<DevToolsAgentHost> host =
      target_id ? DevToolsAgentHost::GetForId(*target_id) : nullptr;
  // Missing parameters also end here, because they leave the target id and so the host null; below
  // this line `params` can be dereferenced.
  if (!host) return Fail(id, names::kDevToolsInvalidParamsCode, kNoSuchTargetError);
  // Only the flat form: every session's messages on this one connection.
  if (params->FindBool("flatten") != std::optional<bool>(true))
    return Fail(id, names::kDevToolsInvalidParamsCode, kOnlyFlatSessionsError);
  std::string session_id = platform::base::UnguessableToken::Create().ToString();
  auto session = std::make_unique<Session>(this, session_id, host);
  session->set_target_id(host->GetId());
  Value::Dict info = TargetInfo(*host);
  if (!session->Attach()) return Fail(id, names::kDevToolsInvalidParamsCode, kNoSuchTargetError);
  info.Set("attached", true);
  // Only a session whose host accepted it enters the map. A refused one is destroyed on the return
  // above, and the client never learns its id.
  sessions_.emplace(session_id, std::move(session));
  Value::Dict event;
  event.Set("sessionId", session_id);
  event.Set("targetInfo", std::move(info));
  event.Set("waitingForDebugger", false);
  transport_.send(EventMessage(kTargetAttachedEvent, std::move(event)));
  Value::Dict result;
  result.Set("sessionId", session_id);
  Reply(id, std::move(result));
}

void BrowserEndpoint::DetachFromTarget(int id, const Value::Dict* params) {
  const std::string* session_id = params ? params->FindString("sessionId") : nullptr;
  auto it = session_id ? sessions_.find(*session_id) : sessions_.end();
  if (it == sessions_.end())
    return Fail(id, names::kDevToolsServerErrorCode, names::kDevToolsNoSessionText);
  // Both strings are copied because the erase destroys the session and its key, and the event
  // still needs them.
  std::string key = it->first;
  std::string target = it->second->target_id();
  // Destroying the session detaches it from its host, so the client hears of the detachment only
  // after it has happened.
  sessions_.erase(it);
  SendDetached(key, target);
  Reply(id, Value::Dict());
}

// Reached from inside a call by the host on the session, with `session_id` referring to the
// session's own string. Deleting the session here would leave both the running call and that
// reference dangling.
void BrowserEndpoint::SessionClosed(const std::string& session_id) {
  auto it = sessions_.find(session_id);
  if (it == sessions_.end()) return;
  std::string target = it->second->target_id();
  // The host is done with the session: it goes after the host's call.
  std::unique_ptr<Session> gone = std::move(it->second);
  sessions_.erase(it);
  // The session may outlive this endpoint until the task runs. That works because its destructor
  // uses only host_, which is already null, and not the pointer to its owner.
  platform::base::SingleThreadTaskRunner::GetCurrentDefault()->DeleteSoon(FROM_HERE, std::move(gone));
  SendDetached(session_id, target);
}

}  // namespace

std::unique_ptr<DevToolsEndpoint> CreatePageEndpoint(std::shared_ptr<DevToolsAgentHost> host,
                                                     DevToolsTransport transport) {
  // Null means that there is no host or that the host refused the client. The caller gets no
  // endpoint in either case, and the transport's close function is not called from here.
  if (!host) return nullptr;
  auto endpoint = std::make_unique<PageEndpoint>(std::move(host), std::move(transport));
  if (!endpoint->Attach()) return nullptr;
  return endpoint;
}

std::unique_ptr<DevToolsEndpoint> CreateBrowserEndpoint(
    DevToolsTransport transport,
    std::shared_ptr<platform::content::DevToolsManagerDelegate> delegate) {
  return std::make_unique<BrowserEndpoint>(std::move(transport), std::move(delegate));
}

DevToolsVersion GetDevToolsVersion() {
  DevToolsVersion version;
  version.product = std::string(kProductName) + "/" + std::string(kRuntimeVersion);
  version.user_agent = GetApplicationUserAgent();
  version.v8_version = v8::V8::GetVersion();
  return version;
}

// The ids are the hosts' own, the same ones that the browser endpoint lists as targetId and
// accepts for attaching.
Value::List DescribeTargetsForHttp(std::string_view host_and_port) {
  Value::List list;
  for (const std::shared_ptr<DevToolsAgentHost>& host : DevToolsAgentHost::GetOrCreateAll()) {
    Value::Dict entry;
    entry.Set("description", std::string());
    entry.Set("id", host->GetId());
    entry.Set("type", host->GetType());
    entry.Set("title", host->GetTitle());
    entry.Set("url", host->GetURL());
    std::string socket = "ws://";
    // Inserted as given between the scheme and the path, so it must already have the form of a
    // URL's authority, such as localhost:9222.
    socket += host_and_port;
    socket += kPageSocketPrefix;
    socket += host->GetId();
    entry.Set("webSocketDebuggerUrl", std::move(socket));
    list.Append(std::move(entry));
  }
  return list;
}

}  // namespace brivanel
