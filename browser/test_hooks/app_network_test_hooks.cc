/*
 * Lets a test script read back network state that pages cannot see: the system proxy, the resolver
 * configuration, a session's removals and its credential clears. Hooks that read in-process
 * objects answer at once, while the resolver query and the fetch return a promise that a later
 * callback settles. Where the object to inspect is not there, the synchronous hooks set no return
 * value, so the script sees undefined. InstallHooks ties the functions to their script names.
 */
#include "browser/test_hooks/app_network_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <memory>
#include <string>
#include <vector>

#include <v8.h>

#include "browser/api/session/session_storage_names.h"
#include "browser/net/browsing_data_remover.h"
#include "browser/net/network_context_manager.h"
#include "browser/net/service_network_backend.h"
#include "browser/net/session_network_setup.h"
#include "browser/session_context.h"
#include "browser/test_hooks/app_network_test_hook_names.h"
#include "browser/test_hooks/session_test_hooks.h"
#include "common/bindings/module_function.h"
#include "common/bindings/pending_promise.h"
#include "platform/binding/arguments.h"
#include "platform/base/task_runner.h"
#include "platform/binding/converter.h"
#include "platform/ipc/data_pipe.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/net_errors.h"
#include "platform/net/network_interfaces.h"
#include "platform/net/resource_request.h"
#include "platform/net/service/network_service.h"
#include "platform/net/url_loader_interfaces.h"

namespace brivanel {
namespace {

using platform::binding::ScriptArguments;
namespace base = platform::base;
namespace binding = platform::binding;
namespace ipc = platform::ipc;
namespace net = platform::net;

v8::Local<v8::String> Key(v8::Isolate* isolate, std::string_view key) {
  return binding::StringToV8(isolate, key);
}

// Writes through the isolate's current context, so callers running outside a script call must
// enter a context first. Check() ends the process if the property cannot be set.
void Put(v8::Isolate* isolate, v8::Local<v8::Object> object, std::string_view key,
         v8::Local<v8::Value> value) {
  object->Set(isolate->GetCurrentContext(), Key(isolate, key), value).Check();
}

// A missing or undefined argument is replaced by an empty string before the lookup, so the hooks
// can be called without naming a session; null is passed on as it is. Both callers handle a null
// result.
SessionContext* SessionOf(ScriptArguments* args) {
  v8::Local<v8::Value> session;
  if (!args->TakeNext(&session) || session->IsUndefined())
    session = v8::String::Empty(args->isolate());
  return SessionFromHookArgument(args->isolate(), session, v8::Undefined(args->isolate()));
}

void SystemProxy(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  NetworkContextManager* manager = NetworkContextManager::Get();
  // The configuration can be read from an in-process backend; with no manager, no context or
  // another kind of backend, the script gets undefined.
  InProcessNetworkBackend* backend =
      manager && manager->GetContext() ? manager->GetContext()->AsInProcess() : nullptr;
  if (!backend) return;
  // Converted to the service's form first, so the reported mode is a number of net::ProxyConfig
  // and not of the backend's own type.
  net::ProxyConfig config = ServiceNetworkBackend::ToServiceProxyConfig(backend->proxy_config());
  v8::Local<v8::Object> out = v8::Object::New(isolate);
  Put(isolate, out, kAppNetProxyModeKey, v8::Integer::New(isolate, static_cast<int>(config.mode)));
  Put(isolate, out, kAppNetProxyRulesKey, binding::StringToV8(isolate, config.proxy_rules));
  Put(isolate, out, kAppNetProxyBypassKey, binding::StringToV8(isolate, config.bypass_rules));
  Put(isolate, out, kAppNetProxyPacUrlKey, binding::StringToV8(isolate, config.pac_url));
  args->ReturnValue(out);
}

void ResolverConfig(ScriptArguments* args) {
  PendingPromise promise(args->isolate());
  // The promise is handed to the script before the service is looked up, so a missing service
  // shows as a rejection and not as a throw. It must also happen before the promise is moved into
  // the callback below.
  args->ReturnValue(promise.GetPromise());
  net::NetworkService* service = net::service::NetworkServiceHost::Get()->service();
  if (!service) {
    promise.RejectWithErrorMessage(net::ErrorToString(net::ERR_FAILED));
    return;
  }
  service->GetStubHostResolverConfig(base::BindOnce(
      [](PendingPromise promise, net::StubResolverConfig config) {
        v8::Isolate* isolate = promise.isolate();
        // The reply may arrive with no script on the stack, so a handle scope and the promise's
        // context are set up before any value is made; Put depends on that context being current.
        v8::HandleScope scope(isolate);
        v8::Local<v8::Context> context = promise.GetContext();
        v8::Context::Scope context_scope(context);
        v8::Local<v8::Object> out = v8::Object::New(isolate);
        Put(isolate, out, kAppNetResolverEnabledKey,
            v8::Boolean::New(isolate, config.insecure_dns_client_enabled));
        Put(isolate, out, kAppNetResolverModeKey,
            v8::Integer::New(isolate, static_cast<int>(config.secure_dns_mode)));
        v8::Local<v8::Array> servers = v8::Array::New(isolate);
        uint32_t index = 0;
        for (const net::DnsOverHttpsServerConfig& server : config.dns_over_https_servers)
          servers->Set(context, index++, binding::StringToV8(isolate, server.server_template))
              .Check();
        Put(isolate, out, kAppNetResolverServersKey, servers);
        Put(isolate, out, kAppNetResolverAdditionalKey,
            v8::Boolean::New(isolate, config.additional_dns_types_enabled));
        promise.ResolveWithConverted(v8::Local<v8::Value>(out));
      },
      std::move(promise)));
}

// One GET through the system context; deletes itself once answered.
class SystemFetch : public net::URLLoaderClient {
 public:
  explicit SystemFetch(PendingPromise promise) : promise_(std::move(promise)) {}

  // From here the object belongs to no one but itself: each path to an answer runs through Finish,
  // which settles the promise and schedules the deletion.
  void Start(const std::string& url) {
    NetworkContextManager* manager = NetworkContextManager::Get();
    ipc::PendingRemote<net::URLLoaderFactory> factory =
        manager ? manager->GetContext()->CreateUrlLoaderFactory()
                : ipc::PendingRemote<net::URLLoaderFactory>();
    // Two pipes are needed: the client pipe brings the response and completion back to this
    // object, and the loader pipe stands for the running request.
    auto [client, client_receiver] = ipc::CreateInterfacePipe<net::URLLoaderClient>();
    auto [loader, loader_receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
    if (!factory || !client || !loader || !receiver_.Bind(std::move(client_receiver)))
      return Finish(net::ERR_FAILED);
    // Covers a client pipe that closes before OnComplete, which would otherwise leave the promise
    // pending. Unretained is sound because receiver_ is a member, so the handler goes away with
    // the object.
    receiver_.set_disconnect_handler(
        base::BindOnce(&SystemFetch::Finish, base::Unretained(this), int{net::ERR_ABORTED}));
    // Both remotes are members so that their pipes stay open after Start returns; as locals they
    // would close while the request is still running.
    factory_.Bind(std::move(factory));
    loader_.Bind(std::move(loader));
    net::ResourceRequest request;
    request.url = base::Url(url);
    request.mode = net::RequestMode::kNoCors;
    factory_->CreateLoaderAndStart(std::move(loader_receiver), 0, 0, std::move(request),
                                   std::move(client));
  }

  // Status stays 0 when the head carries no headers. The body is not read, just held so that its
  // pipe is not closed before the object is deleted.
  void OnReceiveResponse(net::URLResponseHead head, ipc::DataPipeConsumerHandle body) override {
    status_ = head.headers ? head.headers->response_code() : 0;
    body_ = std::move(body);
  }
  void OnReceiveRedirect(net::RedirectInfo, net::URLResponseHead) override {}
  void OnComplete(net::URLLoaderCompletionStatus status) override { Finish(status.error_code); }

 private:
  void Finish(int error) {
    // A completion can be followed by a disconnect before the posted deletion runs. The flag keeps
    // that second call from using the moved-out promise or deleting the object twice.
    if (done_) return;
    done_ = true;
    const int status = status_;
    PendingPromise promise = std::move(promise_);
    // The pipes go on a later turn: this runs inside their handlers.
    base::SequencedTaskRunner::GetCurrentDefault()->DeleteSoon(FROM_HERE,
                                                               std::unique_ptr<SystemFetch>(this));
    v8::Isolate* isolate = promise.isolate();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = promise.GetContext();
    v8::Context::Scope context_scope(context);
    // The promise resolves for failures too. A 404 that completes with error 0 gives {status: 404,
    // error: 0}, while a pipe that could not be made gives status 0 with ERR_FAILED.
    v8::Local<v8::Object> out = v8::Object::New(isolate);
    Put(isolate, out, kAppNetFetchStatusKey, v8::Integer::New(isolate, status));
    Put(isolate, out, kAppNetFetchErrorKey, v8::Integer::New(isolate, error));
    promise.ResolveWithConverted(v8::Local<v8::Value>(out));
  }

  PendingPromise promise_;
  ipc::Receiver<net::URLLoaderClient> receiver_{this};
  ipc::Remote<net::URLLoaderFactory> factory_;
  ipc::Remote<net::URLLoader> loader_;
  ipc::DataPipeConsumerHandle body_;
  int status_ = 0;
  bool done_ = false;
};

void SystemFetchHook(ScriptArguments* args) {
  std::string url;
  // Checked before the promise exists, so a wrong argument throws at the call, unlike a network
  // failure, which is reported in the resolved object.
  if (!args->GetNext(&url)) return args->ThrowTypeError("url");
  PendingPromise promise(args->isolate());
  args->ReturnValue(promise.GetPromise());
  (new SystemFetch(std::move(promise)))->Start(url);
}

void Removals(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  SessionContext* context = SessionOf(args);
  // An unknown session gives undefined, which a test can tell from the empty list of a session
  // without removals.
  if (!context) return;
  v8::Local<v8::Context> script_context = isolate->GetCurrentContext();
  v8::Local<v8::Array> list = v8::Array::New(isolate);
  uint32_t index = 0;
  for (const BrowsingDataRemover::Record& record :
       BrowsingDataRemover::ForContext(context)->records()) {
    v8::Local<v8::Object> entry = v8::Object::New(isolate);
    v8::Local<v8::Array> kinds = v8::Array::New(isolate);
    // Counts the names written, not the table rows, so the array has no holes. If the table's bits
    // were 1, 2 and 4, a mask of 5 would put the first and third names at positions 0 and 1.
    uint32_t k = 0;
    for (const DataKindName& kind : kDataKindTable)
      if (record.mask & kind.bit)
        kinds->Set(script_context, k++, binding::StringToV8(isolate, kind.name)).Check();
    Put(isolate, entry, kAppNetRemovalKindsKey, kinds);
    Put(isolate, entry, kAppNetRemovalModeKey,
        v8::Integer::New(isolate, static_cast<int>(record.filter.mode)));
    Put(isolate, entry, kAppNetRemovalEntriesKey, binding::ConvertToV8(isolate, record.filter.entries));
    Put(isolate, entry, kAppNetRemovalCookieUrlKey,
        binding::StringToV8(isolate, record.filter.cookie_url));
    Put(isolate, entry, kAppNetRemovalMatchingKey,
        v8::Integer::New(isolate, record.filter.origin_matching));
    // Made from an unsigned value so that a mask with its top bit set stays positive: 0xFFFFFFFF
    // reads as 4294967295 and not as -1. The quota mask is treated the same way.
    Put(isolate, entry, kAppNetRemovalStorageMaskKey,
        v8::Integer::NewFromUnsigned(isolate, record.storage_mask));
    Put(isolate, entry, kAppNetRemovalQuotaMaskKey,
        v8::Integer::NewFromUnsigned(isolate, record.quota_mask));
    // Taken from the same mask as the kinds, but reported as a flag of its own.
    Put(isolate, entry, kAppNetRemovalKeepsConnectionsKey,
        v8::Boolean::New(isolate, (record.mask & kDataAvoidClosingConnectionsBit) != 0));
    list->Set(script_context, index++, entry).Check();
  }
  args->ReturnValue(list);
}

void AuthCacheClears(ScriptArguments* args) {
  SessionContext* context = SessionOf(args);
  // Each step passes a null on to the next, so a missing session, a missing setup or a backend
  // that is not in-process gives undefined, distinct from a count of 0.
  SessionNetworkSetup* setup = context ? GetSessionNetworkSetup(context) : nullptr;
  InProcessNetworkBackend* backend = setup ? setup->backend()->AsInProcess() : nullptr;
  if (backend) args->Return(backend->auth_cache_clears());
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kAppNetSystemProxyHook, &SystemProxy);
  SetModuleFunction(exports, kAppNetResolverConfigHook, &ResolverConfig);
  SetModuleFunction(exports, kAppNetSystemFetchHook, &SystemFetchHook);
  SetModuleFunction(exports, kAppNetRemovalsHook, &Removals);
  SetModuleFunction(exports, kAppNetAuthCacheClearsHook, &AuthCacheClears);
}

}  // namespace

// Hands the installer to the test-hook module, which supplies the exports object.
void InstallAppNetworkTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
// The empty version lets callers build without a condition of their own.
void InstallAppNetworkTestHooks() {}
}  // namespace brivanel

#endif
