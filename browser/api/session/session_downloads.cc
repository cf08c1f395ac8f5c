// The session's downloads: its download folder, downloads started by the
// application, restoring a download an earlier run kept, and the download
// event every new item reaches script through.
#include <cmath>
#include <limits>

#include <v8.h>

#include "browser/api/download_entry.h"
#include "browser/api/download_names.h"
#include "browser/api/download_request.h"
#include "browser/api/page/web_page.h"
#include "browser/api/protocol/pipe_handle_holder.h"
#include "browser/net/protocol_names.h"
#include "common/bindings/pending_promise.h"
#include "browser/api/session/session.h"
#include "browser/names.h"
#include "browser/session_context.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/value_converter.h"
#include "platform/base/strings.h"
#include "platform/binding/converter.h"
#include "platform/content/download/download_manager.h"
#include "platform/content/web_contents.h"
#include "platform/net/http_util.h"
#include "platform/prefs/pref_service.h"

namespace brivanel {

namespace base = platform::base;
namespace binding = platform::binding;
using platform::content::DownloadItem;
using platform::content::DownloadManager;
using platform::content::DownloadState;

namespace {

v8::Local<v8::String> Key(v8::Isolate* isolate, std::string_view text) {
  return binding::StringToV8(isolate, text);
}

// The explicit length of 3 matters: built from the bare literal, the view would end at the NUL and
// search for CR and LF only.
bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A whole number that fits a signed 64-bit value; false otherwise.
bool ToInt64(v8::Local<v8::Value> value, int64_t* out) {
  if (!value->IsNumber()) return false;
  double d = value.As<v8::Number>()->Value();
  // The limit is 2^53, well inside int64_t, because above it a double can no longer hold every
  // whole number: 2^53 + 1 rounds to 2^53. 1.5 fails as its truncation is 1. Negative numbers
  // pass, so callers check the sign themselves.
  if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9007199254740992.0) return false;
  *out = static_cast<int64_t>(d);
  return true;
}

}  // namespace

// Forwards to the session for each item the manager creates, including those that
// RestoreInterruptedDownload adds.
void Session::DownloadWatch::OnDownloadCreated(DownloadManager*, DownloadItem* item) {
  session_->OnNewDownload(item);
}

// Keeps a weak pointer beside the registration, so that StopObservingDownloads can tell a living
// manager from one already destroyed without asking the context again.
void Session::ObserveDownloads() {
  if (DownloadManager* manager = context_->GetDownloadManager()) {
    manager->AddObserver(&download_watch_);
    observed_downloads_ = manager->GetWeakPtr();
  }
}

void Session::StopObservingDownloads() {
  // A manager that shut down has let its observers go.
  if (DownloadManager* manager = observed_downloads_.get()) manager->RemoveObserver(&download_watch_);
  observed_downloads_.reset();
}

// The order counts: events are silenced first, then the observer is removed, and only then are the
// downloads interrupted, so that the interruption reaches no listener.
void Session::ShutdownDownloadsForExit() {
  // Script is about to go: the entries stay silent while the running
  // downloads are interrupted (their files kept for a restore).
  DownloadEntry::StopEventsForExit();
  StopObservingDownloads();
  // context_ is compared by address with the live contexts and dereferenced only on a match, so a
  // context that is no longer in the map is left alone.
  for (auto& [key, context] : SessionContext::GetContextMap()) {
    if (context.get() == context_) context_->ShutdownDownloads();
  }
}

// Wraps a new item and offers it to script in the download event, together with the page that
// started it. If a listener prevents the default, the item is cancelled and removed; otherwise it
// carries on.
void Session::OnNewDownload(DownloadItem* item) {
  // Saving a page has its own promise; it is not the application's download.
  if (item->IsSavePackageDownload()) return;
  v8::Isolate* isolate = isolate_;
  v8::HandleScope scope(isolate);
  auto [wrapper, entry] = DownloadEntry::FromOrCreate(isolate, item);
  if (!entry) return;
  // A restored download resumes to its old file without asking again.
  if (item->GetState() == DownloadState::kInterrupted) entry->StoreSavePath(item->GetTargetFilePath());
  // The id is taken before the event, since a listener may remove the item and leave the pointer
  // dangling. After Emit the item is looked up by this id and `item` is not used again.
  uint32_t id = item->GetId();
  DownloadManager* manager = context_->GetDownloadManager();
  // The page that started it, while it lives; null for the application's
  // own downloads.
  v8::Local<v8::Value> page = v8::Null(isolate);
  if (platform::content::WebContents* contents =
          item->GetPageId() > 0 ? platform::content::WebContents::FromPageId(item->GetPageId()) : nullptr) {
    WebPage::Wrapped wrapped = WebPage::FromOrCreate(isolate, contents);
    if (!wrapped.wrapper.IsEmpty()) page = wrapped.wrapper;
  }
  bool prevented = Emit(kWillDownloadEvent, v8::Local<v8::Value>(wrapper), page);
  if (!prevented || !manager) return;
  // A listener may have removed it already.
  if (DownloadItem* still = manager->GetDownload(id)) {
    still->Cancel(true);
    still->Remove();
  }
}

// On a value that is no path an argument error is thrown and the stored preference stays as it
// was.
void Session::SetDownloadDirectory(ScriptArguments* args) {
  base::FilePath path;
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value) || !ConvertToFilePath(args->isolate(), value, &path)) {
    ThrowErrorForNextArgument(args);
    return;
  }
  // Stored as given; the delegate falls back to the platform's folder when
  // this one is relative or empty.
  context_->prefs()->Set(kDownloadFolderPreference, base::Value(path.value()));
}

// Reads (url, options) into `request`. False means the caller must return at once, because an
// exception has been thrown or is already pending. A missing or non-object second argument is no
// error and gives a request without extra headers. The URL's validity is not checked here.
bool ReadDownloadRequest(ScriptArguments* args, DownloadItem::Request* request) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  std::string url_text;
  v8::Local<v8::Value> url_value;
  if (!args->TakeNext(&url_value) || !binding::ConvertFromV8(isolate, url_value, &url_text)) {
    ThrowErrorForNextArgument(args);
    return false;
  }
  request->url = base::Url(url_text);
  v8::Local<v8::Value> options_value;
  if (!args->TakeNext(&options_value) || !options_value->IsObject()) return true;
  v8::Local<v8::Object> options = options_value.As<v8::Object>();
  v8::Local<v8::String> key = Key(isolate, kDownloadHeadersOption);
  bool has = false;
  // Only an own property counts; headers inherited through the prototype are ignored.
  if (!options->HasOwnProperty(context, key).To(&has)) return false;
  if (!has) return true;
  v8::Local<v8::Value> headers_value;
  if (!options->Get(context, key).ToLocal(&headers_value)) return false;
  // From here `ok` tracks bad input, which gets the header error below, while a direct return
  // false leaves a script exception in place as it was thrown.
  bool ok = headers_value->IsObject();
  if (ok) {
    v8::Local<v8::Object> headers = headers_value.As<v8::Object>();
    v8::Local<v8::Array> names;
    if (!headers->GetOwnPropertyNames(context).ToLocal(&names)) return false;
    // Stops at the first bad header. One bad entry refuses the whole set: with two good headers
    // and a third whose value is the number 5, the download isn't started.
    for (uint32_t i = 0; ok && i < names->Length(); ++i) {
      v8::Local<v8::Value> name_value, value;
      if (!names->Get(context, i).ToLocal(&name_value)) return false;
      if (!headers->Get(context, name_value).ToLocal(&value)) return false;
      std::string name, text;
      // Header lines are checked here: a CR or LF would add lines of the
      // caller's choosing to the request.
      ok = value->IsString() && binding::ConvertFromV8(isolate, name_value, &name) &&
           binding::ConvertFromV8(isolate, value, &text) && platform::net::IsValidHeaderName(name) &&
           platform::net::IsValidHeaderValue(text) && !HasLineBreakOrNul(text);
      if (ok) request->headers.emplace_back(std::move(name), std::move(text));
    }
  }
  if (!ok) {
    // Drops the headers accepted before the bad one, so the caller never holds a partial list.
    request->headers.clear();
    args->ThrowTypeError(kDownloadHeadersError);
    return false;
  }
  return true;
}

void Session::StartDownload(ScriptArguments* args) {
  DownloadItem::Request request;
  if (!ReadDownloadRequest(args, &request)) return;
  // Without a download manager the request is dropped silently; script gets no error.
  if (DownloadManager* manager = context_->GetDownloadManager()) manager->DownloadUrl(std::move(request));
}

// Failure is reported through the promise, not by a throw: a missing, non-string or empty id and
// an id with no holder all reject with the same message.
v8::Local<v8::Promise> Session::ReadDataPipe(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  std::string id;
  v8::Local<v8::Value> id_value;
  if (args->TakeNext(&id_value) && id_value->IsString()) binding::ConvertFromV8(isolate, id_value, &id);
  // The session plays no part: the id names a holder of any session's
  // request, while its wrapper lives.
  if (PipeHandleHolder* holder = id.empty() ? nullptr : PipeHandleHolder::FromId(id))
    return holder->ReadAll(isolate);
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  promise.RejectWithErrorMessage(kPipeBodyNotFoundError);
  return handle;
}

// Rebuilds an interrupted download from saved details. It runs in stages: read every option,
// validate them, fill a record, then ask the manager for an id and create the item when the id
// arrives. Errors in the options are thrown before anything is created. The new item reaches
// script through OnNewDownload like any other.
void Session::RestoreInterruptedDownload(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> options_value;
  if (!args->TakeNext(&options_value) || !options_value->IsObject()) {
    ThrowErrorForNextArgument(args);
    return;
  }
  v8::Local<v8::Object> options = options_value.As<v8::Object>();
  // A plain Get, so inherited properties count here, unlike the headers option of
  // ReadDownloadRequest.
  auto read = [&](std::string_view key, v8::Local<v8::Value>* out) {
    return options->Get(context, Key(isolate, key)).ToLocal(out);
  };
  v8::Local<v8::Value> path_value, chain_value, mime_value, offset_value, length_value, modified_value,
      etag_value, start_value;
  // All eight options are read before any is judged, so getters run in this fixed order. The first
  // one that throws ends the call with its own exception.
  if (!read(kRestorePathKey, &path_value) || !read(kRestoreUrlChainKey, &chain_value) ||
      !read(kRestoreMimeTypeKey, &mime_value) || !read(kRestoreOffsetKey, &offset_value) ||
      !read(kRestoreLengthKey, &length_value) || !read(kRestoreLastModifiedKey, &modified_value) ||
      !read(kRestoreETagKey, &etag_value) || !read(kRestoreStartTimeKey, &start_value))
    return;
  DownloadItem::Record record;
  // Collects the verdict of the checks that follow, so that a bad path, URL chain or text option
  // ends in the one options error. Once false it stays false, and the later checks are skipped.
  bool valid = true;
  base::FilePath path;
  if (!path_value->IsUndefined()) valid = ConvertToFilePath(isolate, path_value, &path);
  // A relative path would resolve against wherever the process runs.
  valid = valid && !path.empty() && path.IsAbsolute();
  if (valid && chain_value->IsArray()) {
    v8::Local<v8::Array> chain = chain_value.As<v8::Array>();
    for (uint32_t i = 0; valid && i < chain->Length(); ++i) {
      v8::Local<v8::Value> item;
      std::string text;
      // The element's getter threw; its exception is left to propagate instead of the options
      // error.
      if (!chain->Get(context, i).ToLocal(&item)) return;
      valid = item->IsString() && binding::ConvertFromV8(isolate, item, &text);
      base::Url url(text);
      valid = valid && url.is_valid();
      if (valid) record.url_chain.push_back(url);
    }
  } else {
    valid = false;
  }
  // The resumed request goes to the chain's last URL: only the web.
  valid = valid && !record.url_chain.empty() && record.url_chain.back().SchemeIsHTTPOrHTTPS();
  auto text_option = [&](v8::Local<v8::Value> value, std::string* out) {
    // An absent option leaves the field empty. null is not undefined and is refused, as is any
    // other non-string.
    if (value->IsUndefined()) return true;
    // These go into the resumed request's If-Range header.
    return value->IsString() && binding::ConvertFromV8(isolate, value, out) && !HasLineBreakOrNul(*out);
  };
  valid = valid && text_option(mime_value, &record.mime_type) &&
          text_option(modified_value, &record.last_modified) && text_option(etag_value, &record.etag);
  // Zero stands for an absent option. That is fine for the offset, which then starts at the
  // beginning, but the length must be above zero, so leaving it out is an options error.
  int64_t offset = 0, length = 0;
  if (valid && !offset_value->IsUndefined() && !ToInt64(offset_value, &offset)) valid = false;
  if (valid && !length_value->IsUndefined() && !ToInt64(length_value, &length)) valid = false;
  if (!valid || length <= 0) {
    ExceptionRaiser(isolate).ThrowError(kRestoreOptionsError);
    return;
  }
  // The offset must lie inside the file: with a length of 1000, 0 to 999 pass, while 1000 is
  // refused because nothing would be left to fetch. It is checked after the length, so a bad
  // length is reported first.
  if (offset < 0 || offset >= length) {
    ExceptionRaiser(isolate).ThrowError(kRestoreOffsetError);
    return;
  }
  base::Time start_time = base::Time::Now();
  if (!start_value->IsUndefined()) {
    double seconds = 0;
    // The assignment sits inside the test: `seconds` is set only once the value is known to be a
    // number, and NaN and the infinities are refused.
    if (!start_value->IsNumber() || !std::isfinite(seconds = start_value.As<v8::Number>()->Value())) {
      ExceptionRaiser(isolate).ThrowError(kRestoreOptionsError);
      return;
    }
    // Zero is taken as no start time and gives a null Time, not the Unix epoch.
    if (seconds == 0) {
      start_time = base::Time();
    } else {
      // Converts seconds since 1970 into microseconds since 1601, the Windows epoch; the constant
      // is the distance between the two. A value of 1 gives 1000000 + 11644473600000000 =
      // 11644473601000000.
      double us = seconds * 1e6 + 11644473600000000.0;
      // Casting a double outside int64_t's range is undefined behaviour, so far values are clamped
      // first. The 9.2e18 bound lies a little below the true limit of about 9.22e18.
      int64_t clamped = us >= 9.2e18 ? std::numeric_limits<int64_t>::max()
                        : us <= -9.2e18 ? std::numeric_limits<int64_t>::min()
                                        : static_cast<int64_t>(us);
      start_time = base::Time::FromDeltaSinceWindowsEpoch(base::TimeDelta::FromMicroseconds(clamped));
    }
  }
  record.current_path = path;
  record.target_path = path;
  record.original_mime_type = record.mime_type;
  record.start_time = start_time;
  record.received_bytes = offset;
  record.total_bytes = length;
  // OnNewDownload recognises a restored item by this state and then stores its target path as the
  // save path, so no new path is asked for.
  record.state = DownloadState::kInterrupted;
  record.interrupt_reason = platform::content::kInterruptNetworkTimeout;
  DownloadManager* manager = context_->GetDownloadManager();
  if (!manager) return;
  // The id may arrive after this call has returned. The session is therefore held weakly and the
  // manager is fetched again in the callback; if either is gone, the record is dropped and no item
  // is created.
  manager->GetNextId(base::BindOnce(
      [](base::WeakPtr<Session> session, DownloadItem::Record record, uint32_t id) {
        if (!session) return;
        DownloadManager* manager = session->context()->GetDownloadManager();
        if (!manager) return;
        record.id = id;
        manager->CreateDownloadItem(std::move(record));
      },
      weak_factory_.GetWeakPtr(), std::move(record)));
}

}  // namespace brivanel
