// The proxy options a script gives (a session's or the application's
// setProxy): {mode, pacScript, proxyRules, proxyBypassRules}, read into
// the proxy preference's dictionary; and the promise of a proxy lookup
// (resolveProxy) both answer with. Every option is read and checked
// before anything is built, so a bad one leaves the setting as it was.
#pragma once

#include <v8-forward.h>

#include <string>

#include "platform/base/values.h"

namespace brivanel {

class ProxyResolver;

// `options` may be empty (no options: fixed servers with no rules, which
// is the direct setting). True with `config` filled; false with `error`
// holding the rejection (a TypeError for an option that is no string, an
// Error for an unknown mode), or left empty when reading an option threw
// (the exception is pending).
bool ProxyConfigFromOptions(v8::Isolate* isolate, v8::Local<v8::Object> options,
                            platform::base::Value::Dict* config, v8::Local<v8::Value>* error);

// The proxies for `url` in the PAC form, by `resolver`'s lookup queue; a
// lookup that failed rejects with its error's text, never an answer.
v8::Local<v8::Promise> LookUpProxyForScript(v8::Isolate* isolate, ProxyResolver* resolver,
                                            const std::string& url);

}  // namespace brivanel
