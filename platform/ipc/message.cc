/*
 * Converts frames to and from their wire bytes. EncodeFrame() writes one frame into a single
 * buffer, while FrameDecoder collects stream bytes through Append() and yields at most one frame
 * per call of Next(). offset_ marks how far the buffer is consumed, and a malformed header sets
 * failed_ for good, after which new bytes are ignored.
 */
#include "platform/ipc/message.h"

#include <unistd.h>

#include <cstring>

namespace platform::ipc {

namespace {

template <typename T>
void PutAt(uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof(T));
}

template <typename T>
T Get(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

}  // namespace

std::vector<uint8_t> EncodeFrame(const Frame& frame) {
  const std::vector<uint8_t>& payload = frame.message.payload;
  // A 5-byte payload gives 37 bytes in all, with a body_size of 29.
  std::vector<uint8_t> out(kFrameHeaderSize + kFrameBodyFixedSize + payload.size());
  uint8_t* at = out.data();
  PutAt<uint32_t>(at, static_cast<uint32_t>(kFrameBodyFixedSize + payload.size()));
  PutAt<uint32_t>(at + 4, static_cast<uint32_t>(frame.message.fds.size()));
  PutAt<uint64_t>(at + 8, frame.endpoint);
  PutAt<uint32_t>(at + 16, static_cast<uint32_t>(frame.kind));
  PutAt<uint32_t>(at + 20, frame.message.name);
  PutAt<uint64_t>(at + 24, frame.request_id);
  if (!payload.empty()) {
    std::memcpy(at + kFrameHeaderSize + kFrameBodyFixedSize, payload.data(), payload.size());
  }
  return out;
}

void FrameDecoder::Append(std::span<const uint8_t> bytes) {
  if (failed_) return;
  // Drop what was consumed before growing, so a long stream does not keep
  // every frame it ever carried.
  if (offset_ > 0 && offset_ >= buffer_.size() / 2) {
    // Waiting until half is consumed limits how often the rest is moved: with 100 bytes buffered,
    // offset 50 triggers it and 40 does not.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset_));
    offset_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> FrameDecoder::TakeBuffered() {
  std::vector<uint8_t> rest(buffer_.begin() + static_cast<std::ptrdiff_t>(offset_), buffer_.end());
  buffer_.clear();
  offset_ = 0;
  return rest;
}

FrameDecoder::Result FrameDecoder::Next(Frame* frame, uint32_t* fd_count) {
  if (failed_) return Result::kError;
  const size_t available = buffer_.size() - offset_;
  if (available < kFrameHeaderSize) return Result::kNeedMore;
  const uint8_t* at = buffer_.data() + offset_;
  const uint32_t body_size = Get<uint32_t>(at);
  const uint32_t fds = Get<uint32_t>(at + 4);
  // Checked before waiting for the body, so an oversized claim is refused at once; the lower bound
  // also keeps the fixed fields and the payload range inside the body.
  if (body_size < kFrameBodyFixedSize || body_size > kMaxFrameBodySize || fds > kMaxFrameFds) {
    failed_ = true;
    return Result::kError;
  }
  if (available - kFrameHeaderSize < body_size) return Result::kNeedMore;
  const uint8_t* body = at + kFrameHeaderSize;
  const uint32_t kind = Get<uint32_t>(body + 8);
  if (kind > kMaxFrameKind) {
    failed_ = true;
    return Result::kError;
  }
  // Offsets here are 8 less than in EncodeFrame(), as they count from the body.
  frame->endpoint = Get<uint64_t>(body);
  frame->kind = static_cast<FrameKind>(kind);
  frame->message.name = Get<uint32_t>(body + 12);
  frame->request_id = Get<uint64_t>(body + 16);
  frame->message.payload.assign(body + kFrameBodyFixedSize, body + body_size);
  frame->message.fds.clear();
  *fd_count = fds;
  offset_ += kFrameHeaderSize + body_size;
  return Result::kFrame;
}

}  // namespace platform::ipc
