// Conversions that only session members use: the TLS configuration
// argument and the proxy mode names.
#pragma once

#include <optional>
#include <string_view>

#include <v8-forward.h>

#include "browser/net/session_network_backend.h"
#include "platform/prefs/proxy_config_dictionary.h"

namespace brivanel {

// The versions (own string properties naming one of the two versions; a
// value of another kind keeps the default) and the disabled suites (an own
// property that must be an array; each element's integer value, low 16
// bits, sorted). False, and *out untouched, for a non-object, an unknown
// version name, a non-array suite list or an element whose conversion
// throws.
bool V8ToSslConfig(v8::Isolate* isolate, v8::Local<v8::Value> value, SslConfig* out);

// The mode a proxy-mode name names, exactly as the preference spells it.
std::optional<platform::prefs::ProxyMode> ProxyModeFromName(std::string_view name);

}  // namespace brivanel
