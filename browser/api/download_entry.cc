/*
 * Wraps a native download item in a script object that reports progress as events and forwards
 * script's calls to the item. FromOrCreate finds the entry through a weak link stored on the item,
 * or makes one and pins its wrapper so that it survives without script references. Item updates
 * come in through the observer methods, which emit events and drop the pin once the download is
 * done. When the item is destroyed first, item_ becomes null and methods that need it raise an
 * error; when the entry goes first, it detaches and removes the item.
 */
#include "browser/api/download_entry.h"

#include <cmath>
#include <limits>

#include <v8.h>

#include "browser/api/download_names.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/file_dialog_converter.h"
#include "common/bindings/value_converter.h"
#include "platform/binding/converter.h"
#include "platform/net/filename_util.h"

namespace brivanel {

namespace base = platform::base;
namespace binding = platform::binding;
using platform::content::DownloadItem;
using platform::content::DownloadState;

// Passing data() as a C string works because the name is a view of a whole string literal, which
// ends in a null character.
binding::WrapperInfo DownloadEntry::kWrapperInfo{kDownloadEntryTypeName.data()};

namespace {

// Only the address of this constant serves as the user-data key; its value is not read.
const int kEntryLinkKey = 0;
// Shared by all entries. StopEventsForExit sets it, EmitState checks it, and nothing here clears
// it again.
bool g_events_stopped = false;

// What the item keeps of its entry: a weak pointer only.
struct DownloadEntryLink : base::SupportsUserData::Data {
  // The item owns this link, which can outlive the entry. Once the entry invalidates its weak
  // pointers, the link yields null instead of a dangling pointer.
  explicit DownloadEntryLink(base::WeakPtr<DownloadEntry> entry) : entry(std::move(entry)) {}
  base::WeakPtr<DownloadEntry> entry;
};

// Installed as the class's call handler, so script calling the constructor gets a TypeError;
// entries are made through FromOrCreate.
void RefuseConstruction(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ExceptionRaiser(info.GetIsolate()).ThrowTypeError(kDownloadItemGoneError);
}

v8::Local<v8::Value> Text(v8::Isolate* isolate, std::string_view text) {
  return binding::StringToV8(isolate, text);
}

v8::Local<v8::Value> Number(v8::Isolate* isolate, double value) { return v8::Number::New(isolate, value); }

}  // namespace

std::string_view DownloadStateText(DownloadState state) {
  switch (state) {
    case DownloadState::kInProgress:
      return kDownloadStateProgressing;
    case DownloadState::kComplete:
      return kDownloadStateCompleted;
    case DownloadState::kCancelled:
      return kDownloadStateCancelled;
    case DownloadState::kInterrupted:
      return kDownloadStateInterrupted;
  }
  // Reached only by a value that matches none of the cases above; the text is then empty.
  return {};
}

// Converts microseconds counted from 1601, the Windows epoch, to seconds counted from 1970,
// keeping fractions. For example, 11644473601500000 becomes 1500000 after the offset and 1.5 after
// the division.
double DownloadTimeToSeconds(base::Time time) {
  int64_t us = time.ToDeltaSinceWindowsEpoch().InMicroseconds();
  // Without this check the null time would come out as -11644473600, a moment in 1601.
  if (us == 0) return 0;
  // The two extreme values stand for infinite times, so they become infinities and not very large
  // finite numbers.
  if (us == std::numeric_limits<int64_t>::max()) return std::numeric_limits<double>::infinity();
  if (us == std::numeric_limits<int64_t>::min()) return -std::numeric_limits<double>::infinity();
  // The microseconds from 1601-01-01 to 1970-01-01, which is 11644473600 seconds.
  constexpr int64_t kOffset = INT64_C(11644473600000000);
  // Subtracting the offset from a value this low would overflow the signed integer, which is
  // undefined behaviour, so the result is clamped first.
  if (us < std::numeric_limits<int64_t>::min() + kOffset) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(us - kOffset) / 1e6;
}

// Calls for an item whose entry is still alive return the same wrapper, so script can keep its own
// state and listeners on it.
std::pair<v8::Local<v8::Object>, DownloadEntry*> DownloadEntry::FromOrCreate(v8::Isolate* isolate,
                                                                              DownloadItem* item) {
  DownloadEntry* entry = FromItem(item);
  bool created = false;
  if (!entry) {
    entry = new DownloadEntry(isolate, item);
    created = true;
  }
  v8::Local<v8::Object> wrapper;
  // On failure both halves of the pair are empty, so callers must check before using either.
  if (!entry->GetWrapper(isolate).ToLocal(&wrapper)) return {{}, nullptr};
  // Only a new entry is pinned. Pinning on each lookup would take hold again of an entry whose
  // download is done and whose pin was already dropped.
  if (created) entry->pin_.Reset(isolate, wrapper);
  return {wrapper, entry};
}

// Null has two causes: no entry was ever linked to the item, or the linked one has since been
// deleted.
DownloadEntry* DownloadEntry::FromItem(DownloadItem* item) {
  // The cast holds because the key is private to this file and only a DownloadEntryLink is stored
  // under it.
  auto* link = static_cast<DownloadEntryLink*>(item->GetUserData(&kEntryLinkKey));
  return link ? link->entry.get() : nullptr;
}

DownloadEntry::DownloadEntry(v8::Isolate* isolate, DownloadItem* item) : item_(item), isolate_(isolate) {
  if (binding::PerIsolateData* data = binding::PerIsolateData::From(isolate))
    data->AddDisposeObserver(&isolate_watch_);
  item_->AddObserver(this);
  // The item takes ownership of the link, and it replaces any dead link left under the same key.
  // The weak factory is the last member declared, so it is ready by the time this body runs.
  item_->SetUserData(&kEntryLinkKey, std::make_unique<DownloadEntryLink>(weak_factory_.GetWeakPtr()));
}

DownloadEntry::~DownloadEntry() {
  // Null when OnDownloadDestroyed has already run; there is then nothing to detach from.
  if (item_) {
    // Detaching and clearing item_ come before Remove, so that whatever Remove triggers cannot
    // call back into an entry that is half destroyed.
    item_->RemoveObserver(this);
    DownloadItem* item = item_;
    item_ = nullptr;
    // Nobody can reach the item any more: the manager lets it go.
    item->Remove();
  }
  weak_factory_.InvalidateWeakPtrs();
  // After the isolate is disposed, neither its data nor a handle may be touched. The pin is empty
  // by then, because the watch reset it just before disposal.
  if (!isolate_watch_.disposed()) {
    if (binding::PerIsolateData* data = binding::PerIsolateData::From(isolate_))
      data->RemoveDisposeObserver(&isolate_watch_);
    pin_.Reset();
  }
}

const char* DownloadEntry::GetTypeName() { return kDownloadEntryTypeName.data(); }

DownloadEntry::Builder DownloadEntry::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  // Starting from the event emitter template gives the wrapper the listener methods that the
  // updated and done events rely on.
  v8::Local<v8::FunctionTemplate> templ =
      GetEventEmitterClassTemplate(isolate, &kWrapperInfo, kDownloadEntryTypeName);
  templ->SetCallHandler(&RefuseConstruction);
  Builder builder(isolate, kDownloadEntryTypeName.data(), templ);
  // The save path is reachable in two ways, as a getter and setter method pair and as the savePath
  // property. Both go through the same two functions and so share one field.
  builder.SetMethod(kDownloadPauseMethod, &DownloadEntry::Pause)
      .SetMethod(kDownloadIsPausedMethod, &DownloadEntry::IsPaused)
      .SetMethod(kDownloadResumeMethod, &DownloadEntry::Resume)
      .SetMethod(kDownloadCanResumeMethod, &DownloadEntry::CanResume)
      .SetMethod(kDownloadCancelMethod, &DownloadEntry::Cancel)
      .SetMethod(kDownloadSpeedMethod, &DownloadEntry::GetCurrentSpeed)
      .SetMethod(kDownloadReceivedMethod, &DownloadEntry::GetReceivedBytes)
      .SetMethod(kDownloadTotalMethod, &DownloadEntry::GetTotalBytes)
      .SetMethod(kDownloadPercentMethod, &DownloadEntry::GetPercentComplete)
      .SetMethod(kDownloadMimeTypeMethod, &DownloadEntry::GetMimeType)
      .SetMethod(kDownloadHasUserGestureMethod, &DownloadEntry::HasUserGesture)
      .SetMethod(kDownloadFilenameMethod, &DownloadEntry::DefaultFileName)
      .SetMethod(kDownloadDispositionMethod, &DownloadEntry::GetContentDisposition)
      .SetMethod(kDownloadUrlGetter, &DownloadEntry::GetUrl)
      .SetMethod(kDownloadUrlChainMethod, &DownloadEntry::GetUrlChain)
      .SetMethod(kDownloadStateMethod, &DownloadEntry::GetState)
      .SetMethod(kDownloadIsDoneMethod, &DownloadEntry::IsDone)
      .SetMethod(kDownloadSetSavePathMethod, &DownloadEntry::SetSavePath)
      .SetMethod(kDownloadGetSavePathMethod, &DownloadEntry::GetSavePath)
      .SetProperty(kDownloadSavePathProperty, &DownloadEntry::GetSavePath, &DownloadEntry::SetSavePath)
      .SetMethod(kDownloadSetDialogOptionsMethod, &DownloadEntry::SetDialogOptions)
      .SetMethod(kDownloadGetDialogOptionsMethod, &DownloadEntry::GetDialogOptions)
      .SetMethod(kDownloadLastModifiedMethod, &DownloadEntry::GetLastModified)
      .SetMethod(kDownloadETagMethod, &DownloadEntry::GetEtag)
      .SetMethod(kDownloadStartTimeMethod, &DownloadEntry::GetStartTime)
      .SetMethod(kDownloadEndTimeMethod, &DownloadEntry::GetEndTime);
  return builder;
}

void DownloadEntry::OnDownloadUpdated(DownloadItem* item) {
  if (item->IsDone()) {
    // The event goes out while the pin still holds the wrapper. After the reset only script
    // references keep it alive, and once it is collected the destructor removes the item.
    EmitState(kDownloadDoneEvent);
    pin_.Reset();
    return;
  }
  EmitState(kDownloadUpdatedEvent);
}

void DownloadEntry::OnDownloadDestroyed(DownloadItem* item) {
  // Later script calls then raise the item-gone error and don't reach freed memory. The stored
  // save path and dialog options stay readable, as they live in the entry.
  item_ = nullptr;
  pin_.Reset();
}

void DownloadEntry::StopEventsForExit() { g_events_stopped = true; }

void DownloadEntry::EmitState(std::string_view event) {
  if (!item_ || g_events_stopped) return;
  // The state is read once before any listener runs, so a listener that cancels the download does
  // not change the text sent with this event.
  std::string state(DownloadStateText(item_->GetState()));
  Emit(event, state);
}

// A null result means an exception is already pending, so callers must return without doing more.
// Those with a return value hand back an empty handle in that case.
DownloadItem* DownloadEntry::Item(v8::Isolate* isolate) {
  if (!item_) ExceptionRaiser(isolate).ThrowError(kDownloadItemGoneError);
  return item_;
}

void DownloadEntry::Pause(v8::Isolate* isolate) {
  if (DownloadItem* item = Item(isolate)) item->Pause();
}
v8::Local<v8::Value> DownloadEntry::IsPaused(v8::Isolate* isolate) {
  DownloadItem* item = Item(isolate);
  // The cast to Value gives both branches of the conditional one type; the other boolean getters
  // do the same.
  return item ? v8::Boolean::New(isolate, item->IsPaused()).As<v8::Value>() : v8::Local<v8::Value>();
}
void DownloadEntry::Resume(v8::Isolate* isolate) {
  if (DownloadItem* item = Item(isolate)) item->Resume(true);
}
v8::Local<v8::Value> DownloadEntry::CanResume(v8::Isolate* isolate) {
  DownloadItem* item = Item(isolate);
  return item ? v8::Boolean::New(isolate, item->CanResume()).As<v8::Value>() : v8::Local<v8::Value>();
}
void DownloadEntry::Cancel(v8::Isolate* isolate) {
  if (DownloadItem* item = Item(isolate)) item->Cancel(true);
}
v8::Local<v8::Value> DownloadEntry::GetCurrentSpeed(v8::Isolate* isolate) {
  DownloadItem* item = Item(isolate);
  return item ? Number(isolate, static_cast<double>(item->CurrentSpeed())) : v8::Local<v8::Value>();
}
v8::Local<v8::Value> DownloadEntry::GetReceivedBytes(v8::Isolate* isolate) {
  DownloadItem* item = Item(isolate);
  // Script numbers are doubles, so byte counts are exact up to 2^53, or 9007199254740992.
  return item ? Number(isolate, static_cast<double>(item->GetReceivedBytes())) : v8::Local<v8::Value>();
}
v8::Local<v8::Value> DownloadEntry::GetTotalBytes(v8::Isolate* isolate) {
  DownloadItem* item = Item(isolate);
  return item ? Number(isolate, static_cast<double>(item->GetTotalBytes())) : v8::Local<v8::Value>();
}
v8::Local<v8::Value> DownloadEntry::GetPercentComplete(v8::Isolate* isolate) {
  DownloadItem* item = Item(isolate);
  return item ? Number(isolate, item->GetPercentComplete()) : v8::Local<v8::Value>();
}
v8::Local<v8::Value> DownloadEntry::GetMimeType(v8::Isolate* isolate) {
  DownloadItem* item = Item(isolate);
  return item ? Text(isolate, item->GetMimeType()) : v8::Local<v8::Value>();
}
v8::Local<v8::Value> DownloadEntry::HasUserGesture(v8::Isolate* isolate) {
  DownloadItem* item = Item(isolate);
  return item ? v8::Boolean::New(isolate, item->HasUserGesture()).As<v8::Value>() : v8::Local<v8::Value>();
}
// Works out a name from the URL, the disposition header, the suggested name and the MIME type,
// with "download" as the fallback. The save path set by script plays no part.
v8::Local<v8::Value> DownloadEntry::DefaultFileName(v8::Isolate* isolate) {
  DownloadItem* item = Item(isolate);
  if (!item) return {};
  return Text(isolate, platform::net::GenerateFileName(item->GetURL(), item->GetContentDisposition(), "",
                                                       item->GetSuggestedFilename(), item->GetMimeType(),
                                                       "download")
                           .value());
}
v8::Local<v8::Value> DownloadEntry::GetContentDisposition(v8::Isolate* isolate) {
  DownloadItem* item = Item(isolate);
  return item ? Text(isolate, item->GetContentDisposition()) : v8::Local<v8::Value>();
}
v8::Local<v8::Value> DownloadEntry::GetUrl(v8::Isolate* isolate) {
  DownloadItem* item = Item(isolate);
  // Gives the URL's text even when it did not parse as valid; the URL chain below does likewise.
  return item ? Text(isolate, item->GetURL().possibly_invalid_spec()) : v8::Local<v8::Value>();
}
v8::Local<v8::Value> DownloadEntry::GetUrlChain(v8::Isolate* isolate) {
  DownloadItem* item = Item(isolate);
  if (!item) return {};
  const auto& chain = item->GetUrlChain();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> array = v8::Array::New(isolate, static_cast<int>(chain.size()));
  for (size_t i = 0; i < chain.size(); ++i) {
    // A failed or throwing store counts as false, and the whole call then gives undefined, so
    // script does not receive a half-filled array.
    if (!array->Set(context, static_cast<uint32_t>(i), Text(isolate, chain[i].possibly_invalid_spec()))
             .FromMaybe(false))
      return v8::Undefined(isolate);
  }
  return array;
}
v8::Local<v8::Value> DownloadEntry::GetState(v8::Isolate* isolate) {
  DownloadItem* item = Item(isolate);
  return item ? Text(isolate, DownloadStateText(item->GetState())) : v8::Local<v8::Value>();
}
v8::Local<v8::Value> DownloadEntry::IsDone(v8::Isolate* isolate) {
  DownloadItem* item = Item(isolate);
  return item ? v8::Boolean::New(isolate, item->IsDone()).As<v8::Value>() : v8::Local<v8::Value>();
}
void DownloadEntry::SetSavePath(ScriptArguments* args) {
  // Peeking leaves the argument in place, so ThrowErrorForNextArgument below still refers to this
  // one.
  v8::Local<v8::Value> value = args->PeekNext();
  base::FilePath path;
  // A missing argument, null or undefined clears the path. A value that can't be converted throws
  // instead and leaves the earlier path as it was.
  if (value.IsEmpty() || value->IsNullOrUndefined()) {
    save_path_ = base::FilePath();
    return;
  }
  if (!ConvertToFilePath(args->isolate(), value, &path)) {
    ThrowErrorForNextArgument(args);
    return;
  }
  save_path_ = path;
}
// Reads the entry's own field and not the item, so it reports what was stored here and works after
// the item is gone.
v8::Local<v8::Value> DownloadEntry::GetSavePath(v8::Isolate* isolate) {
  return FilePathToScriptString(isolate, save_path_);
}
void DownloadEntry::SetDialogOptions(ScriptArguments* args) {
  v8::Local<v8::Value> value = args->PeekNext();
  FileDialogOptions options;
  // Unlike the save path, a missing argument is an error here and not a reset. Options are
  // converted into a fresh object, so a failure leaves the stored ones untouched and a success
  // replaces them whole.
  if (value.IsEmpty() || !V8ToFileDialogOptions(args->isolate(), value, &options)) {
    ThrowErrorForNextArgument(args);
    return;
  }
  dialog_options_ = options;
}
v8::Local<v8::Value> DownloadEntry::GetDialogOptions(v8::Isolate* isolate) {
  return FileDialogOptionsToV8(isolate, dialog_options_);
}
v8::Local<v8::Value> DownloadEntry::GetLastModified(v8::Isolate* isolate) {
  DownloadItem* item = Item(isolate);
  // Passed on as the item's text, whereas the start and end times below are numbers of seconds.
  return item ? Text(isolate, item->GetLastModifiedTime()) : v8::Local<v8::Value>();
}
v8::Local<v8::Value> DownloadEntry::GetEtag(v8::Isolate* isolate) {
  DownloadItem* item = Item(isolate);
  return item ? Text(isolate, item->GetETag()) : v8::Local<v8::Value>();
}
v8::Local<v8::Value> DownloadEntry::GetStartTime(v8::Isolate* isolate) {
  DownloadItem* item = Item(isolate);
  return item ? Number(isolate, DownloadTimeToSeconds(item->GetStartTime())) : v8::Local<v8::Value>();
}
v8::Local<v8::Value> DownloadEntry::GetEndTime(v8::Isolate* isolate) {
  DownloadItem* item = Item(isolate);
  // A null end time reads as 0.
  return item ? Number(isolate, DownloadTimeToSeconds(item->GetEndTime())) : v8::Local<v8::Value>();
}

}  // namespace brivanel
