/*
 * Turns the proxy options given by script into a proxy configuration dictionary, and separately
 * offers a proxy lookup as a promise. The options are handled in two stages: all are read and
 * type-checked first, and only then is one configuration chosen, by the explicit mode if there is
 * one and otherwise by which texts are present.
 */
#include "browser/api/session/proxy_options.h"

#include <optional>
#include <string>
#include <string_view>

#include <v8.h>

#include "browser/api/session/session_converters.h"
#include "browser/api/session/session_names.h"
#include "browser/net/proxy_resolver.h"
#include "common/bindings/pending_promise.h"
#include "platform/base/url.h"
#include "platform/net/net_errors.h"
#include "platform/base/strings.h"
#include "platform/binding/converter.h"
#include "platform/prefs/proxy_config_dictionary.h"

namespace brivanel {

namespace base = platform::base;
namespace binding = platform::binding;

namespace {

// Fixed servers with no rules name no proxy at all: the direct setting.
base::Value::Dict FixedServersConfig(const std::string& rules, const std::string& bypass) {
  // The bypass list is dropped here, as without a proxy there is nothing to bypass.
  if (rules.empty()) return platform::prefs::CreateDirectProxyConfig();
  return platform::prefs::CreateFixedServersProxyConfig(rules, bypass);
}

}  // namespace

// Returns false in two ways: with the error filled in when a check here fails, or with it
// untouched when reading a property threw, in which case the exception is already pending in V8.
// The configuration is written only on success.
bool ProxyConfigFromOptions(v8::Isolate* isolate, v8::Local<v8::Object> options,
                            base::Value::Dict* config, v8::Local<v8::Value>* error) {
  // Each option, read once; present means given and not undefined.
  struct TextOption {
    std::string_view key;
    std::optional<std::string> value;
  };
  // The order matters: the entries are read back by index below, 0 for the PAC script, 1 for the
  // rules, 2 for the bypass rules and 3 for the mode.
  TextOption texts[] = {{kPacScriptOption, {}},
                        {kProxyRulesOption, {}},
                        {kProxyBypassRulesOption, {}},
                        {kProxyModeOption, {}}};
  // An empty handle counts as no options at all, which ends as the direct setting.
  if (!options.IsEmpty()) {
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    for (TextOption& option : texts) {
      v8::Local<v8::Value> raw;
      // A property read can run a script getter and throw, so the result is checked before use.
      if (!options->Get(context, binding::StringToV8(isolate, option.key)).ToLocal(&raw))
        return false;
      // Only undefined counts as absent; null goes on to the string check and is refused with a
      // TypeError.
      if (raw->IsUndefined()) continue;
      if (!raw->IsString()) {
        *error = v8::Exception::TypeError(binding::StringToV8(
            isolate,
            base::StringPrintf(kProxyOptionFormat.data(), std::string(option.key).c_str())));
        return false;
      }
      std::string text;
      binding::ConvertFromV8(isolate, raw, &text);
      option.value = std::move(text);
    }
  }
  // For these three texts, absent and empty mean the same from here on.
  const std::string pac_url = texts[0].value.value_or(std::string());
  const std::string rules = texts[1].value.value_or(std::string());
  const std::string bypass = texts[2].value.value_or(std::string());

  // An empty mode text still counts as given and goes through the name lookup. Without a mode, a
  // PAC URL wins over the rules: if both are given, the rules are ignored.
  if (texts[3].value) {
    std::optional<platform::prefs::ProxyMode> mode = ProxyModeFromName(*texts[3].value);
    if (!mode) {
      *error = v8::Exception::Error(binding::StringToV8(isolate, kUnknownProxyModeError));
      return false;
    }
    // The mode alone decides, and texts it does not use are ignored: direct mode with rules given
    // is still direct. Fixed servers without rules also end as direct.
    switch (*mode) {
      case platform::prefs::ProxyMode::kDirect:
        *config = platform::prefs::CreateDirectProxyConfig();
        break;
      case platform::prefs::ProxyMode::kAutoDetect:
        *config = platform::prefs::CreateAutoDetectProxyConfig();
        break;
      case platform::prefs::ProxyMode::kPacScript:
        *config = platform::prefs::CreatePacScriptProxyConfig(pac_url, /*mandatory=*/true);
        break;
      case platform::prefs::ProxyMode::kFixedServers:
        *config = FixedServersConfig(rules, bypass);
        break;
      case platform::prefs::ProxyMode::kSystem:
        *config = platform::prefs::CreateSystemProxyConfig();
        break;
    }
  } else if (!pac_url.empty()) {
    *config = platform::prefs::CreatePacScriptProxyConfig(pac_url, /*mandatory=*/true);
  } else {
    *config = FixedServersConfig(rules, bypass);
  }
  return true;
}

v8::Local<v8::Promise> LookUpProxyForScript(v8::Isolate* isolate, ProxyResolver* resolver,
                                            const std::string& url) {
  PendingPromise promise(isolate);
  // The promise handle has to be taken before the PendingPromise is moved into the callback; after
  // the move, the callback's copy is the one that settles it.
  v8::Local<v8::Promise> result = promise.GetPromise();
  resolver->Resolve(base::Url(url), base::BindOnce(
                                        [](PendingPromise promise, int error, std::string proxies) {
                                          // Only negative codes are failures and reject with the
                                          // error's text; zero or above resolves with the proxy
                                          // string.
                                          if (error < 0)
                                            promise.RejectWithErrorMessage(
                                                platform::net::ErrorToString(error));
                                          else
                                            promise.ResolveWithConverted(proxies);
                                        },
                                        std::move(promise)));
  return result;
}

}  // namespace brivanel
