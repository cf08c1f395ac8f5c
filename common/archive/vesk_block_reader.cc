/*
 * Serves reads at any position of one entry, going through a single cached block when the entry
 * has integrity. Read splits a request at block boundaries and calls LoadBlock whenever the cached
 * index differs; LoadBlock fills block_ from the file and has the validator check it.
 */
#include "common/archive/vesk_block_reader.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "common/archive/vesk_block_validator.h"
#include "platform/base/file_util.h"

namespace brivanel {

VeskBlockReader::VeskBlockReader(int descriptor, uint64_t offset, uint64_t size,
                                 std::optional<VeskIntegrity> integrity)
    : descriptor_(descriptor), offset_(offset), size_(size), integrity_(std::move(integrity)) {}

VeskBlockReader::~VeskBlockReader() {
  validator_.reset();
  if (descriptor_ >= 0) close(descriptor_);
}

uint64_t VeskBlockReader::bytes_hashed() const {
  return validator_ ? validator_->bytes_hashed() : 0;
}

// The range test subtracts rather than adds, so a huge position cannot overflow: with size 10 and
// position 8, three bytes fail because 3 > 2. On a later failure, out may already be partly
// filled.
bool VeskBlockReader::Read(uint64_t position, std::span<uint8_t> out) {
  if (descriptor_ < 0 || position > size_ || out.size() > size_ - position) return false;
  if (!integrity_) {
    return platform::base::ReadFromFdAtOffset(descriptor_, out.data(), out.size(),
                                              offset_ + position);
  }
  const uint64_t block_size = static_cast<uint64_t>(integrity_->block_size);
  // With blocks of 100, reading 60 bytes from 70 takes 30 from block 0 at 70, then 30 from block 1
  // at 0.
  while (!out.empty()) {
    const uint64_t index = position / block_size;
    if (block_index_ != index && !LoadBlock(index)) return false;
    const uint64_t within = position - index * block_size;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(out.size(), block_.size() - within));
    memcpy(out.data(), block_.data() + within, take);
    out = out.subspan(take);
    position += take;
  }
  return true;
}

bool VeskBlockReader::LoadBlock(uint64_t index) {
  // Forgotten first, because a failed load may leave block_ overwritten; the index returns only
  // after the check.
  block_index_.reset();
  if (index > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
  if (!validator_) {
    // The validator closes its descriptor when destroyed, so it needs its own.
    const int own = fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return false;
    validator_ = std::make_unique<VeskBlockValidator>(*integrity_, own);
  }
  const uint64_t block_size = static_cast<uint64_t>(integrity_->block_size);
  const uint64_t start = index * block_size;
  // The last block may be short: for 250 bytes in blocks of 100, block 2 starts at 200 and has
  // length 50.
  const uint64_t length = std::min(block_size, size_ - start);
  block_.resize(static_cast<size_t>(length));
  if (!platform::base::ReadFromFdAtOffset(descriptor_, block_.data(), block_.size(),
                                          offset_ + start)) {
    return false;
  }
  // The whole block in one pass: a full block is checked as it is shown;
  // the entry's last block is checked when the data ends, which also holds
  // the entry to its list when the list has a hash too many.
  validator_->Restart(static_cast<int32_t>(index), offset_ + start, offset_ + size_);
  validator_->OnRead(block_);
  if (start + length == size_) validator_->OnDone();
  block_index_ = index;
  return true;
}

}  // namespace brivanel
