// The executable's version information: the texts the system's version
// reader (and so the about panel and the application's identity) finds in
// the program file itself, in the section it reads.
#include <array>
#include <string_view>

#include "common/node/names.h"
#include "platform/win/version_info.h"

namespace brivanel {
namespace {

namespace win = platform::win;

constexpr std::string_view kEntries[] = {
    win::kVersionProductNameKey,     kProductName,
    win::kVersionFileDescriptionKey, kProductName,
    win::kVersionFileVersionKey,     kRuntimeVersion,
    win::kVersionProductVersionKey,  kRuntimeVersion,
};

constexpr size_t BlockSize() {
  size_t size = 0;
  for (std::string_view entry : kEntries) size += entry.size() + 1;
  return size;
}

constexpr std::array<char, BlockSize()> MakeBlock() {
  std::array<char, BlockSize()> block{};
  size_t at = 0;
  for (std::string_view entry : kEntries) {
    for (char c : entry) block[at++] = c;
    block[at++] = '\0';
  }
  return block;
}

#define BRIVANEL_VERSION_SECTION ".rsrc.version"
static_assert(win::kVersionSectionName == BRIVANEL_VERSION_SECTION);

// Kept by the linker although nothing in the program reads it in memory.
[[gnu::used, gnu::section(BRIVANEL_VERSION_SECTION)]] const std::array<char, BlockSize()>
    kVersionBlock = MakeBlock();

}  // namespace
}  // namespace brivanel
