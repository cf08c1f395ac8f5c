// What the engine's network service is told when it makes the network
// context of one session: where the context keeps its data and how it
// answers. The embedder fills it (ContentBrowserClient::
// ConfigureNetworkContext).
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/file_path.h"

namespace platform::net {

struct NetworkContextParams {
  // The context's data folder (cookies, cache and the like live under it).
  base::FilePath file_path;
  // Nothing is written to disk.
  bool in_memory = false;
  std::string user_agent;
  std::string accept_language;
  bool http_cache_enabled = true;
  // In bytes; 0: the service's own default.
  int64_t http_cache_max_size = 0;
  // Cookies are stored encrypted.
  bool enable_encrypted_cookies = false;
};

}  // namespace platform::net
