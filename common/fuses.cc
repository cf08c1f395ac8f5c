#include "common/fuses.h"

#include <cstddef>

#include "common/node/names.h"

// The build sets the fuses' values, one '0' or '1' per fuse.
#ifndef BRIVANEL_FUSE_VALUES
#error "BRIVANEL_FUSE_VALUES must give the eight fuse values"
#endif

namespace brivanel {
namespace internal {

struct FuseBlock;

}  // namespace internal
namespace {

constexpr std::string_view kFuseValues = BRIVANEL_FUSE_VALUES;
static_assert(kFuseValues.size() == kFuseCount);
static_assert(kFuseValues.find_first_not_of("01") == std::string_view::npos);

constexpr size_t kFuseOffset = kFuseMarker.size() + 2;
constexpr size_t kFuseBlockSize = kFuseOffset + kFuseCount;

}  // namespace

struct internal::FuseBlock {
  char bytes[kFuseBlockSize];
};

namespace {

constexpr internal::FuseBlock MakeFuseBlock() {
  internal::FuseBlock block{};
  size_t i = 0;
  for (char c : kFuseMarker) block.bytes[i++] = c;
  block.bytes[i++] = kFuseFormatVersion;
  block.bytes[i++] = static_cast<char>(kFuseCount);
  for (char c : kFuseValues) block.bytes[i++] = c;
  return block;
}

}  // namespace

// In read-only data, exported so that nothing drops it. Every read goes
// through a volatile view of the bytes, so that the compiler folds no fuse
// into code and each call reads the loaded image. (A volatile object
// itself would be placed among writable data.)
extern const internal::FuseBlock brivanel_fuse_block;
const internal::FuseBlock brivanel_fuse_block = MakeFuseBlock();

namespace {

bool IsFuseOn(size_t index) {
  const volatile char* bytes = brivanel_fuse_block.bytes;
  return bytes[kFuseOffset + index] == '1';
}

}  // namespace

bool IsRunAsNodeEnabled() { return IsFuseOn(0); }
bool IsCookieEncryptionEnabled() { return IsFuseOn(1); }
bool IsNodeOptionsEnvEnabled() { return IsFuseOn(2); }
bool IsNodeInspectArgsEnabled() { return IsFuseOn(3); }
bool IsArchiveIntegrityCheckEnabled() { return IsFuseOn(4); }
bool IsOnlyLoadAppFromArchiveEnabled() { return IsFuseOn(5); }
bool IsAltBrowserDataFileEnabled() { return IsFuseOn(6); }
bool IsFileProtocolPrivilegesEnabled() { return IsFuseOn(7); }

}  // namespace brivanel
