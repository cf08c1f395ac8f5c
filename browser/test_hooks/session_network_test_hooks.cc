#include "browser/test_hooks/session_network_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <v8.h>

#include "browser/api/session/session.h"
#include "browser/api/session/session_names.h"
#include "browser/browser_client.h"
#include "browser/net/cookie_change_fanout.h"
#include "browser/net/network_context_manager.h"
#include "browser/net/network_hints_receiver.h"
#include "browser/net/session_network_setup.h"
#include "browser/session_context.h"
#include "browser/test_hooks/session_test_hooks.h"
#include "common/bindings/module_function.h"
#include "common/bindings/value_converter.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/net/service/network_service.h"

namespace brivanel {
namespace {

using platform::base::Value;
using platform::binding::ScriptArguments;

SessionContext* TakeSession(ScriptArguments* args) {
  v8::Local<v8::Value> session;
  if (!args->TakeNext(&session)) session = v8::Undefined(args->isolate());
  return SessionFromHookArgument(args->isolate(), session, v8::Undefined(args->isolate()));
}

Value::Dict ConditionsToDict(const NetworkConditions& conditions) {
  Value::Dict dict;
  dict.Set(kOfflineOption, conditions.offline);
  dict.Set(kNetStateLatencyKey, static_cast<double>(conditions.latency_microseconds));
  dict.Set(kDownloadThroughputOption, conditions.download_throughput);
  dict.Set(kUploadThroughputOption, conditions.upload_throughput);
  return dict;
}

// sessionNetworkState(session) -> what its network context was told: the
// session object's emulated conditions (null: none), agent, languages,
// TLS settings (null: none set), proxy configuration, preconnects, counts
// of the operations, the process-wide credential servers and schemes, and
// how many session contexts exist.
void SessionNetworkState(ScriptArguments* args) {
  SessionContext* context = TakeSession(args);
  if (!context) return;
  SessionNetworkSetup* setup = GetSessionNetworkSetup(context);
  if (!setup) return;
  InProcessNetworkBackend* backend = setup->backend()->AsInProcess();
  Value::Dict state;
  Value conditions;
  if (Session* session = Session::FromBrowserContext(context)) {
    if (backend) {
      auto it = backend->conditions().find(session->emulation_id());
      if (it != backend->conditions().end()) conditions = Value(ConditionsToDict(it->second));
    }
  }
  state.Set(kNetStateConditionsKey, std::move(conditions));
  if (backend) {
    state.Set(kNetStateUserAgentKey, backend->user_agent() ? Value(*backend->user_agent()) : Value());
    state.Set(kNetStateAcceptLanguageKey,
              backend->accept_language() ? Value(*backend->accept_language()) : Value());
    Value tls;
    if (const auto& config = backend->ssl_config()) {
      Value::Dict dict;
      dict.Set(kMinVersionKey, std::string(config->min_version == SslConfig::kTls12 ? kTls12Name
                                                                                     : kTls13Name));
      dict.Set(kMaxVersionKey, std::string(config->max_version == SslConfig::kTls12 ? kTls12Name
                                                                                     : kTls13Name));
      Value::List suites;
      for (uint16_t suite : config->disabled_cipher_suites) suites.Append(static_cast<int>(suite));
      dict.Set(kDisabledCipherSuitesKey, std::move(suites));
      tls = Value(std::move(dict));
    }
    state.Set(kNetStateTlsKey, std::move(tls));
    state.Set(kNetStateProxyKey, backend->proxy_config().Clone());
    Value::List preconnects;
    for (const auto& preconnect : backend->preconnects()) {
      Value::Dict dict;
      dict.Set(kNetStateUrlKey, preconnect.url);
      dict.Set(kNetStateSocketsKey, preconnect.sockets);
      preconnects.Append(std::move(dict));
    }
    state.Set(kNetStatePreconnectsKey, std::move(preconnects));
    state.Set(kNetStateClosedKey, backend->connections_closed());
    state.Set(kNetStateCacheClearsKey, backend->cache_clears());
    state.Set(kNetStateHostCacheClearsKey, backend->host_cache_clears());
    state.Set(kNetStateProxyReloadsKey, backend->proxy_reloads());
  }
  if (NetworkContextManager* manager = NetworkContextManager::Get()) {
    state.Set(kNetStateCredentialServersKey, manager->auth_settings().server_allowlist);
    Value::List schemes;
    for (const std::string& scheme : manager->auth_settings().allowed_schemes) schemes.Append(scheme);
    state.Set(kNetStateAuthSchemesKey, std::move(schemes));
  }
  state.Set(kNetStateLiveContextsKey, static_cast<int>(SessionContext::GetContextMap().size()));
  args->Return(state);
}

void HoldNetworkAnswers(bool hold) { InProcessNetworkBackend::SetHoldAnswers(hold); }

// What a network service restart does to the browser: every answer owed is
// dropped (its pipe closed), the service is configured again and each
// session's context is made again from its parameters.
void RestartNetworkService() {
  InProcessNetworkBackend::RestartAll();
  // Every context of the old service goes with it; each session's is made
  // again from its parameters when next used.
  platform::net::service::NetworkServiceHost::Get()->Restart();
  if (NetworkContextManager* manager = NetworkContextManager::Get())
    manager->ConfigureNetworkService();
}

// sendPreconnectHint(session, scheme, host, port, allowCredentials) -> whether
// it became an event, as a frame of that session's renderer would send it.
void SendPreconnectHint(ScriptArguments* args) {
  SessionContext* context = TakeSession(args);
  if (!context) return;
  std::string scheme;
  std::string host;
  int port = 0;
  bool allow_credentials = false;
  args->GetNext(&scheme);
  args->GetNext(&host);
  args->GetNext(&port);
  args->GetNext(&allow_credentials);
  NetworkHintsReceiver receiver(-1, -1, context);
  args->Return(receiver.Preconnect(scheme, host, port, allow_credentials));
}

// ---- Cookies ----
// cookieListenerBinds(session) -> how many times the session's cookie
// change fan-out registered a listener with the store.
void CookieListenerBinds(ScriptArguments* args) {
  SessionContext* context = TakeSession(args);
  if (!context || !context->cookie_change_fanout()) return;
  args->Return(context->cookie_change_fanout()->bind_count());
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kSessionNetworkStateFunction, &SessionNetworkState);
  SetModuleFunction(exports, kHoldNetworkAnswersFunction, &HoldNetworkAnswers);
  SetModuleFunction(exports, kRestartNetworkServiceFunction, &RestartNetworkService);
  SetModuleFunction(exports, kSendPreconnectHintFunction, &SendPreconnectHint);
  SetModuleFunction(exports, kCookieListenerBindsFunction, &CookieListenerBinds);
}

}  // namespace

void InstallSessionNetworkTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallSessionNetworkTestHooks() {}
}  // namespace brivanel

#endif
