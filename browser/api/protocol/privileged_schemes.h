// Schemes the application declares privileged before it is ready: each may
// be standard, secure, exempt from content security policy, allowed service
// workers, usable by fetch, CORS-enabled, streamable and code-cached. The
// browser's registries take them at once; the switches written on the
// browser's command line carry them to the renderers and utility
// processes, which rebuild their registries from them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <v8-forward.h>

namespace brivanel {

struct SchemePrivileges {
  std::string scheme;
  bool standard = false;
  bool secure = false;
  bool bypass_csp = false;
  bool allow_service_workers = false;
  bool support_fetch_api = false;
  bool cors_enabled = false;
  bool stream = false;
  bool code_cache = false;
};

// Reads the declaration (an array of {scheme, privileges}) and registers
// it; on bad input raises an Error and registers nothing.
void RegisterPrivilegedSchemes(v8::Isolate* isolate, v8::Local<v8::Value> value);

// Sets `switch_name` on this process's command line to `schemes` joined by
// the scheme-list separator (replacing an earlier value); nothing for an
// empty list.
void AppendSchemeListSwitch(std::string_view switch_name, const std::vector<std::string>& schemes);

// The schemes registered as standard, streaming and code-cached so far, in
// registration order (duplicates kept).
const std::vector<std::string>& GetStandardSchemeList();
const std::vector<std::string>& GetStreamingSchemeList();
const std::vector<std::string>& GetCodeCacheSchemeList();

}  // namespace brivanel
