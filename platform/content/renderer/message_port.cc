/*
 * Gives page script MessageChannel and MessagePort over IPC pipes, with the structured clone that
 * carries values, ports and buffers between them. Sending checks the transfer list, writes the
 * value to bytes, then takes the listed ports' pipes and sends it all through the port's endpoint.
 * Receiving turns the pipes back into ports first, reads the value with them, and dispatches a
 * plain event object to the listeners. InstallConstructors must have run on the isolate before a
 * port can be made, as it fills the template cache that Create reads. A port is deleted when its
 * wrapper is collected or through Destroy.
 */
#include "platform/content/renderer/message_port.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/base/logging.h"
#include "platform/binding/converter.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/binding/wrapper_info.h"
#include "platform/content/renderer/page_crypto.h"
#include "platform/content/renderer/page_natives.h"
#include "platform/content/renderer/page_natives_names.h"
#include "platform/ipc/cloneable_message.h"
#include "platform/ipc/message.h"
#include "platform/ipc/names.h"

namespace platform::content {

namespace {

using binding::StringToSymbol;
using binding::StringToV8;

// Port wrappers are recognised by the address of this object, not by its string: ReadTransferList
// and WriteHostObject compare an object's info pointer with it, and FromValue unwraps against it.
binding::WrapperInfo kPortWrapperInfo{"MessagePort"};

constexpr std::string_view kPortClassName = "MessagePort";
constexpr std::string_view kChannelClassName = "MessageChannel";
constexpr std::string_view kPort1Key = "port1";
constexpr std::string_view kPort2Key = "port2";
constexpr std::string_view kMessageType = "message";
constexpr std::string_view kMessageErrorType = "messageerror";
constexpr std::string_view kTransferKey = "transfer";
// The listener types of a port's list.
constexpr int kMessageListener = 0;
// Messages and errors share one listener list, so adding, removing and dispatching must agree on
// these two numbers.
constexpr int kMessageErrorListener = 1;

// The clone bytes: an envelope (0xFF, version 19), then V8's own header and
// value; ports written inside the value are host objects: a tag and their
// index among the message's ports.
constexpr uint8_t kEnvelopeTag = 0xFF;
// Written as a varint, so 19 takes the single byte 0x13 and a message starts with 0xFF 0x13.
// Because it is below kFirstLongEnvelopeVersion, ReadEnvelope expects no marker after it; raising
// it to 21 or more would oblige Serialize to write the marker and the skipped bytes too.
constexpr uint32_t kEnvelopeVersion = 19;
// From this version up, a marker byte and a fixed run of bytes stand between the version and V8's
// header. The reader accepts that form although Serialize writes the short one.
constexpr uint32_t kFirstLongEnvelopeVersion = 21;
constexpr uint8_t kLongEnvelopeMarker = 0xFE;
constexpr size_t kLongEnvelopeSkippedBytes = 12;
// Read back by ReadHostObject, which picks the kind of object from this one byte, so it has to
// differ from kCryptoKeyTag.
constexpr uint8_t kPortTag = 'p';
// A CryptoKey: its record's length, then the record.
constexpr uint8_t kCryptoKeyTag = 'k';

// Drops the per-isolate templates when the isolate goes.
class CacheDisposer : public binding::PerIsolateData::DisposeObserver {
 public:
  // Must be created with new: once registered as an observer it deletes itself in OnDisposed.
  explicit CacheDisposer(v8::Isolate* isolate) : isolate_(isolate) {}
  void OnBeforeDispose(v8::Isolate*) override {}
  void OnDisposed() override;

 private:
  v8::Isolate* isolate_;
};

// Allocated once and never destroyed, so no destructor runs for it at process exit. The map holds
// pointers, so a reference returned by PageTemplateCache::For stays valid when entries for other
// isolates are added.
std::unordered_map<v8::Isolate*, std::unique_ptr<PageTemplateCache>>& Caches() {
  static auto* caches = new std::unordered_map<v8::Isolate*, std::unique_ptr<PageTemplateCache>>();
  return *caches;
}

void CacheDisposer::OnDisposed() {
  // Without the erase, a later isolate allocated at the same address would find the old one's
  // templates. It has to come before the delete because it reads isolate_.
  Caches().erase(isolate_);
  delete this;
}

// Takes the pipe out before the endpoint is destroyed and leaves the closing to
// ClosePipeAfterSending; an endpoint destroyed with its pipe still inside would bypass that. Null
// is ignored, and an endpoint whose pipe is already gone is simply destroyed.
void ReleaseEndpointAfterSending(std::unique_ptr<ipc::Endpoint> endpoint) {
  if (!endpoint) return;
  std::optional<ipc::PipeHandle> pipe = endpoint->PassPipe();
  endpoint.reset();
  if (pipe) ipc::ClosePipeAfterSending(std::move(*pipe));
}

// One end of a new pipe; the other end is dropped, so its holder hears
// that the peer is gone.
ipc::PipeHandle DeadEndedPipe() {
  auto [live, dead] = ipc::CreateMessagePipe();
  // The invalid handle returned when no pipe could be made is accepted by Entangle, which then
  // leaves the port without an endpoint.
  if (!live) return {};
  std::optional<ipc::PipeHandle> pipe = live->PassPipe();
  return pipe ? std::move(*pipe) : ipc::PipeHandle();
}

bool SetProperty(v8::Local<v8::Context> context, v8::Local<v8::Object> object, std::string_view key,
                 v8::Local<v8::Value> value) {
  // Folds an exception and a refused write into the same false, so OnMessage can chain the calls
  // and stop at the first failure.
  return object->Set(context, StringToSymbol(context->GetIsolate(), key), value).FromMaybe(false);
}

// ---- Structured clone ---------------------------------------------------------

struct TransferList {
  // Runs parallel to ports: a wrapper's index here is what goes into the bytes, and the pipe of
  // the port at that index goes into message->ports. If the two vectors got out of step, the
  // receiver would tie a port in the value to the wrong pipe.
  std::vector<v8::Local<v8::Object>> port_wrappers;
  std::vector<PageMessagePort*> ports;
  std::vector<v8::Local<v8::ArrayBuffer>> buffers;
};

// Reads and checks a transfer list (every entry before anything is taken):
// ports that still hold their pipe, other than `source`, and ArrayBuffers
// that can be detached, each once. Throws and returns false otherwise.
bool ReadTransferList(v8::Isolate* isolate, v8::Local<v8::Value> list, PageMessagePort* source,
                      TransferList* out) {
  // A missing list transfers nothing and leaves the output empty. Null is not taken as missing: it
  // fails the array check below and gives the TypeError.
  if (list.IsEmpty() || list->IsUndefined()) return true;
  if (!list->IsArray()) {
    isolate->ThrowException(v8::Exception::TypeError(StringToV8(isolate, kTransferListTypeError)));
    return false;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> array = list.As<v8::Array>();
  std::set<PageMessagePort*> seen_ports;
  std::vector<v8::Local<v8::ArrayBuffer>> seen_buffers;
  for (uint32_t i = 0; i < array->Length(); ++i) {
    v8::Local<v8::Value> entry;
    // Reading an element can run a getter. If that throws, its exception is already pending, so
    // none is added here; and as a getter can also change the array, the length is read again on
    // each pass.
    if (!array->Get(context, i).ToLocal(&entry)) return false;
    if (!entry->IsObject()) {
      isolate->ThrowException(
          v8::Exception::TypeError(StringToV8(isolate, kTransferListTypeError)));
      return false;
    }
    if (entry->IsArrayBuffer()) {
      v8::Local<v8::ArrayBuffer> buffer = entry.As<v8::ArrayBuffer>();
      // A buffer that was detached earlier can still report itself detachable, so the second test
      // catches it by its zero length and null data.
      if (!buffer->IsDetachable() || (buffer->ByteLength() == 0 && !buffer->Data())) {
        ThrowDOMException(isolate, kDataCloneErrorName, kTransferDetachedBufferError);
        return false;
      }
      for (const auto& seen : seen_buffers) {
        // Handles compare by the object they refer to, so a list of [buf, buf] fails at its second
        // entry.
        if (seen == buffer) {
          ThrowDOMException(isolate, kDataCloneErrorName, kTransferDuplicateError);
          return false;
        }
      }
      seen_buffers.push_back(buffer);
      continue;
    }
    // The type is tested before unwrapping to keep two refusals apart: an object of another kind
    // is not transferable, while a port wrapper whose native side is gone passes here and fails
    // below as neutered.
    if (binding::WrapperInfo::From(entry.As<v8::Object>()) != &kPortWrapperInfo) {
      ThrowDOMException(isolate, kDataCloneErrorName, kTransferNotTransferableError);
      return false;
    }
    PageMessagePort* port = PageMessagePort::FromValue(entry);
    // Tested before is_transferable, so posting a port through itself reports this error even when
    // that port is already closed. With a null source, as SerializePageValue passes, no entry
    // matches.
    if (port && port == source) {
      ThrowDOMException(isolate, kDataCloneErrorName, kTransferSourcePortError);
      return false;
    }
    if (!port || !port->is_transferable()) {
      ThrowDOMException(isolate, kDataCloneErrorName, kTransferNeuteredError);
      return false;
    }
    // The insert reports false for a port already in the set. A second TakePipe on the same port
    // would only yield an invalid handle.
    if (!seen_ports.insert(port).second) {
      ThrowDOMException(isolate, kDataCloneErrorName, kTransferDuplicateError);
      return false;
    }
    out->port_wrappers.push_back(entry.As<v8::Object>());
    out->ports.push_back(port);
  }
  // Buffers are handed over only on full success, but ports were appended as they passed. After a
  // false return the output may therefore be half filled, and both callers drop it.
  out->buffers = std::move(seen_buffers);
  return true;
}

class PageValueSerializer : public v8::ValueSerializer::Delegate {
 public:
  PageValueSerializer(v8::Isolate* isolate, const TransferList& transfer)
      : isolate_(isolate), transfer_(transfer), serializer_(isolate, this) {}

  // Good for one call, since the buffer is moved out at the end. On false an exception is normally
  // pending already, from V8, from WriteHostObject or from a getter in the value, so callers add
  // none.
  bool Serialize(v8::Local<v8::Value> value, std::vector<uint8_t>* bytes) {
    v8::Local<v8::Context> context = isolate_->GetCurrentContext();
    serializer_.WriteRawBytes(&kEnvelopeTag, 1);
    serializer_.WriteUint32(kEnvelopeVersion);
    serializer_.WriteHeader();
    if (!serializer_.WriteValue(context, value).FromMaybe(false)) return false;
    // Release ends V8's claim on the memory, so its destructor will not ask to free it. V8 grows
    // the buffer ahead of need: if 40 bytes were written into a buffer of 100, size is 40 and the
    // resize cuts off the unused 60.
    auto [data, size] = serializer_.Release();
    CHECK(size == 0 || data == buffer_.data());
    buffer_.resize(size);
    *bytes = std::move(buffer_);
    return true;
  }

  void ThrowDataCloneError(v8::Local<v8::String> message) override {
    // Building the DOMException would call into script, which must not start again while execution
    // is being terminated.
    if (isolate_->IsExecutionTerminating()) return;
    ThrowDOMException(isolate_, kDataCloneErrorName, binding::V8ToString(isolate_, message));
  }

  v8::Maybe<bool> WriteHostObject(v8::Isolate* isolate, v8::Local<v8::Object> object) override {
    if (binding::WrapperInfo::From(object) == &kPortWrapperInfo) {
      // What is written is the port's position in the transfer list: for a list [a, b], a
      // reference to b becomes the tag byte and then 1. A port found in the value but not in the
      // list ends the clone with a DataCloneError.
      for (size_t i = 0; i < transfer_.port_wrappers.size(); ++i) {
        if (transfer_.port_wrappers[i] != object) continue;
        serializer_.WriteRawBytes(&kPortTag, 1);
        serializer_.WriteUint32(static_cast<uint32_t>(i));
        return v8::Just(true);
      }
      ThrowDOMException(isolate, kDataCloneErrorName, kPortNotInTransferError);
      return v8::Nothing<bool>();
    }
    std::string record;
    if (WriteCryptoKey(isolate, object, &record)) {
      serializer_.WriteRawBytes(&kCryptoKeyTag, 1);
      serializer_.WriteUint32(static_cast<uint32_t>(record.size()));
      serializer_.WriteRawBytes(record.data(), record.size());
      // Wipes the local copy of the key record, since freeing a string leaves its bytes in memory.
      // A plain memset just before destruction could be optimised away; OPENSSL_cleanse is not.
      OPENSSL_cleanse(record.data(), record.size());
      return v8::Just(true);
    }
    // Any other of the platform's objects is not serializable: a
    // DataCloneError, as for every value the clone refuses.
    if (!isolate->IsExecutionTerminating()) ThrowDOMException(isolate, kDataCloneErrorName, kUncloneableObjectError);
    return v8::Nothing<bool>();
  }

  // V8 gets its output memory through this hook, so the bytes land in a vector that Serialize can
  // move out without a copy. The resize may relocate the storage, and V8 goes on with the pointer
  // returned here. The CHECK holds it to one buffer at a time.
  void* ReallocateBufferMemory(void* old_buffer, size_t size, size_t* actual_size) override {
    CHECK(old_buffer == nullptr || old_buffer == buffer_.data());
    buffer_.resize(size);
    *actual_size = buffer_.size();
    return buffer_.data();
  }
  void FreeBufferMemory(void*) override {
    buffer_.clear();
    buffer_.shrink_to_fit();
  }

 private:
  v8::Isolate* isolate_;
  // Borrowed, so the list has to outlive the serializer.
  const TransferList& transfer_;
  std::vector<uint8_t> buffer_;
  // Declared after buffer_ so that it is destroyed first: when a write failed, its destructor
  // calls FreeBufferMemory, which still needs the vector.
  v8::ValueSerializer serializer_;
};

class PageValueDeserializer : public v8::ValueDeserializer::Delegate {
 public:
  // Copies neither the bytes nor the ports, so both must outlive this object; DeserializePageValue
  // keeps them in its message parameter and in a local vector.
  PageValueDeserializer(v8::Isolate* isolate, std::span<const uint8_t> bytes,
                        const std::vector<v8::Local<v8::Object>>& ports)
      : ports_(ports), deserializer_(isolate, bytes.data(), bytes.size(), this) {}

  v8::MaybeLocal<v8::Value> Deserialize(v8::Local<v8::Context> context) {
    // The envelope has to be consumed first, because ReadHeader expects V8's own header at the
    // current position. ReadEnvelope fails without throwing, so a caller must go by the empty
    // result and not by a pending exception.
    if (!ReadEnvelope() || !deserializer_.ReadHeader(context).FromMaybe(false)) return {};
    return deserializer_.ReadValue(context);
  }

  v8::MaybeLocal<v8::Object> ReadHostObject(v8::Isolate* isolate) override {
    const void* tag;
    uint32_t index;
    if (!deserializer_.ReadRawBytes(1, &tag))
      return v8::ValueDeserializer::Delegate::ReadHostObject(isolate);
    const uint8_t kind = *static_cast<const uint8_t*>(tag);
    // The index comes from the message, so it is checked against the ports made for it. With two
    // ports, index 2 falls through to the default ReadHostObject, which throws and so fails the
    // whole read.
    if (kind == kPortTag && deserializer_.ReadUint32(&index) && index < ports_.size())
      return ports_[index];
    uint32_t size;
    const void* record;
    // ReadRawBytes fails when fewer than size bytes remain, so a record length that runs past the
    // end of the message never reaches ReadCryptoKey. The record is read in place, from the
    // message's own bytes.
    if (kind == kCryptoKeyTag && deserializer_.ReadUint32(&size) &&
        deserializer_.ReadRawBytes(size, &record)) {
      v8::Local<v8::Object> key;
      if (ReadCryptoKey(isolate->GetCurrentContext(),
                        std::string_view(static_cast<const char*>(record), size))
              .ToLocal(&key))
        return key;
    }
    return v8::ValueDeserializer::Delegate::ReadHostObject(isolate);
  }

 private:
  bool ReadEnvelope() {
    const void* tag;
    uint32_t version;
    if (!deserializer_.ReadRawBytes(1, &tag) ||
        *static_cast<const uint8_t*>(tag) != kEnvelopeTag || !deserializer_.ReadUint32(&version))
      return false;
    // For version 19 the envelope ends here. For 21 and up the marker must follow, and the bytes
    // after it are stepped over unread; a message that is cut short at either point is rejected.
    if (version < kFirstLongEnvelopeVersion) return true;
    const void* marker;
    const void* skipped;
    return deserializer_.ReadRawBytes(1, &marker) &&
           *static_cast<const uint8_t*>(marker) == kLongEnvelopeMarker &&
           deserializer_.ReadRawBytes(kLongEnvelopeSkippedBytes, &skipped);
  }

  const std::vector<v8::Local<v8::Object>>& ports_;
  v8::ValueDeserializer deserializer_;
};

// Serialises with the checked transfer list; ports and buffers are taken
// only once the whole value is written, fits in `max_bytes` (a RangeError
// otherwise) and the list still holds.
bool SerializeWithTransfer(v8::Isolate* isolate, v8::Local<v8::Value> value,
                           const TransferList& transfer, ipc::CloneableMessage* message,
                           size_t max_bytes = SIZE_MAX) {
  std::vector<uint8_t> bytes;
  {
    PageValueSerializer serializer(isolate, transfer);
    if (!serializer.Serialize(value, &bytes)) return false;
  }
  // Measured on the finished bytes, including the contents of any buffers, and before anything is
  // taken: after the RangeError the sender's ports and buffers are still its own. A message of
  // exactly max_bytes passes.
  if (bytes.size() > max_bytes) {
    isolate->ThrowException(
        v8::Exception::RangeError(StringToV8(isolate, ipc::kMessageTooLargeError)));
    return false;
  }
  // Getters run while the value was written may have moved or closed a
  // port of the list, or detached a buffer.
  for (PageMessagePort* port : transfer.ports) {
    if (!port->is_transferable()) {
      ThrowDOMException(isolate, kDataCloneErrorName, kTransferChangedError);
      return false;
    }
  }
  for (const auto& buffer : transfer.buffers) {
    if (!buffer->IsDetachable()) {
      ThrowDOMException(isolate, kDataCloneErrorName, kTransferChangedError);
      return false;
    }
  }
  // The checks that refuse a message all stand above this line, so a refused message has taken no
  // port and detached no buffer. A new check belongs above it too.
  message->SetOwnedBytes(std::move(bytes));
  message->sender_agent_cluster_id = ipc::EmbedderAgentClusterToken();
  message->ports.clear();
  // Keeps the order of the list, because the port tags in the bytes are indexes into
  // message->ports.
  for (PageMessagePort* port : transfer.ports) message->ports.emplace_back(port->TakePipe());
  // The buffers travel as copies in the bytes; the sender's are detached
  // as a transfer leaves them.
  for (const auto& buffer : transfer.buffers) buffer->Detach();
  return true;
}

}  // namespace

// ---- Helpers ------------------------------------------------------------------

PageTemplateCache& PageTemplateCache::For(v8::Isolate* isolate) {
  // Creates the cache on first use and registers a disposer that drops it with the isolate. The
  // early return for a known isolate also keeps that to one disposer each.
  auto& caches = Caches();
  auto it = caches.find(isolate);
  if (it != caches.end()) return *it->second;
  auto& cache = caches[isolate];
  cache = std::make_unique<PageTemplateCache>();
  if (binding::PerIsolateData* data = binding::PerIsolateData::From(isolate))
    data->AddDisposeObserver(new CacheDisposer(isolate));
  return *cache;
}

// Builds the exception with the constructor found on the current global, and falls back to a plain
// Error carrying the same name when the lookup or the construction fails. An exception is pending
// on return in each case, so callers only have to return. The lookup and the constructor can run
// script.
void ThrowDOMException(v8::Isolate* isolate, std::string_view name, std::string_view message) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::String> text = StringToV8(isolate, message);
  v8::Local<v8::String> name_text = StringToV8(isolate, name);
  {
    // Holds back whatever the lookup or the constructor throws, so that the caller's script gets
    // the error meant for it and not that one.
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> constructor;
    v8::Local<v8::Object> exception;
    v8::Local<v8::Value> args[] = {text, name_text};
    if (context->Global()
            ->Get(context, StringToSymbol(isolate, kDOMExceptionName))
            .ToLocal(&constructor) &&
        constructor->IsFunction() &&
        constructor.As<v8::Function>()->NewInstance(context, 2, args).ToLocal(&exception)) {
      isolate->ThrowException(exception);
      // The throw above is caught by try_catch itself, and would be dropped at the end of the
      // scope without this.
      try_catch.ReThrow();
      return;
    }
    // A termination must go on unwinding, so it is passed along and the fallback error is not
    // built.
    if (try_catch.HasTerminated()) {
      try_catch.ReThrow();
      return;
    }
  }
  v8::Local<v8::Value> error = v8::Exception::Error(text);
  // Defined as an own, non-enumerable property, which hides the inherited "Error" name without
  // showing up when the error's keys are listed.
  error.As<v8::Object>()
      ->DefineOwnProperty(context, StringToSymbol(isolate, "name"), name_text, v8::DontEnum)
      .Check();
  isolate->ThrowException(error);
}

// Clones for callers that have no sending port: the null source rules out no entry of the list,
// and the size limit stays at its default of SIZE_MAX.
bool SerializePageValue(v8::Isolate* isolate, v8::Local<v8::Value> value,
                        v8::Local<v8::Value> transfer, ipc::CloneableMessage* message) {
  TransferList list;
  if (!ReadTransferList(isolate, transfer, nullptr, &list)) return false;
  return SerializeWithTransfer(isolate, value, list, message);
}

v8::MaybeLocal<v8::Value> DeserializePageValue(v8::Isolate* isolate, ipc::CloneableMessage message,
                                               std::vector<v8::Local<v8::Object>>* ports) {
  // The caller's handle scope holds the ports and the value.
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // May be null. That matters only if the message brings ports, since a value without any can be
  // read with no host.
  PortHost* host = PortHostFor(context);
  ports->clear();
  std::vector<v8::Local<v8::Object>> made;
  // The ports are made before the value is read because the bytes refer to them by index. The
  // caller's vector is filled only at the end, so it is empty after a failure; ports made by then
  // were never started, so their wrappers are weak and can be collected.
  for (ipc::MessagePortChannel& channel : message.ports) {
    v8::Local<v8::Object> port;
    if (!host || !PageMessagePort::Create(host, channel.TakePipe()).ToLocal(&port)) return {};
    made.push_back(port);
  }
  v8::Local<v8::Value> value;
  // A message without bytes stands for null. The reader would refuse it for want of an envelope.
  if (message.encoded_message.empty()) {
    value = v8::Null(isolate);
  } else {
    // Swallows the reader's exception, so a malformed value shows only as an empty result, which
    // OnMessage turns into a messageerror event. Termination is the exception that is passed on.
    v8::TryCatch try_catch(isolate);
    PageValueDeserializer deserializer(isolate, message.encoded_message, made);
    if (!deserializer.Deserialize(context).ToLocal(&value)) {
      if (try_catch.HasTerminated()) try_catch.ReThrow();
      return {};
    }
  }
  *ports = std::move(made);
  return value;
}

v8::MaybeLocal<v8::Object> CreateMessagePort(v8::Local<v8::Context> context,
                                             ipc::MessagePortChannel channel) {
  PortHost* host = PortHostFor(context);
  // These refusals are silent: the empty result comes without an exception, so a caller in a
  // script callback has to throw its own if it wants one.
  if (!host || host->is_shut_down() || !channel.is_valid()) return {};
  v8::Context::Scope scope(context);
  return PageMessagePort::Create(host, channel.TakePipe());
}

bool IsTransferableMessagePort(v8::Local<v8::Value> value) {
  PageMessagePort* port = PageMessagePort::FromValue(value);
  return port && port->is_transferable();
}

// Moves the pipe out and leaves the wrapper behind as a port that can neither send nor be
// transferred. A second call for the same value gives nullopt.
std::optional<ipc::MessagePortChannel> TakeMessagePortChannel(v8::Local<v8::Value> value) {
  PageMessagePort* port = PageMessagePort::FromValue(value);
  if (!port || !port->is_transferable()) return std::nullopt;
  return ipc::MessagePortChannel(port->TakePipe());
}

// ---- The port -----------------------------------------------------------------

PageMessagePort::PageMessagePort(PortHost* host) : host_(host) { host_->AddPort(this); }

// Weak pointers go first, so that neither the disconnect handler nor a Dispatch still on the stack
// takes the half-destroyed port for a live one. Leaving the host comes last and keeps its list
// free of dangling ports.
PageMessagePort::~PageMessagePort() {
  weak_factory_.InvalidateWeakPtrs();
  ReleaseEndpoint();
  if (host_) host_->RemovePort(this);
}

// Stands behind the MessagePort function, which script can see but not construct. Create is
// unaffected, because it instantiates the instance template and that does not call this.
void PageMessagePort::IllegalConstructor(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetIsolate()->ThrowException(
      v8::Exception::TypeError(StringToV8(info.GetIsolate(), kIllegalConstructorError)));
}

// Makes one pipe and wraps each end in a port, so what is posted on one port arrives at the other.
// Without a live host, or if a pipe or port cannot be made, it returns with the internal fields
// unset, and the port1 and port2 getters then give undefined.
void PageMessagePort::ConstructChannel(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!info.IsConstructCall()) {
    isolate->ThrowException(v8::Exception::TypeError(
        StringToV8(isolate, kIllegalConstructorError)));
    return;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  PortHost* host = PortHostFor(context);
  if (!host || host->is_shut_down()) return;
  auto [first, second] = ipc::CreateMessagePipe();
  std::optional<ipc::PipeHandle> a = first ? first->PassPipe() : std::nullopt;
  std::optional<ipc::PipeHandle> b = second ? second->PassPipe() : std::nullopt;
  v8::Local<v8::Object> port1, port2;
  if (!a || !b || !Create(host, std::move(*a)).ToLocal(&port1) ||
      !Create(host, std::move(*b)).ToLocal(&port2))
    return;
  // The garbage collector follows internal fields, so both ports live at least as long as the
  // channel object, even while their own handles are weak.
  info.This()->SetInternalField(0, port1);
  info.This()->SetInternalField(1, port2);
}

void PageMessagePort::ChannelPort(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // One callback serves both getters. The field number comes as the template's data, 0 for port1
  // and 1 for port2.
  const int index = info.Data().As<v8::Integer>()->Value();
  if (info.This()->InternalFieldCount() < 2) return;
  v8::Local<v8::Data> port = info.This()->GetInternalField(index);
  if (!port.IsEmpty() && port->IsValue()) info.GetReturnValue().Set(port.As<v8::Value>());
}

// Lists the name and address of each callback that InstallConstructors puts into a template. The
// two have to be kept in step: a callback added there needs its line here.
void PageMessagePort::AppendReferences(std::vector<NativeReference>* out) {
#define PORT_REFERENCE(f) out->push_back({#f, reinterpret_cast<intptr_t>(&f)})
  PORT_REFERENCE(IllegalConstructor);
  PORT_REFERENCE(ConstructChannel);
  PORT_REFERENCE(ChannelPort);
  PORT_REFERENCE(PostMessageCallback);
  PORT_REFERENCE(StartCallback);
  PORT_REFERENCE(CloseCallback);
  PORT_REFERENCE(AddListenerCallback);
  PORT_REFERENCE(RemoveListenerCallback);
  PORT_REFERENCE(GetOnMessage);
  PORT_REFERENCE(SetOnMessage);
#undef PORT_REFERENCE
}

void PageMessagePort::InstallConstructors(v8::Local<v8::Context> context,
                                          v8::Local<v8::Object> global) {
  v8::Isolate* isolate = context->GetIsolate();
  PageTemplateCache& cache = PageTemplateCache::For(isolate);
  // The templates are built once per isolate and shared by its contexts; only the two functions at
  // the end are made for each context. Both templates are filled together, so testing one is
  // enough.
  if (cache.port.IsEmpty()) {
    v8::Local<v8::FunctionTemplate> port = v8::FunctionTemplate::New(isolate, &IllegalConstructor);
    port->SetClassName(StringToSymbol(isolate, kPortClassName));
    port->InstanceTemplate()->SetInternalFieldCount(binding::kNumberOfWrapperFields);
    // Makes V8 reject a call on any receiver not made from this template, before the callback
    // runs. The callbacks then meet a null port only where the wrapper has outlived its native
    // port.
    v8::Local<v8::Signature> signature = v8::Signature::New(isolate, port);
    v8::Local<v8::ObjectTemplate> proto = port->PrototypeTemplate();
    auto method = [&](std::string_view name, v8::FunctionCallback callback, int length) {
      proto->Set(StringToSymbol(isolate, name),
                 v8::FunctionTemplate::New(isolate, callback, {}, signature, length,
                                           v8::ConstructorBehavior::kThrow),
                 v8::DontEnum);
    };
    // The number is the length that script sees on the function, not a limit: addEventListener
    // reports 2 and still reads a third argument.
    method("postMessage", &PostMessageCallback, 1);
    method("start", &StartCallback, 0);
    method("close", &CloseCallback, 0);
    method("addEventListener", &AddListenerCallback, 2);
    method("removeEventListener", &RemoveListenerCallback, 2);
    proto->SetAccessorProperty(
        StringToSymbol(isolate, "onmessage"),
        v8::FunctionTemplate::New(isolate, &GetOnMessage, {}, signature, 0,
                                  v8::ConstructorBehavior::kThrow),
        v8::FunctionTemplate::New(isolate, &SetOnMessage, {}, signature, 1,
                                  v8::ConstructorBehavior::kThrow),
        v8::DontEnum);
    cache.port.Set(isolate, port);

    v8::Local<v8::FunctionTemplate> channel = v8::FunctionTemplate::New(isolate, &ConstructChannel);
    channel->SetClassName(StringToSymbol(isolate, kChannelClassName));
    // The ports are the prototype's getters, as the platform has them (and
    // as other worlds read them, from the recorded prototype).
    channel->InstanceTemplate()->SetInternalFieldCount(2);
    v8::Local<v8::Signature> channel_signature = v8::Signature::New(isolate, channel);
    auto port_getter = [&](std::string_view name, int field) {
      channel->PrototypeTemplate()->SetAccessorProperty(
          StringToSymbol(isolate, name),
          v8::FunctionTemplate::New(
              isolate, &ChannelPort, v8::Integer::New(isolate, field), channel_signature, 0,
              v8::ConstructorBehavior::kThrow),
          v8::Local<v8::FunctionTemplate>(), v8::None);
    };
    port_getter(kPort1Key, 0);
    port_getter(kPort2Key, 1);
    cache.channel.Set(isolate, channel);
  }
  v8::Local<v8::Function> port_function, channel_function;
  if (cache.port.Get(isolate)->GetFunction(context).ToLocal(&port_function))
    global->DefineOwnProperty(context, StringToSymbol(isolate, kPortClassName), port_function,
                              v8::DontEnum)
        .Check();
  if (cache.channel.Get(isolate)->GetFunction(context).ToLocal(&channel_function))
    global->DefineOwnProperty(context, StringToSymbol(isolate, kChannelClassName),
                              channel_function, v8::DontEnum)
        .Check();
}

// Gives null for a value that is no port and also for a wrapper whose port was destroyed, so
// callers test the result each time.
PageMessagePort* PageMessagePort::FromValue(v8::Local<v8::Value> value) {
  return static_cast<PageMessagePort*>(binding::UnwrapObject(value, &kPortWrapperInfo));
}

v8::MaybeLocal<v8::Object> PageMessagePort::Create(PortHost* host, ipc::PipeHandle pipe) {
  // A context that shut down takes no new ports: nothing would close them.
  if (host->is_shut_down()) return {};
  v8::Isolate* isolate = host->isolate();
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> context = host->GetContext();
  PageTemplateCache& cache = PageTemplateCache::For(isolate);
  if (cache.port.IsEmpty()) return {};
  v8::Local<v8::Object> wrapper;
  // Instantiating can fail, and nothing native exists yet at this point, so there is nothing to
  // undo.
  if (!cache.port.Get(isolate)->InstanceTemplate()->NewInstance(context).ToLocal(&wrapper))
    return {};
  auto* port = new PageMessagePort(host);
  binding::SetWrapperFields(wrapper, &kPortWrapperInfo, port);
  // The handle starts out strong. UpdatePin at the end makes it weak, as a new port is not
  // started, and the local handle carries the wrapper out to the caller.
  port->wrapper_.Reset(isolate, wrapper);
  port->Entangle(std::move(pipe));
  port->UpdatePin();
  return scope.Escape(wrapper);
}

void PageMessagePort::Entangle(ipc::PipeHandle pipe) {
  ReleaseEndpoint();
  // Leaves the port without an endpoint: its wrapper works, but it cannot start, send or be
  // transferred.
  if (!pipe.is_valid()) return;
  endpoint_ = ipc::Endpoint::FromPipe(std::move(pipe));
  if (!endpoint_) return;
  // No handler until started: what arrives is kept in order.
  endpoint_->set_disconnect_handler(base::BindOnce(
      [](base::WeakPtr<PageMessagePort> port, int32_t, std::string) {
        // The other end is gone: nothing more arrives, and what is sent
        // goes nowhere. The port stays transferable.
        if (port) port->UpdatePin();
      },
      weak_factory_.GetWeakPtr()));
  // A port already started wants its messages at once; for any other, Start installs this handler.
  // It can hold a bare pointer because it belongs to endpoint_, which the port releases no later
  // than in its destructor.
  if (started_)
    endpoint_->set_handler(
        base::BindRepeating(&PageMessagePort::OnMessage, base::Unretained(this)));
}

// The move leaves endpoint_ null, so a repeated call, as when the destructor follows Close, does
// nothing.
void PageMessagePort::ReleaseEndpoint() { ReleaseEndpointAfterSending(std::move(endpoint_)); }

// Gives up the pipe for a transfer without marking the port closed. What changes is that endpoint_
// is null, which the other methods test. A port that has none left gives an invalid handle.
ipc::PipeHandle PageMessagePort::TakePipe() {
  if (!endpoint_) return {};
  std::optional<ipc::PipeHandle> pipe = endpoint_->PassPipe();
  endpoint_.reset();
  // Has to follow the reset, because it reads endpoint_: a started port is unpinned here, as
  // nothing more can arrive on it.
  UpdatePin();
  if (pipe) return std::move(*pipe);
  // The endpoint had no pipe left to give, so the receiver gets a working handle whose peer is
  // gone, and its port behaves like one with a closed partner.
  return DeadEndedPipe();
}

// Holds the wrapper strongly just while a message could still reach a listener: started, not
// closed and the peer connected. A started port that script has let go of thus keeps receiving,
// and becomes collectable once the other end closes. Call it after any change to started_, closed_
// or endpoint_. The IsWeak tests make repeated calls harmless.
void PageMessagePort::UpdatePin() {
  if (wrapper_.IsEmpty()) return;
  const bool pin = started_ && !closed_ && endpoint_ && endpoint_->is_connected();
  if (pin && wrapper_.IsWeak())
    wrapper_.ClearWeak();
  else if (!pin && !wrapper_.IsWeak())
    wrapper_.SetWeak(this, &OnWrapperCollected, v8::WeakCallbackType::kParameter);
}

void PageMessagePort::OnWrapperCollected(const v8::WeakCallbackInfo<PageMessagePort>& info) {
  PageMessagePort* port = info.GetParameter();
  // V8 requires a weak callback to reset its handle. The delete then releases the endpoint and
  // takes the port off its host's list.
  port->wrapper_.Reset();
  delete port;
}

void PageMessagePort::Destroy() {
  ReleaseEndpoint();
  listeners_.Clear();
  if (!wrapper_.IsEmpty()) {
    v8::HandleScope scope(host_->isolate());
    v8::Local<v8::Object> wrapper = wrapper_.Get(host_->isolate());
    // Script may hold the wrapper longer than the port lives. Clearing its native pointer makes
    // FromValue give null from now on instead of a deleted port.
    binding::SetWrapperFields(wrapper, &kPortWrapperInfo, nullptr);
    wrapper_.Reset();
  }
  delete this;
}

// Has no effect on a port that is already started, closed or transferred away. The pin is set
// before the handler goes in, so the wrapper is held by the time the first message, perhaps one
// kept from earlier, is delivered.
void PageMessagePort::Start() {
  if (started_ || closed_ || !endpoint_) return;
  started_ = true;
  UpdatePin();
  endpoint_->set_handler(base::BindRepeating(&PageMessagePort::OnMessage, base::Unretained(this)));
}

// Final: nothing resets closed_, and Start refuses a closed port. Dispatch reads the flag too, so
// a listener that closes the port keeps the remaining listeners from hearing the same event.
void PageMessagePort::Close() {
  if (closed_) return;
  closed_ = true;
  ReleaseEndpoint();
  UpdatePin();
}

bool PageMessagePort::OnMessage(ipc::Message ipc_message, ipc::Responder) {
  std::optional<ipc::CloneableMessage> message = ipc::DecodeCloneableMessage(std::move(ipc_message));
  // False is returned only for a message that cannot be decoded. A message dropped for other
  // reasons, or an event that cannot be built, still counts as handled.
  if (!message) return false;
  if (host_->is_shut_down() || closed_) return true;
  v8::Isolate* isolate = host_->isolate();
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context = host_->GetContext();
  v8::Context::Scope context_scope(context);
  std::vector<v8::Local<v8::Object>> ports;
  v8::Local<v8::Value> data;
  bool error_event = false;
  {
    // Keeps promise reactions from running while the value is being read, so that page script does
    // not get in between that and the dispatch.
    v8::MicrotasksScope microtasks(isolate, context->GetMicrotaskQueue(),
                                   v8::MicrotasksScope::kDoNotRunMicrotasks);
    // A value that cannot be read still produces an event, a messageerror with null data and no
    // ports. Under termination there is no event, as no listener could run.
    if (!DeserializePageValue(isolate, std::move(*message), &ports).ToLocal(&data)) {
      if (isolate->IsExecutionTerminating()) return true;
      data = v8::Null(isolate);
      error_event = true;
    }
  }
  std::vector<v8::Local<v8::Value>> port_values(ports.begin(), ports.end());
  v8::Local<v8::Array> port_array = v8::Array::New(isolate, port_values.data(), port_values.size());
  // Script gets the ports as a frozen array, so one listener cannot alter the list that the next
  // one sees.
  port_array->SetIntegrityLevel(context, v8::IntegrityLevel::kFrozen).Check();
  v8::Local<v8::Object> wrapper = wrapper_.Get(isolate);
  // The event is an ordinary object with the fields of a message event, not an instance of an
  // event class. A failure to set any field drops the message.
  v8::Local<v8::Object> event = v8::Object::New(isolate);
  if (!SetProperty(context, event, "type",
                   StringToV8(isolate, error_event ? kMessageErrorType : kMessageType)) ||
      !SetProperty(context, event, "data", data) || !SetProperty(context, event, "ports", port_array) ||
      !SetProperty(context, event, "origin", StringToV8(isolate, "")) ||
      !SetProperty(context, event, "lastEventId", StringToV8(isolate, "")) ||
      !SetProperty(context, event, "source", v8::Null(isolate)) ||
      !SetProperty(context, event, "target", wrapper) ||
      !SetProperty(context, event, "currentTarget", wrapper))
    return true;
  Dispatch(event, error_event);
  return true;
}

void PageMessagePort::Dispatch(v8::Local<v8::Object> event, bool error_event) {
  // A listener can run script that shuts down the context and deletes this port. The host is
  // therefore copied to a local, and the stop test goes through the weak pointer before it reads
  // closed_.
  base::WeakPtr<PageMessagePort> alive = weak_factory_.GetWeakPtr();
  PortHost* host = host_;
  listeners_.Dispatch(
      host, wrapper_.Get(host->isolate()), event,
      [&] { return !alive || host->is_shut_down() || alive->closed_; },
      error_event ? kMessageErrorListener : kMessageListener);
}

// ---- Script methods -------------------------------------------------------------

void PageMessagePort::PostMessageCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // The port's own state is not tested until the value has been cloned. Posting on a closed port
  // therefore still throws for values that cannot be cloned and still takes the transfer list;
  // only the send is left out.
  v8::Isolate* isolate = info.GetIsolate();
  PageMessagePort* port = FromValue(info.This());
  if (info.Length() < 1) {
    isolate->ThrowException(v8::Exception::TypeError(StringToV8(isolate, kMissingArgumentError)));
    return;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // postMessage(value, transfer) or postMessage(value, {transfer}).
  v8::Local<v8::Value> transfer = info[1];
  // An array is the list itself and any other object is read as options. A primitive such as 5
  // passes both branches and gets its TypeError from ReadTransferList, while an explicit null is
  // refused here.
  if (!transfer->IsUndefined() && !transfer->IsNull() && !transfer->IsArray() &&
      transfer->IsObject()) {
    // The property may be a getter that throws, in which case its exception is left pending. A
    // missing property gives undefined, which means no transfer.
    if (!transfer.As<v8::Object>()->Get(context, StringToSymbol(isolate, kTransferKey))
             .ToLocal(&transfer))
      return;
  } else if (transfer->IsNull()) {
    isolate->ThrowException(v8::Exception::TypeError(StringToV8(isolate, kTransferListTypeError)));
    return;
  }
  TransferList list;
  if (!ReadTransferList(isolate, transfer, port, &list)) return;
  ipc::CloneableMessage message;
  // The port's pipe may lead out of this process, over a channel that
  // takes nothing larger.
  if (!SerializeWithTransfer(isolate, info[0], list, &message, ipc::kMaxScriptMessageBytes))
    return;
  // Cloning may have run script that closed or moved this port.
  port = FromValue(info.This());
  if (!port || !port->is_transferable()) return;
  // By now the listed ports' pipes are in the message, and they travel with the value in one send.
  port->endpoint_->Send(ipc::EncodeCloneableMessage(std::move(message)));
}

void PageMessagePort::StartCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // The null test covers a wrapper whose port was destroyed with its context; the call then does
  // nothing, as in the other methods.
  if (PageMessagePort* port = FromValue(info.This())) port->Start();
}

void PageMessagePort::CloseCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (PageMessagePort* port = FromValue(info.This())) port->Close();
}

void PageMessagePort::AddListenerCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  PageMessagePort* port = FromValue(info.This());
  // Wrong arguments are ignored without an exception. Any object is taken as a listener, not only
  // a function. Unlike setting onmessage, adding a listener does not start the port, so messages
  // wait until start() is called.
  if (!port || info.Length() < 2 || !info[1]->IsObject()) return;
  std::string type = binding::V8ToString(isolate, info[0]);
  if (type != kMessageType && type != kMessageErrorType) return;
  bool once;
  // False means that reading the options threw, and that exception is left for the caller's
  // script.
  if (!ScriptListenerList::ReadOnce(isolate, info[2], &once)) return;
  // Reading the options ran page script, which may have shut the context
  // down and the port with it.
  port = FromValue(info.This());
  if (!port) return;
  port->listeners_.Add(isolate, info[1].As<v8::Object>(), once,
                       type == kMessageType ? kMessageListener : kMessageErrorListener);
}

void PageMessagePort::RemoveListenerCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  PageMessagePort* port = FromValue(info.This());
  // Takes the same tests and the same type numbers as AddListenerCallback, so a listener is looked
  // for under the type it was added with. Options in a third argument are not read.
  if (!port || info.Length() < 2 || !info[1]->IsObject()) return;
  std::string type = binding::V8ToString(isolate, info[0]);
  if (type != kMessageType && type != kMessageErrorType) return;
  port->listeners_.Remove(isolate, info[1].As<v8::Object>(),
                          type == kMessageType ? kMessageListener : kMessageErrorListener);
}

void PageMessagePort::GetOnMessage(const v8::FunctionCallbackInfo<v8::Value>& info) {
  PageMessagePort* port = FromValue(info.This());
  // Reads as null, like a port with no handler, once the native port is gone.
  if (!port) {
    info.GetReturnValue().SetNull();
    return;
  }
  info.GetReturnValue().Set(port->listeners_.GetHandler(info.GetIsolate()));
}

void PageMessagePort::SetOnMessage(const v8::FunctionCallbackInfo<v8::Value>& info) {
  PageMessagePort* port = FromValue(info.This());
  if (!port) return;
  // The handler keeps the place in the listener list where it was first
  // set; setting it starts the port.
  const bool is_function = info[0]->IsFunction();
  // Values that are not functions are passed on as well, so assigning null goes through the same
  // path. It does not stop a port that was started: its messages go on being taken from the pipe.
  port->listeners_.SetHandler(info.GetIsolate(), info[0], kMessageListener);
  if (is_function) port->Start();
}

}  // namespace platform::content
