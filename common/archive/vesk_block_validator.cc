/*
 * Hashes an entry's bytes as they stream past and compares each block's SHA-256 with its listed
 * hash, ending the process on a mismatch. Position is set with Restart, or with SetCurrentBlock
 * and SetRange; OnRead then takes the data in order and OnDone closes the last block. Both settle
 * a block through FinishBlock, which advances current_block_.
 */
#include "common/archive/vesk_block_validator.h"

#include <errno.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/archive/names.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/base/file_util.h"

namespace brivanel {
namespace {

[[noreturn]] void Fatal(std::string_view reason, int64_t block) {
  LOG(FATAL) << vesk::kIntegrityFailure << reason << " (block " << block << ")";
  __builtin_unreachable();
}


}  // namespace

// last_block_ reads the member, as the parameter is already moved from; integrity_ must therefore
// be declared before it. An empty list gives -1, so even block 0 lies past the end.
VeskBlockValidator::VeskBlockValidator(VeskIntegrity integrity, int descriptor)
    : descriptor_(descriptor),
      integrity_(std::move(integrity)),
      last_block_(static_cast<int64_t>(integrity_.blocks.size()) - 1) {
  // With a block size of zero OnRead would take no bytes and loop forever.
  CHECK_GT(integrity_.block_size, 0);
}

VeskBlockValidator::~VeskBlockValidator() {
  if (hash_) EVP_MD_CTX_free(hash_);
  if (descriptor_ >= 0) close(descriptor_);
}

void VeskBlockValidator::SetCurrentBlock(int32_t index) { current_block_ = index; }

// Drops any unfinished hash, but bytes_hashed_ keeps its running total.
void VeskBlockValidator::Restart(int32_t index, uint64_t range_start, uint64_t file_end) {
  if (hash_) EVP_MD_CTX_free(hash_);
  hash_ = nullptr;
  done_ = false;
  in_block_ = 0;
  seen_ = 0;
  current_block_ = index;
  SetRange(range_start, 0, file_end);
}

void VeskBlockValidator::SetRange(uint64_t range_start, uint64_t extra, uint64_t file_end) {
  range_start_ = range_start;
  extra_ = extra;
  file_end_ = file_end;
}

void VeskBlockValidator::StartHash() {
  hash_ = EVP_MD_CTX_new();
  CHECK(hash_ && EVP_DigestInit_ex(hash_, EVP_sha256(), nullptr) == 1);
  in_block_ = 0;
}

// Pieces may be of any size: 250 bytes in blocks of 100 finish two blocks and leave 50 hashed for
// OnDone.
void VeskBlockValidator::OnRead(std::span<const uint8_t> bytes) {
  const uint64_t block_size = static_cast<uint64_t>(integrity_.block_size);
  while (!bytes.empty()) {
    if (current_block_ > last_block_) Fatal(vesk::kDataPastLastBlock, current_block_);
    if (!hash_) StartHash();
    const size_t take =
        static_cast<size_t>(std::min<uint64_t>(bytes.size(), block_size - in_block_));
    CHECK(EVP_DigestUpdate(hash_, bytes.data(), take) == 1);
    bytes_hashed_ += take;
    in_block_ += take;
    seen_ += take;
    bytes = bytes.subspan(take);
    if (in_block_ == block_size && !FinishBlock()) Fatal(vesk::kBlockMismatch, current_block_);
  }
}

void VeskBlockValidator::OnDone() {
  done_ = true;
  if (!FinishBlock()) Fatal(vesk::kBlockMismatch, current_block_);
}

bool VeskBlockValidator::FinishBlock() {
  // With no bytes pending there is nothing to check, unless the data has ended and hashes remain:
  // 200 bytes in blocks of 100 with three hashes must still face the third.
  if (in_block_ == 0 && !(done_ && current_block_ <= last_block_)) return true;
  if (!hash_) StartHash();
  const uint64_t block_size = static_cast<uint64_t>(integrity_.block_size);
  const uint64_t streamed = seen_ - extra_;
  if (done_ && streamed != file_end_ - range_start_) {
    // The data stopped before the entry's end: complete the block from the
    // file so that it can be checked.
    const uint64_t position = range_start_ + streamed;
    // For a range from 1000 to 1250, blocks of 100 and 130 bytes seen, position is 1130, left is
    // 120 and rest is 70.
    const uint64_t left = position < file_end_ ? file_end_ - position : 0;
    const size_t rest = static_cast<size_t>(std::min(left, block_size - in_block_));
    std::vector<uint8_t> buffer(rest);
    if (rest > 0 && !platform::base::ReadFromFdAtOffset(descriptor_, buffer.data(), rest, position)) {
      Fatal(vesk::kBlockReadFailed, current_block_);
    }
    CHECK(EVP_DigestUpdate(hash_, buffer.data(), buffer.size()) == 1);
    bytes_hashed_ += buffer.size();
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  CHECK(EVP_DigestFinal_ex(hash_, digest, &length) == 1);
  EVP_MD_CTX_free(hash_);
  hash_ = nullptr;
  in_block_ = 0;
  if (current_block_ < 0 || current_block_ > last_block_) return false;
  // The listed hash is compared as it stands, so only lower-case hex can match.
  const std::string actual = platform::base::ToLowerASCII(platform::base::HexEncode(digest, length));
  if (actual != integrity_.blocks[static_cast<size_t>(current_block_)]) return false;
  ++current_block_;
  return true;
}

}  // namespace brivanel
