// Cache entries are read back from files anyone with access to the folder
// may have changed: any bytes must be refused or read without a fault, and
// what is read must serialise again and read back the same. Half of the
// inputs get a correct checksum appended, so that the fields behind it are
// reached.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/service/policy/http_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::net::policy;
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    uint64_t checksum = CacheEntryChecksum(bytes);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((checksum >> (8 * i)) & 0xff));
  }
  if (std::optional<CachedResponse> entry = ParseCacheEntry(bytes)) {
    std::optional<CachedResponse> again = ParseCacheEntry(SerializeCacheEntry(*entry));
    if (!again || again->key != entry->key || again->body != entry->body || again->vary != entry->vary) {
      __builtin_trap();
    }
  }
  (void)ParseHttpDate(std::string_view(bytes).substr(0, 80));
  return 0;
}
