// The page operations of a frame: script the browser runs in it, dialogs,
// window.open and close, before-unload, and the page state (focus,
// visibility, full screen, keys) handed to its document.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/content/names.h"
#include "platform/content/renderer/document_engine_names.h"
#include "platform/content/renderer/render_frame.h"
#include "platform/content/window_features.h"
#include "platform/content/renderer/render_thread.h"
#include "platform/content/renderer/renderer_isolate.h"

namespace platform::content {
namespace {

// Utf8Value holds null when the conversion to a string throws, as for an object whose toString
// throws, and that reads as an empty string. The length is passed along so a NUL inside the text
// does not cut it short.
std::string Utf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  v8::String::Utf8Value text(isolate, value);
  return *text ? std::string(*text, text.length()) : std::string();
}

// Reads one property as text for an error reply. The lookup can run page code (a getter or a proxy
// trap), so its own TryCatch keeps a throw there from reaching the caller. A failed lookup and an
// undefined value both read as empty, not as the word "undefined".
std::string Property(v8::Local<v8::Context> context, v8::Local<v8::Object> object,
                     const char* name) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> value;
  if (!object->Get(context, v8::String::NewFromUtf8(isolate, name).ToLocalChecked())
           .ToLocal(&value) ||
      value->IsUndefined())
    return std::string();
  return Utf8(isolate, value);
}

// Answers an execution with `value`: the completion value, or what was
// thrown (an Error as its name and message). A value JSON has no form for
// reads as null; one that cannot be written at all (a cycle, a BigInt)
// answers as the error the writing raised.
void Answer(Renderer::ExecuteScriptCallback callback, v8::Local<v8::Context> context,
            bool exception, v8::Local<v8::Value> value) {
  v8::Isolate* isolate = context->GetIsolate();
  // Only a thrown or rejected Error takes this path. An Error that is merely the completion value
  // falls through to JSON, where a plain one becomes "{}" because its message is not enumerable. A
  // thrown non-Error such as 5 also goes on to JSON and is answered as an exception with the text
  // "5".
  if (exception && value->IsNativeError()) {
    v8::Local<v8::Object> error = value.As<v8::Object>();
    std::move(callback).Run(true, true, true, "null", Property(context, error, "name"),
                            Property(context, error, "message"));
    return;
  }
  // Stringify can run page code through toJSON and getters, so whatever it throws is caught here
  // and becomes the reply.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::String> json;
  if (!v8::JSON::Stringify(context, value).ToLocal(&json)) {
    v8::Local<v8::Value> thrown = try_catch.Exception();
    // These stand when the thrown value is not an object, for example a toJSON that throws a bare
    // string: the reply is then named "Error" with an empty message.
    std::string name = "Error";
    std::string message;
    if (!thrown.IsEmpty() && thrown->IsObject()) {
      name = Property(context, thrown.As<v8::Object>(), "name");
      message = Property(context, thrown.As<v8::Object>(), "message");
    }
    std::move(callback).Run(true, true, true, "null", std::move(name), std::move(message));
    return;
  }
  // The comparison below cannot mistake a string for undefined: the string "undefined" is written
  // as JSON with its quotes, so only a value without a JSON form yields the bare word.
  std::string text = Utf8(isolate, json);
  // undefined, functions and symbols stringify to undefined.
  if (text == "undefined" || json->Length() == 0) text = "null";
  std::move(callback).Run(true, exception, false, std::move(text), std::string(), std::string());
}

// Then-handlers of an awaited promise: data is [routing id, execution id,
// rejected].
void OnAwaitedSettled(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Runs as a plain V8 callback with no frame pointer of its own. All it knows is the data array
  // built in ExecuteScript, from which it finds the frame again and hands the outcome to
  // SettleAwaited.
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> data = info.Data().As<v8::Array>();
  // The ids travel as JavaScript numbers, which are doubles: an execution id comes back exactly up
  // to 2^53.
  auto number = [&](uint32_t i) {
    return data->Get(context, i).ToLocalChecked()->NumberValue(context).FromMaybe(0);
  };
  // The promise can outlive the frame. Looking the frame up by routing id, instead of keeping a
  // pointer, turns a late settlement into a no-op.
  RenderFrame* frame = RenderFrame::FromRoutingID(static_cast<int32_t>(number(0)));
  if (!frame) return;
  const uint64_t id = static_cast<uint64_t>(number(1));
  const bool rejected = data->Get(context, 2).ToLocalChecked()->IsTrue();
  v8::Local<v8::Value> value =
      info.Length() > 0 ? info[0] : v8::Undefined(isolate).As<v8::Value>();
  frame->SettleAwaited(id, rejected, value);
}

}  // namespace

// ---- Script from the browser ---------------------------------------------------

void RenderFrame::ExecuteScript(int32_t world_id, std::u16string script, bool user_gesture,
                                bool await_promise, Renderer::ExecuteScriptCallback callback) {
  // Runs the script in the context of the given world and replies in one of three ways: at once
  // with the value or the thrown error, at once with the result of a promise that has already
  // settled, or later through OnAwaitedSettled and SettleAwaited for one still pending.
  v8::Isolate* isolate = thread_->isolate();
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context = web_frame_->GetScriptContextFromWorldId(world_id);
  // A frame without a context for this world still gets an answer, an error, so the browser can
  // tell it from a script that ran and returned null.
  if (context.IsEmpty()) {
    std::move(callback).Run(true, true, true, "null", std::string(kErrorName),
                            std::string(kExecuteNoDocumentError));
    return;
  }
  v8::Context::Scope context_scope(context);
  // Set before the script runs, so that the script itself already runs with the activation.
  if (user_gesture) web_frame_->user_activation_ = true;
  // The script may remove the frame that runs it. After the run, no member may be touched until
  // this pointer has been checked.
  base::WeakPtr<RenderFrame> self = GetWeakPtr();
  v8::Local<v8::Value> result;
  bool threw = false;
  {
    ScriptEntryScope entry(isolate);
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::String> code;
    v8::Local<v8::Script> compiled;
    // Compile and run share one TryCatch, so a syntax error is answered just like an exception at
    // run time. If either step fails, `result` stays empty and the catch below fills it.
    if (v8::String::NewFromTwoByte(isolate, reinterpret_cast<const uint16_t*>(script.data()),
                                   v8::NewStringType::kNormal, static_cast<int>(script.size()))
            .ToLocal(&code) &&
        v8::Script::Compile(context, code).ToLocal(&compiled)) {
      (void)compiled->Run(context).ToLocal(&result);
    }
    // Termination is not an exception the page could have thrown, and there is no value to report
    // for it, so it has to be told apart before Exception() is used as the result.
    if (try_catch.HasCaught()) {
      if (try_catch.HasTerminated()) return;  // the callback drops: no answer
      threw = true;
      result = try_catch.Exception();
    }
  }
  // Answer calls methods on the value, so it must never be handed an empty handle.
  if (result.IsEmpty()) result = v8::Undefined(isolate);
  if (!self) {
    // The script took its own frame away; the reply drops with it.
    return;
  }
  // A thrown value is answered as it is, even when it is itself a promise. Without
  // `await_promise`, a promise is written as JSON like any object, normally "{}".
  if (threw || !await_promise || !result->IsPromise()) {
    Answer(std::move(callback), context, threw, result);
    return;
  }
  v8::Local<v8::Promise> promise = result.As<v8::Promise>();
  // A settled promise has its result at hand, so no entry in `awaited_` and no handlers are
  // needed. MarkAsHandled tells V8 that a rejection has been taken care of, since no handler is
  // ever attached here.
  if (promise->State() != v8::Promise::kPending) {
    promise->MarkAsHandled();
    Answer(std::move(callback), context, promise->State() == v8::Promise::kRejected,
           promise->Result());
    return;
  }
  // The callback cannot be stored in a JavaScript function, so it waits in `awaited_` and the
  // handlers carry only its key. The entry is made before Then is called, so it exists by the time
  // either handler can run.
  const uint64_t id = ++next_execution_;
  awaited_[id] = std::move(callback);
  // Builds one of the two handlers. They differ only in the last data slot: false for fulfilled,
  // true for rejected. For frame 7 and execution 3 the data are [7, 3, false] and [7, 3, true].
  // kThrow makes the function unusable with `new`.
  auto handler = [&](bool rejected) {
    v8::Local<v8::Array> data = v8::Array::New(isolate, 3);
    data->Set(context, 0, v8::Number::New(isolate, routing_id_)).Check();
    data->Set(context, 1, v8::Number::New(isolate, static_cast<double>(id))).Check();
    data->Set(context, 2, v8::Boolean::New(isolate, rejected)).Check();
    return v8::Function::New(context, &OnAwaitedSettled, data, 1, v8::ConstructorBehavior::kThrow)
        .ToLocalChecked();
  };
  ScriptEntryScope entry(isolate);
  (void)promise->Then(context, handler(false), handler(true));
}

void RenderFrame::SettleAwaited(uint64_t id, bool rejected, v8::Local<v8::Value> value) {
  // An id that is no longer in the map has been answered already or dropped, so a second
  // settlement does nothing.
  auto it = awaited_.find(id);
  if (it == awaited_.end()) return;
  // The entry leaves the map before Answer runs. Writing the value as JSON can call page code,
  // which may come back into this frame and change `awaited_`, so no iterator may be held across
  // that call.
  Renderer::ExecuteScriptCallback callback = std::move(it->second);
  awaited_.erase(it);
  v8::Isolate* isolate = thread_->isolate();
  Answer(std::move(callback), isolate->GetCurrentContext(), rejected, value);
}

// ---- Dialogs and windows ---------------------------------------------------------

bool RenderFrame::RunDialog(JavaScriptDialogType type, const std::u16string& message,
                            const std::u16string& default_text, std::u16string* input) {
  // Blocks on the browser's reply, as alert, confirm and prompt must. `input` may be null and is
  // written only when the dialog was accepted, so after a cancel the caller's string is unchanged.
  RendererHost* browser = host();
  bool success = false;
  std::u16string answer;
  // A dropped reply reads as a cancelled dialog.
  if (!browser || !browser->RunDialog(routing_id_, type, message, default_text, &success, &answer))
    return false;
  if (success && input) *input = std::move(answer);
  return success;
}

bool RenderFrame::ScriptedPrint() {
  // Returns true when nothing was printed: the job was cancelled, the document was empty, or the
  // browser gave no answer. The cookie sent along is the one GetPrintRecord stored last.
  RendererHost* browser = host();
  bool cancelled = true, empty = false;
  // Names the document's latest print job, if any.
  if (!browser || !browser->ScriptedPrint(routing_id_, print_cookie_, &cancelled, &empty)) return true;
  return cancelled || empty;
}

std::string RenderFrame::GetCookies(const base::Url& url) {
  // Blocks until the browser has answered. No browser, an invalid URL and a failed call all read
  // as an empty cookie string, the same as a URL that has no cookies.
  RendererHost* browser = host();
  std::string cookies;
  if (!browser || !url.is_valid() || !browser->GetCookies(routing_id_, url, &cookies)) return {};
  return cookies;
}

void RenderFrame::SetCookie(const base::Url& url, const std::string& line) {
  RendererHost* browser = host();
  // The call's out value is not used: script that sets a cookie is not told whether it was stored.
  bool done = false;
  if (browser && url.is_valid()) browser->SetCookie(routing_id_, url, line, &done);
}

bool RenderFrame::OpenStorageArea(int32_t kind, const std::string& storage_key,
                                  std::vector<std::u16string>* keys,
                                  std::vector<std::u16string>* values) {
  // An empty storage key stands for a document without storage of its own. It is refused here
  // before any call, and the storage, IndexedDB and broadcast channel methods below that take a
  // key follow the same rule.
  RendererHost* browser = host();
  return browser && !storage_key.empty() &&
         browser->OpenStorageArea(routing_id_, kind, storage_key, keys, values);
}

void RenderFrame::SetStorageItem(int32_t kind, const std::string& storage_key,
                                 const std::u16string& key, const std::u16string& value) {
  if (RendererHost* browser = host(); browser && !storage_key.empty())
    browser->SetStorageItem(routing_id_, kind, storage_key, key, value);
}

void RenderFrame::RemoveStorageItem(int32_t kind, const std::string& storage_key,
                                    const std::u16string& key) {
  if (RendererHost* browser = host(); browser && !storage_key.empty())
    browser->RemoveStorageItem(routing_id_, kind, storage_key, key);
}

void RenderFrame::ClearStorageArea(int32_t kind, const std::string& storage_key) {
  if (RendererHost* browser = host(); browser && !storage_key.empty())
    browser->ClearStorageArea(routing_id_, kind, storage_key);
}

void RenderFrame::RegisterBlobUrl(const std::string& origin, const std::string& url,
                                  const std::string& type, const std::string& bytes) {
  // The message carries raw bytes, so the string is copied into a byte vector; NULs in it survive
  // because the copy goes by its iterators. ReadBlobUrl makes the same conversion in the other
  // direction.
  if (RendererHost* browser = host(); browser && !origin.empty())
    browser->RegisterBlobUrl(routing_id_, origin, url, type, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void RenderFrame::RevokeBlobUrl(const std::string& origin, const std::string& url) {
  if (RendererHost* browser = host(); browser && !origin.empty() && !url.empty())
    browser->RevokeBlobUrl(routing_id_, origin, url);
}

bool RenderFrame::ReadBlobUrl(const std::string& origin, const std::string& url, std::string* type,
                              std::string* bytes) {
  RendererHost* browser = host();
  if (!browser || origin.empty() || url.empty()) return false;
  // Two different failures end in false: the call itself did not get through, or it did and the
  // URL is not registered. `bytes` is written only on success, while `type` goes straight into the
  // call, so it has no meaning after a false return.
  bool found = false;
  std::vector<uint8_t> data;
  if (!browser->ReadBlobUrl(routing_id_, origin, url, &found, type, &data) || !found) return false;
  bytes->assign(data.begin(), data.end());
  return true;
}

bool RenderFrame::OpenIndexedDB(const std::string& storage_key, const std::u16string& name,
                                StoredIndexedDB* out) {
  // True means only that the browser answered. Whether the database exists is in `out->found`, so
  // a caller has to look at both.
  RendererHost* browser = host();
  return browser && !storage_key.empty() &&
         browser->OpenIndexedDB(routing_id_, storage_key, name, &out->found, &out->version,
                                &out->schema, &out->stores, &out->keys, &out->values);
}

bool RenderFrame::CommitIndexedDB(const std::string& storage_key, const std::u16string& name,
                                  IndexedDBChanges changes,
                                  std::pair<int64_t, int64_t>* generations) {
  // Succeeds only if the call got through and the browser reported the commit as done. The changes
  // are moved into the call, so after a failure they are gone and cannot be sent again from here.
  // `generations` must not be null.
  RendererHost* browser = host();
  bool done = false;
  return browser && !storage_key.empty() &&
         browser->CommitIndexedDB(routing_id_, storage_key, name, changes.version, changes.whole,
                                  std::move(changes.schema), std::move(changes.cleared),
                                  std::move(changes.stores), std::move(changes.keys),
                                  std::move(changes.values), std::move(changes.removed_stores),
                                  std::move(changes.removed_keys), &done, &generations->first,
                                  &generations->second) &&
         done;
}

bool RenderFrame::AcquireIndexedDBTurn(const std::string& storage_key, const std::u16string& name,
                                       int64_t* ticket, bool* granted) {
  // A true return means a ticket was issued, not that the turn has come: that is told by
  // `granted`. Tickets are positive, and the one received here is what ReleaseIndexedDBTurn
  // expects back, where anything not above 0 is ignored.
  RendererHost* browser = host();
  return browser && !storage_key.empty() &&
         browser->AcquireIndexedDBTurn(routing_id_, storage_key, name, ticket, granted) &&
         *ticket > 0;
}

void RenderFrame::ReleaseIndexedDBTurn(int64_t ticket) {
  if (RendererHost* browser = host(); browser && ticket > 0)
    browser->ReleaseIndexedDBTurn(routing_id_, ticket);
}

bool RenderFrame::ConnectIndexedDB(bool connect, const std::string& storage_key,
                                   const std::u16string& name, int64_t* connection,
                                   std::vector<int64_t>* peers) {
  // Serves both directions. On connect, success also needs a positive connection id; on disconnect
  // the id is not checked. The ids of the other connections are appended to `peers`, so entries
  // already in that vector stay.
  RendererHost* browser = host();
  std::vector<IndexedDBPeer> found;
  if (!browser || storage_key.empty() ||
      !browser->ConnectIndexedDB(routing_id_, connect, storage_key, name, connection, &found))
    return false;
  for (const IndexedDBPeer& peer : found) peers->push_back(peer.connection);
  return !connect || *connection > 0;
}

void RenderFrame::IndexedDBConnectionChanged(bool closed, int64_t connection) {
  if (RendererHost* browser = host(); browser && connection > 0)
    browser->IndexedDBConnectionChanged(routing_id_, closed, connection);
}

void RenderFrame::SendIndexedDBVersionChange(const std::string& storage_key,
                                             const std::u16string& name, int64_t connection,
                                             int64_t old_version, int64_t new_version) {
  // Each argument is checked before sending: connection ids start above 0, while versions may be
  // 0, as for a database that is being created (old 0) or deleted (new 0).
  if (RendererHost* browser = host();
      browser && !storage_key.empty() && connection > 0 && old_version >= 0 && new_version >= 0)
    browser->SendIndexedDBVersionChange(routing_id_, storage_key, name, connection, old_version,
                                        new_version);
}

bool RenderFrame::RefreshIndexedDB(const std::string& storage_key, const std::u16string& name,
                                   int64_t generation, IndexedDBRefresh* out) {
  // Generations let the caller ask for what changed since the one it holds. It may pass 0, but an
  // answer counts only with a generation above 0, so an `out` left at 0 is never taken for a fresh
  // state.
  RendererHost* browser = host();
  return browser && !storage_key.empty() && generation >= 0 &&
         browser->RefreshIndexedDB(routing_id_, storage_key, name, generation, &out->generation,
                                   &out->version, &out->whole, &out->found, &out->schema,
                                   &out->kinds, &out->stores, &out->keys, &out->values) &&
         out->generation > 0;
}

bool RenderFrame::ListIndexedDB(const std::string& storage_key,
                                std::vector<std::pair<std::u16string, int64_t>>* out) {
  // Appends to `out` only after the call has succeeded, so false leaves the caller's list as it
  // was. True with nothing added means there are no databases under this key.
  RendererHost* browser = host();
  std::vector<IndexedDBInfo> found;
  if (!browser || storage_key.empty() || !browser->ListIndexedDB(routing_id_, storage_key, &found))
    return false;
  for (IndexedDBInfo& info : found) out->emplace_back(std::move(info.name), info.version);
  return true;
}

void RenderFrame::DispatchIndexedDBEvent(DocumentEngine::IndexedDBEvent event, int64_t id,
                                         int64_t a, int64_t b) {
  // An event that arrives while the frame has no document engine is dropped, not queued. The other
  // Dispatch methods here that forward to `engine_` treat their events the same way.
  if (engine_) engine_->DispatchIndexedDBEvent(event, id, a, b);
}

bool RenderFrame::DeleteIndexedDB(const std::string& storage_key, const std::u16string& name) {
  RendererHost* browser = host();
  // False covers both a call that failed and one the browser answered without deleting.
  bool done = false;
  return browser && !storage_key.empty() &&
         browser->DeleteIndexedDB(routing_id_, storage_key, name, &done) && done;
}

void RenderFrame::DispatchStorageChange(const DocumentEngine::StorageChange& change) {
  if (engine_) engine_->DispatchStorageChange(change);
}

void RenderFrame::JoinBroadcastChannel(const std::string& storage_key, const std::u16string& name) {
  if (RendererHost* browser = host(); browser && !storage_key.empty())
    browser->JoinBroadcastChannel(routing_id_, storage_key, name);
}

void RenderFrame::LeaveBroadcastChannel(const std::string& storage_key,
                                        const std::u16string& name) {
  if (RendererHost* browser = host(); browser && !storage_key.empty())
    browser->LeaveBroadcastChannel(routing_id_, storage_key, name);
}

void RenderFrame::PostBroadcastMessage(const std::string& storage_key, const std::u16string& name,
                                       std::vector<uint8_t> message) {
  if (RendererHost* browser = host(); browser && !storage_key.empty())
    browser->PostBroadcastMessage(routing_id_, storage_key, name, std::move(message));
}

void RenderFrame::DispatchBroadcastMessage(const std::u16string& name,
                                           const std::vector<uint8_t>& message) {
  if (engine_) engine_->DispatchBroadcastMessage(name, message);
}

v8::MaybeLocal<v8::Object> RenderFrame::OpenWindow(const std::string& url,
                                                   const std::string& name,
                                                   const std::string& features) {
  // Waits for the browser to create the window, because script needs the new global object as the
  // return value. Every refusal gives an empty handle, which the caller must check for before
  // using it.
  RendererHost* browser = host();
  if (!browser) return {};
  const OpenFeatures bounds = ParseOpenFeatures(features);
  // noopener and noreferrer alone ask for no popup.
  const WindowOpenDisposition disposition = bounds.any_other
                                                ? WindowOpenDisposition::kNewPopup
                                                : WindowOpenDisposition::kNewForegroundTab;
  // The referrer is this document's full URL, or empty when the page asked for noreferrer or its
  // URL is not valid.
  const std::string referrer = web_frame_->url_.is_valid() && !bounds.noreferrer
                                   ? web_frame_->url_.spec()
                                   : std::string();
  bool allowed = false;
  int32_t routing_id = -1;
  int32_t node_id = -1;
  // An empty URL opens about:blank. The out values count only when the call got through and
  // `allowed` is true; until then the ids remain -1 and no frame is added.
  if (!browser->CreateNewWindow(routing_id_, base::Url(url.empty() ? "about:blank" : url), name,
                                features, bounds.x, bounds.y, bounds.width, bounds.height,
                                bounds.has_x, bounds.has_y, disposition,
                                web_frame_->HasTransientUserActivation(), referrer,
                                /*has_body=*/false, {}, &allowed, &routing_id, &node_id) ||
      !allowed) {
    return {};
  }
  // The browser has made the window by now, so its frame is added even for noopener. Only the
  // handle to it is withheld from the caller.
  RenderFrame* opened = thread_->AddOpenedFrame(this, routing_id, node_id, name, bounds.noopener);
  // Without its opener the new window is not the opener's to reach.
  if (!opened || bounds.noopener) return {};
  v8::Local<v8::Context> context = opened->web_frame_->MainWorldScriptContext();
  if (context.IsEmpty()) return {};
  return context->Global();
}

void RenderFrame::StartInitialDocument(const std::string& origin) {
  // Gives a frame its first about:blank document with no navigation from the browser. The URL and
  // origin are stored on the frame before StartDocument, and the same values go into the
  // parameters, so both describe the same document.
  ++document_;
  web_frame_->url_ = base::Url("about:blank");
  web_frame_->origin_ = origin;
  CommitNavigationParams params;
  params.url = web_frame_->url_;
  params.origin = origin;
  params.mime_type = "text/html";
  // True only for the length of the StartDocument call, so code running inside it can tell this
  // document from one that was navigated to. The empty string is its body.
  initial_document_ = true;
  StartDocument(params, std::string(), /*error_page=*/false);
  initial_document_ = false;
}

void RenderFrame::CloseWindow() {
  // Script closes only a window script opened, or one with a single entry.
  if (!IsMainFrame()) return;
  // A window the user opened with 3 entries in its history ignores close(); with 1 entry it may be
  // closed. A window opened by script may be closed whatever its length.
  if (!script_opened_ && history_length_ > 1) return;
  // This only asks the browser; nothing is torn down here. As in the other Send calls, the lambda
  // captures nothing: the values it needs, with the routing id, are bound now, and Send supplies
  // the host as the last argument.
  Send(base::BindOnce([](int32_t id, RendererHost* host) { host->ClosePageRequest(id); },
                      routing_id_));
}

void RenderFrame::ClosePage(Renderer::ClosePageCallback callback) {
  // The unload handlers run before the reply, so the browser does not hear that the page may go
  // until they have finished. A frame without an engine has nothing to run and replies at once.
  if (engine_) engine_->DispatchUnload();
  std::move(callback).Run(true);
}

// ---- Before-unload -----------------------------------------------------------------

void RenderFrame::BeforeUnloadHandlersChanged(bool present) {
  // Sends only on a change: reports of true, true, false make two messages. The stored value has
  // to be updated together with the send, or the browser's view and this one would drift apart.
  if (present == reported_before_unload_) return;
  reported_before_unload_ = present;
  Send(base::BindOnce(
      [](int32_t id, bool present, RendererHost* host) { host->BeforeUnloadHandlers(id, present); },
      routing_id_, present));
}

// ---- WebSockets --------------------------------------------------------------------

void RenderFrame::ConnectWebSocket(const base::Url& url, std::vector<std::string> protocols,
                                   ipc::PendingRemote<net::WebSocketHandshakeClient> client) {
  // What the browser would refuse is not sent: the dropped client fails
  // the page's handshake instead.
  if (!url.is_valid() || !(url.SchemeIs("ws") || url.SchemeIs("wss"))) return;
  // One invalid protocol stops the whole handshake; the list is not filtered down to the valid
  // ones.
  for (const std::string& protocol : protocols)
    if (!net::IsValidWebSocketProtocol(protocol)) return;
  Send(base::BindOnce(
      [](int32_t id, base::Url url, std::vector<std::string> protocols,
         ipc::PendingRemote<net::WebSocketHandshakeClient> client, RendererHost* host) {
        host->ConnectWebSocket(id, std::move(url), std::move(protocols), std::move(client));
      },
      routing_id_, base::Url(url.spec()), std::move(protocols), std::move(client)));
}

// ---- Downloads ---------------------------------------------------------------------

void RenderFrame::DownloadUrl(const base::Url& url, const std::string& suggested_name) {
  // The message carries only canonical URLs.
  if (!url.is_valid()) return;
  Send(base::BindOnce([](int32_t id, base::Url url, std::string name,
                         RendererHost* host) { host->DownloadUrl(id, std::move(url), std::move(name)); },
                      routing_id_, url, suggested_name));
}

// ---- Audio ---------------------------------------------------------------------------

void RenderFrame::AudibleChanged(bool audible) {
  Send(base::BindOnce([](int32_t id, bool audible, RendererHost* host) { host->AudibleChanged(id, audible); },
                      routing_id_, audible));
}

bool RenderFrame::AllowStorageAccess(int32_t kind) {
  // Without a settings client nobody restricts storage, so access is allowed. The client is asked
  // only when there is one.
  WebContentSettingsClient* client = web_frame_->GetContentSettingsClient();
  return !client || client->AllowStorageAccess(static_cast<WebStorageKind>(kind));
}

// ---- Badge -------------------------------------------------------------------------

void RenderFrame::SetAppBadge(std::optional<uint64_t> number) {
  // The page's 0 is a clear; numbers past int64 do not come from a page
  // (its numbers end at 2^53 - 1).
  if (number && *number == 0) return ClearAppBadge();
  if (number && *number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return;
  // An absent number is not a clear: it asks for a badge without a number. So 5 sends SetBadge
  // with 5, no value sends SetBadge with none, and 0 has already gone to ClearAppBadge.
  SendBadgeNumber(number ? std::optional<int64_t>(static_cast<int64_t>(*number)) : std::nullopt);
}

void RenderFrame::SendBadgeNumber(std::optional<int64_t> number) {
  Send(base::BindOnce([](int32_t id, std::optional<int64_t> number,
                         RendererHost* host) { host->SetBadge(id, number); },
                      routing_id_, number));
}

// ---- DevTools front end ------------------------------------------------------------

bool RenderFrame::IsFrontEndDocument(const base::Url& url) {
  // All conditions must hold, so a subframe never counts, and neither does a URL on the right
  // scheme and host that names a port. The host is compared without regard to ASCII case.
  return IsMainFrame() && url.is_valid() && url.SchemeIs(kDevToolsScheme) &&
         base::EqualsCaseInsensitiveASCII(url.host(), kDevToolsFrontEndHost) && url.port().empty();
}

void RenderFrame::SendFrontEndMessage(std::string message) {
  Send(base::BindOnce([](int32_t id, std::string message,
                         RendererHost* host) { host->DevToolsFrontEndMessage(id, std::move(message)); },
                      routing_id_, std::move(message)));
}

bool RenderFrame::IsWebUIDocument(const base::Url& url) {
  // Looser than IsFrontEndDocument: any host on the internal scheme counts, but still only in the
  // main frame.
  return IsMainFrame() && url.is_valid() && url.SchemeIs(kInternalPagesScheme);
}

void RenderFrame::SendWebUIMessage(std::string message, std::string args) {
  // What the browser would refuse is not sent: a message it refuses ends
  // this renderer.
  if (message.size() > kMaxWebUIMessageNameLength || args.size() > kMaxWebUIMessageArgsLength)
    return;
  Send(base::BindOnce(
      [](int32_t id, std::string message, std::string args, RendererHost* host) {
        host->WebUISend(id, std::move(message), std::move(args));
      },
      routing_id_, std::move(message), std::move(args)));
}

void RenderFrame::SendExtensionRequest(int32_t world_id, std::string name, std::string arguments,
                                       ExtensionRequestDone done) {
  // What the browser would refuse is not sent: it would end this renderer.
  if (name.size() > kMaxExtensionFunctionNameLength || arguments.size() > kMaxExtensionMessageBytes) {
    // The caller waits for a result, so an oversized request is answered here with 0 and empty
    // values. `done` then runs before this method returns, whereas for a request that is sent it
    // is passed along with the message.
    std::move(done).Run(0, {}, {});
    return;
  }
  Send(base::BindOnce(
      [](int32_t id, int32_t world_id, std::string name, std::string arguments,
         ExtensionRequestDone done, RendererHost* host) {
        host->ExtensionRequest(id, world_id, std::move(name), std::move(arguments), std::move(done));
      },
      routing_id_, world_id, std::move(name), std::move(arguments), std::move(done)));
}

void RenderFrame::SendExtensionMessage(int32_t world_id, std::string message) {
  // Unlike a request, a message has no callback, so one over the limit just disappears and the
  // caller is not told.
  if (message.size() > kMaxExtensionMessageBytes) return;
  Send(base::BindOnce(
      [](int32_t id, int32_t world_id, std::string message, RendererHost* host) {
        host->ExtensionHostMessage(id, world_id, std::move(message));
      },
      routing_id_, world_id, std::move(message)));
}

void RenderFrame::DispatchExtensionMessage(int32_t world_id, const std::string& message) {
  // Goes to the frame's observers and not to `engine_`, so it is delivered even while the frame
  // has no document engine.
  for (RenderFrameObserver& observer : observers_) observer.OnExtensionMessage(world_id, message);
}

void RenderFrame::DispatchExtensionList(const std::string& extensions) {
  for (RenderFrameObserver& observer : observers_) observer.OnExtensionList(extensions);
}

void RenderFrame::ClearAppBadge() {
  Send(base::BindOnce([](int32_t id, RendererHost* host) { host->ClearBadge(id); }, routing_id_));
}

// ---- Notifications ---------------------------------------------------------------

int32_t RenderFrame::ShowNotification(NotificationRequest request) {
  // What the browser would refuse is not sent: a message it refuses ends
  // this renderer.
  if (request.title.size() > kMaxNotificationTextLength ||
      request.body.size() > kMaxNotificationTextLength ||
      request.tag.size() > kMaxNotificationTagLength ||
      last_notification_token_ == std::numeric_limits<int32_t>::max())
    return 0;
  // An icon beyond the limits is left out, as one that does not decode.
  if (request.icon_url.size() > kMaxNotificationIconUrlLength ||
      request.icon.size() > kMaxNotificationIconBytes) {
    // The icon and its URL are cleared together even when only one of them is too large, so the
    // browser never gets one without the other's counterpart. The notification itself is still
    // shown.
    request.icon_url.clear();
    request.icon.clear();
  }
  // Tokens count up and are never reused, and a refused request takes none. The check against the
  // maximum above keeps this increment from overflowing. The return value 0 is kept for "not
  // shown", which is why CloseNotification ignores it.
  const int32_t token = ++last_notification_token_;
  SendNotification(token, std::move(request));
  return token;
}

void RenderFrame::SendNotification(int32_t token, NotificationRequest request) {
  SendForFrame(this, routing_id_, token, std::move(request));
}

void RenderFrame::SendForFrame(RenderFrame* frame, int32_t routing_id, int32_t token,
                               NotificationRequest request) {
  // The frame to send through and the routing id written in the message are separate parameters;
  // SendNotification passes this frame's own for both. The request's strings are moved into the
  // call, so the request is used up.
  frame->Send(base::BindOnce(
      [](int32_t id, int32_t token, NotificationRequest request, RendererHost* host) {
        host->ShowNotification(id, token, std::move(request.title), std::move(request.body),
                               std::move(request.tag), std::move(request.icon_url),
                               std::move(request.icon), request.silent,
                               request.require_interaction);
      },
      routing_id, token, std::move(request)));
}

void RenderFrame::CloseNotification(int32_t token) {
  // Only tokens that ShowNotification has handed out get through. If the last one was 3, closing 1
  // to 3 is sent, while 0, -1 and 4 are ignored.
  if (token <= 0 || token > last_notification_token_) return;
  SendCloseNotification(token);
}

void RenderFrame::SendCloseNotification(int32_t token) {
  Send(base::BindOnce([](int32_t id, int32_t token,
                         RendererHost* host) { host->CloseNotification(id, token); },
                      routing_id_, token));
}

void RenderFrame::DispatchNotificationEvent(int32_t token, DocumentEngine::NotificationEvent event) {
  if (engine_) engine_->DispatchNotificationEvent(token, event);
}

// ---- Capture -----------------------------------------------------------------------

void RenderFrame::RequestMediaStream(int32_t audio_type, int32_t video_type,
                                     MediaStreamCallback done) {
  // The user's (or the application's) answer may take long: nothing waits.
  Send(base::BindOnce(
      [](int32_t id, int32_t audio_type, int32_t video_type, MediaStreamCallback done,
         RendererHost* host) {
        // The routing id, types and callback are bound into the message, and the reply converts
        // the browser's track items into the plain type and label pairs the caller expects. `done`
        // gets the result code as it came, along with whatever tracks there are.
        host->RequestMediaStream(
            id, audio_type, video_type,
            base::BindOnce(
                [](MediaStreamCallback done, int32_t result,
                   std::vector<MediaStreamTrackItem> items) {
                  std::vector<std::pair<int32_t, std::string>> tracks;
                  for (MediaStreamTrackItem& item : items)
                    tracks.emplace_back(item.type, std::move(item.label));
                  done(result, std::move(tracks));
                },
                std::move(done)));
      },
      routing_id_, audio_type, video_type, std::move(done)));
}

// ---- HID devices ----------------------------------------------------------------------

namespace {

// The page side marks a field that was not given with a negative number; the message uses a flag
// and a value. So -1 becomes "absent, 0", while 0 becomes "present, 0" and still filters on zero.
// The max keeps negative numbers out of the message.
HidFilterItem ToFilterItem(const DocumentHost::HidFilter& f) {
  HidFilterItem item;
  item.has_vendor_id = f.vendor_id >= 0;
  item.has_product_id = f.product_id >= 0;
  item.has_usage_page = f.usage_page >= 0;
  item.has_usage = f.usage >= 0;
  item.vendor_id = std::max(f.vendor_id, 0);
  item.product_id = std::max(f.product_id, 0);
  item.usage_page = std::max(f.usage_page, 0);
  item.usage = std::max(f.usage, 0);
  return item;
}

DocumentHost::HidDevice FromDeviceItem(HidDeviceItem item) {
  DocumentHost::HidDevice device;
  device.guid = std::move(item.guid);
  device.vendor_id = item.vendor_id;
  device.product_id = item.product_id;
  device.product_name = std::move(item.product_name);
  // Collections arrive packed, four bytes each: two 16-bit numbers, low byte first. The bytes 01
  // 00 06 00 give the pair (1, 6), and 34 12 reads as 0x1234. The loop condition leaves out an
  // incomplete tail, so 10 bytes give two pairs.
  const std::vector<uint8_t>& c = item.collections;
  for (size_t i = 0; i + 4 <= c.size(); i += 4)
    device.collections.emplace_back(c[i] | (c[i + 1] << 8), c[i + 2] | (c[i + 3] << 8));
  return device;
}

// Wraps the caller's callback as the reply of a browser call: the message items are converted one
// by one, in order, and an empty list still runs `done`. RequestHidDevice and GetHidDevices both
// answer through it.
base::OnceCallback<void(std::vector<HidDeviceItem>)> HidReply(DocumentHost::HidDevicesCallback done) {
  return base::BindOnce(
      [](DocumentHost::HidDevicesCallback done, std::vector<HidDeviceItem> items) {
        std::vector<DocumentHost::HidDevice> devices;
        for (HidDeviceItem& item : items) devices.push_back(FromDeviceItem(std::move(item)));
        done(std::move(devices));
      },
      std::move(done));
}

}  // namespace

void RenderFrame::RequestHidDevice(std::vector<HidFilter> filters,
                                   std::vector<HidFilter> exclusion_filters,
                                   HidDevicesCallback done) {
  // The filters are converted before the send, so the message owns its own items and nothing in it
  // refers to the caller's vectors.
  std::vector<HidFilterItem> items, exclusions;
  for (const HidFilter& f : filters) items.push_back(ToFilterItem(f));
  for (const HidFilter& f : exclusion_filters) exclusions.push_back(ToFilterItem(f));
  // The application may take long to choose: nothing waits.
  Send(base::BindOnce(
      [](int32_t id, std::vector<HidFilterItem> items, std::vector<HidFilterItem> exclusions,
         HidDevicesCallback done, RendererHost* host) {
        host->RequestHidDevice(id, std::move(items), std::move(exclusions),
                               HidReply(std::move(done)));
      },
      routing_id_, std::move(items), std::move(exclusions), std::move(done)));
}

void RenderFrame::GetHidDevices(HidDevicesCallback done) {
  Send(base::BindOnce(
      [](int32_t id, HidDevicesCallback done, RendererHost* host) {
        host->GetHidDevices(id, HidReply(std::move(done)));
      },
      routing_id_, std::move(done)));
}

void RenderFrame::ForgetHidDevice(const std::string& guid, std::function<void(bool)> done) {
  // The guid is bound as a copy because the message outlives the caller's reference. The inner
  // bind only adapts a std::function to the once-callback type the host call takes.
  Send(base::BindOnce(
      [](int32_t id, std::string guid, std::function<void(bool)> done, RendererHost* host) {
        host->ForgetHidDevice(
            id, std::move(guid),
            base::BindOnce([](std::function<void(bool)> done, bool answered) { done(answered); },
                           std::move(done)));
      },
      routing_id_, guid, std::move(done)));
}

void RenderFrame::DispatchHidNotice(bool connected, HidDeviceItem device) {
  // Uses the same conversion as the replies to requests, so a device in a notice has the same form
  // as one in a list and can be matched by its guid.
  if (engine_) engine_->DispatchHidNotice(connected, FromDeviceItem(std::move(device)));
}

// ---- Serial ports ---------------------------------------------------------------------

namespace {

// The reverse of the filter convention: an id the port does not have becomes -1, so it cannot be
// confused with a real id of 0. The token is turned into text, the form ForgetSerialPort later
// parses back.
DocumentHost::SerialPort FromPortItem(SerialPortItem item) {
  DocumentHost::SerialPort port;
  port.token = item.token.ToString();
  port.vendor_id = item.has_vendor_id ? item.vendor_id : -1;
  port.product_id = item.has_product_id ? item.product_id : -1;
  port.bluetooth_service_class_id = std::move(item.bluetooth_service_class_id);
  return port;
}

base::OnceCallback<void(std::vector<SerialPortItem>)> SerialReply(
    DocumentHost::SerialPortsCallback done) {
  return base::BindOnce(
      [](DocumentHost::SerialPortsCallback done, std::vector<SerialPortItem> items) {
        std::vector<DocumentHost::SerialPort> ports;
        for (SerialPortItem& item : items) ports.push_back(FromPortItem(std::move(item)));
        done(std::move(ports));
      },
      std::move(done));
}

}  // namespace

void RenderFrame::RequestSerialPort(std::vector<SerialFilter> filters,
                                    std::vector<std::string> allowed_class_ids,
                                    SerialPortsCallback done) {
  std::vector<SerialFilterItem> items;
  // The loop takes each filter by non-const reference because it moves the class id out of it.
  // That is allowed since `filters` is this method's own copy and is not read again.
  for (SerialFilter& f : filters) {
    SerialFilterItem item;
    item.has_vendor_id = f.vendor_id >= 0;
    item.has_product_id = f.product_id >= 0;
    item.vendor_id = std::max(f.vendor_id, 0);
    item.product_id = std::max(f.product_id, 0);
    item.bluetooth_service_class_id = std::move(f.bluetooth_service_class_id);
    items.push_back(std::move(item));
  }
  Send(base::BindOnce(
      [](int32_t id, std::vector<SerialFilterItem> items, std::vector<std::string> allowed,
         SerialPortsCallback done, RendererHost* host) {
        host->RequestSerialPort(id, std::move(items), std::move(allowed), SerialReply(std::move(done)));
      },
      routing_id_, std::move(items), std::move(allowed_class_ids), std::move(done)));
}

void RenderFrame::GetSerialPorts(SerialPortsCallback done) {
  Send(base::BindOnce(
      [](int32_t id, SerialPortsCallback done, RendererHost* host) {
        host->GetSerialPorts(id, SerialReply(std::move(done)));
      },
      routing_id_, std::move(done)));
}

void RenderFrame::ForgetSerialPort(const std::string& token, std::function<void(bool)> done) {
  std::optional<base::UnguessableToken> parsed = base::UnguessableToken::FromString(token);
  // Text that does not parse as a token names no port, so the caller gets false at once, before
  // this method returns, and nothing is sent.
  if (!parsed) return done(false);
  Send(base::BindOnce(
      [](int32_t id, base::UnguessableToken token, std::function<void(bool)> done, RendererHost* host) {
        host->ForgetSerialPort(
            id, token,
            base::BindOnce([](std::function<void(bool)> done, bool answered) { done(answered); },
                           std::move(done)));
      },
      routing_id_, *parsed, std::move(done)));
}

void RenderFrame::DispatchSerialNotice(bool connected, SerialPortItem port) {
  if (engine_) engine_->DispatchSerialNotice(connected, FromPortItem(std::move(port)));
}

// ---- USB devices ----------------------------------------------------------------------

namespace {

// Numeric fields follow the same rule as the HID filters: negative means not given. The serial
// number has an explicit flag instead, because an empty string is a possible value and could not
// double as "not given".
UsbFilterItem ToUsbFilterItem(const DocumentHost::UsbFilter& f) {
  UsbFilterItem item;
  item.has_vendor_id = f.vendor_id >= 0;
  item.has_product_id = f.product_id >= 0;
  item.has_class_code = f.class_code >= 0;
  item.has_subclass_code = f.subclass_code >= 0;
  item.has_protocol_code = f.protocol_code >= 0;
  item.has_serial_number = f.has_serial_number;
  item.vendor_id = std::max(f.vendor_id, 0);
  item.product_id = std::max(f.product_id, 0);
  item.class_code = std::max(f.class_code, 0);
  item.subclass_code = std::max(f.subclass_code, 0);
  item.protocol_code = std::max(f.protocol_code, 0);
  // Only the first 1024 characters are sent. The text is left empty when the flag is off, so the
  // two always agree.
  if (f.has_serial_number) item.serial_number = f.serial_number.substr(0, 1024);
  return item;
}

DocumentHost::UsbDevice FromUsbItem(UsbDeviceItem item) {
  DocumentHost::UsbDevice d;
  d.guid = std::move(item.guid);
  for (uint8_t code : item.descriptor) d.descriptor.push_back(code);
  d.vendor_id = item.vendor_id;
  d.product_id = item.product_id;
  // A name the device does not report is not copied, so the field keeps its default and whatever
  // text came with the item is ignored.
  if (item.has_manufacturer_name) d.manufacturer_name = std::move(item.manufacturer_name);
  if (item.has_product_name) d.product_name = std::move(item.product_name);
  if (item.has_serial_number) d.serial_number = std::move(item.serial_number);
  return d;
}

base::OnceCallback<void(std::vector<UsbDeviceItem>)> UsbReply(DocumentHost::UsbDevicesCallback done) {
  return base::BindOnce(
      [](DocumentHost::UsbDevicesCallback done, std::vector<UsbDeviceItem> items) {
        std::vector<DocumentHost::UsbDevice> devices;
        for (UsbDeviceItem& item : items) devices.push_back(FromUsbItem(std::move(item)));
        done(std::move(devices));
      },
      std::move(done));
}

}  // namespace

void RenderFrame::RequestUsbDevice(std::vector<UsbFilter> filters,
                                   std::vector<UsbFilter> exclusion_filters,
                                   UsbDevicesCallback done) {
  // Both lists go through the same conversion; what sets an exclusion apart is only which argument
  // of the message it travels in.
  std::vector<UsbFilterItem> items, exclusions;
  for (const UsbFilter& f : filters) items.push_back(ToUsbFilterItem(f));
  for (const UsbFilter& f : exclusion_filters) exclusions.push_back(ToUsbFilterItem(f));
  Send(base::BindOnce(
      [](int32_t id, std::vector<UsbFilterItem> items, std::vector<UsbFilterItem> exclusions,
         UsbDevicesCallback done, RendererHost* host) {
        host->RequestUsbDevice(id, std::move(items), std::move(exclusions), UsbReply(std::move(done)));
      },
      routing_id_, std::move(items), std::move(exclusions), std::move(done)));
}

void RenderFrame::GetUsbDevices(UsbDevicesCallback done) {
  Send(base::BindOnce(
      [](int32_t id, UsbDevicesCallback done, RendererHost* host) {
        host->GetUsbDevices(id, UsbReply(std::move(done)));
      },
      routing_id_, std::move(done)));
}

void RenderFrame::ForgetUsbDevice(const std::string& guid, std::function<void(bool)> done) {
  Send(base::BindOnce(
      [](int32_t id, std::string guid, std::function<void(bool)> done, RendererHost* host) {
        host->ForgetUsbDevice(
            id, std::move(guid),
            base::BindOnce([](std::function<void(bool)> done, bool answered) { done(answered); },
                           std::move(done)));
      },
      routing_id_, guid, std::move(done)));
}

void RenderFrame::DispatchUsbNotice(bool connected, UsbDeviceItem device) {
  if (engine_) engine_->DispatchUsbNotice(connected, FromUsbItem(std::move(device)));
}

// ---- Bluetooth devices ----------------------------------------------------------------

void RenderFrame::RequestBluetoothDevice(bool accept_all, std::vector<std::string> names,
                                         std::vector<std::string> name_prefixes,
                                         BluetoothDeviceCallback done) {
  Send(base::BindOnce(
      [](int32_t id, bool accept_all, std::vector<std::string> names,
         std::vector<std::string> prefixes, BluetoothDeviceCallback done, RendererHost* host) {
        // The `id` of the inner lambda is the chosen device's id from the reply; the outer one is
        // this frame's routing id. `found` tells whether the other two values mean anything.
        host->RequestBluetoothDevice(
            id, accept_all, std::move(names), std::move(prefixes),
            base::BindOnce(
                [](BluetoothDeviceCallback done, bool found, std::string id, std::string name) {
                  done(found, std::move(id), std::move(name));
                },
                std::move(done)));
      },
      routing_id_, accept_all, std::move(names), std::move(name_prefixes), std::move(done)));
}

// ---- Permissions and locks ------------------------------------------------------------

void RenderFrame::RequestPermission(int32_t kind, std::function<void(bool granted)> done) {
  // No answer (the browser dropped it) is a refusal.
  Send(base::BindOnce(
      [](int32_t id, int32_t kind, std::function<void(bool)> done, RendererHost* host) {
        // The answer comes later through `done`, so the caller must not expect it before this
        // method returns. CheckPermission below is the blocking counterpart and only reads the
        // current state.
        host->RequestPermission(
            id, kind,
            base::BindOnce([](std::function<void(bool)> done, bool granted) { done(granted); },
                           std::move(done)));
      },
      routing_id_, kind, std::move(done)));
}

bool RenderFrame::CheckPermission(int32_t kind) {
  // Blocks on the browser and treats a missing browser or a failed call as not granted.
  RendererHost* browser = host();
  bool granted = false;
  if (!browser || !browser->CheckPermission(routing_id_, kind, &granted)) return false;
  return granted;
}

void RenderFrame::RequestPointerLock(bool user_gesture, std::function<void(int32_t result)> done) {
  Send(base::BindOnce(
      [](int32_t id, bool user_gesture, std::function<void(int32_t)> done, RendererHost* host) {
        // The result is passed through as the number the browser sent; its meaning is left to the
        // caller. The unlock flag is fixed at false for each request from here.
        host->RequestPointerLock(
            id, user_gesture, /*last_unlocked_by_target=*/false,
            base::BindOnce([](std::function<void(int32_t)> done, int32_t result) { done(result); },
                           std::move(done)));
      },
      routing_id_, user_gesture, std::move(done)));
}

void RenderFrame::RequestKeyboardLock(bool esc_key_locked, std::function<void(bool allowed)> done) {
  Send(base::BindOnce(
      [](int32_t id, bool esc_key_locked, std::function<void(bool)> done, RendererHost* host) {
        host->RequestKeyboardLock(
            id, esc_key_locked,
            base::BindOnce([](std::function<void(bool)> done, bool allowed) { done(allowed); },
                           std::move(done)));
      },
      routing_id_, esc_key_locked, std::move(done)));
}

// ---- File inputs -------------------------------------------------------------------

void RenderFrame::RunFileChooser(int32_t mode, const std::u16string& title,
                                 const std::string& default_name,
                                 std::vector<std::u16string> accept_types,
                                 FilesChosenCallback done) {
  // The dialog may stay open for long: nothing else waits for its answer.
  Send(base::BindOnce(
      [](int32_t id, int32_t mode, std::u16string title, std::string default_name,
         std::vector<std::u16string> accept_types, FilesChosenCallback done, RendererHost* host) {
        // The strings and types are copied or moved into the message, so the caller's references
        // need not last while the dialog is open. On a cancel `done` still runs, with `canceled`
        // set.
        host->RunFileChooser(
            id, mode, std::move(title), std::move(default_name), std::move(accept_types),
            base::BindOnce(
                [](FilesChosenCallback done, bool canceled, std::vector<std::string> paths,
                   std::vector<std::u16string> names) {
                  done(canceled, std::move(paths), std::move(names));
                },
                std::move(done)));
      },
      routing_id_, mode, title, default_name, std::move(accept_types), std::move(done)));
}

// Keeps "could not be read" apart from "is empty": a file of zero bytes gives an empty vector,
// while no browser, a failed call or an unknown path gives nullopt.
std::optional<std::vector<uint8_t>> RenderFrame::ReadChosenFile(const std::string& path) {
  RendererHost* browser = host();
  bool found = false;
  std::vector<uint8_t> bytes;
  if (!browser || !browser->ReadChosenFile(routing_id_, path, &found, &bytes) || !found)
    return std::nullopt;
  return bytes;
}

void RenderFrame::DispatchBeforeUnload(bool auto_cancel,
                                       Renderer::DispatchBeforeUnloadCallback callback) {
  // The handlers are page code and may remove this frame. If they do, the method returns without
  // touching a member, and the callback is dropped with no reply.
  base::WeakPtr<RenderFrame> self = GetWeakPtr();
  // The engine returns false when a handler wants to keep the page. Without an engine nothing can
  // object, so the page may go.
  const bool kept = engine_ && !engine_->DispatchBeforeUnload();
  if (!self) return;
  bool proceed = true;
  // A handler keeps the page only with the user's say: never on its own
  // (without an activation of the frame), and not when the browser asked
  // for an answer without asking the user.
  if (kept && auto_cancel) {
    // The answer for a page that objects: with `auto_cancel` it stays, and nobody is asked.
    // Without it, and with no activation, neither branch is taken, `proceed` remains true and the
    // page's objection is ignored.
    proceed = false;
  } else if (kept && web_frame_->HasTransientUserActivation()) {
    bool answered = false;
    bool leave = false;
    RendererHost* browser = host();
    // Leaving needs a dialog that was both answered and accepted. With no browser, a failed call
    // or an unanswered dialog the page stays, so a lost reply never discards what the user typed.
    proceed = browser && browser->ConfirmBeforeUnload(routing_id_, false, &answered, &leave) &&
              answered && leave;
  }
  std::move(callback).Run(true, proceed);
}

// ---- Page state ------------------------------------------------------------------

void RenderFrame::ApplyPageState() {
  // Hands a document engine the whole stored state at once. It does not test `engine_`, so it may
  // be called only when there is one. A new piece of page state needs a line here as well as its
  // setter, or an engine created later would miss it.
  engine_->SetFocused(page_focused_);
  engine_->SetVisible(page_visible_);
  engine_->SetFullscreen(page_fullscreen_);
  engine_->SetViewGeometry(view_geometry_);
  engine_->SetRefreshRate(refresh_rate_);
}

void RenderFrame::SetPageFocus(bool focused) {
  // Stored first, then forwarded if there is an engine. The stored value is what lets
  // ApplyPageState bring a later engine up to date, so a change that arrives between documents is
  // not lost. The setters below work the same way.
  page_focused_ = focused;
  if (engine_) engine_->SetFocused(focused);
}

void RenderFrame::SetPageVisibility(bool visible) {
  page_visible_ = visible;
  if (engine_) engine_->SetVisible(visible);
}

void RenderFrame::SetPageFullscreen(bool fullscreen) {
  page_fullscreen_ = fullscreen;
  if (engine_) engine_->SetFullscreen(fullscreen);
}

void RenderFrame::SetViewGeometry(const ViewGeometry& geometry) {
  view_geometry_ = geometry;
  if (engine_) engine_->SetViewGeometry(geometry);
}

void RenderFrame::SetRefreshRate(double rate) {
  refresh_rate_ = rate;
  if (engine_) engine_->SetRefreshRate(rate);
}

void RenderFrame::SetTitlebarArea(const TitlebarArea& area) {
  // Stored even when it cannot be applied yet, so that ApplyTitlebarArea can be called again once
  // the frame has a script context.
  titlebar_area_ = area;
  ApplyTitlebarArea();
}

void RenderFrame::ApplyTitlebarArea() {
  // The area goes to the page's natives and not to the engine, so a context is needed too. Without
  // either this does nothing, and the value waits in `titlebar_area_`.
  if (!engine_ || web_frame_->context_.IsEmpty()) return;
  v8::Isolate* isolate = thread_->isolate();
  v8::HandleScope scope(isolate);
  // The handle scope above is needed for the local handle that Get creates from the persistent
  // context. A context without natives is skipped.
  if (PageNatives* natives = PageNatives::From(web_frame_->context_.Get(isolate)))
    natives->SetTitlebarArea(titlebar_area_);
}

void RenderFrame::FullscreenRequested(bool enter) {
  Send(base::BindOnce([](int32_t id, bool enter, RendererHost* host) { host->Fullscreen(id, enter); },
                      routing_id_, enter));
}

// The same flag ExecuteScript sets for a script run with a user gesture. Here it is set for good
// measure of real input, with no script involved.
void RenderFrame::NotifyUserActivation() { web_frame_->user_activation_ = true; }

void RenderFrame::Key(int32_t type, int32_t modifiers, int32_t key_code, std::u16string text,
                      Renderer::KeyCallback callback) {
  // Replies in every case: with no engine the key counts as not handled, which leaves it to the
  // browser side.
  const bool handled =
      engine_ && engine_->DispatchKey(static_cast<PageKeyType>(type), modifiers, key_code, text);
  std::move(callback).Run(true, handled);
}

void RenderFrame::EditCommand(int32_t command, int32_t start, int32_t end,
                              const std::u16string& text,
                              Renderer::EditCommandCallback callback) {
  // The optional keeps two outcomes apart: a command that was not taken, and one that was taken
  // but produced no text. Both send an empty string, so the receiver must look at the flag before
  // it.
  std::optional<std::u16string> taken;
  if (engine_) taken = engine_->DispatchEditCommand(command, start, end, text);
  std::move(callback).Run(true, taken.has_value(), taken.value_or(std::u16string()));
}

void RenderFrame::CopyImageAt(int32_t x, int32_t y, Renderer::CopyImageAtCallback callback) {
  // With no document the reply is an empty image, sent at once. Otherwise the callback is handed
  // to the engine, which may run it after this method has returned.
  if (!engine_) return std::move(callback).Run(true, {});
  engine_->CopyImageAt(
      x, y, base::BindOnce([](Renderer::CopyImageAtCallback callback,
                              std::vector<uint8_t> bytes) { std::move(callback).Run(true, std::move(bytes)); },
                           std::move(callback)));
}

void RenderFrame::Mouse(const DocumentEngine::MouseInput& input,
                        Renderer::MouseEventCallback callback) {
  std::optional<DocumentEngine::ContextMenu> menu;
  if (engine_) menu = engine_->DispatchMouse(input);
  // No menu, because the event asked for none or there is no engine, is told by the second
  // argument being false. The rest are fillers, with -1 for the form control type since 0 could be
  // a real one.
  if (!menu) return std::move(callback).Run(true, false, false, false, false, 0, 0, -1, {}, {}, {}, {}, {}, {}, {});
  std::move(callback).Run(true, true, menu->is_editable, menu->spellcheck_enabled,
                          menu->has_image_contents, menu->media_type, menu->edit_flags,
                          menu->form_control_type, std::move(menu->link_url),
                          std::move(menu->src_url), std::move(menu->link_text),
                          std::move(menu->selection_text), std::move(menu->title_text),
                          std::move(menu->alt_text), std::move(menu->misspelled_word));
}

void RenderFrame::Wheel(const DocumentEngine::WheelInput& input) {
  if (engine_) engine_->DispatchWheel(input);
}

void RenderFrame::CursorChanged(int32_t type, std::vector<uint8_t> png, int32_t hotspot_x,
                                int32_t hotspot_y, double scale) {
  // The bound values follow this method's parameter order, while the host call wants the image
  // last, after the hotspot and scale. The lambda does the reordering, so take care when changing
  // either list.
  Send(base::BindOnce(
      [](int32_t id, int32_t type, std::vector<uint8_t> png, int32_t hx, int32_t hy, double scale,
         RendererHost* host) { host->CursorChanged(id, type, hx, hy, scale, std::move(png)); },
      routing_id_, type, std::move(png), hotspot_x, hotspot_y, scale));
}

void RenderFrame::ListPageResources(Renderer::ListPageResourcesCallback callback) {
  // Failure and an empty page differ: false means there was no document to ask, while true with an
  // empty list means the document has no resources.
  if (!engine_) return std::move(callback).Run(false, {});
  std::move(callback).Run(true, engine_->ListPageResources());
}

void RenderFrame::SerializePage(int32_t format, std::vector<std::string> urls,
                                std::vector<std::string> relative_paths,
                                Renderer::SerializePageCallback callback) {
  // The engine fills `mime_type` only as a side result of serializing, so it is sent only along
  // with bytes. A missing engine and a format the engine gives nothing for are both answered with
  // false; an empty but present result still counts as success.
  std::string mime_type;
  std::optional<std::string> bytes;
  if (engine_) bytes = engine_->SerializePage(format, urls, relative_paths, &mime_type);
  if (!bytes) return std::move(callback).Run(false, {}, {});
  std::move(callback).Run(true, std::vector<uint8_t>(bytes->begin(), bytes->end()),
                          std::move(mime_type));
}

void RenderFrame::GetPrintRecord(int32_t document_cookie, Renderer::GetPrintRecordCallback callback) {
  // Stored before the record is made, and even if none comes of it, so that a later ScriptedPrint
  // names this job.
  print_cookie_ = document_cookie;
  std::optional<print::PrintRecord> record;
  if (engine_) record = engine_->GetPrintRecord();
  if (!record) return std::move(callback).Run(false, {}, {}, {}, {});
  std::vector<PrintBlockData> blocks;
  blocks.reserve(record->blocks.size());
  // Copies the engine's record into message form, keeping the block order, which is the order of
  // the printed text. The strings are moved because the record is local and is dropped after the
  // reply.
  for (print::PrintBlock& block : record->blocks) {
    PrintBlockData data;
    data.kind = static_cast<int32_t>(block.kind);
    data.text = std::move(block.text);
    data.href = std::move(block.href);
    data.break_before = block.break_before;
    blocks.push_back(std::move(data));
  }
  std::move(callback).Run(true, std::move(record->title), std::move(record->url), std::move(record->page_size),
                          std::move(blocks));
}

}  // namespace platform::content
