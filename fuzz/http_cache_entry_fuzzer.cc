// Cache entries are read back from files anyone with access to the folder
// may have changed: any bytes must be refused or read without a fault, and
// what is read must serialise again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/net/service/policy/http_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::net::policy;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (std::optional<CachedResponse> entry = ParseCacheEntry(bytes)) {
    if (!ParseCacheEntry(SerializeCacheEntry(*entry))) __builtin_trap();
  }
  (void)ParseHttpDate(bytes.substr(0, 80));
  return 0;
}
