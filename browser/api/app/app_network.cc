// The application's process-wide network settings: the proxy of the
// system network context (the browser's own requests and, through it,
// utility processes') and the network service's resolver settings.
#include <optional>
#include <string>
#include <vector>

#include <v8.h>

#include "browser/api/app/app.h"
#include "browser/api/app/app_network_names.h"
#include "browser/api/session/proxy_options.h"
#include "browser/app_lifecycle.h"
#include "browser/browser_process_services.h"
#include "browser/net/network_context_manager.h"
#include "browser/net/network_context_names.h"
#include "common/node/names.h"
#include "browser/net/proxy_resolver.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/pending_promise.h"
#include "platform/base/task_runner.h"
#include "platform/binding/converter.h"
#include "platform/net/dns_over_https_config.h"
#include "platform/net/net_errors.h"
#include "platform/net/service/network_service.h"
#include "platform/prefs/pref_store.h"

namespace brivanel {

namespace base = platform::base;
namespace binding = platform::binding;
namespace net = platform::net;

namespace {

// A missing lifecycle object counts as not ready. SetProxy and ConfigureHostResolver both stop on
// this; ResolveProxy does not ask.
bool IsAppReady() {
  AppLifecycle* lifecycle = AppLifecycle::Get();
  return lifecycle && lifecycle->is_ready();
}

// Takes the promise by value, so the caller gives up its own and returns the handle. The handle is
// fetched before the rejection, while the promise is still certain to be pending.
v8::Local<v8::Promise> RejectNow(PendingPromise promise, v8::Local<v8::Value> error) {
  v8::Local<v8::Promise> result = promise.GetPromise();
  promise.Reject(error);
  return result;
}

// Kept in ascending order of the names. A new mode goes in at its sorted place, and the assertion
// below has to be extended with it.
constexpr EnumName<net::SecureDnsMode> kSecureDnsModeNames[] = {
    {kSecureDnsModeAutomatic, net::SecureDnsMode::kAutomatic},
    {kSecureDnsModeOff, net::SecureDnsMode::kOff},
    {kSecureDnsModeSecure, net::SecureDnsMode::kSecure},
};
// Compares the texts themselves at compile time ("automatic" < "off" < "secure"), so renaming a
// mode out of order stops the build.
static_assert(kSecureDnsModeAutomatic < kSecureDnsModeOff &&
              kSecureDnsModeOff < kSecureDnsModeSecure);

}  // namespace

// Checks readiness first, then that the services and the system context exist, then the options;
// each of these failures rejects the promise rather than throwing. Only when all have passed is
// the preference written and the running context changed, so a refused call leaves both as they
// were.
v8::Local<v8::Promise> App::SetProxy(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  PendingPromise promise(isolate);
  if (!IsAppReady()) {
    return RejectNow(std::move(promise),
                     v8::Exception::Error(binding::StringToV8(isolate, kAppSetProxyBeforeReadyError)));
  }
  BrowserProcessServices* services = BrowserProcessServices::Get();
  NetworkContextManager* manager = NetworkContextManager::Get();
  // Without a manager there is no context either, so the single test below covers both cases.
  SessionNetworkBackend* system_context = manager ? manager->GetContext() : nullptr;
  if (!services || !services->command_line_store() || !system_context) {
    return RejectNow(std::move(promise),
                     v8::Exception::Error(binding::StringToV8(isolate, kNoSystemNetworkContextError)));
  }
  v8::Local<v8::Object> options;
  v8::Local<v8::Value> value;
  // A missing argument, or one that is not an object, leaves the handle empty;
  // ProxyConfigFromOptions receives it like that and decides what it means.
  if (args->TakeNext(&value) && value->IsObject()) options = value.As<v8::Object>();
  // Used twice once filled: a clone goes into the preference store, and the original is then
  // handed to ApplyProxyConfig.
  base::Value::Dict config;
  v8::Local<v8::Value> error;
  if (!ProxyConfigFromOptions(isolate, options, &config, &error)) {
    // A failure that brings no error value has nothing to reject with, so the call returns an
    // empty handle instead of a promise.
    if (error.IsEmpty()) return {};
    return RejectNow(std::move(promise), error);
  }
  // The process-wide preference, which a restarted service's system
  // context starts from too.
  services->command_line_store()->SetValue(kProxyPreference, base::Value(config.Clone()), 0);
  // Must come before the call below, which moves the promise into its callback; afterwards the
  // local object no longer holds it.
  v8::Local<v8::Promise> result = promise.GetPromise();
  system_context->ApplyProxyConfig(
      config, base::BindOnce(
                  [](PendingPromise promise) {
                    // Settled on a later turn: never inside the caller's.
                    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
                        [](PendingPromise promise) {
                          PendingPromise::ResolveOnUiThread(std::move(promise));
                        },
                        std::move(promise)));
                  },
                  std::move(promise)));
  return result;
}

// An argument that is missing or not a string is no error here: the lookup goes ahead with empty
// text. Without the process services the promise is rejected with the text of ERR_FAILED.
v8::Local<v8::Promise> App::ResolveProxy(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  std::string text;
  v8::Local<v8::Value> value;
  if (args->TakeNext(&value) && value->IsString()) binding::ConvertFromV8(isolate, value, &text);
  BrowserProcessServices* services = BrowserProcessServices::Get();
  if (!services) {
    PendingPromise promise(isolate);
    v8::Local<v8::Promise> result = promise.GetPromise();
    promise.RejectWithErrorMessage(net::ErrorToString(net::ERR_FAILED));
    return result;
  }
  return LookUpProxyForScript(isolate, services->GetProxyResolver().get(), text);
}

// Reads and checks each option into a local configuration and hands it over in one call at the
// end, so any early return leaves the resolver untouched. Errors are thrown, not delivered through
// a promise. The options object is required, and it is checked before readiness.
void ConfigureHostResolver(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Object> options;
  if (!args->GetNext(&options)) return args->ThrowError();
  if (!IsAppReady()) {
    isolate->ThrowException(
        v8::Exception::Error(binding::StringToV8(isolate, kHostResolverBeforeReadyError)));
    return;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  auto type_error = [&](std::string_view message) {
    isolate->ThrowException(v8::Exception::TypeError(binding::StringToV8(isolate, message)));
  };
  // A boolean read by truthiness; only a getter that throws fails (its
  // exception gives way to the option's own TypeError).
  auto read_flag = [&](std::string_view key, bool* out) {
    // Catches only what the getter throws. It ends with this lambda, so the TypeError the caller
    // throws afterwards reaches script instead of being swallowed here.
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> raw;
    if (!options->Get(context, binding::StringToV8(isolate, key)).ToLocal(&raw)) {
      try_catch.Reset();
      return false;
    }
    // Undefined keeps the default already in the configuration, while null, 0 and "" are read as
    // false.
    if (!raw->IsUndefined()) *out = raw->BooleanValue(isolate);
    return true;
  };

  // The platform's defaults: the built-in client on, secure DNS off with
  // no servers, the extra query types on.
  net::StubResolverConfig config;
  if (!read_flag(kEnableBuiltInResolverOption, &config.insecure_dns_client_enabled))
    return type_error(kBuiltInResolverReadError);

  v8::Local<v8::Value> mode;
  // Unlike the flags, a getter that throws here keeps its own exception: the function just returns
  // and lets it through. The server list is read in the same way.
  if (!options->Get(context, binding::StringToV8(isolate, kSecureDnsModeOption)).ToLocal(&mode))
    return;
  if (!mode->IsUndefined()) {
    // Only undefined means "not given"; null is not a string and ends in the TypeError, as does a
    // string outside the table.
    if (!mode->IsString() ||
        !ScriptStringToEnum(isolate, mode, kSecureDnsModeNames, &config.secure_dns_mode))
      return type_error(kSecureDnsModeError);
  }

  v8::Local<v8::Value> servers;
  if (!options->Get(context, binding::StringToV8(isolate, kSecureDnsServersOption))
           .ToLocal(&servers))
    return;
  if (!servers->IsUndefined()) {
    if (!servers->IsArray()) return type_error(kSecureDnsServersError);
    v8::Local<v8::Array> list = servers.As<v8::Array>();
    // Collected apart from the configuration and moved in after the last entry has parsed. An
    // empty array passes and sets an empty list.
    std::vector<net::DnsOverHttpsServerConfig> parsed;
    // The length is read anew on each pass, because fetching an entry can run a script getter that
    // changes the array.
    for (uint32_t i = 0; i < list->Length(); ++i) {
      v8::Local<v8::Value> entry;
      if (!list->Get(context, i).ToLocal(&entry)) return;
      std::string text;
      if (!entry->IsString() || !binding::ConvertFromV8(isolate, entry, &text))
        return type_error(kSecureDnsServersError);
      std::optional<net::DnsOverHttpsServerConfig> server =
          net::ParseDnsOverHttpsServerTemplate(text);
      // The first template that does not parse ends the whole call, and its text is appended to
      // the message: "abc", if refused, gives "Not a valid DoH template: abc".
      if (!server) return type_error(std::string(kSecureDnsTemplateErrorPrefix) + text);
      parsed.push_back(std::move(*server));
    }
    config.dns_over_https_servers = std::move(parsed);
  }

  if (!read_flag(kEnableAdditionalDnsQueryTypesOption, &config.additional_dns_types_enabled))
    return type_error(kAdditionalDnsTypesReadError);

  // Everything read: only now does anything change.
  net::service::NetworkServiceHost::Get()->ConfigureStubHostResolver(std::move(config));
}

}  // namespace brivanel
