/*
 * Writes a script value as bytes for a message and reads such bytes back. SerializeValue runs a
 * CloneSerializer around V8's serializer: envelope, V8 header, then the value, with V8 calling
 * back for buffer memory and host objects. DeserializeValue hands the bytes to a
 * CloneDeserializer, which consumes the same parts in the same order. WriteHostObject and
 * ReadScriptImage must agree on the image layout, since nothing in the bytes describes it. Errors
 * raised inside V8 are caught on both sides; writing replaces them with one fixed error, reading
 * with an empty result.
 */
#include "common/bindings/clone_serializer.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <v8.h>

#include "common/api/script_image.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/names.h"
#include "common/bindings/script_scopes.h"
#include "platform/base/logging.h"
#include "platform/binding/converter.h"
#include "platform/ipc/cloneable_message.h"
#include "platform/ipc/message.h"
#include "platform/ipc/names.h"
#include "platform/ui/image.h"

namespace brivanel {
namespace {

constexpr uint8_t kEnvelopeTag = 0xFF;
// Written as a base-128 varint, so 19 takes the single byte 0x13; a version from 128 on would take
// two.
constexpr uint32_t kEnvelopeVersion = 19;
// From this version on the envelope carries 13 more bytes: a marker and 12
// bytes that this reader does not use.
constexpr uint32_t kFirstLongEnvelopeVersion = 21;
constexpr uint8_t kLongEnvelopeMarker = 0xFE;
constexpr size_t kLongEnvelopeSkippedBytes = 12;
constexpr uint8_t kImageTag = 'i';

}  // namespace

// Good for one value, since Serialize gives its buffer away at the end. V8's serializer keeps
// `this` as its delegate, so the object must not be copied or moved.
class CloneSerializer : public v8::ValueSerializer::Delegate {
 public:
  explicit CloneSerializer(v8::Isolate* isolate) : isolate_(isolate), serializer_(isolate, this) {}
  ~CloneSerializer() override = default;
  CloneSerializer(const CloneSerializer&) = delete;
  CloneSerializer& operator=(const CloneSerializer&) = delete;

  bool Serialize(v8::Local<v8::Value> value, platform::ipc::CloneableMessage* message);

  // v8::ValueSerializer::Delegate:
  void ThrowDataCloneError(v8::Local<v8::String> message) override;
  v8::Maybe<bool> WriteHostObject(v8::Isolate* isolate, v8::Local<v8::Object> object) override;
  void* ReallocateBufferMemory(void* old_buffer, size_t size, size_t* actual_size) override;
  void FreeBufferMemory(void* buffer) override;

 private:
  v8::Isolate* isolate_;
  // Declared before the serializer, which frees into it when destroyed.
  std::vector<uint8_t> buffer_;
  v8::ValueSerializer serializer_;
};

bool CloneSerializer::Serialize(v8::Local<v8::Value> value,
                                platform::ipc::CloneableMessage* message) {
  v8::Local<v8::Context> context = isolate_->GetCurrentContext();
  MicrotaskScope microtasks(isolate_, context->GetMicrotaskQueue(), false,
                            v8::MicrotasksScope::kDoNotRunMicrotasks);
  serializer_.WriteRawBytes(&kEnvelopeTag, 1);
  serializer_.WriteUint32(kEnvelopeVersion);
  serializer_.WriteHeader();

  bool written;
  {
    // Whatever V8 or a getter threw gives way to the one clone-failure error.
    v8::TryCatch try_catch(isolate_);
    written = serializer_.WriteValue(context, value).FromMaybe(false);
    // A termination must go on unwinding, so it is rethrown here and no ordinary Error is raised.
    if (!written && try_catch.HasTerminated()) {
      try_catch.ReThrow();
      return false;
    }
  }
  if (!written) {
    // Raised after the block above has closed, since its TryCatch would otherwise swallow this
    // error too.
    ExceptionRaiser(isolate_).ThrowError(kCloneFailedError);
    return false;
  }

  // Release ends V8's claim on the memory, so its destructor will not free it. V8 asks for more
  // room than it needs, hence the trim: with 200 bytes reserved and 70 written, the vector is cut
  // to 70 and no spare bytes are sent.
  auto [data, size] = serializer_.Release();
  CHECK(size == 0 || data == buffer_.data());
  buffer_.resize(size);
  message->SetOwnedBytes(std::move(buffer_));
  message->sender_agent_cluster_id = platform::ipc::EmbedderAgentClusterToken();
  return true;
}

// The text does not reach script: Serialize catches this exception and raises the fixed error
// instead. V8 still expects one to be thrown, except while execution is terminating.
void CloneSerializer::ThrowDataCloneError(v8::Local<v8::String> message) {
  if (isolate_->IsExecutionTerminating()) return;
  isolate_->ThrowException(v8::Exception::Error(message));
}

// An image is laid out as the tag, the number of representations, then for each its scale, byte
// length and bytes. An object that is no ScriptImage goes to V8's default, which throws and so
// fails the whole clone.
v8::Maybe<bool> CloneSerializer::WriteHostObject(v8::Isolate* isolate,
                                                 v8::Local<v8::Object> object) {
  ScriptImage* image = ScriptImage::FromWrapper(object);
  if (!image) return v8::ValueSerializer::Delegate::WriteHostObject(isolate, object);

  serializer_.WriteRawBytes(&kImageTag, 1);
  const auto& representations = image->image().AsMultiScaleImage().representations();
  serializer_.WriteUint32(static_cast<uint32_t>(representations.size()));
  for (const platform::ui::ImageRepresentation& rep : representations) {
    serializer_.WriteDouble(rep.scale);
    std::vector<uint8_t> bytes = platform::ui::EncodeBitmapBytes(rep.bitmap);
    serializer_.WriteUint32(static_cast<uint32_t>(bytes.size()));
    serializer_.WriteRawBytes(bytes.data(), bytes.size());
  }
  return v8::Just(true);
}

// Works like realloc: resize keeps the bytes already written, though their address may change.
void* CloneSerializer::ReallocateBufferMemory(void* old_buffer, size_t size,
                                              size_t* actual_size) {
  CHECK(old_buffer == nullptr || old_buffer == buffer_.data());
  buffer_.resize(size);
  // The size, not the capacity: V8 may write up to what we report, and the
  // bytes past a vector's size are not ours to hand out.
  *actual_size = buffer_.size();
  return buffer_.data();
}

// The argument is not needed, because the vector is the only memory handed out.
void CloneSerializer::FreeBufferMemory(void* buffer) {
  buffer_.clear();
  buffer_.shrink_to_fit();
}

// Reads in place without copying, so the bytes must outlive this object; raw reads return pointers
// into them.
class CloneDeserializer : public v8::ValueDeserializer::Delegate {
 public:
  CloneDeserializer(v8::Isolate* isolate, std::span<const uint8_t> bytes)
      : isolate_(isolate), deserializer_(isolate, bytes.data(), bytes.size(), this) {}
  ~CloneDeserializer() override = default;
  CloneDeserializer(const CloneDeserializer&) = delete;
  CloneDeserializer& operator=(const CloneDeserializer&) = delete;

  // Empty, with nothing pending, when the bytes cannot be read.
  v8::MaybeLocal<v8::Value> Deserialize();

  // v8::ValueDeserializer::Delegate:
  v8::MaybeLocal<v8::Object> ReadHostObject(v8::Isolate* isolate) override;

 private:
  bool ReadEnvelope();
  v8::MaybeLocal<v8::Object> ReadScriptImage();

  v8::Isolate* isolate_;
  v8::ValueDeserializer deserializer_;
};

v8::MaybeLocal<v8::Value> CloneDeserializer::Deserialize() {
  v8::EscapableHandleScope scope(isolate_);
  v8::Local<v8::Context> context = isolate_->GetCurrentContext();
  // V8's own errors for damaged bytes stay in here: the caller learns of
  // the failure from the empty result and drops the message.
  v8::TryCatch try_catch(isolate_);
  v8::Local<v8::Value> value;
  if (!ReadEnvelope() || !deserializer_.ReadHeader(context).FromMaybe(false) ||
      !deserializer_.ReadValue(context).ToLocal(&value)) {
    if (try_catch.HasTerminated()) try_catch.ReThrow();
    return {};
  }
  return scope.Escape(value);
}

// Versions below 21 end after the version number. From 21 on, 0xFE and 12 bytes must follow,
// making 15 bytes before V8's header when the version takes one byte.
bool CloneDeserializer::ReadEnvelope() {
  const void* tag;
  uint32_t version;
  if (!deserializer_.ReadRawBytes(1, &tag) || *static_cast<const uint8_t*>(tag) != kEnvelopeTag ||
      !deserializer_.ReadUint32(&version)) {
    return false;
  }
  if (version < kFirstLongEnvelopeVersion) return true;
  const void* marker;
  const void* skipped;
  return deserializer_.ReadRawBytes(1, &marker) &&
         *static_cast<const uint8_t*>(marker) == kLongEnvelopeMarker &&
         deserializer_.ReadRawBytes(kLongEnvelopeSkippedBytes, &skipped);
}

// Neither an unknown tag nor a failed image read rewinds the input. V8's default then throws,
// which Deserialize turns into its empty result.
v8::MaybeLocal<v8::Object> CloneDeserializer::ReadHostObject(v8::Isolate* isolate) {
  const void* tag;
  if (deserializer_.ReadRawBytes(1, &tag) && *static_cast<const uint8_t*>(tag) == kImageTag) {
    v8::Local<v8::Object> image;
    if (ReadScriptImage().ToLocal(&image)) return image;
  }
  return v8::ValueDeserializer::Delegate::ReadHostObject(isolate);
}

v8::MaybeLocal<v8::Object> CloneDeserializer::ReadScriptImage() {
  uint32_t count;
  if (!deserializer_.ReadUint32(&count)) return {};
  platform::ui::MultiScaleImage image;
  // Every representation takes bytes of the message, so a damaged count
  // ends at the first failed read; nothing is reserved up front.
  for (uint32_t i = 0; i < count; ++i) {
    // Kept as a double until checked: 1e39 is finite but exceeds float's maximum and is refused,
    // while 1e-60 passes those checks and narrows to zero.
    double scale;
    uint32_t length;
    const void* data;
    if (!deserializer_.ReadDouble(&scale) || !deserializer_.ReadUint32(&length) ||
        !deserializer_.ReadRawBytes(length, &data)) {
      return {};
    }
    // Checked before narrowing: a double beyond float's range has no float.
    if (!std::isfinite(scale) || scale <= 0.0 || scale > std::numeric_limits<float>::max())
      return {};
    std::optional<platform::ui::Bitmap> bitmap = platform::ui::DecodeBitmapBytes(
        std::span<const uint8_t>(static_cast<const uint8_t*>(data), length));
    // The image refuses a scale that narrowed to zero.
    if (!bitmap || !image.AddRepresentation(std::move(*bitmap), static_cast<float>(scale)))
      return {};
  }
  // The wrapper is made once every representation has been accepted, so script never sees a partly
  // read image.
  return ScriptImage::Create(isolate_, platform::ui::Image(std::move(image))).wrapper;
}

bool SerializeValue(v8::Isolate* isolate, v8::Local<v8::Value> value,
                    platform::ipc::CloneableMessage* message) {
  CloneSerializer serializer(isolate);
  return serializer.Serialize(value, message);
}

bool CheckFitsOneMessage(v8::Isolate* isolate, const platform::ipc::CloneableMessage& message,
                         size_t extra_bytes) {
  if (platform::ipc::FitsInOneMessage(message.encoded_message.size(), extra_bytes)) return true;
  isolate->ThrowException(v8::Exception::RangeError(
      platform::binding::StringToV8(isolate, platform::ipc::kMessageTooLargeError)));
  return false;
}

v8::MaybeLocal<v8::Value> DeserializeValueFromBytes(v8::Isolate* isolate,
                                                    std::span<const uint8_t> bytes) {
  // Must come before the deserializer, which would treat the missing envelope as damage and give
  // an empty handle instead of null.
  if (bytes.empty()) return v8::Null(isolate);
  CloneDeserializer deserializer(isolate, bytes);
  return deserializer.Deserialize();
}

v8::MaybeLocal<v8::Value> DeserializeValue(v8::Isolate* isolate,
                                           const platform::ipc::CloneableMessage& message) {
  return DeserializeValueFromBytes(isolate, message.encoded_message);
}

}  // namespace brivanel
