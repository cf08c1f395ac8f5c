/*
 * Lets test script steer and query the network service. Trusted roots, client identities, host
 * rules and restarts go straight to the service host, while the other hooks first resolve a
 * session and work on its default storage partition or that partition's network context. Queries
 * hand script a promise at once and settle it later, from a callback or from a client object at
 * the end of an interface pipe. A hook that finds no partition or context, or can't read an
 * argument it needs, returns early and gives script no promise.
 */
#include "browser/test_hooks/network_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <v8.h>

#include "browser/session_context.h"
#include "browser/test_hooks/network_test_hook_names.h"
#include "browser/test_hooks/session_test_hooks.h"
#include "common/bindings/module_function.h"
#include "common/bindings/pending_promise.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/content/browser_context.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/network_interfaces.h"
#include "platform/net/service/network_service.h"

namespace brivanel {
namespace {

using platform::binding::ScriptArguments;
namespace net = platform::net;

// Takes the session from the front of the arguments, so it has to run before the caller reads the
// options that follow. A session left out or undefined is replaced by an empty string, so both are
// looked up in the same way. Null when no session or partition is found.
platform::content::StoragePartition* PartitionOf(ScriptArguments* args) {
  v8::Local<v8::Value> session;
  if (!args->TakeNext(&session) || session->IsUndefined())
    session = v8::String::Empty(args->isolate());
  SessionContext* context =
      SessionFromHookArgument(args->isolate(), session, v8::Undefined(args->isolate()));
  return context ? context->GetDefaultStoragePartition() : nullptr;
}

// The number under `key` of `options`, or `fallback`.
double NumberOf(v8::Isolate* isolate, v8::Local<v8::Object> options, std::string_view key,
                double fallback) {
  v8::Local<v8::Value> value;
  if (!options->Get(isolate->GetCurrentContext(), platform::binding::ConvertToV8(isolate, std::string(key)))
           .ToLocal(&value) ||
      !value->IsNumber()) {
    // Reached when the read fails, the key is absent or the value has another type. Nothing is
    // converted: a latency given as the string "50" yields the fallback.
    return fallback;
  }
  return value.As<v8::Number>()->Value();
}

// As forgiving as NumberOf: a failed read or a value that isn't a string gives an empty text.
std::string TextOf(v8::Isolate* isolate, v8::Local<v8::Object> options, std::string_view key) {
  v8::Local<v8::Value> value;
  std::string text;
  if (options->Get(isolate->GetCurrentContext(), platform::binding::ConvertToV8(isolate, std::string(key)))
          .ToLocal(&value) &&
      value->IsString()) {
    platform::binding::ConvertFromV8(isolate, value, &text);
  }
  return text;
}

// Builds a new config on each call, so an option left out doesn't keep its earlier value: a text
// becomes empty and the mode becomes 0.
void SetProxy(ScriptArguments* args) {
  platform::content::StoragePartition* partition = PartitionOf(args);
  v8::Local<v8::Object> options;
  if (!partition || !args->GetNext(&options)) return;
  v8::Isolate* isolate = args->isolate();
  net::ProxyConfig config;
  const int mode = static_cast<int>(NumberOf(isolate, options, kNetProxyModeKey, 0));
  // Checked before the cast to the enum. kSystem serves as the highest mode, so a mode numbered
  // above it would be refused until this bound is moved.
  if (mode < 0 || mode > static_cast<int>(net::ProxyConfig::Mode::kSystem)) return;
  config.mode = static_cast<net::ProxyConfig::Mode>(mode);
  config.proxy_rules = TextOf(isolate, options, kNetProxyRulesKey);
  config.bypass_rules = TextOf(isolate, options, kNetProxyBypassKey);
  config.pac_url = TextOf(isolate, options, kNetProxyPacUrlKey);
  // A nonzero number makes the script mandatory; an absent key counts as 0.
  config.pac_mandatory = NumberOf(isolate, options, kNetProxyMandatoryKey, 0) != 0;
  if (net::ProxyConfigClient* client = partition->GetProxyConfigClient())
    client->OnProxyConfigUpdated(std::move(config));
}

void SetSslConfig(ScriptArguments* args) {
  platform::content::StoragePartition* partition = PartitionOf(args);
  v8::Local<v8::Object> options;
  if (!partition || !args->GetNext(&options)) return;
  v8::Isolate* isolate = args->isolate();
  net::SslConfig config;
  config.version_min = static_cast<uint16_t>(NumberOf(isolate, options, kNetSslMinKey, net::kTlsVersion12));
  config.version_max = static_cast<uint16_t>(NumberOf(isolate, options, kNetSslMaxKey, net::kTlsVersion13));
  v8::Local<v8::Value> disabled;
  if (options->Get(isolate->GetCurrentContext(),
                   platform::binding::ConvertToV8(isolate, std::string(kNetSslDisabledKey)))
          .ToLocal(&disabled) &&
      disabled->IsArray()) {
    v8::Local<v8::Array> list = disabled.As<v8::Array>();
    for (uint32_t i = 0; i < list->Length(); ++i) {
      v8::Local<v8::Value> item;
      // Entries that can't be read or aren't numbers are passed over and the rest still count:
      // [0x1301, "x"] disables one suite.
      if (list->Get(isolate->GetCurrentContext(), i).ToLocal(&item) && item->IsNumber())
        config.disabled_cipher_suites.push_back(static_cast<uint16_t>(item.As<v8::Number>()->Value()));
    }
  }
  // The empty callback means that nobody waits for the change: the hook returns without learning
  // when the context has applied it.
  if (net::NetworkContext* context = partition->GetNetworkContext())
    context->SetSslConfig(std::move(config), platform::base::BindOnce([] {}));
}

// Answers every certificate question with one value, or drops each
// question unanswered.
class FixedVerifier : public net::CertVerifierClient {
 public:
  explicit FixedVerifier(std::optional<int32_t> answer) : answer_(answer) {}
  void Verify(net::CertVerifyRequest, VerifyCallback callback) override {
    if (answer_) return std::move(callback).Run(*answer_);
    // Unanswered: the reply is dropped with the callback.
  }
  // Holds a pointer to this object, so a verifier must stay at one address for as long as its pipe
  // is in use.
  platform::ipc::Receiver<net::CertVerifierClient> receiver{this};

 private:
  // Fixed when the verifier is made; another answer takes another verifier.
  std::optional<int32_t> answer_;
};

// An answer that isn't a number, null included, leaves the value empty and so makes a verifier
// that drops its questions.
void SetCertVerifier(ScriptArguments* args) {
  platform::content::StoragePartition* partition = PartitionOf(args);
  v8::Local<v8::Value> answer;
  if (!partition || !args->GetNext(&answer)) return;
  std::optional<int32_t> value;
  if (answer->IsNumber()) value = static_cast<int32_t>(answer.As<v8::Number>()->Value());
  auto [remote, receiver] = platform::ipc::CreateInterfacePipe<net::CertVerifierClient>();
  // Kept for the process's life: a test makes a few.
  static auto* verifiers = new std::vector<std::unique_ptr<FixedVerifier>>();
  // The list holds pointers, so when it grows the verifiers themselves don't move and their bound
  // receivers stay valid.
  verifiers->push_back(std::make_unique<FixedVerifier>(value));
  verifiers->back()->receiver.Bind(std::move(receiver));
  // The partition gets the asking end of the pipe, while the answering end stays bound to the
  // verifier kept above.
  partition->SetCertVerifierForTesting(std::move(remote));
}

// Takes the session argument just as PartitionOf does and goes one step further, to the network
// context. The context is fetched on each call and not kept, so a hook doesn't carry a pointer
// over a service restart. Null if the session, partition or context is missing.
net::NetworkContext* ContextOf(ScriptArguments* args) {
  v8::Local<v8::Value> session;
  if (!args->TakeNext(&session) || session->IsUndefined())
    session = v8::String::Empty(args->isolate());
  SessionContext* context =
      SessionFromHookArgument(args->isolate(), session, v8::Undefined(args->isolate()));
  if (!context) return nullptr;
  platform::content::StoragePartition* partition = context->GetDefaultStoragePartition();
  return partition ? partition->GetNetworkContext() : nullptr;
}

// Sets the session's conditions under an id of the hook's own per
// session, as the session's script interface does under its own.
void SetConditions(ScriptArguments* args) {
  // The lookup is written out here because the session itself is needed as the key of the id map,
  // and ContextOf gives back only the context.
  v8::Local<v8::Value> session;
  if (!args->TakeNext(&session) || session->IsUndefined())
    session = v8::String::Empty(args->isolate());
  SessionContext* owner =
      SessionFromHookArgument(args->isolate(), session, v8::Undefined(args->isolate()));
  platform::content::StoragePartition* partition =
      owner ? owner->GetDefaultStoragePartition() : nullptr;
  net::NetworkContext* context = partition ? partition->GetNetworkContext() : nullptr;
  v8::Local<v8::Object> options;
  if (!context || !args->GetNext(&options)) return;
  // Lives as long as the process, so a second call for the same session finds the token of the
  // first. Its conditions are then set under the same id and not beside the earlier ones.
  static auto* ids = new std::map<SessionContext*, platform::base::UnguessableToken>();
  // The entry goes in with an empty token, and a real one is created only if the session is new to
  // the map.
  auto [it, added] = ids->try_emplace(owner, platform::base::UnguessableToken());
  if (added) it->second = platform::base::UnguessableToken::Create();
  v8::Isolate* isolate = args->isolate();
  net::NetworkConditionsParams conditions;
  conditions.offline = NumberOf(isolate, options, kNetConditionsOfflineKey, 0) != 0;
  // Script gives milliseconds and the service takes microseconds. Multiplying before the cast
  // keeps fractions: 12.5 becomes 12500, where casting first would give 12000.
  conditions.latency_microseconds =
      static_cast<int64_t>(NumberOf(isolate, options, kNetConditionsLatencyKey, 0) * 1000);
  conditions.download_throughput = NumberOf(isolate, options, kNetConditionsDownloadKey, 0);
  conditions.upload_throughput = NumberOf(isolate, options, kNetConditionsUploadKey, 0);
  context->SetNetworkConditions(it->second, conditions);
}

void ReloadProxy(ScriptArguments* args) {
  net::NetworkContext* context = ContextOf(args);
  if (!context) return;
  PendingPromise promise(args->isolate());
  // Script has to get the promise before the next statement moves it into the callback, as the
  // local object is not to be used after that. The other promise hooks keep the same order.
  args->ReturnValue(promise.GetPromise());
  context->ForceReloadProxyConfig(
      platform::base::BindOnce([](PendingPromise promise) { promise.Resolve(); }, std::move(promise)));
}

// Hears one proxy lookup and settles the hook's promise with it.
class ProxyClient : public net::ProxyLookupClient {
 public:
  explicit ProxyClient(PendingPromise promise) : promise_(std::move(promise)) {}
  platform::ipc::Receiver<net::ProxyLookupClient> receiver{this};
  // A list counts only together with error 0. Otherwise the promise is still resolved, not
  // rejected, with the error as a number, so script tells the outcomes apart by type: a string is
  // a proxy list, a number such as -3 is an error.
  void OnProxyLookupComplete(int32_t error, std::optional<std::string> list) override {
    if (list && error == 0)
      promise_.ResolveWithConverted(*list);
    else
      promise_.ResolveWithConverted(static_cast<double>(error));
    // The client owns itself: LookUpProxy creates it with new and keeps no pointer. It ends with
    // its one answer, and no member may be touched after this.
    delete this;
  }

 private:
  PendingPromise promise_;
};

// The URL is read before the promise is made, so a call without one returns nothing rather than a
// promise that never settles.
void LookUpProxy(ScriptArguments* args) {
  net::NetworkContext* context = ContextOf(args);
  if (!context) return;
  std::string url;
  if (!args->GetNext(&url)) return;
  PendingPromise promise(args->isolate());
  args->ReturnValue(promise.GetPromise());
  auto [remote, receiver] = platform::ipc::CreateInterfacePipe<net::ProxyLookupClient>();
  auto* client = new ProxyClient(std::move(promise));
  // From here the pipe leads to the client, and the context receives the other end to answer
  // through.
  client->receiver.Bind(std::move(receiver));
  context->LookUpProxyForURL(platform::base::Url(url), std::move(remote));
}

// Certificates.
void AddClientIdentity(std::string certificate_pem, std::string key_pem) {
  net::service::NetworkServiceHost::Get()->AddClientIdentity(std::move(certificate_pem),
                                                             std::move(key_pem));
}

void AddTrustedRoot(std::string pem) {
  net::service::NetworkServiceHost::Get()->AddTrustedRoot(std::move(pem));
}

void AddHostRules(std::string rules) {
  net::service::NetworkServiceHost::Get()->AddHostRules(std::move(rules));
}

// Acts on the whole service, as the three functions above do, so it takes no session.
void RestartService() { net::service::NetworkServiceHost::Get()->Restart(); }

void ConnectionCount(ScriptArguments* args) {
  net::NetworkContext* context = ContextOf(args);
  if (!context) return;
  PendingPromise promise(args->isolate());
  args->ReturnValue(promise.GetPromise());
  context->GetConnectionCount(platform::base::BindOnce(
      [](PendingPromise promise, uint32_t count) {
        // A double holds each 32-bit count exactly, so large counts reach script unchanged.
        promise.ResolveWithConverted(static_cast<double>(count));
      },
      std::move(promise)));
}

// The promise resolves without a value, once the context reports that it is done.
void CloseConnections(ScriptArguments* args) {
  net::NetworkContext* context = ContextOf(args);
  if (!context) return;
  PendingPromise promise(args->isolate());
  args->ReturnValue(promise.GetPromise());
  context->CloseAllConnections(
      platform::base::BindOnce([](PendingPromise promise) { promise.Resolve(); }, std::move(promise)));
}

// Hears one resolution and settles the hook's promise with it.
class ResolveClient : public net::ResolveHostClient {
 public:
  explicit ResolveClient(PendingPromise promise) : promise_(std::move(promise)) {}
  platform::ipc::Receiver<net::ResolveHostClient> receiver{this};
  // A failed resolution also resolves the promise; script has to look at the error field to notice
  // it. The second number is not passed on.
  void OnComplete(int32_t result, int32_t, std::optional<std::vector<net::IPEndPoint>> addresses) override {
    v8::Isolate* isolate = promise_.isolate();
    // The answer arrives over the pipe and not from a script call, so the handle scope and the
    // promise's own context have to be entered before any object is made.
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = promise_.GetContext();
    v8::Context::Scope context_scope(context);
    v8::Local<v8::Object> answer = v8::Object::New(isolate);
    v8::Local<v8::Array> list = v8::Array::New(isolate);
    // Without addresses the list stays empty, so script finds an array in either case.
    if (addresses) {
      for (uint32_t i = 0; i < addresses->size(); ++i) {
        // Only the address text is reported; the endpoint's port is left out.
        list->Set(context, i, platform::binding::ConvertToV8(isolate, (*addresses)[i].address().ToString()))
            .Check();
      }
    }
    answer->Set(context, platform::binding::ConvertToV8(isolate, std::string(kNetResolveErrorKey)),
                v8::Integer::New(isolate, result))
        .Check();
    answer->Set(context, platform::binding::ConvertToV8(isolate, std::string(kNetResolveAddressesKey)), list)
        .Check();
    promise_.GetResolver()->Resolve(context, answer).Check();
    // Created with new in ResolveHost and owned by nobody else, so it deletes itself after its one
    // answer. This has to stay the last statement.
    delete this;
  }

 private:
  PendingPromise promise_;
};

// Follows the same path as LookUpProxy: argument first, then the promise, then a client that
// settles it and deletes itself.
void ResolveHost(ScriptArguments* args) {
  net::NetworkContext* context = ContextOf(args);
  if (!context) return;
  std::string host;
  if (!args->GetNext(&host)) return;
  PendingPromise promise(args->isolate());
  args->ReturnValue(promise.GetPromise());
  auto [remote, receiver] = platform::ipc::CreateInterfacePipe<net::ResolveHostClient>();
  auto* client = new ResolveClient(std::move(promise));
  client->receiver.Bind(std::move(receiver));
  context->ResolveHost(host, 0, std::nullopt, std::move(remote));
}

// Functions with plain string parameters get them converted by the binding. Those taking
// ScriptArguments read them by hand, since they have an optional session, an options object or a
// promise to return.
void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kNetAddTrustedRootHook, &AddTrustedRoot);
  SetModuleFunction(exports, kNetAddClientIdentityHook, &AddClientIdentity);
  SetModuleFunction(exports, kNetAddHostRulesHook, &AddHostRules);
  SetModuleFunction(exports, kNetRestartServiceHook, &RestartService);
  SetModuleFunction(exports, kNetConnectionCountHook, &ConnectionCount);
  SetModuleFunction(exports, kNetCloseConnectionsHook, &CloseConnections);
  SetModuleFunction(exports, kNetResolveHostHook, &ResolveHost);
  SetModuleFunction(exports, kNetSetProxyHook, &SetProxy);
  SetModuleFunction(exports, kNetSetSslConfigHook, &SetSslConfig);
  SetModuleFunction(exports, kNetSetCertVerifierHook, &SetCertVerifier);
  SetModuleFunction(exports, kNetSetConditionsHook, &SetConditions);
  SetModuleFunction(exports, kNetReloadProxyHook, &ReloadProxy);
  SetModuleFunction(exports, kNetLookUpProxyHook, &LookUpProxy);
}

}  // namespace

void InstallNetworkTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallNetworkTestHooks() {}
}  // namespace brivanel

#endif
