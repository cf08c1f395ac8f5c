/*
 * Gives the built-in scripts an archive class and an entry reader class, plus functions that split
 * a path and explain a failed open. Each script object is tied to a heap-allocated ScriptHolder,
 * which owns an archive share or a block reader and deletes itself when the object is collected or
 * the isolate ends. Archive methods that take a path first fetch the archive and the path with
 * false already set as the answer, so a bare return reports failure without throwing. Packed
 * entries are read through the archive, unpacked ones from a real file. InitVeskModule fills the
 * exports object, using templates cached per isolate.
 */
#include "common/api/vesk_module.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <v8.h>

#include "common/archive/names.h"
#include "common/archive/vesk_archive.h"
#include "common/archive/vesk_block_reader.h"
#include "common/archive/vesk_cache.h"
#include "common/bindings/container_converters.h"
#include "common/node/linked_module.h"
#include "platform/base/file_util.h"
#include "platform/binding/converter.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/binding/wrapper_info.h"

namespace brivanel {
namespace {

using platform::base::FilePath;
using platform::binding::StringToSymbol;
using platform::binding::StringToV8;

// The native side of a script object that owns one native value. Deleted
// when its script object is collected, or with the isolate.
template <typename Held, const std::string_view* kClassName>
class ScriptHolder : private platform::binding::PerIsolateData::DisposeObserver {
 public:
  // One instance exists per template instantiation, and its address is the type tag:
  // SetWrapperFields stores it, From passes it for unwrapping, and the template cache uses it as
  // its key. An archive object and a reader object therefore carry different tags.
  static inline platform::binding::WrapperInfo kWrapperInfo = {kClassName->data()};

  // Must be created with plain new and not kept by the caller, because the holder deletes itself
  // in OnCollected or OnDisposed. The object needs internal fields for the wrapper data, which the
  // templates below reserve.
  ScriptHolder(v8::Isolate* isolate, v8::Local<v8::Object> object, Held held)
      : held_(std::move(held)), data_(platform::binding::PerIsolateData::From(isolate)) {
    platform::binding::SetWrapperFields(object, &kWrapperInfo, this);
    wrapper_.Reset(isolate, object);
    // A weak handle lets the script object be collected although this holder refers to it; a
    // strong one would keep both alive until the isolate ends.
    wrapper_.SetWeak(this, &ScriptHolder::OnCollected, v8::WeakCallbackType::kParameter);
    // V8 does not promise to run weak callbacks when an isolate is torn down, so the observer is
    // the second way for the held value to be released.
    if (data_) data_->AddDisposeObserver(this);
  }

  ~ScriptHolder() override {
    // The pointer is null when the isolate had no per-isolate data, or when OnDisposed cleared it;
    // in both cases there is nothing to deregister from.
    if (data_) data_->RemoveDisposeObserver(this);
  }

  // Callers test the result for null before using it, as a receiver may carry no holder of this
  // type.
  static ScriptHolder* From(v8::Local<v8::Value> receiver) {
    return static_cast<ScriptHolder*>(platform::binding::UnwrapObject(receiver, &kWrapperInfo));
  }

  // Borrowed, not owned: the pointer is good only while the holder keeps its value, and is null
  // after Close. That null is how the methods recognise a closed object.
  auto* get() const { return held_.get(); }
  // Releases the value early while the holder stays attached to its script object, so later calls
  // still find a holder, but an empty one.
  void Close() { held_.reset(); }

 private:
  static void OnCollected(const v8::WeakCallbackInfo<ScriptHolder>& info) {
    ScriptHolder* self = info.GetParameter();
    // V8 requires the handle to be reset inside this first callback; the object behind it is
    // already unreachable and must not be touched here.
    self->wrapper_.Reset();
    delete self;
  }
  // The handle has to be dropped while the isolate still exists. The holder itself lives on until
  // OnDisposed.
  void OnBeforeDispose(v8::Isolate*) override { wrapper_.Reset(); }
  void OnDisposed() override {
    // Cleared before the delete so that the destructor does not call back into per-isolate data
    // that is being disposed of.
    data_ = nullptr;
    delete this;
  }

  Held held_;
  platform::binding::PerIsolateData* data_;
  v8::Global<v8::Object> wrapper_;
};

// One instance of the archive class: a share of an archive from the
// process-wide cache.
using ScriptVeskArchive = ScriptHolder<std::shared_ptr<VeskArchive>, &vesk::kArchiveClassName>;
// One entry reader: the entry's block reader, which holds its current
// checked block and a descriptor of its own. Closed by script when its
// stream ends, else when its object is collected.
using ScriptVeskReader = ScriptHolder<std::unique_ptr<VeskBlockReader>, &vesk::kReaderClassName>;

// ---- Helpers ----------------------------------------------------------------

void Set(v8::Local<v8::Context> context, v8::Local<v8::Object> object, std::string_view key,
         v8::Local<v8::Value> value) {
  // Adds one property, skipping it when the value is an empty handle. Callers can thus pass the
  // result of a string conversion directly, without testing whether it succeeded.
  v8::Isolate* isolate = context->GetIsolate();
  if (value.IsEmpty()) return;
  // A refused set leaves the key out; the caller's result is still usable.
  if (object->Set(context, StringToSymbol(isolate, key), value).IsNothing()) return;
}

// Script numbers are doubles, which hold whole numbers exactly up to 2^53; a larger value would be
// rounded here.
v8::Local<v8::Number> Number(v8::Isolate* isolate, uint64_t value) {
  return v8::Number::New(isolate, static_cast<double>(value));
}

// The receiver's archive and the first argument as a path; false (set as
// the result) when either is missing.
bool TakeArchiveAndPath(const v8::FunctionCallbackInfo<v8::Value>& info, VeskArchive** archive,
                        FilePath* path) {
  // Set before any check, so that callers can simply return on a later failure and script still
  // sees false. KindOf and SizeOf replace it with a number of their own.
  info.GetReturnValue().Set(false);
  ScriptVeskArchive* self = ScriptVeskArchive::From(info.This());
  // Two cases: the receiver has no holder, or its holder no longer has a value.
  if (!self || !self->get()) return false;
  if (info.Length() < 1 || !ConvertToFilePath(info.GetIsolate(), info[0], path)) return false;
  *archive = self->get();
  // The archive pointer handed out is borrowed from the receiver's holder, so it is meant for the
  // duration of this call and not for storing.
  return true;
}


// ---- The class ----------------------------------------------------------------

void OpenArchive(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // The class's constructor. Unlike the methods, it reports failure by throwing, since a
  // constructor call has no way to answer false.
  v8::Isolate* isolate = info.GetIsolate();
  if (!info.IsConstructCall()) {
    isolate->ThrowException(v8::Exception::TypeError(StringToV8(isolate, vesk::kConstructWithNewError)));
    return;
  }
  FilePath path;
  if (info.Length() < 1 || !ConvertToFilePath(isolate, info[0], &path)) {
    isolate->ThrowException(v8::Exception::Error(StringToV8(isolate, vesk::kNotAPathError)));
    return;
  }
  // Archives come from the shared cache, so objects made for the same path can hold shares of one
  // archive; collecting one of them gives up only its own share.
  std::shared_ptr<VeskArchive> archive = GetOrOpenVeskArchive(path);
  if (!archive) {
    isolate->ThrowException(v8::Exception::Error(StringToV8(isolate, vesk::kOpenFailedError)));
    return;
  }
  // The result of new is dropped on purpose: the constructor links the holder to the script
  // object, which decides its lifetime from here on.
  new ScriptVeskArchive(isolate, info.This(), std::move(archive));
  info.GetReturnValue().Set(info.This());
}

void GetFileInfo(const v8::FunctionCallbackInfo<v8::Value>& info) {
  VeskArchive* archive;
  FilePath path;
  VeskFileInfo file;
  // The order matters: archive and path are unset until TakeArchiveAndPath succeeds, and the &&
  // stops the lookup from using them before that.
  if (!TakeArchiveAndPath(info, &archive, &path) || !archive->GetFileInfo(path, &file)) return;
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> result = v8::Object::New(isolate);
  Set(context, result, vesk::kSizeKey, Number(isolate, file.size));
  Set(context, result, vesk::kUnpackedKey, v8::Boolean::New(isolate, file.unpacked));
  Set(context, result, vesk::kOffsetKey, Number(isolate, file.offset));
  // The key is absent, not null, for an entry without integrity data, so script has to test for
  // its presence.
  if (file.integrity) {
    v8::Local<v8::Object> integrity = v8::Object::New(isolate);
    Set(context, integrity, vesk::kAlgorithmKey, StringToV8(isolate, vesk::kSha256Name));
    Set(context, integrity, vesk::kHashKey, StringToV8(isolate, file.integrity->hash));
    Set(context, result, vesk::kIntegrityKey, integrity);
  }
  info.GetReturnValue().Set(result);
}

void Stat(const v8::FunctionCallbackInfo<v8::Value>& info) {
  VeskArchive* archive;
  FilePath path;
  VeskStat stat;
  if (!TakeArchiveAndPath(info, &archive, &path) || !archive->Stat(path, &stat)) return;
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> result = v8::Object::New(isolate);
  Set(context, result, vesk::kSizeKey, Number(isolate, stat.info.size));
  Set(context, result, vesk::kOffsetKey, Number(isolate, stat.info.offset));
  // The kind goes out as the enum's number; script compares it with kindFile, kindDirectory and
  // kindLink from MakeNames, which use the same cast.
  Set(context, result, vesk::kKindKey,
      v8::Integer::New(isolate, static_cast<int32_t>(stat.kind)));
  info.GetReturnValue().Set(result);
}

void ReadDirectory(const v8::FunctionCallbackInfo<v8::Value>& info) {
  VeskArchive* archive;
  FilePath path;
  std::vector<FilePath> names;
  if (!TakeArchiveAndPath(info, &archive, &path) || !archive->ReadDirectory(path, &names)) return;
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> result = v8::Array::New(isolate, static_cast<int>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    v8::Local<v8::Value> name = FilePathToScriptString(isolate, names[i]);
    // One failed name gives up the whole listing. The result is set only after the loop, so script
    // gets false and not an array with holes.
    if (name.IsEmpty() || result->Set(context, static_cast<uint32_t>(i), name).IsNothing()) return;
  }
  info.GetReturnValue().Set(result);
}

void Realpath(const v8::FunctionCallbackInfo<v8::Value>& info) {
  VeskArchive* archive;
  FilePath path, target;
  if (!TakeArchiveAndPath(info, &archive, &path) || !archive->Realpath(path, &target)) return;
  v8::Local<v8::Value> result = FilePathToScriptString(info.GetIsolate(), target);
  // An empty handle means the path could not be made into a string; the false set earlier then
  // stays the answer.
  if (!result.IsEmpty()) info.GetReturnValue().Set(result);
}

void CopyFileOut(const v8::FunctionCallbackInfo<v8::Value>& info) {
  VeskArchive* archive;
  FilePath path, real;
  // Answers with the path of a real file holding the entry, for callers that need one on disk.
  // ReadBytes, ReadFile, ReadRange and OpenReader use the same call to locate unpacked entries.
  if (!TakeArchiveAndPath(info, &archive, &path) || !archive->CopyFileOut(path, &real)) return;
  v8::Local<v8::Value> result = FilePathToScriptString(info.GetIsolate(), real);
  if (!result.IsEmpty()) info.GetReturnValue().Set(result);
}

// A lighter form of Stat that builds no result object: just the kind's number, or 0 when the
// lookup fails.
void KindOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  VeskArchive* archive;
  FilePath path;
  VeskStat stat;
  const bool found = TakeArchiveAndPath(info, &archive, &path) && archive->Stat(path, &stat);
  // The stat is read only when found is true; otherwise nothing has filled it in.
  info.GetReturnValue().Set(found ? static_cast<int32_t>(stat.kind) : 0);
}

void SizeOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  VeskArchive* archive;
  FilePath path;
  VeskFileInfo file;
  const bool found = TakeArchiveAndPath(info, &archive, &path) && archive->GetFileInfo(path, &file);
  // A failed lookup answers -1, because 0 is a legitimate size for an empty file.
  info.GetReturnValue().Set(found ? static_cast<double>(file.size) : -1.0);
}

// Takes no path, so it unwraps the receiver itself instead of using TakeArchiveAndPath, and
// answers -1 when there is no archive.
void GetFd(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ScriptVeskArchive* self = ScriptVeskArchive::From(info.This());
  info.GetReturnValue().Set(self && self->get() ? self->get()->GetFd() : -1);
}

// The entry's bytes: `size` bytes from `position`, packed entries through the
// checked reads, unpacked ones from their file in the side folder.
bool ReadBytes(VeskArchive* archive, const FilePath& path, const VeskFileInfo& file,
               uint64_t position, std::span<uint8_t> out) {
  if (!file.unpacked) {
    // A request for exactly the whole entry takes the whole-entry read. For a 100-byte entry,
    // position 0 with 100 bytes goes to ReadEntry, while position 0 with 40 bytes, or position 60
    // with 40, goes to ReadEntryRange.
    if (position == 0 && out.size() == file.size) return archive->ReadEntry(file, out);
    return archive->ReadEntryRange(file, position, out);
  }
  FilePath real;
  if (!archive->CopyFileOut(path, &real)) return false;
  // Close-on-exec keeps the descriptor from leaking into a child process started while the read is
  // going on.
  const int fd = open(real.value().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read = platform::base::ReadFromFdAtOffset(fd, out.data(), out.size(), position);
  // Closed before the result is looked at, so a failed read does not leak the descriptor.
  close(fd);
  return read;
}

// readFile(inner path[, as text]): the whole entry as an ArrayBuffer, or as
// a string decoded from UTF-8; false when it is no readable file.
void ReadFile(const v8::FunctionCallbackInfo<v8::Value>& info) {
  VeskArchive* archive;
  FilePath path;
  VeskFileInfo file;
  if (!TakeArchiveAndPath(info, &archive, &path) || !archive->GetFileInfo(path, &file)) return;
  v8::Isolate* isolate = info.GetIsolate();
  // Only the value true itself asks for text; other truthy values, such as 1 or a string, still
  // give an ArrayBuffer.
  const bool as_text = info.Length() > 1 && info[1]->IsTrue();
  if (file.unpacked) {
    // Its size on disk, which is what the side folder holds.
    FilePath real;
    std::optional<int64_t> size;
    // The checks run left to right, so the size is dereferenced only once it is known to exist. A
    // file over 4294967295 bytes is refused because the size field is 32 bits wide: 4294967296
    // would become 0 in the cast below.
    if (!archive->CopyFileOut(path, &real) || !(size = platform::base::GetFileSize(real)) ||
        *size > std::numeric_limits<uint32_t>::max()) {
      return;
    }
    // Changes this call's copy of the entry's info, so the buffer and the read below both use the
    // size on disk.
    file.size = static_cast<uint32_t>(*size);
  }
  if (as_text) {
    // Checked before allocating, and also what keeps the length within the int that NewFromUtf8
    // takes below.
    if (file.size > static_cast<uint32_t>(v8::String::kMaxLength)) return;
    std::string bytes(file.size, '\0');
    if (!ReadBytes(archive, path, file, 0,
                   std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()))) {
      return;
    }
    v8::Local<v8::String> text;
    // Conversion can still fail and leave an exception pending in V8, so the handle is tested
    // before use.
    if (!v8::String::NewFromUtf8(isolate, bytes.data(), v8::NewStringType::kNormal,
                                 static_cast<int>(bytes.size()))
             .ToLocal(&text)) {
      return;
    }
    info.GetReturnValue().Set(text);
    return;
  }
  // The bytes are read straight into the memory that the ArrayBuffer will own, which avoids a
  // second copy. On failure the unique_ptr frees it.
  std::unique_ptr<v8::BackingStore> store =
      v8::ArrayBuffer::NewBackingStore(isolate, file.size);
  // An empty entry may have a null data pointer, which is fine; for a non-empty one, null means
  // there is no memory to read into.
  if (file.size > 0 && !store->Data()) return;
  if (!ReadBytes(archive, path, file, 0,
                 std::span(static_cast<uint8_t*>(store->Data()), file.size))) {
    return;
  }
  info.GetReturnValue().Set(v8::ArrayBuffer::New(isolate, std::move(store)));
}

// A non-negative integer argument that a double holds exactly.
bool ReadCount(const v8::FunctionCallbackInfo<v8::Value>& info, int index, uint64_t* out) {
  if (info.Length() <= index || !info[index]->IsNumber()) return false;
  const double value = info[index].As<v8::Number>()->Value();
  // Written as !(value >= 0) so that NaN is refused too. The upper limit is 2^53 - 1, and it is
  // tested before the cast because converting an out-of-range double to an integer is undefined.
  // The round trip catches fractions: 1.5 becomes 1, which differs from 1.5.
  if (!(value >= 0) || value > 9007199254740991.0 ||
      value != static_cast<double>(static_cast<uint64_t>(value))) {
    return false;
  }
  *out = static_cast<uint64_t>(value);
  return true;
}

// read(inner path, position, length): at most `length` bytes from
// `position` as an ArrayBuffer (shorter at the entry's end); false when it
// is no readable file or the numbers are no non-negative integers.
void ReadRange(const v8::FunctionCallbackInfo<v8::Value>& info) {
  VeskArchive* archive;
  FilePath path;
  VeskFileInfo file;
  if (!TakeArchiveAndPath(info, &archive, &path) || !archive->GetFileInfo(path, &file)) return;
  v8::Isolate* isolate = info.GetIsolate();
  uint64_t position = 0, length = 0;
  // Argument 0 is the path, so the two numbers are at 1 and 2; in ReaderRead, which takes no path,
  // they are at 0 and 1.
  if (!ReadCount(info, 1, &position) || !ReadCount(info, 2, &length)) return;
  if (file.unpacked) {
    FilePath real;
    std::optional<int64_t> size;
    if (!archive->CopyFileOut(path, &real) || !(size = platform::base::GetFileSize(real))) return;
    // A larger file is capped at 4294967295 bytes, not refused as in ReadFile, since a range needs
    // just part of it.
    file.size = static_cast<uint32_t>(std::min<int64_t>(*size, std::numeric_limits<uint32_t>::max()));
  }
  // Comparing first avoids an unsigned wrap-around when the position lies past the end. With size
  // 100, position 90 and length 50, 10 bytes are available and 10 are read; at position 100 none
  // are, and the result is an empty buffer.
  const uint64_t available = position < file.size ? file.size - position : 0;
  const size_t count = static_cast<size_t>(std::min(length, available));
  std::unique_ptr<v8::BackingStore> store = v8::ArrayBuffer::NewBackingStore(isolate, count);
  // A count of zero skips both the memory test and the read, so an empty range succeeds without
  // touching the entry's bytes.
  if (count > 0 && (!store->Data() ||
                    !ReadBytes(archive, path, file, position,
                               std::span(static_cast<uint8_t*>(store->Data()), count)))) {
    return;
  }
  info.GetReturnValue().Set(v8::ArrayBuffer::New(isolate, std::move(store)));
}

// Declared ahead because OpenReader needs the template, while the template's definition needs the
// reader methods that follow.
v8::Local<v8::FunctionTemplate> GetReaderTemplate(v8::Isolate* isolate);

// openReader(inner path): a reader of the file entry (links followed), or
// false when it is no readable file. An unpacked entry is read from its
// file in the side folder as it is now.
void OpenReader(const v8::FunctionCallbackInfo<v8::Value>& info) {
  VeskArchive* archive;
  FilePath path;
  VeskFileInfo file;
  if (!TakeArchiveAndPath(info, &archive, &path) || !archive->GetFileInfo(path, &file)) return;
  std::unique_ptr<VeskBlockReader> reader;
  if (file.unpacked) {
    FilePath real;
    if (!archive->CopyFileOut(path, &real)) return;
    const int fd = open(real.value().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status;
    // Asks the open descriptor, not the path, so that the type and size belong to the very file
    // that will be read, even if the path is replaced meanwhile. Anything but a regular file is
    // turned down.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      close(fd);
      return;
    }
    // The reader takes over the descriptor, which is why there is no close on this path.
    reader = std::make_unique<VeskBlockReader>(fd, 0, static_cast<uint64_t>(status.st_size),
                                               std::nullopt);
  } else {
    reader = archive->OpenReader(file);
  }
  if (!reader) return;
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> object;
  // Instantiating the template does not run its constructor callback, which would throw. If it
  // fails, the unique_ptr still owns the reader and releases it.
  if (!GetReaderTemplate(isolate)->InstanceTemplate()->NewInstance(context).ToLocal(&object)) {
    return;
  }
  new ScriptVeskReader(isolate, object, std::move(reader));
  info.GetReturnValue().Set(object);
}

// reader.read(position, length): at most `length` bytes from `position` as
// an ArrayBuffer (shorter at the entry's end, empty past it); false once
// closed, for numbers that are no non-negative integers, or when the file
// cannot be read.
void ReaderRead(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // There is no archive or path to fetch here, so the default answer that TakeArchiveAndPath gives
  // elsewhere is set by hand.
  info.GetReturnValue().Set(false);
  ScriptVeskReader* self = ScriptVeskReader::From(info.This());
  uint64_t position = 0, length = 0;
  // A closed reader fails at the second test, since Close leaves the holder in place but empties
  // it.
  if (!self || !self->get() || !ReadCount(info, 0, &position) ||
      !ReadCount(info, 1, &length)) {
    return;
  }
  VeskBlockReader* reader = self->get();
  v8::Isolate* isolate = info.GetIsolate();
  // The same clamp as in ReadRange, but against the reader's own size, so an unpacked file is
  // measured once at opening and not on each read.
  const uint64_t available = position < reader->size() ? reader->size() - position : 0;
  const size_t count = static_cast<size_t>(std::min(length, available));
  std::unique_ptr<v8::BackingStore> store = v8::ArrayBuffer::NewBackingStore(isolate, count);
  if (count > 0 && (!store->Data() ||
                    !reader->Read(position, std::span(static_cast<uint8_t*>(store->Data()), count)))) {
    return;
  }
  info.GetReturnValue().Set(v8::ArrayBuffer::New(isolate, std::move(store)));
}

// reader.close(): gives up the block and the descriptor at once.
void ReaderClose(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Closing twice does no harm: resetting an already empty pointer does nothing.
  if (ScriptVeskReader* self = ScriptVeskReader::From(info.This())) self->Close();
}

v8::Local<v8::FunctionTemplate> GetReaderTemplate(v8::Isolate* isolate) {
  platform::binding::PerIsolateData* data = platform::binding::PerIsolateData::From(isolate);
  // Objects must come from one template per isolate, or the signature check would reject a reader
  // made from another copy. Without per-isolate data there is no cache, and each call builds a new
  // template.
  v8::Local<v8::FunctionTemplate> cached =
      data ? data->GetFunctionTemplate(&ScriptVeskReader::kWrapperInfo)
           : v8::Local<v8::FunctionTemplate>();
  if (!cached.IsEmpty()) return cached;
  // Made only by openReader: script cannot construct one.
  v8::Local<v8::FunctionTemplate> templ = v8::FunctionTemplate::New(
      isolate, [](const v8::FunctionCallbackInfo<v8::Value>& info) {
        info.GetIsolate()->ThrowException(v8::Exception::TypeError(
            StringToV8(info.GetIsolate(), vesk::kReaderConstructError)));
      });
  templ->SetClassName(StringToSymbol(isolate, vesk::kReaderClassName));
  // Reserves the slots that SetWrapperFields writes in the holder's constructor; it has to happen
  // before an instance is made.
  templ->InstanceTemplate()->SetInternalFieldCount(platform::binding::kNumberOfWrapperFields);
  // With this signature V8 checks the receiver before the callback runs and throws a TypeError
  // when a method is called on an object not made from this template.
  v8::Local<v8::Signature> signature = v8::Signature::New(isolate, templ);
  const std::pair<std::string_view, v8::FunctionCallback> methods[] = {
      {vesk::kReadRangeName, &ReaderRead}, {vesk::kReaderCloseName, &ReaderClose}};
  for (const auto& [name, callback] : methods) {
    // The methods sit on the prototype, shared by the instances, and kThrow makes calling one with
    // new an error.
    templ->PrototypeTemplate()->Set(
        StringToSymbol(isolate, name),
        v8::FunctionTemplate::New(isolate, callback, v8::Local<v8::Value>(), signature, 0,
                                  v8::ConstructorBehavior::kThrow));
  }
  if (data) data->SetFunctionTemplate(&ScriptVeskReader::kWrapperInfo, templ);
  return templ;
}

// ---- Module functions -----------------------------------------------------------

void SplitPath(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  info.GetReturnValue().Set(false);
  FilePath path;
  if (info.Length() < 1 || !ConvertToFilePath(isolate, info[0], &path)) return;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> result = v8::Object::New(isolate);
  FilePath archive_path, inner_path;
  // False here is an answer, not a failure: the result object is still returned, with the archive
  // flag false and the two path keys absent. Only an argument that is no path gives a plain false.
  const bool split = SplitVeskPath(path, &archive_path, &inner_path, true);
  Set(context, result, vesk::kIsArchiveKey, v8::Boolean::New(isolate, split));
  if (split) {
    Set(context, result, vesk::kArchivePathKey, FilePathToScriptString(isolate, archive_path));
    Set(context, result, vesk::kInnerPathKey, FilePathToScriptString(isolate, inner_path));
  }
  info.GetReturnValue().Set(result);
}

// Why the archive at the path cannot be opened (one of the reasons in
// names.h), or null when it opens. Start-up asks this after an archive it
// was given failed, to tell the user why.
void OpenError(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  info.GetReturnValue().SetNull();
  FilePath path;
  if (info.Length() < 1 || !ConvertToFilePath(isolate, info[0], &path)) return;
  std::string error;
  // Only success or failure matters here; the returned share is dropped at once, and the error
  // text is used only when there is none.
  if (GetOrOpenVeskArchive(path, &error)) return;
  info.GetReturnValue().Set(StringToV8(isolate, error));
}

// The texts and numbers the built-in scripts use with this module.
v8::Local<v8::Object> MakeNames(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Object> names = v8::Object::New(isolate);
  // The left column holds the fixed keys the scripts look up, the right one the current text from
  // names.h. A method can be renamed there without editing the scripts, as long as the left key
  // stays.
  const std::pair<std::string_view, std::string_view> texts[] = {
      {"archiveClass", vesk::kArchiveClassName},
      {"splitPath", vesk::kSplitPathName},
      {"getFileInfo", vesk::kGetFileInfoName},
      {"stat", vesk::kStatName},
      {"readdir", vesk::kReadDirectoryName},
      {"realpath", vesk::kRealpathName},
      {"copyFileOut", vesk::kCopyFileOutName},
      {"getFd", vesk::kGetFdName},
      {"readFile", vesk::kReadFileName},
      {"read", vesk::kReadRangeName},
      {"openReader", vesk::kOpenReaderName},
      {"readerClose", vesk::kReaderCloseName},
      {"kindOf", vesk::kKindOfName},
      {"sizeOf", vesk::kSizeOfName},
      {"sizeKey", vesk::kSizeKey},
      {"offsetKey", vesk::kOffsetKey},
      {"unpackedKey", vesk::kUnpackedKey},
      {"integrityKey", vesk::kIntegrityKey},
      {"kindKey", vesk::kKindKey},
      {"isArchiveKey", vesk::kIsArchiveKey},
      {"archivePathKey", vesk::kArchivePathKey},
      {"innerPathKey", vesk::kInnerPathKey},
      {"archiveExtension", vesk::kArchiveExtension},
      {"readOnlyError", vesk::kReadOnlyError},
  };
  for (const auto& [key, text] : texts) Set(context, names, key, StringToV8(isolate, text));
  Set(context, names, "kindFile", v8::Integer::New(isolate, static_cast<int>(VeskEntryKind::kFile)));
  Set(context, names, "kindDirectory",
      v8::Integer::New(isolate, static_cast<int>(VeskEntryKind::kDirectory)));
  Set(context, names, "kindLink", v8::Integer::New(isolate, static_cast<int>(VeskEntryKind::kLink)));
  // Freezing keeps script from changing the shared names. If it fails, the object is still handed
  // out, as its contents are complete.
  if (names->SetIntegrityLevel(context, v8::IntegrityLevel::kFrozen).IsNothing()) return names;
  return names;
}

v8::Local<v8::FunctionTemplate> GetArchiveTemplate(v8::Isolate* isolate) {
  platform::binding::PerIsolateData* data = platform::binding::PerIsolateData::From(isolate);
  v8::Local<v8::FunctionTemplate> cached =
      data ? data->GetFunctionTemplate(&ScriptVeskArchive::kWrapperInfo)
           : v8::Local<v8::FunctionTemplate>();
  if (!cached.IsEmpty()) return cached;

  // OpenArchive serves as the constructor, so here, unlike for the reader, script can create
  // instances with new.
  v8::Local<v8::FunctionTemplate> templ = v8::FunctionTemplate::New(isolate, &OpenArchive);
  templ->SetClassName(StringToSymbol(isolate, vesk::kArchiveClassName));
  // OpenArchive attaches its holder to info.This(), which has these slots only because they are
  // reserved here.
  templ->InstanceTemplate()->SetInternalFieldCount(platform::binding::kNumberOfWrapperFields);
  v8::Local<v8::Signature> signature = v8::Signature::New(isolate, templ);
  const std::pair<std::string_view, v8::FunctionCallback> methods[] = {
      {vesk::kGetFileInfoName, &GetFileInfo}, {vesk::kStatName, &Stat},
      {vesk::kReadDirectoryName, &ReadDirectory}, {vesk::kRealpathName, &Realpath},
      {vesk::kCopyFileOutName, &CopyFileOut}, {vesk::kGetFdName, &GetFd},
      {vesk::kReadFileName, &ReadFile}, {vesk::kReadRangeName, &ReadRange},
      {vesk::kKindOfName, &KindOf}, {vesk::kSizeOfName, &SizeOf},
      {vesk::kOpenReaderName, &OpenReader},
  };
  // Each callback gets the archive signature, so V8 refuses foreign receivers before
  // TakeArchiveAndPath or GetFd looks at one.
  for (const auto& [name, callback] : methods) {
    templ->PrototypeTemplate()->Set(
        StringToSymbol(isolate, name),
        v8::FunctionTemplate::New(isolate, callback, v8::Local<v8::Value>(), signature, 0,
                                  v8::ConstructorBehavior::kThrow));
  }
  if (data) data->SetFunctionTemplate(&ScriptVeskArchive::kWrapperInfo, templ);
  return templ;
}

void InitVeskModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                    v8::Local<v8::Context> context, void*) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Function> constructor;
  // Without the class the module is of no use, so nothing is exported. The two functions below are
  // left out one by one if they cannot be made.
  if (!GetArchiveTemplate(isolate)->GetFunction(context).ToLocal(&constructor)) return;
  Set(context, exports, vesk::kArchiveClassName, constructor);
  v8::Local<v8::Function> split;
  if (v8::Function::New(context, &SplitPath, v8::Local<v8::Value>(), 1,
                        v8::ConstructorBehavior::kThrow)
          .ToLocal(&split)) {
    Set(context, exports, vesk::kSplitPathName, split);
  }
  v8::Local<v8::Function> open_error;
  if (v8::Function::New(context, &OpenError, v8::Local<v8::Value>(), 1,
                        v8::ConstructorBehavior::kThrow)
          .ToLocal(&open_error)) {
    Set(context, exports, vesk::kOpenErrorName, open_error);
  }
  Set(context, exports, vesk::kNamesExportName, MakeNames(context));
}

}  // namespace

// Placed outside the unnamed namespace because the header declares RegisterVeskModule in brivanel
// itself.
BRIVANEL_LINKED_MODULE(RegisterVeskModule, vesk::kModuleName, InitVeskModule)

}  // namespace brivanel
