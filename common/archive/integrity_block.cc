// The integrity table's place in the executable: a marked block of fixed
// capacity in read-only data. The archive tool writes the table into a copy
// of the executable by finding the marker; the runtime reads the block from
// its own loaded image.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/archive/names.h"
#include "common/archive/vesk_integrity.h"

namespace brivanel {
namespace internal {

struct VeskIntegrityBlock {
  char marker[vesk::kIntegrityBlockMarker.size()];
  uint8_t capacity[4];
  uint8_t length[4];
  char text[vesk::kIntegrityBlockCapacity];
};

}  // namespace internal
namespace {

constexpr internal::VeskIntegrityBlock MakeBlock() {
  internal::VeskIntegrityBlock block{};
  for (size_t i = 0; i < vesk::kIntegrityBlockMarker.size(); ++i) {
    block.marker[i] = vesk::kIntegrityBlockMarker[i];
  }
  constexpr uint32_t capacity = vesk::kIntegrityBlockCapacity;
  for (int i = 0; i < 4; ++i) block.capacity[i] = static_cast<uint8_t>(capacity >> (8 * i));
  return block;
}

}  // namespace

// Volatile, so that the compiler reads the bytes the tool wrote rather than
// the empty table it was built with; kept, so that the linker drops nothing.
extern volatile const internal::VeskIntegrityBlock brivanel_vesk_integrity_block;
[[gnu::used]] volatile const internal::VeskIntegrityBlock brivanel_vesk_integrity_block =
    MakeBlock();

std::string ReadEmbeddedIntegrityTable() {
  const volatile internal::VeskIntegrityBlock& block = brivanel_vesk_integrity_block;
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(block.length[i]) << (8 * i);
  // A length the block cannot hold means the block was damaged: read none.
  if (length > vesk::kIntegrityBlockCapacity) return std::string();
  std::string text(length, '\0');
  for (uint32_t i = 0; i < length; ++i) text[i] = block.text[i];
  return text;
}

}  // namespace brivanel
