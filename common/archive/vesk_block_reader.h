// Positional reads of one entry for readers that go through it piece by
// piece (streams, descriptors), each byte of a checked entry hashed once.
//
// With integrity, the reader holds one verified block of the entry: a read
// inside it is served from memory, a read that reaches another block first
// reads that whole block and checks it against its listed hash. The bytes
// are handed on only once their block has passed, and a mismatch ends the
// process. Without integrity, reads go to the file as they come.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/archive/vesk_format.h"

namespace brivanel {

class VeskBlockValidator;

class VeskBlockReader {
 public:
  // Takes over `descriptor`, the file the entry lies in; the entry is `size`
  // bytes from the absolute `offset`.
  VeskBlockReader(int descriptor, uint64_t offset, uint64_t size,
                  std::optional<VeskIntegrity> integrity);
  ~VeskBlockReader();
  VeskBlockReader(const VeskBlockReader&) = delete;
  VeskBlockReader& operator=(const VeskBlockReader&) = delete;

  // out.size() bytes from `position` within the entry; false when the range
  // does not lie within it or the file cannot be read.
  bool Read(uint64_t position, std::span<uint8_t> out);

  uint64_t size() const { return size_; }
  // Bytes hashed so far by this reader (for tests).
  uint64_t bytes_hashed() const;

 private:
  bool LoadBlock(uint64_t index);

  int descriptor_;
  uint64_t offset_;
  uint64_t size_;
  std::optional<VeskIntegrity> integrity_;
  std::unique_ptr<VeskBlockValidator> validator_;
  // The verified block, and its index (none before the first load).
  std::vector<uint8_t> block_;
  std::optional<uint64_t> block_index_;
};

}  // namespace brivanel
