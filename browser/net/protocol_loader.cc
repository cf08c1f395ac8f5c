#include "browser/net/protocol_loader.h"

#include <algorithm>
#include <optional>

#include <v8.h>

#include "browser/net/protocol_names.h"
#include "browser/net/stream_body_loader.h"
#include "common/archive/vesk_file_loader.h"
#include "platform/base/file_path.h"
#include "platform/base/file_util.h"
#include "platform/base/url.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/base/time.h"
#include "platform/ipc/data_pipe_producer.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/url_loader_interfaces.h"
#include "platform/net/http_util.h"
#include "platform/net/net_errors.h"

namespace brivanel {

namespace base = platform::base;
namespace ipc = platform::ipc;
namespace net = platform::net;

// ---- LoaderConnection -------------------------------------------------------------

void LoaderConnection::FollowRedirect(std::vector<std::string> removed,
                                      net::HttpRequestHeaders modified) {
  if (!connected_ || !follow_) return;
  FollowRedirectCallback follow = std::move(follow_);
  on_disconnect_ = {};
  std::move(follow).Run(std::move(removed), std::move(modified));
}

void LoaderConnection::Disconnect() {
  if (!connected_) return;
  connected_ = false;
  follow_ = {};
  if (base::OnceClosure on_disconnect = std::move(on_disconnect_)) std::move(on_disconnect).Run();
}

void LoaderConnection::SetReceiver(FollowRedirectCallback follow, base::OnceClosure on_disconnect) {
  follow_ = std::move(follow);
  on_disconnect_ = std::move(on_disconnect);
}

void LoaderConnection::ClearReceiver() {
  follow_ = {};
  on_disconnect_ = {};
}

void CompleteWithStatus(ProtocolLoaderClient* client, int error) {
  client->OnComplete(net::URLLoaderCompletionStatus(error));
}

namespace {

struct RequestState {
  net::ResourceRequest request;
  std::shared_ptr<LoaderConnection> loader;
  std::shared_ptr<ProtocolLoaderClient> client;
  // Where a redirected request goes again: this same factory.
  std::shared_ptr<ProtocolLoaderFactory> reissue;
  HandlerKind kind;
};

v8::Local<v8::String> Key(v8::Isolate* isolate, std::string_view key) {
  return v8::String::NewFromUtf8(isolate, key.data(), v8::NewStringType::kNormal,
                                 static_cast<int>(key.size()))
      .ToLocalChecked();
}

std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  v8::String::Utf8Value text(isolate, value);
  return *text ? std::string(*text, text.length()) : std::string();
}

// The answer read as a dictionary: an object that is not a function; every
// lookup in anything else finds nothing.
class AnswerDictionary {
 public:
  AnswerDictionary(v8::Isolate* isolate, v8::Local<v8::Value> value) : isolate_(isolate) {
    if (!value.IsEmpty() && value->IsObject() && !value->IsFunction())
      object_ = value.As<v8::Object>();
  }
  bool has_object() const { return !object_.IsEmpty(); }
  v8::Local<v8::Object> object() const { return object_; }

  bool Has(std::string_view key) const {
    if (!has_object()) return false;
    v8::Local<v8::Context> context = isolate_->GetCurrentContext();
    return object_->Has(context, Key(isolate_, key)).FromMaybe(false);
  }
  v8::Local<v8::Value> Get(std::string_view key) const {
    if (!has_object()) return {};
    v8::Local<v8::Context> context = isolate_->GetCurrentContext();
    v8::Local<v8::Value> value;
    if (!object_->Get(context, Key(isolate_, key)).ToLocal(&value)) return {};
    return value;
  }
  std::optional<int32_t> GetInt(std::string_view key) const {
    v8::Local<v8::Value> value = Get(key);
    if (value.IsEmpty() || !value->IsInt32()) return std::nullopt;
    return value.As<v8::Int32>()->Value();
  }
  std::optional<std::string> GetString(std::string_view key) const {
    v8::Local<v8::Value> value = Get(key);
    if (value.IsEmpty() || !value->IsString()) return std::nullopt;
    return ToUtf8(isolate_, value);
  }

 private:
  v8::Isolate* isolate_;
  v8::Local<v8::Object> object_;
};

std::string BufferBytes(v8::Local<v8::Value> value) {
  v8::Local<v8::ArrayBufferView> view = value.As<v8::ArrayBufferView>();
  std::string bytes(view->ByteLength(), '\0');
  if (!bytes.empty()) view->CopyContents(bytes.data(), bytes.size());
  return bytes;
}

// ---- The memory body -----------------------------------------------------------------

// One in-memory body on its way into the pipe; deletes itself when written.
class DataBodyWriter {
 public:
  static void Start(std::shared_ptr<ProtocolLoaderClient> client, net::URLResponseHead head,
                    std::string body) {
    head.headers->AddHeader(kProtocolResponseHeaderName, kProtocolResponseHeaderValue);
    std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe();
    if (!pipe) return CompleteWithStatus(client.get(), net::ERR_INSUFFICIENT_RESOURCES);
    client->OnReceiveResponse(std::move(head), std::move(pipe->consumer));
    auto* writer = new DataBodyWriter(std::move(client), std::move(body),
                                      std::move(pipe->producer));
    writer->producer_->Write(std::make_unique<ipc::StringDataSource>(writer->body_),
                             base::BindOnce(&DataBodyWriter::OnWritten, writer));
  }

 private:
  DataBodyWriter(std::shared_ptr<ProtocolLoaderClient> client, std::string body,
                 ipc::DataPipeProducerHandle producer)
      : client_(std::move(client)),
        body_(std::make_shared<const std::string>(std::move(body))),
        producer_(std::make_unique<ipc::DataPipeProducer>(std::move(producer))) {}

  static void OnWritten(DataBodyWriter* writer, ipc::DataPipeResult result) {
    // The pipe end closes with the producer, before the completion is sent.
    writer->producer_.reset();
    net::URLLoaderCompletionStatus status;
    if (result == ipc::DataPipeResult::kOk) {
      status.encoded_data_length = status.encoded_body_length = status.decoded_body_length =
          static_cast<int64_t>(writer->body_->size());
    } else {
      status.error_code = net::ERR_FAILED;
    }
    status.completion_time = base::TimeTicks::Now();
    std::shared_ptr<ProtocolLoaderClient> client = std::move(writer->client_);
    // Not under the producer's own call.
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        base::BindOnce([](DataBodyWriter* w) { delete w; }, writer));
    client->OnComplete(status);
  }

  std::shared_ptr<ProtocolLoaderClient> client_;
  std::shared_ptr<const std::string> body_;
  std::unique_ptr<ipc::DataPipeProducer> producer_;
};

// ---- The file body ---------------------------------------------------------------------

// A file answer served by the archive file loader, as a file: URL load of
// that path would be: entries inside archives, the request's Range, the
// MIME type from the extension when the answer names none, its errors.
// Stands between that loader's pipe ends and the protocol's client; owns
// itself until the load completes or the page drops it.
class FileBodyBridge : public net::URLLoaderClient {
 public:
  static void Start(const RequestState& state, net::URLResponseHead head,
                    const std::string& path_text) {
    ProtocolLoaderClient* client = state.client.get();
    if (path_text.empty()) return CompleteWithStatus(client, net::ERR_FILE_NOT_FOUND);
    base::FilePath path(path_text);
    if (!path.IsAbsolute()) {
      base::FilePath current;
      if (!base::GetCurrentDirectory(&current))
        return CompleteWithStatus(client, net::ERR_FILE_NOT_FOUND);
      path = current.Append(path);
    }
    base::Url url = base::FilePathToFileUrl(path);
    if (!url.is_valid()) return CompleteWithStatus(client, net::ERR_FILE_NOT_FOUND);

    auto [client_remote, client_receiver] = ipc::CreateInterfacePipe<net::URLLoaderClient>();
    auto [loader_remote, loader_receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
    if (!client_remote || !loader_remote)
      return CompleteWithStatus(client, net::ERR_INSUFFICIENT_RESOURCES);
    auto* bridge = new FileBodyBridge(state.client, state.loader, std::move(head));
    if (!bridge->receiver_.Bind(std::move(client_receiver))) {
      delete bridge;
      return CompleteWithStatus(client, net::ERR_INSUFFICIENT_RESOURCES);
    }
    bridge->loader_remote_ = std::move(loader_remote);
    bridge->receiver_.set_disconnect_handler(
        base::BindOnce(&FileBodyBridge::OnLoaderGone, base::Unretained(bridge)));
    state.loader->SetReceiver({}, base::BindOnce(&FileBodyBridge::OnPageGone,
                                                 base::Unretained(bridge)));

    net::ResourceRequest request;
    request.url = url;
    request.method = state.request.method;
    request.headers = state.request.headers;
    std::shared_ptr<net::HttpResponseHeaders> headers = bridge->answer_head_.headers;
    headers->AddHeader(kProtocolResponseHeaderName, kProtocolResponseHeaderValue);
    StartVeskFileLoader(std::move(request), std::move(loader_receiver), std::move(client_remote),
                        std::move(headers));
  }

  void OnReceiveResponse(net::URLResponseHead head, ipc::DataPipeConsumerHandle body) override {
    // A type the answer named stands; otherwise the file loader's, from
    // the extension or the bytes.
    if (answer_named_type_) {
      head.mime_type = answer_head_.mime_type;
      head.charset = answer_head_.charset;
    }
    if (client_) client_->OnReceiveResponse(std::move(head), std::move(body));
  }
  void OnReceiveRedirect(net::RedirectInfo, net::URLResponseHead) override {}
  void OnComplete(net::URLLoaderCompletionStatus status) override { Finish(status); }

 private:
  FileBodyBridge(std::shared_ptr<ProtocolLoaderClient> client,
                 std::shared_ptr<LoaderConnection> loader, net::URLResponseHead head)
      : client_(std::move(client)),
        loader_(std::move(loader)),
        answer_head_(std::move(head)),
        answer_named_type_(answer_head_.headers->HasHeader(kContentTypeHeader)),
        receiver_(this) {}

  // The file loader went away without completing.
  void OnLoaderGone() { Finish(net::URLLoaderCompletionStatus(net::ERR_FAILED)); }

  // The page dropped the load: dropping both pipe ends stops the reads.
  void OnPageGone() {
    client_.reset();
    Finish(net::URLLoaderCompletionStatus(net::ERR_ABORTED));
  }

  void Finish(net::URLLoaderCompletionStatus status) {
    if (finished_) return;
    finished_ = true;
    receiver_.reset();
    loader_remote_ = net::PendingRemote<net::URLLoader>();
    if (loader_->connected()) loader_->ClearReceiver();
    std::shared_ptr<ProtocolLoaderClient> client = std::move(client_);
    // Not under the pipe's own call.
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        base::BindOnce([](FileBodyBridge* b) { delete b; }, this));
    if (client) client->OnComplete(status);
  }

  std::shared_ptr<ProtocolLoaderClient> client_;
  std::shared_ptr<LoaderConnection> loader_;
  net::URLResponseHead answer_head_;
  const bool answer_named_type_;
  ipc::Receiver<net::URLLoaderClient> receiver_;
  net::PendingRemote<net::URLLoader> loader_remote_;
  bool finished_ = false;
};

// ---- The head --------------------------------------------------------------------------

// Reads the head's fields from the answer; false when the answer's status
// or headers cannot make a valid response.
bool BuildHead(v8::Isolate* isolate, const AnswerDictionary& dict, net::URLResponseHead* head) {
  head->mime_type = std::string(kDefaultAnswerMimeType);
  head->charset = std::string(kDefaultAnswerCharset);
  if (!dict.has_object()) {
    head->headers = net::HttpResponseHeaders::Create("HTTP/1.1 200 OK");
    return true;
  }
  int status = dict.GetInt(kAnswerStatusCodeKey).value_or(200);
  // A status line with any other code is no HTTP response a page can read.
  if (status < 100 || status > 599) return false;
  std::string line = "HTTP/1.1 " + std::to_string(status);
  if (std::string_view reason = net::GetStatusText(status); !reason.empty())
    line += " " + std::string(reason);
  head->headers = net::HttpResponseHeaders::Create(line);
  if (std::optional<std::string> charset = dict.GetString(kAnswerCharsetKey))
    head->charset = *charset;
  std::optional<std::string> mime_type = dict.GetString(kAnswerMimeTypeKey);
  if (mime_type) head->mime_type = *mime_type;

  bool saw_content_type = false;
  v8::Local<v8::Value> headers = dict.Get(kAnswerHeadersKey);
  if (!headers.IsEmpty() && headers->IsObject() && !headers->IsFunction() &&
      !headers->IsArray()) {
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Object> object = headers.As<v8::Object>();
    v8::Local<v8::Array> names;
    if (!object->GetOwnPropertyNames(context).ToLocal(&names)) return false;
    std::vector<std::pair<std::string, v8::Local<v8::Value>>> entries;
    for (uint32_t i = 0; i < names->Length(); ++i) {
      v8::Local<v8::Value> name;
      v8::Local<v8::Value> value;
      if (!names->Get(context, i).ToLocal(&name) || !object->Get(context, name).ToLocal(&value))
        return false;
      entries.emplace_back(ToUtf8(isolate, name), value);
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, value] : entries) {
      std::vector<std::string> values;
      if (value->IsString()) {
        values.push_back(ToUtf8(isolate, value));
      } else if (value->IsArray()) {
        v8::Local<v8::Array> list = value.As<v8::Array>();
        for (uint32_t i = 0; i < list->Length(); ++i) {
          v8::Local<v8::Value> item;
          if (list->Get(context, i).ToLocal(&item) && item->IsString())
            values.push_back(ToUtf8(isolate, item));
        }
      } else {
        continue;
      }
      // A name that is no token, or a value with CR, LF or NUL, would
      // forge header lines: the answer is refused.
      if (!net::IsValidHeaderName(name)) return false;
      for (const std::string& text : values) {
        if (!net::IsValidHeaderValue(text)) return false;
        head->headers->AddHeader(name, text);
      }
      std::string lower = base::ToLowerASCII(name);
      if (lower == "content-type") {
        saw_content_type = true;
        std::string type;
        std::string charset;
        head->headers->GetMimeTypeAndCharset(&type, &charset);
        head->mime_type = type;
        head->charset = charset;
      } else if (lower == "content-length" && value->IsString()) {
        // A length that does not parse whole is unknown.
        head->content_length = net::ParseNonNegativeInt64(values.front()).value_or(-1);
      }
    }
  }
  if (mime_type && !saw_content_type) {
    if (!net::IsValidHeaderValue(head->mime_type)) return false;
    head->headers->AddHeader(kContentTypeHeader, head->mime_type);
  }
  return true;
}

bool IsStream(const AnswerDictionary& dict) {
  v8::Local<v8::Value> on = dict.Get(kStreamSubscribeMethod);
  v8::Local<v8::Value> off = dict.Get(kStreamUnsubscribeMethod);
  return !on.IsEmpty() && on->IsFunction() && !off.IsEmpty() && off->IsFunction();
}

void EmptyBody(std::shared_ptr<ProtocolLoaderClient> client, net::URLResponseHead head) {
  std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe();
  if (!pipe) return CompleteWithStatus(client.get(), net::ERR_INSUFFICIENT_RESOURCES);
  client->OnReceiveResponse(std::move(head), std::move(pipe->consumer));
  pipe->producer.reset();
  net::URLLoaderCompletionStatus status;
  status.completion_time = base::TimeTicks::Now();
  client->OnComplete(status);
}

// A stream answer: the data field, or the answer itself.
void StartStream(v8::Isolate* isolate, RequestState& state, net::URLResponseHead head,
                 const AnswerDictionary& dict) {
  if (dict.Has(kAnswerDataKey)) {
    v8::Local<v8::Value> data = dict.Get(kAnswerDataKey);
    if (data.IsEmpty() || data->IsNullOrUndefined())
      return EmptyBody(std::move(state.client), std::move(head));
    if (!data->IsObject()) return CompleteWithStatus(state.client.get(), net::ERR_FAILED);
    AnswerDictionary stream(isolate, data);
    if (!IsStream(stream)) return CompleteWithStatus(state.client.get(), net::ERR_FAILED);
    return StreamBodyLoader::Start(isolate, stream.object(), std::move(head), state.loader,
                                   std::move(state.client));
  }
  if (!dict.has_object() || !IsStream(dict))
    return CompleteWithStatus(state.client.get(), net::ERR_FAILED);
  StreamBodyLoader::Start(isolate, dict.object(), std::move(head), state.loader,
                          std::move(state.client));
}

void FollowProtocolRedirect(std::shared_ptr<RequestState> state, net::RedirectInfo info,
                            std::vector<std::string> removed, net::HttpRequestHeaders modified) {
  // Only a redirect within the scheme comes back to this handler; any
  // other is the caller's to restart with that scheme's loader.
  if (info.new_url.scheme() != state->request.url.scheme())
    return CompleteWithStatus(state->client.get(), net::ERR_UNSAFE_REDIRECT);
  net::UpdateRequestForRedirect(info, removed, modified, net::HttpRequestHeaders(),
                                &state->request);
  state->reissue->CreateLoaderAndStart(std::move(state->request), std::move(state->loader),
                                       std::move(state->client));
}

void StartRequest(std::shared_ptr<RequestState> state, ProtocolAnswer answer) {
  ProtocolLoaderClient* client = state->client.get();
  if (!state->loader->connected()) return;
  if (answer.handler_threw) return CompleteWithStatus(client, net::ERR_FAILED);
  if (!answer.has_value) return CompleteWithStatus(client, net::ERR_NOT_IMPLEMENTED);
  v8::Isolate* isolate = answer.isolate;
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Value> value = answer.value.Get(isolate);
  AnswerDictionary dict(isolate, value);

  if (std::optional<int32_t> error = dict.GetInt(kAnswerErrorKey)) {
    // Only a failure ends the load here; 0 is no error, and a positive
    // code is none a page could read.
    if (*error < 0) return CompleteWithStatus(client, *error);
    if (*error > 0) return CompleteWithStatus(client, net::ERR_FAILED);
  }

  net::URLResponseHead head;
  if (!BuildHead(isolate, dict, &head)) return CompleteWithStatus(client, net::ERR_FAILED);

  std::string location;
  if (head.headers->IsRedirect(&location)) {
    base::Url target = state->request.url.Resolve(location);
    if (!target.is_valid()) return CompleteWithStatus(client, net::ERR_INVALID_REDIRECT);
    const net::ResourceRequest& request = state->request;
    auto policy = request.resource_type == net::ResourceType::kMainFrame
                      ? net::RedirectInfo::FirstPartyUrlPolicy::kUpdateUrlOnRedirect
                      : net::RedirectInfo::FirstPartyUrlPolicy::kNeverChangeUrl;
    std::optional<std::string> referrer_policy =
        head.headers->GetNormalizedHeader("Referrer-Policy");
    net::RedirectInfo info = net::RedirectInfo::Compute(
        request.method, request.url, request.site_for_cookies, policy, request.referrer_policy,
        request.referrer, head.headers->response_code(), target,
        referrer_policy ? std::optional<std::string_view>(*referrer_policy) : std::nullopt,
        false, true);
    std::shared_ptr<LoaderConnection> loader = state->loader;
    loader->SetReceiver(base::BindOnce(&FollowProtocolRedirect, state, info), {});
    client->OnReceiveRedirect(info, head);
    return;
  }

  bool is_buffer = value->IsArrayBufferView();
  switch (state->kind) {
    case HandlerKind::kBuffer: {
      if (!dict.has_object()) return CompleteWithStatus(client, net::ERR_NOT_IMPLEMENTED);
      if (is_buffer) return DataBodyWriter::Start(state->client, std::move(head), BufferBytes(value));
      v8::Local<v8::Value> data = dict.Get(kAnswerDataKey);
      if (!data.IsEmpty() && data->IsArrayBufferView())
        return DataBodyWriter::Start(state->client, std::move(head), BufferBytes(data));
      return CompleteWithStatus(client, net::ERR_FAILED);
    }
    case HandlerKind::kString: {
      if (value->IsString())
        return DataBodyWriter::Start(state->client, std::move(head), ToUtf8(isolate, value));
      if (std::optional<std::string> data = dict.GetString(kAnswerDataKey))
        return DataBodyWriter::Start(state->client, std::move(head), std::move(*data));
      return CompleteWithStatus(client, net::ERR_FAILED);
    }
    case HandlerKind::kFile: {
      if (value->IsString() || value->IsNull())
        return FileBodyBridge::Start(*state, std::move(head),
                                     value->IsString() ? ToUtf8(isolate, value) : std::string());
      if (std::optional<std::string> path = dict.GetString(kAnswerPathKey))
        return FileBodyBridge::Start(*state, std::move(head), *path);
      return CompleteWithStatus(client, net::ERR_FAILED);
    }
    case HandlerKind::kHttp: {
      if (!dict.has_object()) return CompleteWithStatus(client, net::ERR_NOT_IMPLEMENTED);
      std::optional<std::string> url = dict.GetString(kAnswerUrlKey);
      if (!url || !base::Url(*url).is_valid()) return CompleteWithStatus(client, net::ERR_FAILED);
      // The HTTP body comes with the network stack.
      return CompleteWithStatus(client, net::ERR_NOT_IMPLEMENTED);
    }
    case HandlerKind::kStream:
      if (!dict.has_object()) return CompleteWithStatus(client, net::ERR_NOT_IMPLEMENTED);
      return StartStream(isolate, *state, std::move(head), dict);
    case HandlerKind::kFreeForm: {
      bool from_field = dict.Has(kAnswerDataKey);
      v8::Local<v8::Value> data = from_field ? dict.Get(kAnswerDataKey) : value;
      if (data.IsEmpty()) return CompleteWithStatus(client, net::ERR_FAILED);
      if (data->IsArrayBufferView())
        return DataBodyWriter::Start(state->client, std::move(head), BufferBytes(data));
      if (data->IsString())
        return DataBodyWriter::Start(state->client, std::move(head), ToUtf8(isolate, data));
      if (data->IsNullOrUndefined()) return EmptyBody(state->client, std::move(head));
      if (data->IsObject() && IsStream(AnswerDictionary(isolate, data))) {
        if (data->IsFunction()) return CompleteWithStatus(client, net::ERR_FAILED);
        return StartStream(isolate, *state, std::move(head), dict);
      }
      if (dict.GetString(kAnswerUrlKey)) return CompleteWithStatus(client, net::ERR_NOT_IMPLEMENTED);
      if (std::optional<std::string> path = dict.GetString(kAnswerPathKey))
        return FileBodyBridge::Start(*state, std::move(head), *path);
      return CompleteWithStatus(client, net::ERR_FAILED);
    }
  }
  CompleteWithStatus(client, net::ERR_FAILED);
}

}  // namespace

std::shared_ptr<ProtocolLoaderFactory> ProtocolLoaderFactory::Create(HandlerKind kind,
                                                                     ProtocolHandler handler) {
  return std::shared_ptr<ProtocolLoaderFactory>(new ProtocolLoaderFactory(kind, std::move(handler)));
}

ProtocolLoaderFactory::ProtocolLoaderFactory(HandlerKind kind, ProtocolHandler handler)
    : kind_(kind), handler_(std::move(handler)) {}

void ProtocolLoaderFactory::CreateLoaderAndStart(net::ResourceRequest request,
                                                 std::shared_ptr<LoaderConnection> loader,
                                                 std::shared_ptr<ProtocolLoaderClient> client) {
  loader->ClearReceiver();
  auto state = std::make_shared<RequestState>();
  state->request = std::move(request);
  state->loader = std::move(loader);
  state->client = std::move(client);
  state->reissue = shared_from_this();
  state->kind = kind_;
  handler_.Run(state->request, base::BindOnce(&StartRequest, state));
}

}  // namespace brivanel
