// Messages and the frames that carry them on a channel.
//
// A frame on the wire is a fixed header and a body, all integers in the
// machine's own byte order (both ends are the same executable):
//
//   uint32 body_size   bytes after the header
//   uint32 fd_count    descriptors sent with the frame (SCM_RIGHTS)
//   uint64 endpoint    the pipe the frame belongs to
//   uint32 kind        FrameKind
//   uint32 name        the message's ordinal, chosen by the interface
//   uint64 request_id  pairs a request with its reply; 0 otherwise
//   ...    payload     body_size - kFrameBodyFixedSize bytes
//
// The descriptors travel as ancillary data of the first bytes of their
// frame, so by the time a whole frame has been read its descriptors have
// arrived too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/ipc/scoped_fd.h"

namespace platform::ipc {

enum class FrameKind : uint32_t {
  kMessage = 0,       // no reply expected
  kRequest = 1,       // the receiver owes a reply with the same request id
  kReply = 2,
  kReplyDropped = 3,  // the responder was destroyed without replying
  kClose = 4,         // the sending end closed; payload: int32 reason + text
};
inline constexpr uint32_t kMaxFrameKind = 4;

inline constexpr size_t kFrameHeaderSize = 8;
inline constexpr size_t kFrameBodyFixedSize = 24;
// Anything larger is a corrupt or hostile stream, not a message.
inline constexpr uint32_t kMaxFrameBodySize = 128u * 1024 * 1024;
inline constexpr uint32_t kMaxFrameFds = 64;
// The most bytes a script value's structured clone, with the texts that
// travel beside it (a channel's name), may take in one message: a frame's
// body less ample room for the records around them. Script senders refuse
// more before anything is sent, since a frame over the limit ends the
// whole connection as hostile.
inline constexpr uint32_t kMaxScriptMessageBytes = kMaxFrameBodySize - 64 * 1024;
constexpr bool FitsInOneMessage(size_t clone_bytes, size_t extra_bytes) {
  return clone_bytes <= kMaxScriptMessageBytes &&
         extra_bytes <= kMaxScriptMessageBytes - clone_bytes;
}

struct Message {
  uint32_t name = 0;
  std::vector<uint8_t> payload;
  std::vector<ScopedFd> fds;
};

struct Frame {
  uint64_t endpoint = 0;
  FrameKind kind = FrameKind::kMessage;
  uint64_t request_id = 0;
  Message message;
};

// The bytes of `frame` (its descriptors go separately, counted in the
// header).
std::vector<uint8_t> EncodeFrame(const Frame& frame);

// Cuts frames out of a byte stream, whatever the stream holds.
class FrameDecoder {
 public:
  enum class Result { kFrame, kNeedMore, kError };

  void Append(std::span<const uint8_t> bytes);
  // On kFrame fills `frame` (without descriptors) and `fd_count`. After
  // kError the stream cannot be trusted and the decoder stays in error.
  Result Next(Frame* frame, uint32_t* fd_count);
  size_t buffered() const { return buffer_.size() - offset_; }
  // Hands over the bytes not yet cut into frames and forgets them.
  std::vector<uint8_t> TakeBuffered();

 private:
  std::vector<uint8_t> buffer_;
  size_t offset_ = 0;
  bool failed_ = false;
};

}  // namespace platform::ipc
