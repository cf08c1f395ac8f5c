// Interface messages laid out as records: what generated proxies write,
// generated validators check and generated stubs read.
//
// A message's payload is a 16-byte message header (u32 16, u32 version 0,
// u32 flags, u32 0) and then the method's parameter record. Every record
// starts with an 8-byte header (u32 size in bytes, u32 version, always 0)
// and its fields follow at fixed offsets; flags are bits of a byte, a
// pointer is a u64 offset from the pointer field itself to a nested object
// (0: none), a handle is a u32 index into the message's descriptors, an
// endpoint a u32 index and a u32 interface version (always 0) whose top bit
// tells which end of its pair the pipe is (the two draw endpoint ids from
// different ranges). Arrays start with an
// 8-byte header (u32 size in bytes, u32 element count). Nested objects
// follow their parent in the order their fields are met, depth first, each
// at the next multiple of 8; handles are numbered in the same order. So one
// set of values has one encoding, and a validator can tell that a message
// uses every byte and descriptor it carries.
//
// Kinds of the platform's own that travel as records:
//   text          array of bytes (UTF-8 checked where the kind is text)
//   16-bit text   record {pointer to array of u16}                 16 bytes
//   file path     record {pointer to array of bytes, no NUL}       16 bytes
//   rectangle     record {f32 x, y, width, height}                 24 bytes
//   message       record {pointer to bytes, u32 first handle,
//                         u32 handle count}                         24 bytes
//                 the bytes and handles are a cloneable message's wire
//                 form (EncodeCloneableMessage)
//   port          record as a message's; the bytes and handles are the
//                 port pipe's wire form (WritePipeHandle)
//   data pipe     record as a message's; the bytes and handles are the
//                 consumer end's wire form (WriteDataPipeConsumer)
//
// A field that may be absent (nullable) is a pointer that may be 0, or a
// handle or endpoint whose index is kNoHandle (and version 0).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/ipc/channel.h"
#include "platform/ipc/cloneable_message.h"
#include "platform/ipc/data_pipe.h"
#include "platform/ipc/message.h"

namespace platform::ipc::records {

inline constexpr uint32_t kFlagExpectsReply = 1u << 0;
inline constexpr uint32_t kFlagIsReply = 1u << 1;
inline constexpr uint32_t kFlagIsSync = 1u << 2;
inline constexpr uint32_t kKnownFlags = kFlagExpectsReply | kFlagIsReply | kFlagIsSync;

inline constexpr uint32_t kEndpointInitiatorBit = 1u << 31;
inline constexpr size_t kMessageHeaderSize = 16;
inline constexpr size_t kRecordHeaderSize = 8;
inline constexpr size_t kArrayHeaderSize = 8;
inline constexpr uint32_t kString16RecordSize = 16;
inline constexpr uint32_t kFilePathRecordSize = 16;
inline constexpr uint32_t kRectRecordSize = 24;
inline constexpr uint32_t kMessageRecordSize = 24;
inline constexpr uint32_t kPortRecordSize = 24;
inline constexpr uint32_t kDataPipeRecordSize = 24;
inline constexpr uint32_t kNoHandle = 0xFFFFFFFFu;
// No interface nests records deeper; a schema that did would be refused
// when its first message is validated.
inline constexpr int kMaxNesting = 16;

enum class ValidationError {
  kNone = 0,
  kUnknownMessage,      // an id the interface does not define
  kBadHeader,           // message header size, version or unknown flags
  kUnexpectedRequest,   // a request for a method without reply
  kExpectedRequest,     // a method with reply sent without expecting one
  kUnexpectedReply,     // the is-reply flag where a request belongs
  kUnexpectedSync,      // the sync flag on a method that is not sync
  kRecordSize,          // a record header's size or version is wrong
  kPointerOutOfRange,   // a nested object that does not fit in the message
  kNullPointer,         // a required pointer is 0
  kMisplacedObject,     // a nested object not where the next one belongs
  kArraySize,           // an array header that disagrees with its count
  kBadHandle,           // a handle index out of order or out of range
  kUnusedBytes,         // bytes after the last object
  kUnusedHandles,       // descriptors no field names
  kBadText,             // text that is not UTF-8, a path with a NUL
  kTooDeep,             // records nested past kMaxNesting
  kDeserialization,     // structurally sound, but a value could not be read
};
std::string_view ValidationErrorName(ValidationError error);

// What a schema says about one field.
enum class FieldKind : uint8_t {
  kPod,           // a number or flags: any bits
  kText,          // pointer to UTF-8 bytes
  kBytes,         // pointer to bytes
  kText16,        // pointer to a 16-bit text record
  kTextArray,     // pointer to an array of pointers to UTF-8 bytes
  kText16Array,   // pointer to an array of pointers to 16-bit text records
  kFilePath,      // pointer to a file path record
  kRect,          // pointer to a rectangle record
  kMessage,       // pointer to a message record
  kPort,          // pointer to a port record
  kHandle,        // u32 descriptor index
  kEndpoint,      // u32 descriptor index, u32 version
  kRecord,        // pointer to the record of `record`
  kDataPipe,      // pointer to a data pipe record
  kRecordArray,   // pointer to an array of pointers to records of `record`
};

struct RecordSpec;
struct FieldSpec {
  FieldKind kind;
  uint32_t offset;
  const RecordSpec* record = nullptr;
  bool nullable = false;
};
struct RecordSpec {
  std::string_view name;
  uint32_t size;
  std::span<const FieldSpec> fields;
};

enum class MethodKind : uint8_t { kOneWay, kReply, kSync };
struct MethodSpec {
  std::string_view name;
  uint32_t ordinal;
  uint32_t id;
  MethodKind kind;
  const RecordSpec* params;
  const RecordSpec* reply;  // null for one-way methods
};
struct InterfaceSpec {
  std::string_view name;
  std::span<const MethodSpec> methods;
};

// Checks a request (or one-way message) against the interface: a known id,
// flags that agree with the method's kind and with whether the frame
// expects a reply, then the parameter record. Sets `*method` when the id
// is known.
ValidationError ValidateRequest(const InterfaceSpec& interface, const Message& message,
                                bool expects_reply, const MethodSpec** method);
// Checks a reply to `method`, sent synchronously or not.
ValidationError ValidateReply(const MethodSpec& method, const Message& message, bool sync);
// The flags of a message known to have a valid header.
uint32_t MessageFlags(const Message& message);

// A refused message: what the receiving side reports and keeps for tests.
struct BadMessage {
  std::string interface;
  int32_t ordinal = -1;  // -1 when the id names no method
  bool is_reply = false;
  ValidationError error = ValidationError::kNone;
};
// Keeps it as this thread's last, counted, and logs it: at once, or while
// a message is being dispatched on this thread (BadMessageLogScope) once
// that is over, unless whoever ends the sender for it took it first
// (TakeUnloggedBadMessage) to name it in a line of its own. One line per
// refused message, whatever it carried.
void ReportBadMessage(BadMessage bad);
const BadMessage& LastBadMessage();
uint64_t BadMessageCount();
// The refusal reported on this thread and not logged yet; it is then the
// caller's to log.
std::optional<BadMessage> TakeUnloggedBadMessage();
// "<interface> (ordinal <n>, request|reply): <error>".
std::string DescribeBadMessage(const BadMessage& bad);

// Around the dispatch of one message: a refusal reported inside is logged
// when the outermost scope ends, unless it was taken by then.
class BadMessageLogScope {
 public:
  BadMessageLogScope();
  ~BadMessageLogScope();
  BadMessageLogScope(const BadMessageLogScope&) = delete;
  BadMessageLogScope& operator=(const BadMessageLogScope&) = delete;
};

// Writes a payload: the message header, then objects allocated in order.
class RecordWriter {
 public:
  explicit RecordWriter(uint32_t flags);

  // A record of `size` bytes at the next position; its offset.
  size_t Record(uint32_t size);
  // Points the pointer field at `field` to the object at `target`.
  void Point(size_t field, size_t target);
  template <typename T>
  void Pod(size_t at, T value) {
    std::memcpy(buffer_.data() + at, &value, sizeof(T));
  }
  void Flag(size_t at, int bit, bool value);

  void Text(size_t field, std::string_view text);
  void Bytes(size_t field, std::span<const uint8_t> bytes);
  void Text16(size_t field, std::u16string_view text);
  void TextArray(size_t field, const std::vector<std::string>& texts);
  void Text16Array(size_t field, const std::vector<std::u16string>& texts);
  void FilePath(size_t field, const base::FilePath& path);
  void Rect(size_t field, std::array<float, 4> xywh);
  void Message(size_t field, CloneableMessage message);
  // False (nothing added) for an invalid port or descriptor.
  bool Port(size_t field, MessagePortChannel port);
  // False (nothing added) for an invalid handle.
  bool DataPipeConsumer(size_t field, DataPipeConsumerHandle handle);
  // An array of `count` pointers at the pointer `field`; the offset of its
  // first element, for the objects each element points to.
  size_t PointerArray(size_t field, size_t count);
  bool Handle(size_t at, ScopedFd fd);
  // Only a pipe with nothing read or unsent travels as one descriptor;
  // false (the field left empty) for any other, or an invalid one.
  bool Endpoint(size_t at, PipeHandle pipe);

  ipc::Message Finish(uint32_t id);

 private:
  size_t Allocate(size_t size);
  void AddHandles(size_t first_field, std::vector<ScopedFd> fds);

  static constexpr size_t kInitialCapacity = 256;

  std::vector<uint8_t> buffer_;
  std::vector<ScopedFd> fds_;
};

// Reads a payload that the validator accepted (offsets are trusted; reads
// are still bounded). Value reads that can fail return false: a stub
// reports them as a deserialization failure.
class RecordReader {
 public:
  explicit RecordReader(ipc::Message& message) : message_(message) {}

  size_t Follow(size_t field) const;
  template <typename T>
  T Pod(size_t at) const {
    T value{};
    // Also for an `at` so large that adding to it would wrap.
    if (at <= message_.payload.size() && message_.payload.size() - at >= sizeof(T))
      std::memcpy(&value, message_.payload.data() + at, sizeof(T));
    return value;
  }
  bool Flag(size_t at, int bit) const { return (Pod<uint8_t>(at) >> bit) & 1; }

  std::string Text(size_t field) const;
  std::vector<uint8_t> Bytes(size_t field) const;
  std::u16string Text16(size_t field) const;
  std::vector<std::string> TextArray(size_t field) const;
  std::vector<std::u16string> Text16Array(size_t field) const;
  base::FilePath FilePath(size_t field) const;
  std::array<float, 4> Rect(size_t field) const;
  // A message without ports unless `ports_allowed`.
  bool Message(size_t field, bool ports_allowed, CloneableMessage* out);
  bool Port(size_t field, MessagePortChannel* out);
  // False unless the record holds a valid consumer end of a pipe.
  bool DataPipeConsumer(size_t field, DataPipeConsumerHandle* out);
  // The array at the pointer `field`: its first element's offset, its
  // element count in `*count`.
  size_t Elements(size_t field, size_t* count) const;
  // Whether `size` bytes at `at` are all 0.
  bool IsZero(size_t at, size_t size) const;
  ScopedFd Handle(size_t at);
  // Invalid when the record holds none, or a descriptor that is not a
  // pipe's socket (IsPipeSocket).
  PipeHandle Endpoint(size_t at);

 private:
  std::span<const uint8_t> ArrayAt(size_t at, size_t element_size) const;
  std::vector<ScopedFd> TakeHandles(size_t first_field);

  ipc::Message& message_;
};

}  // namespace platform::ipc::records
