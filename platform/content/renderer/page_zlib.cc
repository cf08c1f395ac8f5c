/*
 * Gives script incremental compression and decompression over zlib streams, plus a maker of
 * objects the structured clone refuses. Opening a stream returns a plain object whose private slot
 * points at the native state; writes only queue input, and reads run zlib and return one piece of
 * output. A caller writes a chunk, reads until undefined comes back, and after the last chunk
 * reads with the finish flag until undefined again, which releases the stream. Bad data releases
 * it at once, and later calls on that object throw.
 */
#include "platform/content/renderer/page_zlib.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content/renderer/page_zlib_names.h"

namespace platform::content {
namespace {

// One zlib stream and the input it has not consumed yet. Freed when its
// script object is collected, or as soon as it is done or has failed.
struct Coder {
  // zlib's internal state points back at this struct, so a Coder must keep one address once
  // initialised; it lives on the heap and is never moved.
  z_stream stream{};
  bool decompress = false;
  bool initialized = false;
  bool ended = false;    // the compressed stream's end was reached
  bool failed = false;
  std::vector<Bytef> input;
  v8::Global<v8::Object> holder;

  ~Coder() { Release(); }
  // The flag makes a second call do nothing, so the destructor can follow an earlier release. The
  // Coder itself stays allocated, because the holder still points to it.
  void Release() {
    if (!initialized) return;
    if (decompress) inflateEnd(&stream);
    else deflateEnd(&stream);
    initialized = false;
    input.clear();
    input.shrink_to_fit();
  }
};

void Throw(v8::Isolate* isolate, std::string_view text) {
  isolate->ThrowException(v8::Exception::TypeError(
      v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal, static_cast<int>(text.size()))
          .ToLocalChecked()));
}

// ForApi returns the same key for the same name within an isolate, so the slot Open fills is the
// one CoderOf reads.
v8::Local<v8::Private> CoderKey(v8::Isolate* isolate) {
  return v8::Private::ForApi(isolate, v8::String::NewFromUtf8Literal(isolate, "brivanel.zlibCoder"));
}

// Null means an exception is already pending, so callers must return at once. The pointer is
// borrowed and lives as long as the script object passed as the first argument.
Coder* CoderOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Value> slot;
  if (info.Length() < 1 || !info[0]->IsObject() ||
      !info[0].As<v8::Object>()->GetPrivate(isolate->GetCurrentContext(), CoderKey(isolate)).ToLocal(&slot) ||
      !slot->IsExternal()) {
    Throw(isolate, kZlibClosed);
    return nullptr;
  }
  auto* coder = static_cast<Coder*>(slot.As<v8::External>()->Value());
  if (!coder->initialized) {
    Throw(isolate, kZlibClosed);
    return nullptr;
  }
  return coder;
}

void Fail(v8::Isolate* isolate, Coder* coder, std::string_view text) {
  coder->failed = true;
  coder->Release();
  Throw(isolate, text);
}

void Open(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  int window_bits = 0;
  if (info.Length() >= 1 && info[0]->IsString()) {
    v8::String::Utf8Value name(isolate, info[0]);
    std::string_view format(*name ? *name : "", *name ? name.length() : 0);
    // The value also selects the wrapper: 15 means a zlib header, -15 no header, and 15 + 16 = 31
    // gzip. Zero remains as the mark of an unknown format.
    if (format == "deflate") window_bits = 15;
    else if (format == "deflate-raw") window_bits = -15;
    else if (format == "gzip") window_bits = 15 + 16;
  }
  if (window_bits == 0) return Throw(isolate, kZlibBadFormat);
  auto coder = std::make_unique<Coder>();
  coder->decompress = info.Length() >= 2 && info[1]->BooleanValue(isolate);
  int status = coder->decompress
                   ? inflateInit2(&coder->stream, window_bits)
                   : deflateInit2(&coder->stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8,
                                  Z_DEFAULT_STRATEGY);
  if (status != Z_OK) {
    isolate->LowMemoryNotification();
    return Throw(isolate, kZlibCorrupt);
  }
  coder->initialized = true;
  v8::Local<v8::Object> holder = v8::Object::New(isolate);
  if (!holder->SetPrivate(context, CoderKey(isolate), v8::External::New(isolate, coder.get())).FromMaybe(false))
    return;
  coder->holder.Reset(isolate, holder);
  // The weak handle does not keep the holder alive. Once the holder is collected, the callback
  // deletes the Coder, whose destructor ends the stream and resets this handle, as V8 requires of
  // such a callback.
  coder->holder.SetWeak(
      coder.get(), [](const v8::WeakCallbackInfo<Coder>& data) { delete data.GetParameter(); },
      v8::WeakCallbackType::kParameter);
  // From here the weak callback owns the Coder; on the earlier returns the unique_ptr still frees
  // it.
  coder.release();
  info.GetReturnValue().Set(holder);
}

void Write(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  Coder* coder = CoderOf(info);
  if (!coder) return;
  // SharedArrayBuffers are refused, as the streams' chunks refuse them.
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (info.Length() >= 2 && info[1]->IsArrayBufferView()) {
    v8::Local<v8::ArrayBufferView> view = info[1].As<v8::ArrayBufferView>();
    v8::Local<v8::ArrayBuffer> buffer = view->Buffer();
    if (buffer->IsSharedArrayBuffer()) return Throw(isolate, kZlibNotBufferSource);
    size = view->ByteLength();
    // A detached buffer, or a view reaching past the buffer's end, counts as empty, so the write
    // does nothing.
    if (!buffer->Data() || view->ByteOffset() + size > buffer->ByteLength()) size = 0;
    else data = static_cast<const uint8_t*>(buffer->Data()) + view->ByteOffset();
  } else if (info.Length() >= 2 && info[1]->IsArrayBuffer()) {
    v8::Local<v8::ArrayBuffer> buffer = info[1].As<v8::ArrayBuffer>();
    size = buffer->Data() ? buffer->ByteLength() : 0;
    data = static_cast<const uint8_t*>(buffer->Data());
  } else {
    return Throw(isolate, kZlibNotBufferSource);
  }
  // Tested before the end check, so an empty chunk after the compressed stream's end is accepted,
  // while a single byte there fails the stream.
  if (size == 0) return;
  if (coder->decompress && coder->ended) return Fail(isolate, coder, kZlibTrailing);
  // Input not yet consumed stays ahead of the new bytes.
  std::vector<Bytef> joined;
  joined.reserve(coder->stream.avail_in + size);
  // Copies from the old input while next_in still points into it, so this must precede the
  // assignment below. With 10 bytes unread and 100 new ones, zlib next sees 110.
  if (coder->stream.avail_in)
    joined.insert(joined.end(), coder->stream.next_in, coder->stream.next_in + coder->stream.avail_in);
  joined.insert(joined.end(), data, data + size);
  coder->input = std::move(joined);
  coder->stream.next_in = coder->input.data();
  coder->stream.avail_in = static_cast<uInt>(coder->input.size());
}

void Read(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  Coder* coder = CoderOf(info);
  if (!coder) return;
  bool finish = info.Length() >= 2 && info[1]->BooleanValue(isolate);
  std::unique_ptr<v8::BackingStore> store = v8::ArrayBuffer::NewBackingStore(isolate, kZlibPieceBytes);
  if (!store) return Throw(isolate, kZlibClosed);
  z_stream& s = coder->stream;
  s.next_out = static_cast<Bytef*>(store->Data());
  s.avail_out = static_cast<uInt>(kZlibPieceBytes);
  bool done = false;
  while (s.avail_out > 0 && !done) {
    uInt before_in = s.avail_in, before_out = s.avail_out;
    int status;
    if (coder->decompress) {
      if (coder->ended) {
        done = true;
        break;
      }
      status = inflate(&s, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        coder->ended = true;
        // Bytes after the end in the same input fail the stream, a second gzip member included,
        // and output decoded during this call is dropped.
        if (s.avail_in > 0) return Fail(isolate, coder, kZlibTrailing);
        continue;
      }
      // Z_BUF_ERROR is not listed: it means no progress was possible, which the check at the
      // loop's end handles.
      if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_STREAM_ERROR || status == Z_MEM_ERROR)
        return Fail(isolate, coder, kZlibCorrupt);
    } else {
      status = deflate(&s, finish ? Z_FINISH : Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        done = true;
        break;
      }
      if (status == Z_STREAM_ERROR) return Fail(isolate, coder, kZlibCorrupt);
    }
    // No progress: zlib needs more input.
    if (s.avail_in == before_in && s.avail_out == before_out) break;
  }
  size_t produced = kZlibPieceBytes - s.avail_out;
  if (s.avail_in == 0) {
    coder->input.clear();
    coder->input.shrink_to_fit();
    // next_in would otherwise point into the storage just freed.
    s.next_in = nullptr;
  }
  if (produced == 0) {
    // Truncation is reported only once earlier reads have returned all the output that could be
    // decoded.
    if (finish && coder->decompress && !coder->ended) return Fail(isolate, coder, kZlibTruncated);
    // A finishing read that yields bytes leaves the stream open; the next one yields none and
    // releases it here.
    if (finish) coder->Release();
    return;
  }
  std::shared_ptr<v8::BackingStore> shared = v8::ArrayBuffer::NewBackingStore(isolate, produced);
  // The scratch store is kZlibPieceBytes long whatever was produced; copying gives script a buffer
  // of just the bytes written.
  std::memcpy(shared->Data(), store->Data(), produced);
  v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(isolate, std::move(shared));
  info.GetReturnValue().Set(v8::Uint8Array::New(buffer, 0, produced));
}

// uncloneable(prototype): a new object of `prototype` that the structured
// clone refuses (an object with an internal field that no serializer knows),
// as it refuses the platform's objects that are not serializable.
void Uncloneable(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (info.Length() < 1 || !info[0]->IsObject() || !info.Data()->IsFunction()) return;
  v8::Local<v8::Object> object;
  if (!info.Data().As<v8::Function>()->NewInstance(context).ToLocal(&object)) return;
  object->SetAlignedPointerInInternalField(0, nullptr);
  if (!object->SetPrototype(context, info[0]).FromMaybe(false)) return;
  info.GetReturnValue().Set(object);
}

}  // namespace

void AddZlibNatives(v8::Local<v8::Context> context, v8::Local<v8::Object> target) {
  v8::Isolate* isolate = context->GetIsolate();
  auto add = [&](const char* name, v8::FunctionCallback callback, int length) {
    v8::Local<v8::Function> fn;
    if (v8::Function::New(context, callback, v8::Local<v8::Value>(), length, v8::ConstructorBehavior::kThrow)
            .ToLocal(&fn))
      target->Set(context, v8::String::NewFromUtf8(isolate, name).ToLocalChecked(), fn).Check();
  };
  add("zlibOpen", &Open, 2);
  add("zlibWrite", &Write, 2);
  add("zlibRead", &Read, 2);
  v8::Local<v8::FunctionTemplate> shape = v8::FunctionTemplate::New(isolate);
  shape->InstanceTemplate()->SetInternalFieldCount(1);
  v8::Local<v8::Function> maker, uncloneable;
  // The maker travels as the function's data, where Uncloneable finds it, and is not itself put on
  // the target.
  if (shape->GetFunction(context).ToLocal(&maker) &&
      v8::Function::New(context, &Uncloneable, maker, 1, v8::ConstructorBehavior::kThrow).ToLocal(&uncloneable))
    target->Set(context, v8::String::NewFromUtf8Literal(isolate, "uncloneable"), uncloneable).Check();
}

}  // namespace platform::content
