/*
 * Turns a request body into an array of script objects and reads such an array back. Outward,
 * RequestBodyToV8 has ElementToV8 build one object per element, and ProtocolRequestToV8 places
 * that array among the other parts of a request. Inward, V8ToRequestBody first converts the whole
 * script value to a native list, so AppendElement checks plain data and touches no script handles.
 * The data-pipe wrapper is the one piece of shared state, consulted for each data-pipe element.
 */
#include "common/bindings/request_body_converter.h"

#include <node_buffer.h>
#include <v8.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "common/bindings/container_converters.h"
#include "common/bindings/names.h"
#include "common/bindings/net_converter.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/upload_pipe_reader.h"
#include "common/bindings/value_converter.h"
#include "platform/base/values.h"

namespace brivanel {

namespace net = platform::net;
using platform::base::Time;
using platform::base::Value;

namespace {

// One for the whole process, not per isolate.
DataPipeElementWrapper g_data_pipe_element_wrapper = nullptr;

// Bytes are largest for a Node.js buffer below 2^31.
constexpr size_t kMaxRawDataBytes = size_t{1} << 31;
// The largest whole number a script number holds exactly.
constexpr double kMaxExactNumber = 9007199254740992.0;  // 2^53

v8::Local<v8::Value> CopyToBuffer(v8::Isolate* isolate, const std::vector<uint8_t>& bytes) {
  // Node can make a Buffer only in a context that has a Node environment. Other contexts get a
  // plain Uint8Array, the class Buffer extends, so script can index the bytes the same way.
  if (node::GetCurrentEnvironment(isolate->GetCurrentContext())) {
    v8::Local<v8::Object> buffer;
    if (!node::Buffer::Copy(isolate, reinterpret_cast<const char*>(bytes.data()), bytes.size())
             .ToLocal(&buffer))
      return {};
    return buffer;
  }
  v8::Local<v8::ArrayBuffer> store = v8::ArrayBuffer::New(isolate, bytes.size());
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(store->Data(), bytes.data(), bytes.size());
  return v8::Uint8Array::New(store, 0, bytes.size());
}

// An exact position: a script length of -1 is "to the end", so a file of
// 2^32 + 5 bytes shows its whole size rather than 5.
double FileLengthToNumber(uint64_t length) {
  return length == net::DataElement::kUnknownLength ? -1.0 : static_cast<double>(length);
}

// Seconds since 1970; the null time (not checked) is 0.
double TimeToSeconds(Time time) { return time.is_null() ? 0 : time.InSecondsFSinceUnixEpoch(); }

// A whole number from 0 to 2^53, or -1 when `allow_to_end`.
std::optional<uint64_t> ReadPosition(const Value& value, bool allow_to_end) {
  std::optional<double> number = value.GetIfDouble();
  // Refuses fractions such as 1.5, and NaN as well, since NaN differs from itself. Infinity passes
  // this test and is stopped by the range test below.
  if (!number || std::trunc(*number) != *number) return std::nullopt;
  // Has to come before the range test, which refuses negative numbers: -1 gives kUnknownLength for
  // a length but is refused for an offset.
  if (allow_to_end && *number == -1) return net::DataElement::kUnknownLength;
  // Also guards the cast, since converting a double outside the range of uint64_t is undefined.
  if (*number < 0 || *number > kMaxExactNumber) return std::nullopt;
  return static_cast<uint64_t>(*number);
}

v8::Local<v8::Value> ElementToV8(v8::Isolate* isolate,
                                 const std::shared_ptr<net::ResourceRequestBody>& body,
                                 size_t index) {
  const net::DataElement& element = body->elements()[index];
  ScriptObjectBuilder builder(isolate);
  switch (element.type()) {
    case net::DataElement::Type::kBytes:
      builder.Set(kTypeKey, kRawDataElementType)
          .SetValue(kBytesKey, CopyToBuffer(isolate, element.bytes()));
      break;
    case net::DataElement::Type::kDataPipe: {
      builder.Set(kTypeKey, kDataPipeElementType);
      std::string id;
      v8::Local<v8::Object> object;
      // Without a wrapper, or when it answers false, id and object are left unused and the element
      // shows only its type.
      if (g_data_pipe_element_wrapper &&
          g_data_pipe_element_wrapper(isolate, element, &id, &object)) {
        builder.Set(kBlobUuidKey, id).SetValue(kDataPipeKey, object);
      }
      break;
    }
    case net::DataElement::Type::kChunkedDataPipe:
      builder.Set(kTypeKey, kStreamElementType)
          .SetValue(kBodyKey, UploadDataPipeReader::Create(isolate, body, index));
      break;
    case net::DataElement::Type::kFile:
      builder.Set(kTypeKey, kFileElementType)
          .Set(kFileKey, element.path())
          .Set(kFilePathKey, element.path().value())
          .Set(kOffsetKey, static_cast<double>(element.offset()))
          .Set(kLengthKey, FileLengthToNumber(element.length()))
          .Set(kModificationTimeKey, TimeToSeconds(element.expected_modification_time()));
      break;
  }
  return builder.Build();
}

// Appends one script entry; false refuses the whole body.
bool AppendElement(const Value& entry, net::ResourceRequestBody* body) {
  const Value::Dict* dict = entry.GetIfDict();
  if (!dict) return false;
  const std::string* type = dict->FindString(kTypeKey);
  if (!type) return false;
  if (*type == kRawDataElementType) {
    const Value::BlobStorage* bytes = dict->FindBlob(kBytesKey);
    // The limit itself is refused: 2147483647 bytes pass, 2147483648 do not.
    if (!bytes || bytes->size() >= kMaxRawDataBytes) return false;
    body->AppendBytes(*bytes);
    return true;
  }
  if (*type == kFileElementType) {
    // Only the path text is read back; the entry under kFileKey that ElementToV8 also writes is
    // ignored.
    const std::string* path = dict->FindString(kFilePathKey);
    // A NUL would make the system open a shorter path than the one given.
    if (!path || path->find('\0') != std::string::npos) return false;
    Time modification_time;
    if (const Value* seconds = dict->Find(kModificationTimeKey)) {
      std::optional<double> number = seconds->GetIfDouble();
      if (!number) return false;
      // 0 keeps the null time, the counterpart of TimeToSeconds, so a file shown as not checked is
      // read back as not checked.
      if (*number != 0) modification_time = Time::FromSecondsSinceUnixEpoch(*number);
    }
    uint64_t offset = 0;
    // An absent key keeps the default, but a present one that is malformed refuses the whole body
    // instead of falling back. With offset 10 and no length, the range runs from byte 10 to the
    // end of the file; with offset 1.5 nothing is accepted.
    if (const Value* value = dict->Find(kOffsetKey)) {
      std::optional<uint64_t> position = ReadPosition(*value, /*allow_to_end=*/false);
      if (!position) return false;
      offset = *position;
    }
    uint64_t length = net::DataElement::kUnknownLength;
    if (const Value* value = dict->Find(kLengthKey)) {
      std::optional<uint64_t> position = ReadPosition(*value, /*allow_to_end=*/true);
      if (!position) return false;
      length = *position;
    }
    body->AppendFileRange(platform::base::FilePath(*path), offset, length, modification_time);
    return true;
  }
  // Pipe elements cannot be made from script: skipped.
  return true;
}

}  // namespace

void SetDataPipeElementWrapper(DataPipeElementWrapper wrapper) {
  g_data_pipe_element_wrapper = wrapper;
}

v8::Local<v8::Value> RequestBodyToV8(v8::Isolate* isolate,
                                     const std::shared_ptr<net::ResourceRequestBody>& body) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // A null body counts as zero elements and gives an empty array, where RequestBodyHandleToV8
  // gives null.
  size_t count = body ? body->elements().size() : 0;
  v8::Local<v8::Array> array = v8::Array::New(isolate, static_cast<int>(count));
  for (size_t i = 0; i < count; ++i) {
    v8::Local<v8::Value> element = ElementToV8(isolate, body, i);
    // One failed element gives up the whole array, so the caller gets an empty handle and not an
    // array with holes. CreateDataProperty defines the index directly, without running setters
    // that script put on a prototype.
    if (element.IsEmpty() ||
        !array->CreateDataProperty(context, static_cast<uint32_t>(i), element).FromMaybe(false))
      return {};
  }
  return array;
}

v8::Local<v8::Value> RequestBodyHandleToV8(
    v8::Isolate* isolate, const std::shared_ptr<net::ResourceRequestBody>& body) {
  if (!body) return v8::Null(isolate);
  return RequestBodyToV8(isolate, body);
}

bool V8ToRequestBody(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     std::shared_ptr<net::ResourceRequestBody>* out) {
  Value list;
  if (!V8ToBaseValue(isolate, value, &list) || !list.is_list()) return false;
  // Built apart: a refused entry leaves the caller's body as it was.
  auto body = net::ResourceRequestBody::Create();
  // Skipped types count as success: a "rawData" entry followed by a "blob" entry gives a body of
  // one element, and an empty array gives a body with none.
  for (const Value& entry : list.GetList()) {
    if (!AppendElement(entry, body.get())) return false;
  }
  *out = std::move(body);
  return true;
}

v8::Local<v8::Value> ProtocolRequestToV8(v8::Isolate* isolate,
                                         const net::ResourceRequest& request) {
  ScriptObjectBuilder builder(isolate);
  builder.Set(kMethodKey, request.method)
      .Set(kUrlKey, request.url)
      .Set(kReferrerKey, request.referrer.is_valid() ? request.referrer.spec() : std::string())
      .SetValue(kHeadersKey, RequestHeadersToV8(isolate, request.headers));
  // Without a body the key is left out altogether, so script reads undefined and not null.
  if (request.request_body)
    builder.SetValue(kUploadDataKey, RequestBodyToV8(isolate, request.request_body));
  return builder.Build();
}

}  // namespace brivanel
