// Checks a packed entry block by block while its bytes stream past, for
// readers that never hold the whole entry (ranged reads, the page loader).
//
// Every byte read from the entry is shown to OnRead in file order; each
// finished block's SHA-256 is compared with the entry's listed block hash.
// A reader that starts inside the entry first says which block it starts in
// and shows the bytes of that block before its range; when the data ends
// before the entry does, OnDone reads the rest of the current block from the
// validator's own descriptor so that the block can still be checked. Any
// mismatch ends the process.
#pragma once

#include <cstdint>
#include <span>

#include "common/archive/vesk_format.h"

struct evp_md_ctx_st;

namespace brivanel {

class VeskBlockValidator {
 public:
  // Takes over `descriptor` (the archive file), used only to complete the
  // last block.
  VeskBlockValidator(VeskIntegrity integrity, int descriptor);
  ~VeskBlockValidator();
  VeskBlockValidator(const VeskBlockValidator&) = delete;
  VeskBlockValidator& operator=(const VeskBlockValidator&) = delete;

  void SetCurrentBlock(int32_t index);
  // Starts a new pass at block `index`, forgetting what was shown before:
  // for readers that check one block at a time out of order. The range
  // starts at that block's first byte.
  void Restart(int32_t index, uint64_t range_start, uint64_t file_end);
  // The absolute offset of the first byte of the range, how many bytes were
  // shown before the range, and the absolute offset just past the entry.
  void SetRange(uint64_t range_start, uint64_t extra, uint64_t file_end);

  void OnRead(std::span<const uint8_t> bytes);
  // The data has ended: checks the last, possibly partial, block.
  void OnDone();

  // Every byte fed to the hash so far, the completion reads included: lets
  // tests see that no byte is hashed twice.
  uint64_t bytes_hashed() const { return bytes_hashed_; }

 private:
  bool FinishBlock();
  void StartHash();

  int descriptor_;
  VeskIntegrity integrity_;
  uint64_t range_start_ = 0;
  uint64_t extra_ = 0;
  uint64_t file_end_ = 0;
  bool done_ = false;
  int64_t current_block_ = 0;
  int64_t last_block_;
  uint64_t in_block_ = 0;
  uint64_t seen_ = 0;
  uint64_t bytes_hashed_ = 0;
  evp_md_ctx_st* hash_ = nullptr;
};

}  // namespace brivanel
