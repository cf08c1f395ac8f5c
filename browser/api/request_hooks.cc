/*
 * Lets script listeners watch and alter a session's network requests. InstallListener parses a
 * setter's filter and stores one record per stage; three stages wait for an answer and five only
 * inform. When a live listener matches, an Ask method parks the caller's completion and output
 * pointers in pending_answers_ under the request id and calls the listener with a details object
 * and an answer function. ReadAnswer turns the reply into a net result, and Settle removes the
 * entry and posts the completion. The Tell methods just call their listener. TellFailed,
 * TellCompleted and ForgetRequest drop an entry still waiting.
 */
#include "browser/api/request_hooks.h"

#include <algorithm>
#include <vector>

#include <node.h>
#include <v8.h>

#include "browser/api/page/web_page.h"
#include "browser/api/request_hooks_names.h"
#include "browser/net/browser_loader_factory.h"
#include "browser/api/session/session.h"
#include "browser/session_context.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/frame_ids.h"
#include "common/bindings/net_converter.h"
#include "common/bindings/request_body_converter.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_scopes.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/base/time.h"
#include "platform/binding/converter.h"
#include "platform/content/frame_tree.h"
#include "platform/net/net_errors.h"

namespace brivanel {

namespace base = platform::base;
namespace binding = platform::binding;
namespace net = platform::net;

binding::WrapperInfo RequestHooks::kWrapperInfo{kRequestHooksTypeName.data()};

// What a waiting request gave its answerable stage: its continuation and
// where the answer is to be written.
struct RequestHooks::PendingAnswer {
  // Decides in ReadAnswer how the reply is read, so it must be the stage that the Ask method
  // passes to RunBlockingListener.
  AnswerStage stage = AnswerStage::kBeforeRequest;
  // Tells this wait from a later one of the same request id, so that an
  // answer (or a throw) of an earlier listener call settles nothing.
  uint64_t serial = 0;
  // Each Ask method fills one of the two completions: this one for the before-request and
  // response-headers stages, header_completion for the stage that edits request headers. Settle
  // runs the one that is set.
  HookResultCallback result_completion;
  HookHeadersCallback header_completion;
  // This and the two other output pointers below refer to the caller's storage and own nothing.
  // They must stay valid until the request settles or ForgetPending drops the entry, because the
  // answer may be written through them long after the Ask call returned.
  net::HttpRequestHeaders* request_headers = nullptr;
  std::shared_ptr<net::HttpResponseHeaders>* override_headers = nullptr;
  // Kept as a copy, for an answer that gives headers but no status line of its own.
  std::string received_status_line;
  base::Url* redirect_url = nullptr;
};

namespace {

// The key under which the context carries its link to the object.
const int kRequestHooksLinkKey = 0;

// Held by the context as user data. The context owns the link but not the object, so the object's
// destructor must take its link away before the pointer goes stale.
class RequestHooksLink : public base::SupportsUserData::Data {
 public:
  explicit RequestHooksLink(RequestHooks* hooks) : hooks_(hooks) {}
  RequestHooks* hooks() const { return hooks_; }

 private:
  RequestHooks* const hooks_;
};

// Takes an explicit length, as the view need not end in a null character; ends the process if V8
// cannot make the string.
v8::Local<v8::String> Text(v8::Isolate* isolate, std::string_view text) {
  return v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()))
      .ToLocalChecked();
}

void RefuseConstruction(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ExceptionRaiser(info.GetIsolate()).ThrowError(kRequestHooksConstructionError);
}

// An array whose every element is a string, as a set; false otherwise.
bool ScriptArrayToStringSet(v8::Isolate* isolate, v8::Local<v8::Value> value,
                            std::set<std::string>* out) {
  // An empty handle, which is what ReadKey gives for a missing key, fails like any other
  // non-array. `out` is written only after the last element has passed, so on false the caller's
  // set is as it was. One wrong element, as in ["image", 5], refuses the whole array.
  if (value.IsEmpty() || !value->IsArray()) return false;
  v8::Local<v8::Array> array = value.As<v8::Array>();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  std::set<std::string> strings;
  for (uint32_t i = 0; i < array->Length(); ++i) {
    v8::Local<v8::Value> element;
    if (!array->Get(context, i).ToLocal(&element) || !element->IsString()) return false;
    strings.insert(binding::V8ToString(isolate, element));
  }
  *out = std::move(strings);
  return true;
}

// A named property of an object; empty when absent or when reading threw.
v8::Local<v8::Value> ReadKey(v8::Isolate* isolate, v8::Local<v8::Object> object,
                             std::string_view key) {
  // An exception from a getter on the script's object is caught here, so the key reads as absent
  // and the C++ caller goes on with no exception pending.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> value;
  if (!object->Get(isolate->GetCurrentContext(), Text(isolate, key)).ToLocal(&value)) return {};
  if (value->IsUndefined()) return {};
  return value;
}

// Any truthy value cancels: 1 or "no" does, while 0, an empty string or a missing key does not.
bool ReadCancel(v8::Isolate* isolate, v8::Local<v8::Object> answer) {
  v8::Local<v8::Value> cancel = ReadKey(isolate, answer, kAnswerCancelKey);
  return !cancel.IsEmpty() && cancel->BooleanValue(isolate);
}

std::string_view ResourceTypeName(net::WebRequestResourceType type) {
  // The table is ordered by name for the search in InstallListener, so finding a name by its value
  // has to walk it.
  for (const auto& [name, value] : kResourceTypeNames) {
    if (value == type) return name;
  }
  return kOtherResourceTypeName;
}

// "HTTP/d.d NNN[ reason]" with a code from 100 to 599 and no control
// characters: all a listener's status line may be.
bool IsValidStatusLine(std::string_view line) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The length test comes first and keeps the fixed indexes in range. "HTTP/1.1 200" is the
  // shortest form: exactly 12 characters, with digits at 5, 7 and 9 to 11.
  if (line.size() < 12 || !line.starts_with("HTTP/") || !digit(line[5]) || line[6] != '.' ||
      !digit(line[7]) || line[8] != ' ' || !digit(line[9]) || !digit(line[10]) ||
      !digit(line[11]))
    return false;
  // For "404" this is 4 * 100 + 0 * 10 + 4. Three digits can also spell 099 or 600, which the
  // range test refuses.
  int code = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
  if (code < 100 || code > 599) return false;
  if (line.size() > 12 && line[12] != ' ') return false;
  // CR, LF or NUL could end the line early inside a header block, so they are refused anywhere in
  // it, the reason text included.
  for (char c : line) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

// {name as received: [values in line order]}, names in byte order.
v8::Local<v8::Value> ResponseHeaderLinesToV8(v8::Isolate* isolate,
                                             const net::HttpResponseHeaders& headers) {
  // Lines with the same name share one array: two Set-Cookie lines with values a and b become one
  // key with [a, b]. Names are compared byte for byte, so spellings that differ in case stay
  // separate keys.
  std::map<std::string, std::vector<std::string>> lines;
  for (const auto& line : headers.lines()) lines[line.name].push_back(line.value);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> object = v8::Object::New(isolate);
  // CreateDataProperty defines an own property without running setters, so even a header named
  // __proto__ becomes an ordinary entry.
  for (const auto& [name, values] : lines) {
    v8::Local<v8::Array> array = v8::Array::New(isolate, static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
      (void)array->CreateDataProperty(context, static_cast<uint32_t>(i), Text(isolate, values[i]));
    (void)object->CreateDataProperty(context, Text(isolate, name), array);
  }
  return object;
}

void FillCommonDetails(v8::Isolate* isolate, const ScriptDictionary& details,
                       const net::WebRequestInfo& info) {
  // Script numbers are doubles, so an id is exact up to 2 to the power 53.
  details.Set(kDetailsIdKey, static_cast<double>(info.id));
  details.Set(kDetailsUrlKey, info.url.possibly_invalid_spec());
  details.Set(kDetailsMethodKey, info.method);
  details.Set(kDetailsTimestampKey, base::Time::Now().ToJsTime());
  details.Set(kDetailsResourceTypeKey, std::string(ResourceTypeName(info.resource_type)));
  if (!info.response_ip.empty()) details.Set(kDetailsRemoteAddressKey, info.response_ip);
  // The response keys are set only once there are response headers, so a listener that runs before
  // the response finds them absent rather than empty.
  if (info.response_headers) {
    details.Set(kDetailsFromCacheKey, info.response_from_cache);
    details.Set(kDetailsStatusLineKey, info.response_headers->GetStatusLine());
    details.Set(kDetailsStatusCodeKey, int32_t{info.response_headers->response_code()});
    details.SetValue(kDetailsResponseHeadersKey,
                     ResponseHeaderLinesToV8(isolate, *info.response_headers));
  }
  platform::content::RenderFrameHost* frame =
      platform::content::RenderFrameHost::FromID(info.render_process_id, info.frame_routing_id);
  // A request without a living frame gets no frame, page or page id key; what was set above is
  // still delivered.
  if (!frame) return;
  details.SetGetter(kDetailsFrameKey, FrameIds{info.render_process_id, info.frame_routing_id});
  WebPage* page = WebPage::FromContents(frame->GetWebContents());
  v8::Local<v8::Object> wrapper;
  if (page && page->GetWrapper(isolate).ToLocal(&wrapper)) {
    details.SetValue(kDetailsPageKey, wrapper);
    details.Set(kDetailsPageIdKey, int32_t{page->GetId()});
  }
}

// Completes the common details for answerable and notify stages alike. The body key is left out
// when the request has no body.
void FillRequestDetails(v8::Isolate* isolate, const ScriptDictionary& details,
                        const net::ResourceRequest& request) {
  details.Set(kDetailsReferrerKey, request.referrer.possibly_invalid_spec());
  if (request.request_body)
    details.SetValue(kDetailsBodyKey, RequestBodyToV8(isolate, request.request_body));
}

// Calls `function` with itself as receiver through Node.js, so that a throw
// takes the uncaught-exception path as any callback's; the caller has
// entered the function's context.
bool CallThroughNode(v8::Isolate* isolate, v8::Local<v8::Context> context,
                     v8::Local<v8::Function> function, int argc, v8::Local<v8::Value>* argv) {
  node::Environment* environment = node::GetCurrentEnvironment(context);
  if (!environment) {
    // No Node.js here: report the throw as V8 would to an embedder.
    v8::TryCatch try_catch(isolate);
    bool ok = !function->Call(context, function, argc, argv).IsEmpty();
    return ok;
  }
  // Node.js runs its tick queue and the microtasks as these scopes close. An answer given from a
  // promise or a next-tick callback may therefore already have been read when this function
  // returns. A false result means that the listener itself threw.
  node::CallbackScope callback_scope(environment, v8::Object::New(isolate), {0, 0});
  MicrotaskScope microtasks(isolate, context->GetMicrotaskQueue(),
                            /*skip_browser_checkpoint=*/true, v8::MicrotasksScope::kRunMicrotasks);
  return !node::MakeCallback(isolate, function, function, argc, argv, {0, 0}).IsEmpty();
}

// The completion is never run on the current stack. An answer can arrive inside the listener's own
// call, before RunBlockingListener has returned ERR_IO_PENDING, and the request must see that
// return value before its result.
void PostResult(HookResultCallback completion, int result) {
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](HookResultCallback completion, int result) { std::move(completion).Run(result); },
      std::move(completion), result));
}

// Posted for the same reason as in PostResult. The task owns both name sets, so they are still
// there when it runs.
void PostHeaders(HookHeadersCallback completion, std::set<std::string> removed,
                 std::set<std::string> set, int result) {
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](HookHeadersCallback completion, std::set<std::string> removed,
         std::set<std::string> set, int result) {
        std::move(completion).Run(removed, set, result);
      },
      std::move(completion), std::move(removed), std::move(set), result));
}

}  // namespace

// ---- Object ----------------------------------------------------------------------

RequestHooks::RequestHooks(v8::Isolate* isolate, SessionContext* context)
    : isolate_(isolate),
      browser_context_(context ? context->GetWeakPtr() : base::WeakPtr<SessionContext>()) {
  // The observer lets the object drop its script references before the isolate goes away; the
  // destructor takes it off again.
  if (binding::PerIsolateData* data = binding::PerIsolateData::From(isolate))
    data->AddDisposeObserver(&isolate_watch_);
  // From finds the object through this link. With a null context there is none, and the object can
  // be reached only through its wrapper.
  if (browser_context_)
    browser_context_->SetUserData(&kRequestHooksLinkKey, std::make_unique<RequestHooksLink>(this));
}

// Undoes what the constructor registered with the context and the isolate. Completions still
// waiting are destroyed without being run.
RequestHooks::~RequestHooks() {
  // Late answers find no object: their completion functions hold weak
  // pointers only.
  weak_factory_.InvalidateWeakPtrs();
  if (browser_context_) {
    auto* link = static_cast<RequestHooksLink*>(browser_context_->GetUserData(&kRequestHooksLinkKey));
    // Another object may have put its own link under the same key since, so only a link that
    // points here is removed.
    if (link && link->hooks() == this) browser_context_->RemoveUserData(&kRequestHooksLinkKey);
  }
  browser_context_ = base::WeakPtr<SessionContext>();
  pending_answers_.clear();
  // After disposal the isolate pointer must not be used, not even to look up its data.
  if (!isolate_watch_.disposed()) {
    if (binding::PerIsolateData* data = binding::PerIsolateData::From(isolate_))
      data->RemoveDisposeObserver(&isolate_watch_);
  }
}

// Called while the isolate still exists, so the stored listener functions can release their
// handles in time. The weak pointers are cut first: an answer function that script still holds
// then finds no object to call.
void RequestHooks::IsolateWatch::OnBeforeDispose(v8::Isolate*) {
  hooks_->weak_factory_.InvalidateWeakPtrs();
  hooks_->pending_answers_.clear();
  hooks_->answer_listeners_.clear();
  hooks_->notify_listeners_.clear();
}

// The constructor links the object to the context, so From finds it as soon as this returns.
// Without a wrapper the pair is empty and null, and callers must check for that.
std::pair<v8::Local<v8::Object>, RequestHooks*> RequestHooks::Create(v8::Isolate* isolate,
                                                                     SessionContext* context) {
  auto* hooks = new RequestHooks(isolate, context);
  v8::Local<v8::Object> wrapper;
  if (!hooks->GetWrapper(isolate).ToLocal(&wrapper)) return {{}, nullptr};
  return {wrapper, hooks};
}

// Only looks the object up; null means a null context or one that has no link yet.
RequestHooks* RequestHooks::From(SessionContext* context) {
  if (!context) return nullptr;
  auto* link = static_cast<RequestHooksLink*>(context->GetUserData(&kRequestHooksLinkKey));
  return link ? link->hooks() : nullptr;
}

// Uses the linked object if its wrapper can be had. Otherwise it goes by way of the context's
// Session object, reads the hooks value from that and converts it back to the native pointer. Each
// step that fails gives an empty handle and a null pointer.
std::pair<v8::Local<v8::Object>, RequestHooks*> RequestHooks::FromOrCreate(
    v8::Isolate* isolate, SessionContext* context) {
  if (RequestHooks* hooks = From(context)) {
    v8::Local<v8::Object> wrapper;
    if (hooks->GetWrapper(isolate).ToLocal(&wrapper)) return {wrapper, hooks};
  }
  v8::Local<v8::Object> session;
  if (!context || !Session::CreateFrom(isolate, context).ToLocal(&session)) return {{}, nullptr};
  Session* object = Session::FromScriptValue(isolate, session);
  if (!object) return {{}, nullptr};
  v8::Local<v8::Value> value = object->RequestHooksObject(isolate);
  RequestHooks* hooks = nullptr;
  if (value.IsEmpty() || !binding::ConvertFromV8(isolate, value, &hooks) || !hooks)
    return {{}, nullptr};
  return {value.As<v8::Object>(), hooks};
}

const char* RequestHooks::GetTypeName() { return kRequestHooksTypeName.data(); }

RequestHooks::Builder RequestHooks::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  v8::Local<v8::FunctionTemplate> templ =
      binding::GetClassTemplate(isolate, &kWrapperInfo, kRequestHooksTypeName.data());
  templ->SetCallHandler(&RefuseConstruction);
  Builder builder(isolate, GetTypeName(), templ);
// The stage travels as an int32_t because answerable and notify stages are separate enums, and
// `answerable` tells InstallListener which one to cast back to. The two must agree: kBeforeRequest
// goes with true, kRedirect with false.
#define BRIVANEL_HOOK_SETTER(name, answerable, stage)                       \
  builder.SetMethod(name, +[](RequestHooks* hooks, ScriptArguments* args) { \
    hooks->InstallListener(answerable, static_cast<int32_t>(stage), args);  \
  })
  BRIVANEL_HOOK_SETTER(kBeforeRequestSetter, true, AnswerStage::kBeforeRequest);
  BRIVANEL_HOOK_SETTER(kBeforeSendingHeadersSetter, true, AnswerStage::kBeforeSendingHeaders);
  BRIVANEL_HOOK_SETTER(kResponseHeadersSetter, true, AnswerStage::kResponseHeaders);
  BRIVANEL_HOOK_SETTER(kHeadersSentSetter, false, NotifyStage::kHeadersSent);
  BRIVANEL_HOOK_SETTER(kRedirectSetter, false, NotifyStage::kRedirect);
  BRIVANEL_HOOK_SETTER(kResponseStartedSetter, false, NotifyStage::kResponseStarted);
  BRIVANEL_HOOK_SETTER(kFailedSetter, false, NotifyStage::kFailed);
  BRIVANEL_HOOK_SETTER(kCompletedSetter, false, NotifyStage::kCompleted);
#undef BRIVANEL_HOOK_SETTER
  return builder;
}

// ---- Listener setters ----------------------------------------------------------------

void RequestHooks::InstallListener(bool answerable, int32_t stage, ScriptArguments* args) {
  // A setter takes either a listener or a filter followed by a listener. The record is built in
  // full before a map is touched, so a refused filter, type or pattern leaves the stage's earlier
  // listener in place.
  v8::Isolate* isolate = args->isolate();
  ExceptionRaiser raiser(isolate);
  std::set<std::string> urls;
  std::set<std::string> types;
  v8::Local<v8::Value> first = args->PeekNext();
  v8::Local<v8::Value> listener = first;
  // A function is an object too, so it is ruled out before the argument is read as a filter. Null
  // is not an object to V8 and goes on as the listener value.
  if (!first.IsEmpty() && !first->IsFunction() && first->IsObject()) {
    v8::Local<v8::Object> filter = first.As<v8::Object>();
    // The URL list is required once there is a filter: a missing one is refused. An empty array is
    // accepted and, as Matches reads it, puts no limit on the URL.
    if (!ScriptArrayToStringSet(isolate, ReadKey(isolate, filter, kFilterUrlsKey), &urls)) {
      raiser.ThrowTypeError(kFilterUrlsError);
      return;
    }
    // The type list is optional. If it is missing or holds something other than strings, it counts
    // as empty, which means every type.
    if (!ScriptArrayToStringSet(isolate, ReadKey(isolate, filter, kFilterTypesKey), &types))
      types.clear();
    // Taking the filter off the list makes the next peek show the second argument.
    v8::Local<v8::Value> skipped;
    args->TakeNext(&skipped);
    // Without a further argument the filter stands in the listener's place
    // and is refused below.
    v8::Local<v8::Value> next = args->PeekNext();
    if (!next.IsEmpty()) listener = next;
  }

  ListenerRecord record;
  for (const std::string& text : urls) {
    net::UrlMatchPattern pattern(net::UrlMatchPattern::kAllSchemes);
    // The first pattern that does not parse ends the call, with an error naming the pattern and
    // the parser's reason.
    net::UrlMatchPattern::ParseResult result = pattern.Parse(text);
    if (result != net::UrlMatchPattern::ParseResult::kSuccess) {
      std::string message(kInvalidPatternPrefix);
      message += text;
      message += ": ";
      message += net::UrlMatchPattern::GetParseResultString(result);
      raiser.ThrowTypeError(message);
      return;
    }
    record.patterns.insert(std::move(pattern));
  }
  for (const std::string& name : types) {
    // The binary search needs kResourceTypeNames sorted by name. It gives the first entry not less
    // than the name, which for an unknown name is a neighbour or the end, hence the equality test
    // after it.
    auto it = std::lower_bound(kResourceTypeNames.begin(), kResourceTypeNames.end(), name,
                               [](const auto& entry, const std::string& key) {
                                 return entry.first < std::string_view(key);
                               });
    if (it == kResourceTypeNames.end() || it->first != name) {
      raiser.ThrowTypeError(std::string(kUnknownTypePrefix) + name);
      return;
    }
    // Stored with the same cast that Matches uses to look a request's type up.
    record.types.insert(static_cast<uint8_t>(it->second));
  }

  if (!listener.IsEmpty() && listener->IsFunction()) {
    // Assigning the record replaces the stage's earlier one, so there is at most one listener per
    // stage. Requests already waiting on the old listener keep their entries and can still be
    // answered.
    record.function = SharedScriptFunction(isolate, listener);
    if (answerable)
      answer_listeners_[static_cast<AnswerStage>(stage)] = std::move(record);
    else
      notify_listeners_[static_cast<NotifyStage>(stage)] = std::move(record);
    // Documents committed before now see it too.
    RouteDirectLoadsThroughBrowser(browser_context_.get());
  } else if (!listener.IsEmpty() && listener->IsNull()) {
    // Only an explicit null removes a listener; undefined or a missing argument ends in the
    // TypeError below. Removing one does not settle requests that already wait for its answer.
    if (answerable)
      answer_listeners_.erase(static_cast<AnswerStage>(stage));
    else
      notify_listeners_.erase(static_cast<NotifyStage>(stage));
  } else {
    raiser.ThrowTypeError(kListenerTypeError);
  }
}

bool RequestHooks::HasListener() const {
  return !answer_listeners_.empty() || !notify_listeners_.empty();
}

bool RequestHooks::HasHeadListener() const {
  return answer_listeners_.count(AnswerStage::kBeforeSendingHeaders) ||
         answer_listeners_.count(AnswerStage::kResponseHeaders) ||
         notify_listeners_.count(NotifyStage::kHeadersSent);
}

// Both filters must pass, and an empty one passes everything. Patterns are alternatives: with
// patterns A and B and the type image, an image whose URL matches only B passes, while a script at
// that URL does not.
bool RequestHooks::Matches(const ListenerRecord& record, const net::WebRequestInfo& info) {
  if (!record.patterns.empty() &&
      std::none_of(record.patterns.begin(), record.patterns.end(),
                   [&](const net::UrlMatchPattern& p) { return p.MatchesUrl(info.url); }))
    return false;
  return record.types.empty() || record.types.count(static_cast<uint8_t>(info.resource_type));
}

// ---- Answerable stages -----------------------------------------------------------------

int RequestHooks::AskBeforeRequest(const net::WebRequestInfo& info,
                                   const net::ResourceRequest& request,
                                   HookResultCallback completion, base::Url* redirect_url) {
  // As with the other Ask methods, a result of 0 means that no listener was asked: the request
  // goes on at once and the completion is never run. ERR_IO_PENDING means that the result comes
  // through the completion, unless the request is forgotten first.
  auto pending = std::make_unique<PendingAnswer>();
  pending->stage = AnswerStage::kBeforeRequest;
  pending->result_completion = std::move(completion);
  pending->redirect_url = redirect_url;
  return RunBlockingListener(AnswerStage::kBeforeRequest, info, request, std::move(pending));
}

int RequestHooks::AskBeforeSendingHeaders(const net::WebRequestInfo& info,
                                          const net::ResourceRequest& request,
                                          HookHeadersCallback completion,
                                          net::HttpRequestHeaders* headers) {
  auto pending = std::make_unique<PendingAnswer>();
  pending->stage = AnswerStage::kBeforeSendingHeaders;
  pending->header_completion = std::move(completion);
  // An accepted answer replaces these headers in place; the completion then gets the names removed
  // and the names added or changed.
  pending->request_headers = headers;
  return RunBlockingListener(AnswerStage::kBeforeSendingHeaders, info, request,
                             std::move(pending));
}

int RequestHooks::AskOnResponseHeaders(
    const net::WebRequestInfo& info, const net::ResourceRequest& request,
    HookResultCallback completion, std::shared_ptr<const net::HttpResponseHeaders> original_headers,
    std::shared_ptr<net::HttpResponseHeaders>* override_headers, base::Url* /*unused_url*/) {
  auto pending = std::make_unique<PendingAnswer>();
  pending->stage = AnswerStage::kResponseHeaders;
  pending->result_completion = std::move(completion);
  // The received headers stay as they are. Headers from the listener become a new object stored
  // through this pointer, and only the received status line is carried along as a default.
  pending->override_headers = override_headers;
  if (original_headers) pending->received_status_line = original_headers->GetStatusLine();
  return RunBlockingListener(AnswerStage::kResponseHeaders, info, request, std::move(pending));
}

int RequestHooks::RunBlockingListener(AnswerStage stage, const net::WebRequestInfo& info,
                                      const net::ResourceRequest& request,
                                      std::unique_ptr<PendingAnswer> pending) {
  auto it = answer_listeners_.find(stage);
  // A listener whose function has gone counts as none.
  if (it == answer_listeners_.end() || !Matches(it->second, info) ||
      !it->second.function.IsAlive())
    return 0;
  // Held for the call: the listener may replace itself meanwhile.
  SharedScriptFunction function = it->second.function;
  const uint64_t id = info.id;
  // With serial 7 bound into an answer function and serial 8 now waiting under the same id, the
  // late answer is ignored.
  const uint64_t serial = next_serial_++;
  pending->serial = serial;
  // Both values are copied here because `pending` is about to move into the map, and the details
  // are built from them afterwards.
  base::Url redirect_url = pending->redirect_url ? *pending->redirect_url : base::Url();
  net::HttpRequestHeaders headers = pending->request_headers ? *pending->request_headers
                                                             : net::HttpRequestHeaders();
  // In place before the listener runs, so that an answer given inside its
  // call finds it.
  pending_answers_[id] = std::move(pending);

  // Stays kGone unless the call is really made, which keeps a vanished function or context apart
  // from a listener that threw.
  CallOutcome outcome = CallOutcome::kGone;
  {
    IsolateLockScope lock(isolate_);
    v8::HandleScope handle_scope(isolate_);
    v8::Local<v8::Function> handle = function.NewHandle(isolate_);
    v8::Local<v8::Context> context;
    if (!handle.IsEmpty() && handle->GetCreationContext().ToLocal(&context)) {
      v8::Context::Scope context_scope(context);
      ScriptDictionary details = ScriptDictionary::CreateEmpty(isolate_);
      FillCommonDetails(isolate_, details, info);
      FillRequestDetails(isolate_, details, request);
      if (stage == AnswerStage::kBeforeRequest)
        details.Set(kDetailsRedirectUrlKey, redirect_url.possibly_invalid_spec());
      else if (stage == AnswerStage::kBeforeSendingHeaders)
        details.SetValue(kDetailsRequestHeadersKey, RequestHeadersToV8(isolate_, headers));

      // The completion function: the first call with an answer counts;
      // a call without one is refused and leaves it usable; later calls
      // do nothing. It holds the object weakly.
      auto used = std::make_shared<bool>(false);
      // The function is not made one-time below, because a call without an argument must not use
      // it up. The shared `used` flag does the counting instead.
      base::WeakPtr<RequestHooks> weak = weak_factory_.GetWeakPtr();
      v8::Local<v8::Function> answer = NativeCallbackToFunction(
          isolate_,
          base::BindRepeating(
              [](base::WeakPtr<RequestHooks> weak, uint64_t id, uint64_t serial,
                 std::shared_ptr<bool> used, binding::ScriptArguments* args) {
                v8::Local<v8::Value> value;
                if (!args->TakeNext(&value)) {
                  args->ThrowError();
                  return;
                }
                if (*used) return;
                *used = true;
                if (RequestHooks* hooks = weak.get()) hooks->ReadAnswer(id, serial, value);
              },
              weak, id, serial, used),
          /*one_time=*/false);
      v8::Local<v8::Value> argv[] = {details.GetHandle(), answer};
      outcome = CallThroughNode(isolate_, context, handle, 2, argv) ? CallOutcome::kCalled
                                                                   : CallOutcome::kThrew;
    }
  }
  // Looked up afresh, since the listener may have answered or set off something that ended the
  // request. The entry may be gone, or a later wait may stand under the same id.
  auto waiting = pending_answers_.find(id);
  bool still_waiting = waiting != pending_answers_.end() && waiting->second->serial == serial;
  if (outcome == CallOutcome::kGone) {
    // The function went between the check and the call: as no listener.
    if (still_waiting) pending_answers_.erase(waiting);
    // The entry was erased first because 0 tells the caller to go on by itself; a completion run
    // later would continue the request twice.
    return 0;
  }
  // A listener that threw before answering would leave the request
  // waiting for ever: it fails instead.
  if (outcome == CallOutcome::kThrew && still_waiting) Settle(id, net::ERR_FAILED);
  // Also returned when the answer has already been read or the listener threw. Settle has only
  // posted the completion by then, so the caller still sees this value first.
  return net::ERR_IO_PENDING;
}

// An answer whose request was settled, forgotten or asked again finds no entry with its serial and
// is dropped. Otherwise the stage's reader writes its output through `pending` and returns a net
// result, and only then does Settle remove the entry.
void RequestHooks::ReadAnswer(uint64_t request_id, uint64_t serial, v8::Local<v8::Value> answer) {
  auto it = pending_answers_.find(request_id);
  if (it == pending_answers_.end() || it->second->serial != serial) return;
  PendingAnswer* pending = it->second.get();
  v8::HandleScope handle_scope(isolate_);
  switch (pending->stage) {
    case AnswerStage::kBeforeRequest:
      Settle(request_id, ReadBeforeRequestAnswer(pending, answer));
      break;
    case AnswerStage::kBeforeSendingHeaders: {
      std::set<std::string> removed, set;
      int result = ReadRequestHeadersAnswer(pending, answer, &removed, &set);
      Settle(request_id, result, std::move(removed), std::move(set));
      break;
    }
    case AnswerStage::kResponseHeaders:
      Settle(request_id, ReadResponseHeadersAnswer(pending, answer));
      break;
  }
}

int RequestHooks::ReadBeforeRequestAnswer(PendingAnswer* pending, v8::Local<v8::Value> answer) {
  // Anything but an object, such as null or false, lets the request go on unchanged. In an object,
  // cancelling wins over a redirect given beside it.
  if (!answer->IsObject()) return net::OK;
  v8::Local<v8::Object> object = answer.As<v8::Object>();
  if (ReadCancel(isolate_, object)) return net::ERR_BLOCKED_BY_CLIENT;
  v8::Local<v8::Value> url = ReadKey(isolate_, object, kDetailsRedirectUrlKey);
  // Any string: the request refuses a URL that does not parse.
  if (!url.IsEmpty() && url->IsString() && pending->redirect_url)
    *pending->redirect_url = base::Url(binding::V8ToString(isolate_, url));
  return net::OK;
}

int RequestHooks::ReadRequestHeadersAnswer(PendingAnswer* pending, v8::Local<v8::Value> answer,
                                           std::set<std::string>* removed,
                                           std::set<std::string>* set) {
  if (!answer->IsObject()) return net::OK;
  v8::Local<v8::Object> object = answer.As<v8::Object>();
  if (ReadCancel(isolate_, object)) return net::ERR_BLOCKED_BY_CLIENT;
  v8::Local<v8::Value> given = ReadKey(isolate_, object, kDetailsRequestHeadersKey);
  // No headers object: nothing is reported and nothing changes.
  if (given.IsEmpty() || !given->IsObject()) return net::OK;
  // Read into a separate set, so a refused answer leaves the request's own headers untouched.
  net::HttpRequestHeaders headers;
  // A header the request could not carry (a name that is not a token, CR,
  // LF or NUL in a value) spoils the whole answer.
  if (!V8ToRequestHeaders(isolate_, given, &headers)) return net::ERR_FAILED;
  if (!pending->request_headers) return net::OK;
  net::HttpRequestHeaders& current = *pending->request_headers;
  // The given headers are the complete new set, so a header left out is removed. With A: 1 and B:
  // 2 current and A: 1 and C: 3 given, `removed` gets B and `set` gets C, while A is in neither.
  for (const auto& header : current.GetHeaderVector()) {
    if (!headers.HasHeader(header.key)) removed->insert(header.key);
  }
  for (const auto& header : headers.GetHeaderVector()) {
    std::optional<std::string> value = current.GetHeader(header.key);
    if (!value || *value != header.value) set->insert(header.key);
  }
  // Comes after both loops, because from here on `current` holds the listener's headers and the
  // difference can no longer be told.
  std::swap(current, headers);
  return net::OK;
}

int RequestHooks::ReadResponseHeadersAnswer(PendingAnswer* pending, v8::Local<v8::Value> answer) {
  if (!answer->IsObject()) return net::OK;
  v8::Local<v8::Object> object = answer.As<v8::Object>();
  if (ReadCancel(isolate_, object)) return net::ERR_BLOCKED_BY_CLIENT;
  // The received line stands unless the answer brings one of its own, which must be well formed or
  // the request fails.
  std::string status_line = pending->received_status_line;
  v8::Local<v8::Value> line = ReadKey(isolate_, object, kDetailsStatusLineKey);
  if (!line.IsEmpty() && line->IsString()) {
    status_line = binding::V8ToString(isolate_, line);
    if (!IsValidStatusLine(status_line)) return net::ERR_FAILED;
  }
  v8::Local<v8::Value> given = ReadKey(isolate_, object, kDetailsResponseHeadersKey);
  // Override headers are made only from a headers object; without one the received response
  // stands.
  if (given.IsEmpty() || !given->IsObject()) return net::OK;
  // Starts from the status line alone. Received headers are not copied in, so a listener must hand
  // back those it wants to keep.
  std::shared_ptr<net::HttpResponseHeaders> headers = net::HttpResponseHeaders::Create(status_line);
  // A partial set is no answer: the request fails rather than go on with
  // some of the listener's headers.
  if (!V8ToResponseHeaders(isolate_, given, headers.get())) return net::ERR_FAILED;
  if (pending->override_headers) *pending->override_headers = std::move(headers);
  return net::OK;
}

void RequestHooks::Settle(uint64_t request_id, int result, std::set<std::string> removed,
                          std::set<std::string> set) {
  // The entry leaves the map before its completion is posted, so a request settles once: a second
  // call for the same wait finds nothing and returns.
  auto it = pending_answers_.find(request_id);
  if (it == pending_answers_.end()) return;
  std::unique_ptr<PendingAnswer> pending = std::move(it->second);
  pending_answers_.erase(it);
  if (pending->header_completion) {
    // A cancelled or failed request reports no header changes.
    if (result != net::OK) removed.clear(), set.clear();
    PostHeaders(std::move(pending->header_completion), std::move(removed), std::move(set), result);
  } else if (pending->result_completion) {
    PostResult(std::move(pending->result_completion), result);
  }
}

// Drops the wait without running its completion and tells whether there was one. Afterwards
// nothing writes through the caller's output pointers, so a caller whose storage is about to go
// must come here first.
bool RequestHooks::ForgetPending(uint64_t request_id) {
  return pending_answers_.erase(request_id) > 0;
}

void RequestHooks::ForgetRequest(const net::WebRequestInfo& info) { ForgetPending(info.id); }

// ---- Notify stages ---------------------------------------------------------------------

void RequestHooks::TellHeadersSent(const net::WebRequestInfo& info,
                                   const net::ResourceRequest& request,
                                   const net::HttpRequestHeaders& headers) {
  RunNotifyListener(NotifyStage::kHeadersSent, info, request, &headers, nullptr, 0);
}

void RequestHooks::TellRedirect(const net::WebRequestInfo& info,
                                const net::ResourceRequest& request, const base::Url& new_url) {
  RunNotifyListener(NotifyStage::kRedirect, info, request, nullptr, &new_url, 0);
}

void RequestHooks::TellResponseStarted(const net::WebRequestInfo& info,
                                       const net::ResourceRequest& request) {
  RunNotifyListener(NotifyStage::kResponseStarted, info, request, nullptr, nullptr, 0);
}

void RequestHooks::TellFailed(const net::WebRequestInfo& info, const net::ResourceRequest& request,
                              int net_error) {
  // The wait goes before the listener lookup, so it ends even when no listener is set for this
  // stage, and a late answer can no longer settle a finished request.
  ForgetPending(info.id);
  RunNotifyListener(NotifyStage::kFailed, info, request, nullptr, nullptr, net_error);
}

void RequestHooks::TellCompleted(const net::WebRequestInfo& info,
                                 const net::ResourceRequest& request, int net_error) {
  ForgetPending(info.id);
  RunNotifyListener(NotifyStage::kCompleted, info, request, nullptr, nullptr, net_error);
}

void RequestHooks::RunNotifyListener(NotifyStage stage, const net::WebRequestInfo& info,
                                     const net::ResourceRequest& request,
                                     const net::HttpRequestHeaders* headers,
                                     const base::Url* url, int net_error) {
  auto it = notify_listeners_.find(stage);
  if (it == notify_listeners_.end() || !Matches(it->second, info)) return;
  // Held by this frame, because the listener may replace or remove its own record while it runs.
  SharedScriptFunction function = it->second.function;
  // Copies: the listener may end the request's caller meanwhile.
  net::WebRequestInfo info_copy = info;
  net::ResourceRequest request_copy = request;
  IsolateLockScope lock(isolate_);
  v8::HandleScope handle_scope(isolate_);
  if (!function.IsAlive()) return;
  v8::Local<v8::Function> handle = function.NewHandle(isolate_);
  v8::Local<v8::Context> context;
  if (!handle->GetCreationContext().ToLocal(&context)) return;
  v8::Context::Scope context_scope(context);
  ScriptDictionary details = ScriptDictionary::CreateEmpty(isolate_);
  FillCommonDetails(isolate_, details, info_copy);
  FillRequestDetails(isolate_, details, request_copy);
  // `headers` and `url` still point to the caller's storage, so they are read into the details
  // here, before the listener can run; they are not used after that.
  if (headers) details.SetValue(kDetailsRequestHeadersKey, RequestHeadersToV8(isolate_, *headers));
  if (url) details.Set(kDetailsRedirectUrlKey, url->possibly_invalid_spec());
  // Set on success as well: a request completed with 0 carries the text that ErrorToString gives
  // for 0.
  if (stage == NotifyStage::kCompleted || stage == NotifyStage::kFailed)
    details.Set(kDetailsErrorKey, net::ErrorToString(net_error));
  v8::Local<v8::Value> argv[] = {details.GetHandle()};
  // The result is not used: nothing waits on a notify stage, so a throw here does not change the
  // request.
  CallThroughNode(isolate_, context, handle, 1, argv);
}

}  // namespace brivanel
