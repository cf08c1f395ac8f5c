#include "common/api/script_url_loader.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include <node.h>
#include <node_buffer.h>
#include <uv.h>
#include <v8.h>

#include "common/api/net_names.h"
#include "common/api/upload_writer.h"
#include "common/bindings/call_script.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/net_converter.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_function.h"
#include "common/bindings/script_scopes.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/net/http_util.h"
#include "platform/net/net_errors.h"
#include "platform/net/redirect_info.h"

namespace brivanel {

namespace net = platform::net;
namespace ipc = platform::ipc;
namespace base = platform::base;

platform::binding::WrapperInfo ScriptUrlLoader::kWrapperInfo = {};

namespace {

std::unique_ptr<NetRequestHost>& HostSlot() {
  static auto* slot = new std::unique_ptr<NetRequestHost>();
  return *slot;
}

// The largest chunk handed to script at once.
constexpr size_t kMaxChunk = 64 * 1024;

// Redirects one request may take, as the network's own loads may: the
// network counts those of one start only, and a start is made anew at each
// change of factory.
constexpr size_t kRedirectLimit = 20;

// Cache-mode values and the network stack's load flags they add.
constexpr int32_t kLoadValidateCache = 1;
constexpr int32_t kLoadBypassCache = 2;
constexpr int32_t kLoadSkipCacheValidation = 4;
constexpr int32_t kLoadOnlyFromCache = 8;
constexpr int32_t kLoadDisableCache = 16;
constexpr std::array<int32_t, 8> kCacheModeFlags = {
    0,
    kLoadBypassCache | kLoadOnlyFromCache,
    kLoadSkipCacheValidation | kLoadOnlyFromCache,
    kLoadValidateCache,
    kLoadSkipCacheValidation,
    kLoadDisableCache,
    kLoadBypassCache,
    kLoadOnlyFromCache,
};

template <typename T>
struct NamedValue {
  std::string_view name;
  T value;
};

// Sorted by name: searched by binary search, exact and case-sensitive.
constexpr NamedValue<net::ReferrerPolicy> kReferrerPolicies[] = {
    {"", net::ReferrerPolicy::kNoReferrerWhenDowngrade},
    {"no-referrer", net::ReferrerPolicy::kNoReferrer},
    {"no-referrer-when-downgrade", net::ReferrerPolicy::kNoReferrerWhenDowngrade},
    {"origin", net::ReferrerPolicy::kOrigin},
    {"origin-when-cross-origin", net::ReferrerPolicy::kOriginWhenCrossOrigin},
    {"same-origin", net::ReferrerPolicy::kSameOrigin},
    {"strict-origin", net::ReferrerPolicy::kStrictOrigin},
    {"strict-origin-when-cross-origin", net::ReferrerPolicy::kStrictOriginWhenCrossOrigin},
    {"unsafe-url", net::ReferrerPolicy::kUnsafeUrl},
};
constexpr NamedValue<net::RequestMode> kRequestModes[] = {
    {"cors", net::RequestMode::kCors},
    {"navigate", net::RequestMode::kNavigate},
    {"no-cors", net::RequestMode::kNoCors},
    {"same-origin", net::RequestMode::kSameOrigin},
};
constexpr NamedValue<net::RequestDestination> kDestinations[] = {
    {"audio", net::RequestDestination::kAudio},
    {"audioworklet", net::RequestDestination::kAudioWorklet},
    {"document", net::RequestDestination::kDocument},
    {"embed", net::RequestDestination::kEmbed},
    {"empty", net::RequestDestination::kEmpty},
    {"font", net::RequestDestination::kFont},
    {"frame", net::RequestDestination::kFrame},
    {"iframe", net::RequestDestination::kIframe},
    {"image", net::RequestDestination::kImage},
    {"manifest", net::RequestDestination::kManifest},
    {"object", net::RequestDestination::kObject},
    {"paintworklet", net::RequestDestination::kPaintWorklet},
    {"report", net::RequestDestination::kReport},
    {"script", net::RequestDestination::kScript},
    {"serviceworker", net::RequestDestination::kServiceWorker},
    {"sharedworker", net::RequestDestination::kSharedWorker},
    {"style", net::RequestDestination::kStyle},
    {"track", net::RequestDestination::kTrack},
    {"video", net::RequestDestination::kVideo},
    {"worker", net::RequestDestination::kWorker},
};
static_assert(std::size(kDestinations) == 20);
constexpr NamedValue<net::CredentialsMode> kCredentialsModes[] = {
    {"include", net::CredentialsMode::kInclude},
    {"omit", net::CredentialsMode::kOmit},
    {"same-origin", net::CredentialsMode::kSameOrigin},
};
constexpr NamedValue<int> kCacheModes[] = {
    {"default", 0}, {"force-cache", 4}, {"no-cache", 3},
    {"no-store", 5}, {"only-if-cached", 2}, {"reload", 6},
};

template <typename T, size_t N>
std::optional<T> LookUp(const NamedValue<T> (&table)[N], std::string_view name) {
  auto it = std::lower_bound(std::begin(table), std::end(table), name,
                             [](const NamedValue<T>& entry, std::string_view key) {
                               return entry.name < key;
                             });
  if (it == std::end(table) || it->name != name) return std::nullopt;
  return it->value;
}

// The option and event names, read for every request: the isolate's kept
// strings (they are constants, so their address names them).
v8::Local<v8::String> KeptString(v8::Isolate* isolate, std::string_view text) {
  platform::binding::PerIsolateData* data = platform::binding::PerIsolateData::From(isolate);
  return data ? data->GetStaticString(text) : platform::binding::StringToV8(isolate, text);
}

// Reads a string option: absent or of another type gives nothing. False
// when reading threw.
bool ReadString(const ScriptDictionary& options, std::string_view key,
                std::optional<std::string>* out) {
  v8::Isolate* isolate = options.isolate();
  v8::Local<v8::Value> value;
  v8::TryCatch try_catch(isolate);
  if (!options.GetHandle()
           ->Get(isolate->GetCurrentContext(), KeptString(isolate, key))
           .ToLocal(&value)) {
    try_catch.ReThrow();
    return false;
  }
  if (value->IsString()) {
    v8::String::Utf8Value text(isolate, value);
    out->emplace(*text ? std::string(*text, text.length()) : std::string());
  }
  return true;
}

bool ReadValue(const ScriptDictionary& options, std::string_view key, v8::Local<v8::Value>* out) {
  v8::Isolate* isolate = options.isolate();
  v8::TryCatch try_catch(isolate);
  if (!options.GetHandle()
           ->Get(isolate->GetCurrentContext(), KeptString(isolate, key))
           .ToLocal(out)) {
    try_catch.ReThrow();
    return false;
  }
  return true;
}

bool ReadBool(const ScriptDictionary& options, std::string_view key, std::optional<bool>* out) {
  v8::Local<v8::Value> value;
  if (!ReadValue(options, key, &value)) return false;
  if (value->IsBoolean()) *out = value->IsTrue();
  return true;
}

// The headers option: every own name and value a string, else the whole
// option is ignored (true, nothing set). False with a TypeError thrown for
// the first pair the header tests refuse, or when reading threw.
bool ReadHeaders(v8::Isolate* isolate, v8::Local<v8::Value> value, net::HttpRequestHeaders* out) {
  if (value.IsEmpty() || !value->IsObject() || value->IsFunction()) return true;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> object = value.As<v8::Object>();
  std::vector<std::pair<std::string, std::string>> pairs;
  bool all_strings = true;
  {
    // Only for what script throws while the pairs are read: the refusal
    // below must reach the caller.
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Array> keys;
    if (!object->GetOwnPropertyNames(context).ToLocal(&keys)) {
      try_catch.ReThrow();
      return false;
    }
    for (uint32_t i = 0; i < keys->Length() && all_strings; ++i) {
      v8::Local<v8::Value> key, item;
      if (!keys->Get(context, i).ToLocal(&key) || !object->Get(context, key).ToLocal(&item)) {
        try_catch.ReThrow();
        return false;
      }
      if (!key->IsString() || !item->IsString()) {
        all_strings = false;
        break;
      }
      v8::String::Utf8Value name_text(isolate, key), value_text(isolate, item);
      pairs.emplace_back(std::string(*name_text, name_text.length()),
                         std::string(*value_text, value_text.length()));
    }
  }
  if (!all_strings) return true;
  net::HttpRequestHeaders headers;
  for (auto& [name, header_value] : pairs) {
    if (!net::IsValidHeaderName(name) || !net::IsValidHeaderValue(header_value)) {
      ExceptionRaiser(isolate).ThrowTypeError(kInvalidHeaderError);
      return false;
    }
    headers.SetHeader(name, header_value);
  }
  *out = std::move(headers);
  return true;
}

// Requests in flight keep the process's Node.js loop alive (a utility
// process ends when its loop has nothing left to do): one referenced
// handle while any request loads. Main thread.
class LoopKeepAlive {
 public:
  static void Add(v8::Isolate* isolate) {
    uv_async_t*& handle = Handle();
    if (!handle) {
      uv_loop_t* loop = node::GetCurrentEventLoop(isolate);
      if (!loop) return;
      handle = new uv_async_t;
      uv_async_init(loop, handle, [](uv_async_t*) {});
      uv_unref(reinterpret_cast<uv_handle_t*>(handle));
    }
    if (Count()++ == 0) uv_ref(reinterpret_cast<uv_handle_t*>(handle));
  }
  static void Remove() {
    uv_async_t* handle = Handle();
    if (!handle || Count() == 0) return;
    if (--Count() == 0) {
      uv_unref(reinterpret_cast<uv_handle_t*>(handle));
      // A pass of the loop, so that whoever waits for it to empty looks.
      uv_async_send(handle);
    }
  }

 private:
  static uv_async_t*& Handle() {
    static uv_async_t* handle = nullptr;
    return handle;
  }
  static int& Count() {
    static int count = 0;
    return count;
  }
};

// The loading requests of this process by their ids, for their logins.
std::map<uint64_t, ScriptUrlLoader*>& LoadingRequests() {
  static auto* map = new std::map<uint64_t, ScriptUrlLoader*>();
  return *map;
}

// Far above anything else gives a request an id.
uint64_t NextRequestId() {
  static uint64_t next = uint64_t{1} << 48;
  return ++next;
}

// One challenge's answer: sent once, and without credentials when the
// answer function goes unanswered.
struct AuthAnswer {
  explicit AuthAnswer(net::NetworkObserver::AuthCallback callback) : callback(std::move(callback)) {}
  ~AuthAnswer() {
    if (callback) std::move(callback).Run(std::nullopt);
  }
  net::NetworkObserver::AuthCallback callback;
};

// Events nobody listens for are not built: a response's object and
// headers, a progress count and a chunk's copy cost more than the rest of
// a small request.
bool HasListeners(v8::Isolate* isolate, v8::Local<v8::Object> wrapper, std::string_view event) {
  return HasScriptListeners(isolate, wrapper, event);
}

// The bytes of a chunk are copied into its Buffer before anything else
// runs, so every request of the thread reads into this one buffer (a
// request's own would be allocated and cleared once per request).
std::span<uint8_t> ReadBuffer() {
  thread_local std::unique_ptr<uint8_t[]> buffer(new uint8_t[kMaxChunk]);
  return {buffer.get(), kMaxChunk};
}

bool IsNetworkScheme(const base::Url& url) {
  return url.SchemeIs("http") || url.SchemeIs("https") || url.SchemeIs("ws") ||
         url.SchemeIs("wss");
}

// Lower-case ASCII with the surrounding spaces gone.
std::string NormalizePolicyName(std::string_view text) {
  return base::ToLowerASCII(base::TrimWhitespaceASCII(text));
}

}  // namespace

void NetRequestHost::ResolveHost(std::string, std::unique_ptr<net::ResolveHostParameters>,
                                 ResolveReply reply) {
  // Nothing to ask: failed, as a resolver gone would be; never at once.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      base::BindOnce(std::move(reply), static_cast<int>(net::ERR_FAILED),
                     std::optional<std::vector<net::IPEndPoint>>()));
}

void NetRequestHost::Set(std::unique_ptr<NetRequestHost> host) { HostSlot() = std::move(host); }
NetRequestHost* NetRequestHost::Get() { return HostSlot().get(); }

bool IsValidRequestMethod(std::string_view method) {
  // A method is a token, which is what a header name is too.
  return net::IsValidHeaderName(method);
}

void ScriptUrlLoader::Create(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  ExceptionRaiser raiser(isolate);
  v8::Local<v8::Value> first = args->PeekNext();
  if (first.IsEmpty() || !first->IsObject()) {
    raiser.ThrowTypeError(kNotADictionaryError);
    return;
  }
  ScriptDictionary options(isolate, first.As<v8::Object>());
  net::ResourceRequest request;
  request.referrer_policy = net::ReferrerPolicy::kNoReferrerWhenDowngrade;
  request.request_id = NextRequestId();
  request.resource_type = net::ResourceType::kSubResource;

  std::optional<std::string> method, url, referrer, policy, origin, mode, destination,
      credentials, cache;
  if (!ReadString(options, kRequestMethodOption, &method)) return;
  if (method) {
    if (!IsValidRequestMethod(*method)) {
      raiser.ThrowTypeError(kInvalidMethodError);
      return;
    }
    request.method = *method;
  }
  if (!ReadString(options, kRequestUrlOption, &url)) return;
  if (url) request.url = base::Url(*url);
  if (!url || !request.url.is_valid()) {
    raiser.ThrowTypeError(kInvalidUrlError);
    return;
  }
  request.site_for_cookies = request.url;
  if (!ReadString(options, kRequestReferrerOption, &referrer)) return;
  if (referrer) request.referrer = base::Url(*referrer);
  if (!ReadString(options, kRequestReferrerPolicyOption, &policy)) return;
  if (policy) {
    if (auto value = LookUp(kReferrerPolicies, NormalizePolicyName(*policy)))
      request.referrer_policy = *value;
  }
  if (!ReadString(options, kRequestOriginOption, &origin)) return;
  if (origin && !origin->empty()) {
    base::Url origin_url(*origin);
    if (origin_url.is_valid()) request.request_initiator = origin_url;
  }
  std::optional<bool> user_activation, session_cookies, bypass;
  if (!ReadBool(options, kRequestUserActivationOption, &user_activation)) return;
  if (user_activation) request.has_user_gesture = *user_activation;
  if (!ReadString(options, kRequestModeOption, &mode)) return;
  if (mode) {
    if (auto value = LookUp(kRequestModes, *mode)) request.mode = *value;
  }
  if (!ReadString(options, kRequestDestinationOption, &destination)) return;
  if (destination) {
    if (auto value = LookUp(kDestinations, *destination)) request.destination = *value;
  }
  if (!ReadString(options, kRequestCredentialsOption, &credentials)) return;
  bool known_credentials = false;
  if (credentials) {
    if (auto value = LookUp(kCredentialsModes, *credentials)) {
      request.credentials_mode = *value;
      known_credentials = true;
    }
  }
  v8::Local<v8::Value> headers;
  if (!ReadValue(options, kRequestExtraHeadersOption, &headers)) return;
  if (!ReadHeaders(isolate, headers, &request.headers)) return;
  if (!ReadString(options, kRequestCacheOption, &cache)) return;
  if (cache) {
    if (auto value = LookUp(kCacheModes, *cache)) request.load_flags |= kCacheModeFlags[*value];
  }
  if (!ReadBool(options, kRequestSessionCookiesOption, &session_cookies)) return;
  // Without a say on credentials, the request neither sends nor keeps
  // cookies.
  uint32_t load_options = kLoadOptionSniffMimeType;
  if (!known_credentials && !session_cookies.value_or(false)) {
    request.credentials_mode = net::CredentialsMode::kInclude;
    load_options |= kLoadOptionBlockAllCookies;
  }
  if (!ReadBool(options, kRequestBypassProtocolsOption, &bypass)) return;
  if (bypass.value_or(false)) load_options |= kLoadOptionBypassCustomProtocols;

  v8::Local<v8::Value> body;
  if (!ReadValue(options, kRequestBodyOption, &body)) return;
  ChunkedUploadWriter* writer = nullptr;
  v8::Local<v8::Object> writer_wrapper;
  if (body->IsArrayBufferView()) {
    v8::Local<v8::ArrayBufferView> view = body.As<v8::ArrayBufferView>();
    std::vector<uint8_t> bytes(view->ByteLength());
    if (!bytes.empty()) view->CopyContents(bytes.data(), bytes.size());
    request.request_body = net::ResourceRequestBody::Create();
    request.request_body->AppendBytes(std::move(bytes));
  }

  NetRequestHost* host = NetRequestHost::Get();
  NetRequestHost::FactoryForUrl source;
  if (!host) {
    raiser.ThrowError(kNoNetworkAccessError);
    return;
  }
  if (!host->GetFactorySource(isolate, options, &source)) return;

  if (body->IsFunction()) {
    writer = new ChunkedUploadWriter(isolate, body.As<v8::Function>());
    if (!writer->GetWrapper(isolate).ToLocal(&writer_wrapper)) {
      delete writer;
      return;
    }
    request.request_body = net::ResourceRequestBody::Create();
    request.request_body->SetToChunkedDataPipe(writer->getter());
  }

  auto* object = new ScriptUrlLoader(std::move(source), std::move(request), load_options);
  v8::Local<v8::Object> wrapper;
  if (!object->GetWrapper(isolate).ToLocal(&wrapper)) {
    delete object;
    return;
  }
  object->self_pin_.Reset(isolate, wrapper);
  if (writer) object->upload_pin_.Reset(isolate, writer_wrapper);
  LoopKeepAlive::Add(isolate);
  object->holds_loop_ = true;
  LoadingRequests()[object->request_.request_id] = object;
  object->Start();
  args->ReturnValue(wrapper);
}

ScriptUrlLoader::ScriptUrlLoader(NetRequestHost::FactoryForUrl factory_source,
                                 net::ResourceRequest request, uint32_t load_options)
    : factory_source_(std::move(factory_source)),
      load_options_(load_options),
      request_(std::move(request)),
      redirect_chain_{request_.url} {}

ScriptUrlLoader::~ScriptUrlLoader() {
  weak_factory_.InvalidateWeakPtrs();
  ReleaseLoop();
  body_watcher_.reset();
  client_receiver_.reset();
  upload_pin_.Reset();
  self_pin_.Reset();
  loader_.reset();
  factory_.reset();
}

const char* ScriptUrlLoader::GetTypeName() { return kUrlLoaderTypeName.data(); }

ScriptUrlLoader::Builder ScriptUrlLoader::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  Builder builder(isolate, GetTypeName(),
                  GetEventEmitterClassTemplate(isolate, &kWrapperInfo, kUrlLoaderTypeName));
  builder.SetMethod(kUrlLoaderCancelMethod, &ScriptUrlLoader::Cancel);
  return builder;
}

void ScriptUrlLoader::Start() {
  ++start_id_;
  body_watcher_.reset();
  body_.reset();
  body_done_ = true;
  waiting_for_resume_ = false;
  completion_.reset();
  client_receiver_.reset();
  loader_.reset();
  factory_.reset();

  factory_ = factory_source_ ? factory_source_.Run(request_.url, load_options_)
                            : NetRequestHost::SharedFactory();
  auto [loader_remote, loader_receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
  auto [client_remote, client_receiver] = ipc::CreateInterfacePipe<net::URLLoaderClient>();
  if (!factory_ || !factory_->is_bound() || !loader_remote || !client_remote ||
      !client_receiver_.Bind(std::move(client_receiver))) {
    // Nothing can serve the URL: the load fails as one would.
    completion_ = net::URLLoaderCompletionStatus();
    completion_->error_code = net::ERR_UNKNOWN_URL_SCHEME;
    loader_.Bind(std::move(loader_remote));
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
        [](base::WeakPtr<ScriptUrlLoader> self, uint64_t id) {
          if (self && self->start_id_ == id) self->MaybeFinish();
        },
        weak_factory_.GetWeakPtr(), start_id_));
    return;
  }
  loader_.Bind(std::move(loader_remote));
  client_receiver_.set_disconnect_handler(base::BindOnce(
      &ScriptUrlLoader::OnClientDisconnected, weak_factory_.GetWeakPtr()));
  (*factory_)->CreateLoaderAndStart(std::move(loader_receiver), 0, load_options_, request_,
                                    std::move(client_remote));
}

void ScriptUrlLoader::Cancel() {
  if (!loading()) return;
  body_watcher_.reset();
  body_.reset();
  client_receiver_.reset();
  loader_.reset();
  factory_.reset();
  self_pin_.Reset();
  upload_pin_.Reset();
  ReleaseLoop();
}

void ScriptUrlLoader::ReleaseLoop() {
  auto it = LoadingRequests().find(request_.request_id);
  if (it != LoadingRequests().end() && it->second == this) LoadingRequests().erase(it);
  if (!holds_loop_) return;
  holds_loop_ = false;
  LoopKeepAlive::Remove();
}

void ScriptUrlLoader::OnReceiveResponse(net::URLResponseHead head,
                                        ipc::DataPipeConsumerHandle body) {
  if (!loading()) return;
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  v8::HandleScope scope(isolate);
  body_ = std::move(body);
  body_done_ = !body_.is_valid();
  bytes_received_ = 0;
  const uint64_t id = start_id_;
  base::WeakPtr<ScriptUrlLoader> weak = weak_factory_.GetWeakPtr();
  v8::Local<v8::Object> wrapper;
  if (GetWrapper(isolate).ToLocal(&wrapper) &&
      HasListeners(isolate, wrapper, kResponseStartedEvent)) {
    if (!weak || start_id_ != id || !loading()) return;
    Emit(kResponseStartedEvent, request_.url.spec(), ResponseToV8(isolate, head));
  }
  if (!weak || start_id_ != id || !loading()) return;
  if (body_done_) return MaybeFinish();
  body_watcher_ = std::make_unique<ipc::HandleWatcher>();
  body_watcher_->Watch(body_, ipc::kSignalReadable | ipc::kSignalPeerClosed,
                       base::BindRepeating(
                           [](base::WeakPtr<ScriptUrlLoader> self, ipc::DataPipeResult,
                              ipc::HandleSignalsState) {
                             if (!self) return;
                             self->in_watch_callback_ = true;
                             self->ReadBody();
                             if (self) self->in_watch_callback_ = false;
                           },
                           weak));
  // What the service wrote with the head is read at once; the pipe is
  // watched only once it has nothing to read.
  ReadBody();
}

v8::Local<v8::Value> ScriptUrlLoader::ResponseToV8(v8::Isolate* isolate,
                                                   const net::URLResponseHead& head) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> response = v8::Object::New(isolate);
  auto set = [&](std::string_view key, v8::Local<v8::Value> value) {
    return response->Set(context, platform::binding::StringToV8(isolate, key), value).FromMaybe(false);
  };
  const net::HttpResponseHeaders* headers = head.headers.get();
  v8::Local<v8::Array> raw = v8::Array::New(isolate);
  if (headers) {
    uint32_t index = 0;
    for (const auto& line : headers->lines()) {
      v8::Local<v8::Object> entry = v8::Object::New(isolate);
      entry->Set(context, platform::binding::StringToV8(isolate, kRawHeaderNameKey),
                 platform::binding::StringToV8(isolate, line.name)).Check();
      entry->Set(context, platform::binding::StringToV8(isolate, kRawHeaderValueKey),
                 platform::binding::StringToV8(isolate, line.value)).Check();
      raw->Set(context, index++, entry).Check();
    }
  }
  set(kResponseStatusCodeKey, v8::Integer::New(isolate, headers ? headers->response_code() : 200));
  set(kStatusMessageKey,
      platform::binding::StringToV8(isolate, headers ? headers->GetStatusText() : std::string()));
  set(kHttpVersionKey,
      HttpVersionToV8(isolate, headers ? headers->GetHttpVersion() : net::HttpVersion(1, 1)));
  set(kResponseHeadersKey, ResponseHeadersToV8(isolate, headers));
  set(kRawHeadersKey, raw);
  set(kMimeTypeKey, platform::binding::StringToV8(isolate, head.mime_type));
  return response;
}

void ScriptUrlLoader::ReadBody() {
  if (!loading() || body_done_ || !body_watcher_ || waiting_for_resume_) return;
  std::span<uint8_t> buffer = ReadBuffer();
  size_t read = 0;
  ipc::DataPipeResult result = body_.ReadData(buffer, &read);
  if (result == ipc::DataPipeResult::kShouldWait) {
    if (body_watcher_->IsArmed() || body_watcher_->Arm()) return;
    result = ipc::DataPipeResult::kFailed;
  }
  if (result != ipc::DataPipeResult::kOk || read == 0) {
    body_done_ = true;
    body_watcher_.reset();
    body_.reset();
    return MaybeFinish();
  }
  bytes_received_ += read;
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  if (!GetWrapper(isolate).ToLocal(&wrapper)) return;
  waiting_for_resume_ = true;
  const uint64_t id = start_id_;
  base::WeakPtr<ScriptUrlLoader> weak = weak_factory_.GetWeakPtr();
  if (HasListeners(isolate, wrapper, kDownloadProgressEvent)) {
    if (!weak || start_id_ != id || !loading()) return;
    Emit(kDownloadProgressEvent, static_cast<double>(bytes_received_));
    if (!weak || start_id_ != id || !loading()) return;
  }
  // Nobody to take the chunk: it is dropped, and like an unanswered one it
  // holds the body back (a listener added later does not get it either).
  if (!HasListeners(isolate, wrapper, kDataEvent)) return;
  if (!weak || start_id_ != id || !loading()) return;
  v8::Local<v8::Object> chunk;
  if (!node::Buffer::Copy(isolate, reinterpret_cast<const char*>(buffer.data()), read)
           .ToLocal(&chunk))
    return;
  // The resume function works once, and only for this start's body.
  v8::Local<v8::Function> resume = NativeCallbackToFunction(
      isolate,
      base::BindRepeating(
          [](base::WeakPtr<ScriptUrlLoader> self, uint64_t id, platform::binding::ScriptArguments*) {
            if (self) self->Resume(id);
          },
          weak, id),
      /*one_time=*/true);
  Emit(kDataEvent, v8::Local<v8::Value>(chunk), v8::Local<v8::Value>(resume));
}

void ScriptUrlLoader::Resume(uint64_t start_id) {
  if (start_id != start_id_ || !waiting_for_resume_ || !loading()) return;
  waiting_for_resume_ = false;
  // The listener that resumed is still running: the next chunk comes after
  // it returns. Resumed from the pipe's own wake-up, the watch is armed
  // again there (the pipe stays registered for a large body's many
  // chunks); otherwise the pipe is read from a task of its own, which
  // costs no wake-up when the data is there already.
  if (in_watch_callback_ && body_watcher_) {
    if (!body_watcher_->IsArmed() && !body_watcher_->Arm()) {
      body_done_ = true;
      body_watcher_.reset();
      body_.reset();
      MaybeFinish();
    }
    return;
  }
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](base::WeakPtr<ScriptUrlLoader> self, uint64_t id) {
        if (self && self->start_id_ == id) self->ReadBody();
      },
      weak_factory_.GetWeakPtr(), start_id_));
}

void ScriptUrlLoader::OnReceiveRedirect(net::RedirectInfo redirect_info,
                                        net::URLResponseHead head) {
  if (!loading()) return;
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  v8::HandleScope scope(isolate);
  const uint64_t id = start_id_;
  base::WeakPtr<ScriptUrlLoader> weak = weak_factory_.GetWeakPtr();
  // The chain holds the first URL and every redirect's: a loop between
  // the network and an application's scheme (each redirect a new start)
  // ends as the network's own loops do.
  if (redirect_chain_.size() > kRedirectLimit) {
    completion_ = net::URLLoaderCompletionStatus();
    completion_->error_code = net::ERR_TOO_MANY_REDIRECTS;
    return End();
  }
  redirect_chain_.push_back(redirect_info.new_url);
  v8::Local<v8::Value> headers = ResponseHeadersToV8(isolate, head.headers.get());
  Emit(kRedirectEvent, RedirectInfoToV8(isolate, redirect_info), headers);
  if (!weak || start_id_ != id || !loading()) return;
  const bool network_follows =
      IsNetworkScheme(redirect_info.new_url) && IsNetworkScheme(request_.url);
  // The stored request is updated as a followed redirect is (the body
  // dropped when the method changes), so that a later start is right.
  net::UpdateRequestForRedirect(redirect_info, {}, net::HttpRequestHeaders(),
                                net::HttpRequestHeaders(), &request_);
  if (network_follows) {
    loader_->FollowRedirect({}, net::HttpRequestHeaders(), net::HttpRequestHeaders(), std::nullopt);
    return;
  }
  // Another factory serves the new URL: the request starts again there,
  // its chain kept.
  Start();
}

bool ScriptUrlLoader::DispatchAuthRequired(uint64_t request_id, const net::AuthChallengeInfo& info,
                                           net::NetworkObserver::AuthCallback callback) {
  auto it = request_id == 0 ? LoadingRequests().end() : LoadingRequests().find(request_id);
  if (it == LoadingRequests().end()) return false;
  it->second->OnAuthRequired(info, std::move(callback));
  return true;
}

void ScriptUrlLoader::OnAuthRequired(const net::AuthChallengeInfo& info,
                                     net::NetworkObserver::AuthCallback callback) {
  auto answer = std::make_shared<AuthAnswer>(std::move(callback));
  if (!loading()) return;  // Answered without credentials as `answer` goes.
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  if (!GetWrapper(isolate).ToLocal(&wrapper)) return;
  // Nobody to ask: the challenge's answer is the response, now.
  if (!HasListeners(isolate, wrapper, kLoginEvent)) return;
  v8::Local<v8::Function> reply = NativeCallbackToFunction(
      isolate,
      base::BindRepeating(
          [](std::shared_ptr<AuthAnswer> answer, platform::binding::ScriptArguments* args) {
            if (!answer->callback) return;
            v8::Isolate* isolate = args->isolate();
            std::optional<net::AuthCredentials> credentials;
            const v8::FunctionCallbackInfo<v8::Value>& info = args->info();
            if (info.Length() >= 2 && info[0]->IsString() && info[1]->IsString()) {
              v8::String::Value user(isolate, info[0]), password(isolate, info[1]);
              credentials = net::AuthCredentials{
                  std::u16string(reinterpret_cast<const char16_t*>(*user), user.length()),
                  std::u16string(reinterpret_cast<const char16_t*>(*password), password.length())};
            }
            std::move(answer->callback).Run(std::move(credentials));
          },
          answer),
      /*one_time=*/true);
  Emit(kLoginEvent, AuthChallengeToV8(isolate, info), v8::Local<v8::Value>(reply));
}

void ScriptUrlLoader::OnUploadProgress(int64_t current_position, int64_t total_size,
                                       base::OnceClosure ack) {
  if (loading()) {
    Emit(kUploadProgressEvent, static_cast<double>(current_position),
         static_cast<double>(total_size));
  }
  std::move(ack).Run();
}

void ScriptUrlLoader::OnComplete(net::URLLoaderCompletionStatus status) {
  if (!loading()) return;
  completion_ = std::move(status);
  MaybeFinish();
}

void ScriptUrlLoader::OnClientDisconnected() {
  if (!loading() || completion_) return;
  completion_ = net::URLLoaderCompletionStatus();
  completion_->error_code = net::ERR_FAILED;
  // Whatever of the body is left still reaches script.
  MaybeFinish();
}

void ScriptUrlLoader::MaybeFinish() {
  if (!loading() || !completion_) return;
  // A failure ends the load at once; success waits for the body's end.
  const int error = completion_->error_code;
  if (error == net::OK && !body_done_) return;
  End();
}

void ScriptUrlLoader::End() {
  const int error = completion_ ? completion_->error_code : net::ERR_FAILED;
  body_watcher_.reset();
  body_.reset();
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  v8::HandleScope scope(isolate);
  // Keep the wrapper (and so this object) alive through the emit, then
  // release the pins: the object may be collected once script drops it.
  v8::Local<v8::Object> keep;
  if (!self_pin_.IsEmpty()) keep = self_pin_.Get(isolate);
  // The pipes close after the emit, like the loop's hold below: a listener
  // that starts the next request sends it ahead of these closes, so the
  // service takes it up first instead of waking for the closes alone.
  // The request no longer counts as loading during the emit.
  platform::ipc::Remote<net::URLLoader> loader = std::move(loader_);
  NetRequestHost::SharedFactory factory = std::move(factory_);
  v8::Global<v8::Object> self_pin = std::move(self_pin_);
  v8::Global<v8::Object> upload_pin = std::move(upload_pin_);
  base::WeakPtr<ScriptUrlLoader> weak = weak_factory_.GetWeakPtr();
  if (error == net::OK)
    Emit(kCompleteEvent);
  else
    Emit(kErrorEvent, net::ErrorToString(error));
  if (!weak) return;
  client_receiver_.reset();
  ReleaseLoop();
}

}  // namespace brivanel
