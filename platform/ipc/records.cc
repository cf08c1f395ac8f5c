/*
 * Lays out, checks and reads back the record form of message payloads. The writer appends each
 * object at the end of one growing buffer, collects descriptors in a second list, and Finish joins
 * the two into a message. On the receiving side the validator walks the bytes along a schema in
 * that same order, with one cursor over bytes and one over descriptors, so an object or index out
 * of sequence is refused. The reader then follows the stored offsets and moves descriptors out of
 * the message; it relies on ValidateRequest or ValidateReply having returned kNone first. Refusals
 * go through thread-local state that decides when their log line is written.
 */
#include "platform/ipc/records.h"

#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/ipc/names.h"
#include "platform/ipc/payload.h"

namespace platform::ipc::records {

namespace {

// Rounds up to a multiple of 8: 17 gives 24, and 24 stays 24.
constexpr size_t Align8(size_t n) { return (n + 7) & ~size_t{7}; }

// Copies with memcpy, so `at` need not be aligned for T. Nothing is bounds-checked here: the
// caller must already know that sizeof(T) bytes exist at `at`.
template <typename T>
T Load(std::span<const uint8_t> bytes, size_t at) {
  T value{};
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

// Walks the objects of one payload in the order they must have been
// written, claiming bytes and descriptors as it goes.
class Validator {
 public:
  Validator(std::span<const uint8_t> payload, size_t handles)
      : bytes_(payload), handles_(handles) {}

  // One Validator serves one Run, because the descriptor cursor and the error are not reset.
  // `params` is the root record, whether it describes a request or a reply.
  ValidationError Run(const RecordSpec& params) {
    // The message header counts as claimed, which puts the root record at offset 16.
    claimed_ = kMessageHeaderSize;
    if (!Record(kMessageHeaderSize, params, 1)) return error_;
    // The writer pads the last object too, so the payload must end on the rounded offset. A
    // 16-byte root record with the text "abc" claims 16 + 16 + 11 = 43 bytes and must come as 48;
    // a missing pad is refused just like trailing data.
    if (Align8(claimed_) != bytes_.size()) return ValidationError::kUnusedBytes;
    if (next_handle_ != handles_) return ValidationError::kUnusedHandles;
    return ValidationError::kNone;
  }

 private:
  // Returns false so that a check can store its reason and leave in one statement. Callers stop at
  // the first false, so the first error is the one Run returns.
  bool Fail(ValidationError error) {
    error_ = error;
    return false;
  }

  // The object at `at` of `size` bytes must be the next one.
  bool Claim(size_t at, size_t size) {
    // Compared by subtraction, since `at + size` could wrap for a hostile size.
    if (at > bytes_.size() || size > bytes_.size() - at) return Fail(ValidationError::kPointerOutOfRange);
    // Demanding the exact next position rules out overlaps, backward jumps, and two pointers
    // sharing one object.
    if (at != Align8(claimed_)) return Fail(ValidationError::kMisplacedObject);
    // Kept unrounded; the padding is added when the next object or the payload's end is compared.
    claimed_ = at + size;
    return true;
  }

  // Turns the relative offset into an absolute one: a field at 24 holding 16 points to 40. The
  // field itself must lie in bytes already claimed. An optional pointer that is 0 is handled in
  // Field before it gets here.
  bool Pointer(size_t field, size_t* target) {
    const uint64_t offset = Load<uint64_t>(bytes_, field);
    if (offset == 0) return Fail(ValidationError::kNullPointer);
    // The target may at most equal the payload's end, so callers can subtract it from the size
    // without wrapping, and must still check that a header fits there.
    if (offset > bytes_.size() - field || (offset & 7) != 0)
      return Fail(ValidationError::kPointerOutOfRange);
    *target = field + offset;
    return true;
  }

  // Checks one record and everything below it. Run passes depth 1 for the root, so kMaxNesting
  // counts the root as a level; the limit also bounds the recursion.
  bool Record(size_t at, const RecordSpec& spec, int depth) {
    if (depth > kMaxNesting) return Fail(ValidationError::kTooDeep);
    if (at > bytes_.size() || bytes_.size() - at < kRecordHeaderSize)
      return Fail(ValidationError::kPointerOutOfRange);
    if (Load<uint32_t>(bytes_, at) != spec.size || Load<uint32_t>(bytes_, at + 4) != 0)
      return Fail(ValidationError::kRecordSize);
    // Claimed before the fields are visited: this proves that the fixed part is present before any
    // field is loaded, and puts the first nested object right after it. The fields of the spec
    // must be listed in the order the sender writes their objects.
    if (!Claim(at, spec.size)) return false;
    for (const FieldSpec& field : spec.fields) {
      if (!Field(at + field.offset, field, depth)) return false;
    }
    return true;
  }

  // An array of `element_size` elements at the pointer `field`; its
  // element count in `*count` and the first element's offset in `*first`.
  bool Array(size_t field, size_t element_size, size_t* first, uint32_t* count) {
    size_t at = 0;
    if (!Pointer(field, &at)) return false;
    if (bytes_.size() - at < kArrayHeaderSize) return Fail(ValidationError::kPointerOutOfRange);
    const uint32_t size = Load<uint32_t>(bytes_, at);
    *count = Load<uint32_t>(bytes_, at + 4);
    // The product is computed in 64 bits. A count of 0x20000000 with 8-byte elements would wrap to
    // 0 in 32 bits and agree with a size of 8; here it does not match.
    if (size != kArrayHeaderSize + uint64_t{*count} * element_size)
      return Fail(ValidationError::kArraySize);
    // Claims the elements along with the header, so callers may load any element, and objects the
    // elements point to come after the whole array.
    if (!Claim(at, size)) return false;
    *first = at + kArrayHeaderSize;
    return true;
  }

  // An empty text passes, but still occupies an array header of 8 bytes. The two switches select
  // what the kind demands of the bytes: UTF-8 for text, no NUL for a path, neither for plain
  // bytes.
  bool TextAt(size_t field, bool utf8, bool no_nul) {
    size_t first = 0;
    uint32_t count = 0;
    if (!Array(field, 1, &first, &count)) return false;
    std::string_view text(reinterpret_cast<const char*>(bytes_.data() + first), count);
    if (utf8 && !base::IsStringUTF8(text)) return Fail(ValidationError::kBadText);
    if (no_nul && text.find('\0') != std::string_view::npos) return Fail(ValidationError::kBadText);
    return true;
  }

  // Two objects in a row: the 16-byte record, then the array its pointer at offset 8 leads to. The
  // 16-bit units themselves are not examined.
  bool Text16At(size_t field) {
    size_t at = 0;
    if (!Pointer(field, &at) || !Fixed(at, kString16RecordSize)) return false;
    size_t first = 0;
    uint32_t count = 0;
    return Array(at + 8, 2, &first, &count);
  }

  // A record of the platform's with no schema of its own.
  bool Fixed(size_t at, uint32_t size) {
    // Pointer left `at` no greater than the payload's size, so this subtraction cannot wrap.
    if (bytes_.size() - at < kRecordHeaderSize) return Fail(ValidationError::kPointerOutOfRange);
    if (Load<uint32_t>(bytes_, at) != size || Load<uint32_t>(bytes_, at + 4) != 0)
      return Fail(ValidationError::kRecordSize);
    return Claim(at, size);
  }

  // A run of descriptors must start where the previous one stopped: with two already taken, a run
  // of three has first 2, count 3, and moves the cursor to 5. An empty run must still name the
  // current position, which is what AddHandles writes for it.
  bool Handles(size_t first_field, size_t count_field) {
    const uint32_t first = Load<uint32_t>(bytes_, first_field);
    const uint32_t count = Load<uint32_t>(bytes_, count_field);
    if (first != next_handle_ || count > handles_ - next_handle_)
      return Fail(ValidationError::kBadHandle);
    next_handle_ += count;
    return true;
  }

  // An absent optional handle leaves the cursor alone, so the next present handle still gets the
  // next index. For a required handle kNoHandle fails the comparison with the cursor.
  bool Handle(size_t at) {
    const uint32_t index = Load<uint32_t>(bytes_, at);
    if (index == kNoHandle && nullable_) return true;
    if (index != next_handle_ || next_handle_ >= handles_) return Fail(ValidationError::kBadHandle);
    ++next_handle_;
    return true;
  }

  // Dispatches on the field's kind. Optional fields are settled first: an absent one claims
  // neither bytes nor a descriptor, and a present one is then held to the same checks as a
  // required one.
  bool Field(size_t at, const FieldSpec& field, int depth) {
    nullable_ = field.nullable;
    if (field.nullable) {
      switch (field.kind) {
        case FieldKind::kPod:
          break;
        case FieldKind::kHandle:
          return Handle(at);
        case FieldKind::kEndpoint:
          // An absent endpoint has no version either.
          if (Load<uint32_t>(bytes_, at) == kNoHandle && Load<uint32_t>(bytes_, at + 4) != 0)
            return Fail(ValidationError::kBadHandle);
          return Handle(at);
        default:
          // The other kinds are all pointers, for which 8 zero bytes mean absent.
          if (Load<uint64_t>(bytes_, at) == 0) return true;
          break;
      }
      // A pointer that is present falls through to the checks below as a required one. Handles and
      // endpoints have returned by now, so they alone see the flag set.
      nullable_ = false;
    }
    switch (field.kind) {
      case FieldKind::kPod:
        return true;
      case FieldKind::kText:
        return TextAt(at, true, false);
      case FieldKind::kBytes:
        return TextAt(at, false, false);
      case FieldKind::kText16:
        return Text16At(at);
      case FieldKind::kTextArray:
      case FieldKind::kText16Array: {
        size_t first = 0;
        uint32_t count = 0;
        if (!Array(at, 8, &first, &count)) return false;
        for (uint32_t i = 0; i < count; ++i) {
          // An element is a pointer field in its own right, with its offset counted from its own
          // position. A 0 element is refused even in an optional array, since optional applies to
          // the array as a whole.
          const size_t element = first + size_t{i} * 8;
          if (field.kind == FieldKind::kTextArray ? !TextAt(element, true, false)
                                                  : !Text16At(element))
            return false;
        }
        return true;
      }
      case FieldKind::kFilePath: {
        size_t target = 0;
        if (!Pointer(at, &target) || !Fixed(target, kFilePathRecordSize)) return false;
        return TextAt(target + 8, false, true);
      }
      case FieldKind::kRect: {
        size_t target = 0;
        return Pointer(at, &target) && Fixed(target, kRectRecordSize);
      }
      // The three kinds share one 24-byte shape, so a single size constant serves them. What the
      // bytes mean is not looked at here; the reader's Message, Port and DataPipeConsumer decode
      // them and can still fail.
      case FieldKind::kMessage:
      case FieldKind::kPort:
      case FieldKind::kDataPipe: {
        size_t target = 0;
        if (!Pointer(at, &target) || !Fixed(target, kMessageRecordSize)) return false;
        return TextAt(target + 8, false, false) && Handles(target + 16, target + 20);
      }
      case FieldKind::kHandle:
      case FieldKind::kEndpoint:
        return Handle(at);
      case FieldKind::kRecord: {
        size_t target = 0;
        // Nesting deepens per record; for an array of records, the array itself adds no level.
        return Pointer(at, &target) && Record(target, *field.record, depth + 1);
      }
      case FieldKind::kRecordArray: {
        size_t first = 0;
        uint32_t count = 0;
        if (!Array(at, 8, &first, &count)) return false;
        for (uint32_t i = 0; i < count; ++i) {
          size_t target = 0;
          if (!Pointer(first + size_t{i} * 8, &target) ||
              !Record(target, *field.record, depth + 1))
            return false;
        }
        return true;
      }
    }
    // Every kind above returns, so this is reached just for a value outside the enumeration.
    return Fail(ValidationError::kDeserialization);
  }

  std::span<const uint8_t> bytes_;
  // How many descriptors came with the message; the validator sees their number, not the
  // descriptors.
  const size_t handles_;
  // End of the last claimed object, before its padding.
  size_t claimed_ = 0;
  // Index of the first descriptor no field has named yet; it does not pass handles_.
  size_t next_handle_ = 0;
  // Whether the handle being checked may be absent.
  bool nullable_ = false;
  ValidationError error_ = ValidationError::kNone;
};

// The length test comes first and shields the four loads after it. A flag bit outside kKnownFlags
// is refused, not ignored.
ValidationError CheckHeader(const Message& message) {
  const std::span<const uint8_t> bytes = message.payload;
  if (bytes.size() < kMessageHeaderSize || Load<uint32_t>(bytes, 0) != kMessageHeaderSize ||
      Load<uint32_t>(bytes, 4) != 0 || (Load<uint32_t>(bytes, 8) & ~kKnownFlags) != 0 ||
      Load<uint32_t>(bytes, 12) != 0)
    return ValidationError::kBadHeader;
  return ValidationError::kNone;
}

// Per thread, so no locking is needed: the last refusal stays until another replaces it, while the
// unlogged one is emptied as soon as it is logged or taken.
thread_local BadMessage t_last_bad;
thread_local uint64_t t_bad_count = 0;
thread_local std::optional<BadMessage> t_unlogged_bad;
// Number of BadMessageLogScope objects alive on this thread; 0 means a refusal is logged at once.
thread_local int t_dispatch_depth = 0;

void LogUnloggedBadMessage() {
  if (!t_unlogged_bad) return;
  LOG(ERROR) << kRefusedMessageLogPrefix << DescribeBadMessage(*t_unlogged_bad);
  t_unlogged_bad.reset();
}

}  // namespace

std::string_view ValidationErrorName(ValidationError error) {
  switch (error) {
    case ValidationError::kNone: return "none";
    case ValidationError::kUnknownMessage: return "unknown message";
    case ValidationError::kBadHeader: return "bad message header";
    case ValidationError::kUnexpectedRequest: return "request for a method without reply";
    case ValidationError::kExpectedRequest: return "method with reply sent without a request";
    case ValidationError::kUnexpectedReply: return "reply flag on a request";
    case ValidationError::kUnexpectedSync: return "sync flag on a method that is not sync";
    case ValidationError::kRecordSize: return "wrong record size";
    case ValidationError::kPointerOutOfRange: return "pointer out of range";
    case ValidationError::kNullPointer: return "null pointer";
    case ValidationError::kMisplacedObject: return "misplaced object";
    case ValidationError::kArraySize: return "wrong array size";
    case ValidationError::kBadHandle: return "bad handle";
    case ValidationError::kUnusedBytes: return "unused bytes";
    case ValidationError::kUnusedHandles: return "unused descriptors";
    case ValidationError::kBadText: return "bad text";
    case ValidationError::kTooDeep: return "records nested too deep";
    case ValidationError::kDeserialization: return "deserialization failed";
  }
  return "unknown";
}

// A payload too short for a header reads as having no flags.
uint32_t MessageFlags(const Message& message) {
  return message.payload.size() >= kMessageHeaderSize ? Load<uint32_t>(message.payload, 8) : 0;
}

ValidationError ValidateRequest(const InterfaceSpec& interface, const Message& message,
                                bool expects_reply, const MethodSpec** method) {
  *method = nullptr;
  // The search runs to the end, so `*method` is set even when a later check fails, and the caller
  // can still name the method in its report.
  for (const MethodSpec& candidate : interface.methods) {
    if (candidate.id == message.name) *method = &candidate;
  }
  if (!*method) return ValidationError::kUnknownMessage;
  if (ValidationError error = CheckHeader(message); error != ValidationError::kNone) return error;
  const uint32_t flags = MessageFlags(message);
  if (flags & kFlagIsReply) return ValidationError::kUnexpectedReply;
  const bool oneway = (*method)->kind == MethodKind::kOneWay;
  // Both the frame's expectation and the flag in the payload must agree with the method: a one-way
  // method wants neither, any other kind wants both.
  if (oneway && (expects_reply || (flags & kFlagExpectsReply)))
    return ValidationError::kUnexpectedRequest;
  if (!oneway && (!expects_reply || !(flags & kFlagExpectsReply)))
    return ValidationError::kExpectedRequest;
  // The flag is refused on other kinds but not demanded of a kSync method, which may also be
  // called without it.
  if ((flags & kFlagIsSync) && (*method)->kind != MethodKind::kSync)
    return ValidationError::kUnexpectedSync;
  return Validator(message.payload, message.fds.size()).Run(*(*method)->params);
}

// A one-way method has no reply record, so any reply to it is an unknown message. Otherwise the
// flags must be exactly 2 for an ordinary reply, or 6 (is-reply and sync) when `sync` is true.
ValidationError ValidateReply(const MethodSpec& method, const Message& message, bool sync) {
  if (!method.reply || message.name != method.id) return ValidationError::kUnknownMessage;
  if (ValidationError error = CheckHeader(message); error != ValidationError::kNone) return error;
  const uint32_t flags = MessageFlags(message);
  if (!(flags & kFlagIsReply) || (flags & kFlagExpectsReply)) return ValidationError::kBadHeader;
  if (((flags & kFlagIsSync) != 0) != sync) return ValidationError::kUnexpectedSync;
  return Validator(message.payload, message.fds.size()).Run(*method.reply);
}

// An id that named no method prints as ordinal -1.
std::string DescribeBadMessage(const BadMessage& bad) {
  std::string text = bad.interface;
  text += " (ordinal ";
  text += std::to_string(bad.ordinal);
  text += bad.is_reply ? ", reply): " : ", request): ";
  text += ValidationErrorName(bad.error);
  return text;
}

void ReportBadMessage(BadMessage bad) {
  // An earlier refusal nobody took is not lost behind this one.
  LogUnloggedBadMessage();
  // Copied here and moved on the next line, because the refusal is kept twice: once to be logged,
  // once for LastBadMessage.
  t_unlogged_bad = bad;
  t_last_bad = std::move(bad);
  ++t_bad_count;
  if (t_dispatch_depth == 0) LogUnloggedBadMessage();
}

// Empties the slot, so the end of the scope finds nothing left to log.
std::optional<BadMessage> TakeUnloggedBadMessage() { return std::exchange(t_unlogged_bad, {}); }

BadMessageLogScope::BadMessageLogScope() { ++t_dispatch_depth; }

// Inner scopes just lower the depth, which leaves a refusal open to being taken until the
// outermost one ends.
BadMessageLogScope::~BadMessageLogScope() {
  if (--t_dispatch_depth == 0) LogUnloggedBadMessage();
}

const BadMessage& LastBadMessage() { return t_last_bad; }
uint64_t BadMessageCount() { return t_bad_count; }

// RecordWriter ----------------------------------------------------------------

RecordWriter::RecordWriter(uint32_t flags) {
  // Room for most messages at once, so that the layout of a small one does
  // not grow its buffer step by step.
  buffer_.reserve(kInitialCapacity);
  // The new bytes are zero, so the version and the last header word need no write of their own.
  buffer_.resize(kMessageHeaderSize);
  Pod<uint32_t>(0, kMessageHeaderSize);
  Pod<uint32_t>(8, flags);
}

// Returns the old end of the buffer, a multiple of 8 because the size starts at 16 and is rounded
// on each call: 11 bytes at 32 grow the buffer to 48. New bytes are zero, which fills padding and
// versions and leaves pointers absent. The buffer may move, which is why positions are passed as
// offsets and not as addresses.
size_t RecordWriter::Allocate(size_t size) {
  const size_t at = buffer_.size();
  buffer_.resize(Align8(at + size));
  return at;
}

// Fields left unwritten stay 0. That means absent for a pointer, but for a handle it would name
// descriptor 0, so an absent handle has to go through Handle or Endpoint with an invalid value.
size_t RecordWriter::Record(uint32_t size) {
  const size_t at = Allocate(size);
  Pod<uint32_t>(at, size);
  return at;
}

// The target must lie after the field, as the offset is unsigned: field 24 and target 40 store 16.
void RecordWriter::Point(size_t field, size_t target) {
  Pod<uint64_t>(field, static_cast<uint64_t>(target - field));
}

// Sets a bit and does not clear one; false relies on the byte still being zero. `bit` is 0 to 7.
void RecordWriter::Flag(size_t at, int bit, bool value) {
  if (value) buffer_[at] |= static_cast<uint8_t>(1u << bit);
}

// `bytes` must not view this writer's own buffer, which Allocate may move. Header and run together
// must fit a u32.
void RecordWriter::Bytes(size_t field, std::span<const uint8_t> bytes) {
  const size_t at = Allocate(kArrayHeaderSize + bytes.size());
  Pod<uint32_t>(at, static_cast<uint32_t>(kArrayHeaderSize + bytes.size()));
  Pod<uint32_t>(at + 4, static_cast<uint32_t>(bytes.size()));
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(buffer_.data() + at + kArrayHeaderSize, bytes.data(), bytes.size());
  Point(field, at);
}

// The encoding is not checked on this side; text that is not UTF-8 is refused by the receiver's
// validator.
void RecordWriter::Text(size_t field, std::string_view text) {
  Bytes(field, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// The size word counts bytes and the count word 16-bit units: two units give size 12 and count 2.
void RecordWriter::Text16(size_t field, std::u16string_view text) {
  const size_t record = Record(kString16RecordSize);
  Point(field, record);
  const size_t at = Allocate(kArrayHeaderSize + text.size() * 2);
  Pod<uint32_t>(at, static_cast<uint32_t>(kArrayHeaderSize + text.size() * 2));
  Pod<uint32_t>(at + 4, static_cast<uint32_t>(text.size()));
  if (!text.empty()) std::memcpy(buffer_.data() + at + kArrayHeaderSize, text.data(), text.size() * 2);
  Point(record + 8, at);
}

// All element pointers are allocated before the first text, which keeps them contiguous and puts
// the texts behind them in index order, as the validator expects. Two texts take a 24-byte array
// with pointers at offsets 8 and 16.
void RecordWriter::TextArray(size_t field, const std::vector<std::string>& texts) {
  const size_t at = Allocate(kArrayHeaderSize + texts.size() * 8);
  Pod<uint32_t>(at, static_cast<uint32_t>(kArrayHeaderSize + texts.size() * 8));
  Pod<uint32_t>(at + 4, static_cast<uint32_t>(texts.size()));
  Point(field, at);
  for (size_t i = 0; i < texts.size(); ++i) Text(at + kArrayHeaderSize + i * 8, texts[i]);
}

// As TextArray, except that an element leads to a record followed by its array, both written
// before the next element's.
void RecordWriter::Text16Array(size_t field, const std::vector<std::u16string>& texts) {
  const size_t at = Allocate(kArrayHeaderSize + texts.size() * 8);
  Pod<uint32_t>(at, static_cast<uint32_t>(kArrayHeaderSize + texts.size() * 8));
  Pod<uint32_t>(at + 4, static_cast<uint32_t>(texts.size()));
  Point(field, at);
  for (size_t i = 0; i < texts.size(); ++i) Text16(at + kArrayHeaderSize + i * 8, texts[i]);
}

void RecordWriter::FilePath(size_t field, const base::FilePath& path) {
  const size_t record = Record(kFilePathRecordSize);
  Point(field, record);
  Text(record + 8, path.value());
}

void RecordWriter::Rect(size_t field, std::array<float, 4> xywh) {
  const size_t record = Record(kRectRecordSize);
  Point(field, record);
  for (size_t i = 0; i < 4; ++i) Pod<float>(record + 8 + i * 4, xywh[i]);
}

// The first index is taken before appending. It is written for an empty list too, since the
// validator compares it even when the count is 0.
void RecordWriter::AddHandles(size_t first_field, std::vector<ScopedFd> fds) {
  Pod<uint32_t>(first_field, static_cast<uint32_t>(fds_.size()));
  Pod<uint32_t>(first_field + 4, static_cast<uint32_t>(fds.size()));
  for (ScopedFd& fd : fds) fds_.push_back(std::move(fd));
}

// Descriptors are numbered as they are added, so this must be called in the schema's field order
// relative to other fields that carry them.
void RecordWriter::Message(size_t field, CloneableMessage message) {
  const size_t record = Record(kMessageRecordSize);
  Point(field, record);
  if (!message.ports.empty()) {
    ipc::Message wire = EncodeCloneableMessage(std::move(message));
    Bytes(record + 8, wire.payload);
    AddHandles(record + 16, std::move(wire.fds));
    return;
  }
  // Without ports, the wire form EncodeCloneableMessage gives is laid out
  // in place: token, counted bytes, a port count of 0.
  const std::span<const uint8_t> encoded = message.encoded_message;
  // Two u64 token halves, a u32 count, the bytes and a u32 port count: 10 encoded bytes make 34,
  // and the array's size word 42.
  const size_t size = 2 * sizeof(uint64_t) + sizeof(uint32_t) + encoded.size() + sizeof(uint32_t);
  const size_t at = Allocate(kArrayHeaderSize + size);
  Pod<uint32_t>(at, static_cast<uint32_t>(kArrayHeaderSize + size));
  Pod<uint32_t>(at + 4, static_cast<uint32_t>(size));
  size_t next = at + kArrayHeaderSize;
  Pod<uint64_t>(next, message.sender_agent_cluster_id.high);
  Pod<uint64_t>(next + 8, message.sender_agent_cluster_id.low);
  Pod<uint32_t>(next + 16, static_cast<uint32_t>(encoded.size()));
  // Skips the 16-byte token and the 4-byte count, to where the encoded bytes start.
  next += 20;
  if (!encoded.empty()) std::memcpy(buffer_.data() + next, encoded.data(), encoded.size());
  Pod<uint32_t>(next + encoded.size(), 0);
  Point(record + 8, at);
  // The count of 0 is what sends RecordReader::Message down its own in-place path.
  AddHandles(record + 16, {});
}

// Validity is tested before anything is allocated, so on false the field remains a null pointer.
// The wire form is built in separate vectors because the record must precede its bytes in the
// buffer.
bool RecordWriter::Port(size_t field, MessagePortChannel port) {
  if (!port.is_valid()) return false;
  std::vector<uint8_t> bytes;
  std::vector<ScopedFd> fds;
  WritePipeHandle(port.TakePipe(), &bytes, &fds);
  const size_t record = Record(kPortRecordSize);
  Point(field, record);
  Bytes(record + 8, bytes);
  AddHandles(record + 16, std::move(fds));
  return true;
}

bool RecordWriter::DataPipeConsumer(size_t field, DataPipeConsumerHandle handle) {
  if (!handle.is_valid()) return false;
  std::vector<uint8_t> bytes;
  std::vector<ScopedFd> fds;
  WriteDataPipeConsumer(std::move(handle), &bytes, &fds);
  const size_t record = Record(kDataPipeRecordSize);
  Point(field, record);
  Bytes(record + 8, bytes);
  AddHandles(record + 16, std::move(fds));
  return true;
}

// The elements start as null pointers. The caller must write element 0's object with everything
// nested in it, then element 1's, and so on, pointing each element as it goes; another order is
// refused as misplaced.
size_t RecordWriter::PointerArray(size_t field, size_t count) {
  const size_t at = Allocate(kArrayHeaderSize + count * 8);
  Pod<uint32_t>(at, static_cast<uint32_t>(kArrayHeaderSize + count * 8));
  Pod<uint32_t>(at + 4, static_cast<uint32_t>(count));
  Point(field, at);
  return at + kArrayHeaderSize;
}

// An invalid descriptor stores kNoHandle, which the validator accepts for an optional field and
// refuses for a required one. A valid one gets the next index, so calls must follow field order.
bool RecordWriter::Handle(size_t at, ScopedFd fd) {
  if (!fd.is_valid()) {
    Pod<uint32_t>(at, std::numeric_limits<uint32_t>::max());
    return false;
  }
  Pod<uint32_t>(at, static_cast<uint32_t>(fds_.size()));
  fds_.push_back(std::move(fd));
  return true;
}

bool RecordWriter::Endpoint(size_t at, PipeHandle pipe) {
  // One descriptor carries nothing but the socket, so bytes or descriptors buffered in the handle
  // would be lost with it. On this path the version word stays 0, as an absent endpoint requires.
  if (!pipe.is_valid() || !pipe.unread.empty() || !pipe.unread_fds.empty() ||
      !pipe.unsent.empty()) {
    Pod<uint32_t>(at, std::numeric_limits<uint32_t>::max());
    return false;
  }
  Handle(at, std::move(pipe.socket));
  Pod<uint32_t>(at + 4, pipe.initiator ? kEndpointInitiatorBit : 0u);
  return true;
}

// Moves the buffer and the descriptors out, so the writer is spent afterwards. `id` is the value
// that validation matches against MethodSpec::id.
ipc::Message RecordWriter::Finish(uint32_t id) {
  ipc::Message message;
  message.name = id;
  message.payload = std::move(buffer_);
  message.fds = std::move(fds_);
  return message;
}

// RecordReader ----------------------------------------------------------------

size_t RecordReader::Follow(size_t field) const { return field + Pod<uint64_t>(field); }

// Goes by the element count alone, the validator having matched the size word to it. An array that
// does not fit gives an empty view instead of a read past the end.
std::span<const uint8_t> RecordReader::ArrayAt(size_t at, size_t element_size) const {
  const std::span<const uint8_t> bytes = message_.payload;
  if (at > bytes.size() || bytes.size() - at < kArrayHeaderSize) return {};
  const size_t count = Pod<uint32_t>(at + 4);
  if (count * element_size > bytes.size() - at - kArrayHeaderSize) return {};
  return bytes.subspan(at + kArrayHeaderSize, count * element_size);
}

// For an absent pointer, Follow returns the field itself, whose 8 zero bytes then read as an array
// of count 0. Absent and empty text therefore look the same here; a caller that must tell them
// apart has to test the field first, for instance with IsZero.
std::string RecordReader::Text(size_t field) const {
  std::span<const uint8_t> bytes = ArrayAt(Follow(field), 1);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<uint8_t> RecordReader::Bytes(size_t field) const {
  std::span<const uint8_t> bytes = ArrayAt(Follow(field), 1);
  return {bytes.begin(), bytes.end()};
}

// Two hops: from the field to the record, then from the pointer at its offset 8 to the array.
std::u16string RecordReader::Text16(size_t field) const {
  std::span<const uint8_t> bytes = ArrayAt(Follow(Follow(field) + 8), 2);
  std::u16string text(bytes.size() / 2, u'\0');
  if (!bytes.empty()) std::memcpy(text.data(), bytes.data(), bytes.size());
  return text;
}

std::vector<std::string> RecordReader::TextArray(size_t field) const {
  const size_t at = Follow(field);
  // The count has been bounded by the bytes present, so a bad one cannot ask for a huge vector.
  std::vector<std::string> texts(ArrayAt(at, 8).size() / 8);
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = Text(at + kArrayHeaderSize + i * 8);
  return texts;
}

std::vector<std::u16string> RecordReader::Text16Array(size_t field) const {
  const size_t at = Follow(field);
  std::vector<std::u16string> texts(ArrayAt(at, 8).size() / 8);
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = Text16(at + kArrayHeaderSize + i * 8);
  return texts;
}

base::FilePath RecordReader::FilePath(size_t field) const {
  return base::FilePath(Text(Follow(field) + 8));
}

std::array<float, 4> RecordReader::Rect(size_t field) const {
  const size_t record = Follow(field);
  return {Pod<float>(record + 8), Pod<float>(record + 12), Pod<float>(record + 16),
          Pod<float>(record + 20)};
}

// Ownership moves to the caller, so a run can be taken once. The message's list keeps its length,
// which keeps the indices in other fields right.
std::vector<ScopedFd> RecordReader::TakeHandles(size_t first_field) {
  const size_t first = Pod<uint32_t>(first_field);
  const size_t count = Pod<uint32_t>(first_field + 4);
  std::vector<ScopedFd> fds;
  for (size_t i = first; i < first + count && i < message_.fds.size(); ++i)
    fds.push_back(std::move(message_.fds[i]));
  return fds;
}

// `*out` is assigned on success alone; every false return leaves it as it was.
bool RecordReader::Message(size_t field, bool ports_allowed, CloneableMessage* out) {
  const size_t record = Follow(field);
  if (Pod<uint32_t>(record + 20) == 0) {
    // No descriptors, so no ports: read in place what DecodeCloneableMessage
    // would read from a copy, with the same checks.
    std::span<const uint8_t> in = ArrayAt(Follow(record + 8), 1);
    CloneableMessage decoded;
    std::span<const uint8_t> encoded;
    uint32_t ports = 0;
    // The reads must follow the order in which RecordWriter::Message lays the values out. A port
    // count other than 0 is refused because no descriptor came to back it.
    if (!GetValue(&in, &decoded.sender_agent_cluster_id.high) ||
        !GetValue(&in, &decoded.sender_agent_cluster_id.low) || !GetBytes(&in, &encoded) ||
        !GetValue(&in, &ports) || ports != 0 || !in.empty())
      return false;
    decoded.SetOwnedBytes({encoded.begin(), encoded.end()});
    *out = std::move(decoded);
    return true;
  }
  ipc::Message wire;
  wire.payload = Bytes(record + 8);
  wire.fds = TakeHandles(record + 16);
  std::optional<CloneableMessage> decoded = DecodeCloneableMessage(std::move(wire));
  // Whether ports are allowed can be judged only after decoding, when it is known if there are
  // any.
  if (!decoded || (!ports_allowed && !decoded->ports.empty())) return false;
  *out = std::move(*decoded);
  return true;
}

// The bytes and descriptors must be used up exactly; a surplus of either fails the read, which the
// validator could not notice since it does not decode them. `in` views `bytes`, so that vector has
// to outlive the decoding.
bool RecordReader::Port(size_t field, MessagePortChannel* out) {
  const size_t record = Follow(field);
  const std::vector<uint8_t> bytes = Bytes(record + 8);
  std::vector<ScopedFd> fds = TakeHandles(record + 16);
  std::span<const uint8_t> in = bytes;
  size_t next_fd = 0;
  std::optional<PipeHandle> pipe = ReadPipeHandle(&in, &fds, &next_fd);
  if (!pipe || !in.empty() || next_fd != fds.size()) return false;
  *out = MessagePortChannel(std::move(*pipe));
  return true;
}

bool RecordReader::DataPipeConsumer(size_t field, DataPipeConsumerHandle* out) {
  const size_t record = Follow(field);
  const std::vector<uint8_t> bytes = Bytes(record + 8);
  std::vector<ScopedFd> fds = TakeHandles(record + 16);
  std::span<const uint8_t> in = bytes;
  size_t next_fd = 0;
  std::optional<DataPipeConsumerHandle> handle = ReadDataPipeConsumer(&in, &fds, &next_fd);
  // Beyond the checks Port makes, a handle that decodes but is not valid is refused too.
  if (!handle || !handle->is_valid() || !in.empty() || next_fd != fds.size()) return false;
  *out = std::move(*handle);
  return true;
}

// The returned offset is meant for `*count` steps of 8, each a pointer field to pass to Follow or
// another reader. With a count of 0 it need not lie inside the payload.
size_t RecordReader::Elements(size_t field, size_t* count) const {
  const size_t at = Follow(field);
  *count = ArrayAt(at, 8).size() / 8;
  return at + kArrayHeaderSize;
}

// Pod yields 0 outside the payload, so bytes past the end count as zero.
bool RecordReader::IsZero(size_t at, size_t size) const {
  for (size_t i = 0; i < size; ++i) {
    if (Pod<uint8_t>(at + i) != 0) return false;
  }
  return true;
}

// kNoHandle needs no case of its own: it is beyond the list's length and gives an empty ScopedFd.
// A present descriptor is moved out, so it can be read once.
ScopedFd RecordReader::Handle(size_t at) {
  const size_t index = Pod<uint32_t>(at);
  if (index >= message_.fds.size()) return ScopedFd();
  return std::move(message_.fds[index]);
}

PipeHandle RecordReader::Endpoint(size_t at) {
  PipeHandle pipe;
  pipe.socket = Handle(at);
  // Not a pipe's socket: as good as none, which fails the read.
  if (pipe.socket.is_valid() && !IsPipeSocket(pipe.socket.get())) pipe.socket = ScopedFd();
  // An absent endpoint has version 0, so this gives false for it.
  pipe.initiator = (Pod<uint32_t>(at + 4) & kEndpointInitiatorBit) != 0;
  return pipe;
}

}  // namespace platform::ipc::records
