/*
 * Turns what a protocol handler answers into the URL load a page expects. CreateLoaderAndStart and
 * StartIntercepted both park the page's unbound pipe ends in a shared RequestState and run the
 * handler, whose reply arrives in StartRequest. That function deals with failures and error codes,
 * builds the response head, branches off redirects and then picks a body by handler kind. A body
 * path moves the pipe ends out of the state, so a request can be given to one path only. The
 * writer, bridge and redirect loader defined here own themselves while they run and are deleted
 * from a posted task.
 */
#include "browser/net/protocol_loader.h"

#include <algorithm>
#include <optional>

#include <v8.h>

#include "browser/api/session/session.h"
#include "browser/net/browser_loader_factory.h"
#include "browser/net/forwarding_url_loader.h"
#include "browser/net/protocol_names.h"
#include "browser/net/session_network_setup.h"
#include "browser/session_context.h"
#include "common/bindings/value_converter.h"
#include "browser/net/stream_body_loader.h"
#include "common/archive/vesk_file_loader.h"
#include "platform/base/file_path.h"
#include "platform/base/file_util.h"
#include "platform/base/url.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/base/time.h"
#include "platform/base/weak_ptr.h"
#include "platform/ipc/data_pipe_producer.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/url_loader_interfaces.h"
#include "platform/net/http_util.h"
#include "platform/net/net_errors.h"

namespace brivanel {

namespace base = platform::base;
namespace ipc = platform::ipc;
namespace net = platform::net;

namespace {

using net::PendingReceiver;
using net::PendingRemote;

// What one request needs once the handler answers: the page's two pipe
// ends, still unbound, and where a redirected request starts again.
struct RequestState {
  // Moved out by whichever path answers the request; what is left in the state afterwards must not
  // be used as a live pipe.
  PendingReceiver<net::URLLoader> loader;
  int32_t request_id = 0;
  uint32_t options = 0;
  net::ResourceRequest request;
  PendingRemote<net::URLLoaderClient> client;
  // A clone of the factory that made the request: the same handler.
  PendingRemote<net::URLLoaderFactory> reissue;
  // `reissue` serves every scheme (it routes them), not only this one.
  bool reissue_routes_schemes = false;
  // Decides which shapes of answer StartRequest accepts.
  HandlerKind kind = HandlerKind::kBuffer;
};

// Ends a load with only a network error code.
void CompleteWithStatus(RequestState& state, int error) {
  // Takes the client end out of the state, so a caller has to return right after this and start no
  // body.
  net::CompleteWithError(std::move(state.client), error);
}

template <typename T>
void DeleteSoon(T* object) {
  // The callers are reached from inside a call made by one of the object's own members, a pipe or
  // the producer. That call has to return before the member is destroyed, so the delete waits for
  // a later task on the same sequence.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      base::BindOnce([](T* object) { delete object; }, object));
}

v8::Local<v8::String> Key(v8::Isolate* isolate, std::string_view key) {
  // For the fixed key names only: ToLocalChecked ends the process when the string cannot be made,
  // so text supplied by the application must not come through here.
  return v8::String::NewFromUtf8(isolate, key.data(), v8::NewStringType::kNormal,
                                 static_cast<int>(key.size()))
      .ToLocalChecked();
}

std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  // The conversion can fail, for instance when an object's toString throws, and the result is then
  // empty. Passing the length keeps NUL characters inside the text.
  v8::String::Utf8Value text(isolate, value);
  return *text ? std::string(*text, text.length()) : std::string();
}

// The answer read as a dictionary: an object that is not a function; every
// lookup in anything else finds nothing.
class AnswerDictionary {
 public:
  AnswerDictionary(v8::Isolate* isolate, v8::Local<v8::Value> value) : isolate_(isolate) {
    // Arrays and buffer views are objects too and pass this test, so a bare buffer answer has
    // has_object() true. A string answer does not, and its fields all read as missing.
    if (!value.IsEmpty() && value->IsObject() && !value->IsFunction())
      object_ = value.As<v8::Object>();
  }
  bool has_object() const { return !object_.IsEmpty(); }
  v8::Local<v8::Object> object() const { return object_; }

  bool Has(std::string_view key) const {
    if (!has_object()) return false;
    v8::Local<v8::Context> context = isolate_->GetCurrentContext();
    // Separates a field that is present but null from one that is missing, which the stream and
    // free-form answers treat differently. Inherited properties count; a lookup that throws counts
    // as missing.
    return object_->Has(context, Key(isolate_, key)).FromMaybe(false);
  }
  v8::Local<v8::Value> Get(std::string_view key) const {
    if (!has_object()) return {};
    v8::Local<v8::Context> context = isolate_->GetCurrentContext();
    v8::Local<v8::Value> value;
    // Empty means that there is no object or that the lookup threw, while a missing field gives
    // undefined. Callers that care have to test for both.
    if (!object_->Get(context, Key(isolate_, key)).ToLocal(&value)) return {};
    return value;
  }
  std::optional<int32_t> GetInt(std::string_view key) const {
    v8::Local<v8::Value> value = Get(key);
    // No coercion is done: 404 is read, while 404.5 or the text "404" counts as no value.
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
  // The caller must have checked IsArrayBufferView, because the cast does not. Just the view's own
  // window is copied, so a 4-byte view on a 16-byte buffer gives 4 bytes. The copy also keeps the
  // body as it was if the script writes to the buffer later.
  v8::Local<v8::ArrayBufferView> view = value.As<v8::ArrayBufferView>();
  std::string bytes(view->ByteLength(), '\0');
  if (!bytes.empty()) view->CopyContents(bytes.data(), bytes.size());
  return bytes;
}

// ---- The memory body -----------------------------------------------------------------

// One in-memory body on its way into the pipe; deletes itself when written.
// The page's loader end stays open until then.
class DataBodyWriter {
 public:
  static void Start(RequestState& state, net::URLResponseHead head, std::string body) {
    head.headers->AddHeader(kProtocolResponseHeaderName, kProtocolResponseHeaderValue);
    // The pipe is made while the client end is still in the state, so that a failure can be
    // reported through it.
    std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe();
    if (!pipe) return CompleteWithStatus(state, net::ERR_INSUFFICIENT_RESOURCES);
    ipc::Remote<net::URLLoaderClient> client(std::move(state.client));
    if (!client.is_bound()) return;
    // The page gets the reading end before the writing starts; a body larger than the pipe can
    // hold could not be written to its end without a reader.
    client->OnReceiveResponse(std::move(head), std::move(pipe->consumer));
    auto* writer = new DataBodyWriter(std::move(client), std::move(state.loader), std::move(body),
                                      std::move(pipe->producer));
    // The source shares body_ by reference count. The raw pointer holds because the writer is
    // deleted nowhere but in the task that OnWritten posts.
    writer->producer_->Write(std::make_unique<ipc::StringDataSource>(writer->body_),
                             base::BindOnce(&DataBodyWriter::OnWritten, writer));
  }

 private:
  DataBodyWriter(ipc::Remote<net::URLLoaderClient> client, PendingReceiver<net::URLLoader> loader,
                 std::string body, ipc::DataPipeProducerHandle producer)
      : client_(std::move(client)),
        loader_(std::move(loader)),
        body_(std::make_shared<const std::string>(std::move(body))),
        producer_(std::make_unique<ipc::DataPipeProducer>(std::move(producer))) {}

  static void OnWritten(DataBodyWriter* writer, ipc::DataPipeResult result) {
    // The pipe end closes with the producer, before the completion is sent.
    writer->producer_.reset();
    // Nothing is encoded on the way, so a 5-byte body reports 5 for all three lengths. After a
    // failed write they keep their defaults and only the error code is set.
    net::URLLoaderCompletionStatus status;
    if (result == ipc::DataPipeResult::kOk) {
      status.encoded_data_length = status.encoded_body_length = status.decoded_body_length =
          static_cast<int64_t>(writer->body_->size());
    } else {
      status.error_code = net::ERR_FAILED;
    }
    status.completion_time = base::TimeTicks::Now();
    writer->client_->OnComplete(status);
    // Not under the producer's own call.
    DeleteSoon(writer);
  }

  ipc::Remote<net::URLLoaderClient> client_;
  // Held and never bound: the writer keeps the page's end open but answers no calls on it.
  PendingReceiver<net::URLLoader> loader_;
  std::shared_ptr<const std::string> body_;
  std::unique_ptr<ipc::DataPipeProducer> producer_;
};

// ---- The file body ---------------------------------------------------------------------

// A file answer served by the archive file loader, as a file: URL load of
// that path would be: entries inside archives, the request's Range, the
// MIME type from the extension when the answer names none, its errors.
// Stands between that loader and the page; owns itself until the load
// completes or the page drops it.
class FileBodyBridge : public net::URLLoaderClient, public net::URLLoader {
 public:
  static void Start(RequestState& state, net::URLResponseHead head,
                    const std::string& path_text) {
    // A null file answer arrives here as an empty path and so ends as a file not found.
    if (path_text.empty()) return CompleteWithStatus(state, net::ERR_FILE_NOT_FOUND);
    base::FilePath path(path_text);
    // A file URL needs an absolute path, so a relative one is resolved against the process's
    // current directory: "out/a.html" with /app as that directory becomes /app/out/a.html.
    if (!path.IsAbsolute()) {
      base::FilePath current;
      if (!base::GetCurrentDirectory(&current))
        return CompleteWithStatus(state, net::ERR_FILE_NOT_FOUND);
      path = current.Append(path);
    }
    base::Url url = base::FilePathToFileUrl(path);
    if (!url.is_valid()) return CompleteWithStatus(state, net::ERR_FILE_NOT_FOUND);

    // Two fresh pipes set the bridge in the middle: the file loader reports to file_client_ and is
    // controlled through file_loader_, while the page keeps the ends it already had.
    auto [client_remote, client_receiver] = ipc::CreateInterfacePipe<net::URLLoaderClient>();
    auto [loader_remote, loader_receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
    if (!client_remote || !loader_remote)
      return CompleteWithStatus(state, net::ERR_INSUFFICIENT_RESOURCES);
    auto* bridge = new FileBodyBridge(std::move(head));
    if (!bridge->file_client_.Bind(std::move(client_receiver)) ||
        !bridge->page_client_.Bind(std::move(state.client))) {
      // Nothing has been started and no disconnect handler is set yet, so the bridge can be
      // deleted here directly.
      delete bridge;
      return;
    }
    bridge->file_loader_.Bind(std::move(loader_remote));
    bridge->file_client_.set_disconnect_handler(
        base::BindOnce(&FileBodyBridge::OnFileLoaderGone, base::Unretained(bridge)));
    // A page loader end that cannot be bound does not stop the load. The bridge then just gets no
    // notice over this pipe when the page drops it.
    if (bridge->page_loader_.Bind(std::move(state.loader))) {
      bridge->page_loader_.set_disconnect_handler(
          base::BindOnce(&FileBodyBridge::OnPageGone, base::Unretained(bridge)));
    }

    net::ResourceRequest request;
    request.url = url;
    // The page's own method and headers go along, which is how its Range reaches the file loader.
    request.method = state.request.method;
    request.headers = state.request.headers;
    std::shared_ptr<net::HttpResponseHeaders> headers = bridge->answer_head_.headers;
    // The marker header goes in before the headers are handed over, because OnReceiveResponse adds
    // none on the way back.
    headers->AddHeader(kProtocolResponseHeaderName, kProtocolResponseHeaderValue);
    StartVeskFileLoader(std::move(request), std::move(loader_receiver), std::move(client_remote),
                        std::move(headers));
  }

  // URLLoaderClient, from the file loader:
  void OnReceiveResponse(net::URLResponseHead head, ipc::DataPipeConsumerHandle body) override {
    // A type the answer named stands; otherwise the file loader's, from
    // the extension or the bytes.
    if (answer_named_type_) {
      head.mime_type = answer_head_.mime_type;
      head.charset = answer_head_.charset;
    }
    if (page_client_.is_bound()) page_client_->OnReceiveResponse(std::move(head), std::move(body));
  }
  void OnReceiveRedirect(net::RedirectInfo, net::URLResponseHead) override {}
  void OnComplete(net::URLLoaderCompletionStatus status) override { Finish(status); }

  // URLLoader, from the page: a file body never redirects.
  void FollowRedirect(std::vector<std::string>, net::HttpRequestHeaders, net::HttpRequestHeaders,
                      std::optional<base::Url>) override {}

 private:
  // answer_named_type_ is computed from answer_head_, so the head must stay declared before it.
  // BuildHead writes the answer's MIME-type field into a Content-Type header as well, so one
  // header test covers both ways of naming a type.
  explicit FileBodyBridge(net::URLResponseHead head)
      : answer_head_(std::move(head)),
        answer_named_type_(answer_head_.headers->HasHeader(kContentTypeHeader)) {}

  // The file loader went away without completing.
  void OnFileLoaderGone() { Finish(net::URLLoaderCompletionStatus(net::ERR_FAILED)); }

  // The page dropped the load: dropping the file loader's pipes stops the
  // reads.
  void OnPageGone() {
    // Reset first, so that Finish has no page left to report the abort to.
    page_client_.reset();
    Finish(net::URLLoaderCompletionStatus(net::ERR_ABORTED));
  }

  void Finish(net::URLLoaderCompletionStatus status) {
    // Completion, a lost file loader and a page that leaves can follow one another before the
    // posted delete runs. The first one decides the status; later ones must neither complete again
    // nor post a second delete.
    if (finished_) return;
    finished_ = true;
    if (page_client_.is_bound()) page_client_->OnComplete(status);
    // Not under the pipe's own call.
    DeleteSoon(this);
  }

  net::URLResponseHead answer_head_;
  const bool answer_named_type_;
  ipc::Receiver<net::URLLoaderClient> file_client_{this};
  ipc::Remote<net::URLLoader> file_loader_;
  ipc::Receiver<net::URLLoader> page_loader_{this};
  ipc::Remote<net::URLLoaderClient> page_client_;
  bool finished_ = false;
};

// ---- The head --------------------------------------------------------------------------

// Reads the head's fields from the answer; false when the answer's status
// or headers cannot make a valid response.
bool BuildHead(v8::Isolate* isolate, const AnswerDictionary& dict, net::URLResponseHead* head) {
  // These defaults stand for a bare string answer, which has no fields, and for an object that
  // names no type. In both cases the type is given in the head's fields alone, with no
  // Content-Type header added.
  head->mime_type = std::string(kDefaultAnswerMimeType);
  head->charset = std::string(kDefaultAnswerCharset);
  if (!dict.has_object()) {
    head->headers = net::HttpResponseHeaders::Create("HTTP/1.1 200 OK");
    return true;
  }
  // A status that is missing or is not a whole number counts as 200.
  int status = dict.GetInt(kAnswerStatusCodeKey).value_or(200);
  // A status line with any other code is no HTTP response a page can read.
  if (status < 100 || status > 599) return false;
  // The reason phrase is added when the status has one: 404 gives "HTTP/1.1 404 Not Found".
  std::string line = "HTTP/1.1 " + std::to_string(status);
  if (std::string_view reason = net::GetStatusText(status); !reason.empty())
    line += " " + std::string(reason);
  head->headers = net::HttpResponseHeaders::Create(line);
  if (std::optional<std::string> charset = dict.GetString(kAnswerCharsetKey))
    head->charset = *charset;
  std::optional<std::string> mime_type = dict.GetString(kAnswerMimeTypeKey);
  if (mime_type) head->mime_type = *mime_type;

  // A Content-Type among the headers beats the answer's MIME-type and charset fields, because the
  // loop below overwrites what they set.
  bool saw_content_type = false;
  v8::Local<v8::Value> headers = dict.Get(kAnswerHeadersKey);
  if (!headers.IsEmpty() && headers->IsObject() && !headers->IsFunction() &&
      !headers->IsArray()) {
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Object> object = headers.As<v8::Object>();
    v8::Local<v8::Array> names;
    // A property that throws while being read fails the whole head, so a response with part of its
    // headers is not sent.
    if (!object->GetOwnPropertyNames(context).ToLocal(&names)) return false;
    std::vector<std::pair<std::string, v8::Local<v8::Value>>> entries;
    for (uint32_t i = 0; i < names->Length(); ++i) {
      v8::Local<v8::Value> name;
      v8::Local<v8::Value> value;
      if (!names->Get(context, i).ToLocal(&name) || !object->Get(context, name).ToLocal(&value))
        return false;
      entries.emplace_back(ToUtf8(isolate, name), value);
    }
    // Sorting by name makes the order of the header lines independent of the order in which the
    // script set them. The comparison is by bytes, so upper-case names come before lower-case
    // ones.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, value] : entries) {
      // A string gives one header line and an array one line for each string in it; other items
      // are skipped, so ["a=1", 5, "b=2"] gives two lines. A value of any other type drops the
      // header.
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
      // Checked one by one as they are added; a bad value after good ones still refuses the whole
      // answer, since the caller discards the head on false.
      for (const std::string& text : values) {
        if (!net::IsValidHeaderValue(text)) return false;
        head->headers->AddHeader(name, text);
      }
      // Names are compared without regard to case. A Content-Length is taken into the head only
      // when given as a string: "12" becomes 12 and "12x" becomes -1.
      std::string lower = base::ToLowerASCII(name);
      if (lower == "content-type") {
        saw_content_type = true;
        std::string type;
        std::string charset;
        // Read back from the parsed headers: "text/html; charset=utf-8" gives the type text/html
        // and the charset utf-8. Both fields are replaced together, so a charset from the answer's
        // own field does not survive beside a header that names another.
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
    // This text has not been through the loop's checks, so it is tested here before it becomes a
    // header line.
    if (!net::IsValidHeaderValue(head->mime_type)) return false;
    head->headers->AddHeader(kContentTypeHeader, head->mime_type);
  }
  return true;
}

bool IsStream(const AnswerDictionary& dict) {
  // A stream is recognised by its shape, not its class: both the subscribe and the unsubscribe
  // method must be functions. Inherited methods count, so ordinary stream instances pass.
  v8::Local<v8::Value> on = dict.Get(kStreamSubscribeMethod);
  v8::Local<v8::Value> off = dict.Get(kStreamUnsubscribeMethod);
  return !on.IsEmpty() && on->IsFunction() && !off.IsEmpty() && off->IsFunction();
}

void EmptyBody(RequestState& state, net::URLResponseHead head) {
  std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe();
  if (!pipe) return CompleteWithStatus(state, net::ERR_INSUFFICIENT_RESOURCES);
  ipc::Remote<net::URLLoaderClient> client(std::move(state.client));
  if (!client.is_bound()) return;
  client->OnReceiveResponse(std::move(head), std::move(pipe->consumer));
  // The page is given a pipe even though there are no bytes. Closing the writing end marks the end
  // of the data and, as in DataBodyWriter, comes before the completion.
  pipe->producer.reset();
  net::URLLoaderCompletionStatus status;
  status.completion_time = base::TimeTicks::Now();
  client->OnComplete(status);
}

// A stream answer: the data field, or the answer itself.
void StartStream(v8::Isolate* isolate, RequestState& state, net::URLResponseHead head,
                 const AnswerDictionary& dict) {
  // A data field that is present decides alone: null or undefined means an empty body, and
  // anything else that is no stream fails the load, even if the answer itself has the stream
  // methods. Without the field, the answer must be the stream.
  if (dict.Has(kAnswerDataKey)) {
    v8::Local<v8::Value> data = dict.Get(kAnswerDataKey);
    if (data.IsEmpty() || data->IsNullOrUndefined()) return EmptyBody(state, std::move(head));
    if (!data->IsObject()) return CompleteWithStatus(state, net::ERR_FAILED);
    AnswerDictionary stream(isolate, data);
    if (!IsStream(stream)) return CompleteWithStatus(state, net::ERR_FAILED);
    return StreamBodyLoader::Start(isolate, stream.object(), std::move(head),
                                   std::move(state.loader), std::move(state.client));
  }
  if (!dict.has_object() || !IsStream(dict)) return CompleteWithStatus(state, net::ERR_FAILED);
  StreamBodyLoader::Start(isolate, dict.object(), std::move(head), std::move(state.loader),
                          std::move(state.client));
}

// Stands in for a request whose answer was a redirect until the page
// follows it (the request goes to the same handler again) or drops it.
class ProtocolRedirectLoader : public net::URLLoader {
 public:
  static void Start(RequestState& state, net::RedirectInfo info, net::URLResponseHead head) {
    ipc::Remote<net::URLLoaderClient> client(std::move(state.client));
    if (!client.is_bound()) return;
    // The page hears of the redirect first. The client end is then unbound again, because a
    // request that is started anew needs it as a pending end.
    client->OnReceiveRedirect(info, std::move(head));
    auto* self = new ProtocolRedirectLoader(state, std::move(info), client.Unbind());
    if (!self->loader_.Bind(std::move(state.loader)) || !self->reissue_.Bind(std::move(state.reissue))) {
      delete self;
      return;
    }
    self->loader_.set_disconnect_handler(
        base::BindOnce(&ProtocolRedirectLoader::OnPageGone, base::Unretained(self)));
    self->reissue_.set_disconnect_handler(
        base::BindOnce(&ProtocolRedirectLoader::OnFactoryGone, base::Unretained(self)));
  }

  void FollowRedirect(std::vector<std::string> removed, net::HttpRequestHeaders modified,
                      net::HttpRequestHeaders modified_cors_exempt,
                      std::optional<base::Url>) override {
    // Only the first call counts. The flag is not cleared, because following hands the pipes away.
    if (following_) return;
    following_ = true;
    // The pipe is handed on from a task of its own, not from inside its
    // own call.
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
        &ProtocolRedirectLoader::Follow, weak_factory_.GetWeakPtr(), std::move(removed),
        std::move(modified), std::move(modified_cors_exempt)));
  }

 private:
  ProtocolRedirectLoader(RequestState& state, net::RedirectInfo info,
                         PendingRemote<net::URLLoaderClient> client)
      : info_(std::move(info)),
        request_id_(state.request_id),
        options_(state.options),
        reissue_routes_schemes_(state.reissue_routes_schemes),
        request_(std::move(state.request)),
        client_(std::move(client)) {}

  void Follow(std::vector<std::string> removed, net::HttpRequestHeaders modified,
              net::HttpRequestHeaders modified_cors_exempt) {
    // Only a redirect within the scheme comes back to this handler; any
    // other is the caller's to start with that scheme's factory.
    if (!reissue_routes_schemes_ && info_.new_url.scheme() != request_.url.scheme()) {
      net::CompleteWithError(std::move(client_), net::ERR_UNSAFE_REDIRECT);
      return End();
    }
    // Has to come after the scheme comparison, which needs the old URL: this writes the redirect's
    // result and the page's header changes into the stored request.
    net::UpdateRequestForRedirect(info_, removed, modified, modified_cors_exempt, &request_);
    // The page's own pipes are passed on with the same request id and options, so across any
    // number of redirects the page deals with one load.
    PendingReceiver<net::URLLoader> loader = loader_.Unbind();
    if (!loader) {
      net::CompleteWithError(std::move(client_), net::ERR_FAILED);
      return End();
    }
    reissue_->CreateLoaderAndStart(std::move(loader), request_id_, options_, std::move(request_),
                                   std::move(client_));
    End();
  }

  // The page dropped the redirect: nothing is sent.
  void OnPageGone() { End(); }
  void OnFactoryGone() {
    net::CompleteWithError(std::move(client_), net::ERR_FAILED);
    End();
  }
  void End() {
    weak_factory_.InvalidateWeakPtrs();
    DeleteSoon(this);
  }

  net::RedirectInfo info_;
  ipc::Receiver<net::URLLoader> loader_{this};
  int32_t request_id_;
  uint32_t options_;
  bool reissue_routes_schemes_;
  net::ResourceRequest request_;
  PendingRemote<net::URLLoaderClient> client_;
  ipc::Remote<net::URLLoaderFactory> reissue_;
  bool following_ = false;
  base::WeakPtrFactory<ProtocolRedirectLoader> weak_factory_{this};
};

// An answer that names another request: made in the chosen session and
// relayed to the page by a forwarding loader, redirects and all.
void StartHttpBody(RequestState& state, v8::Isolate* isolate, const AnswerDictionary& dict,
                   const std::string& url) {
  // The outgoing request starts from the page's headers. The method falls back to the page's when
  // the answer names none, but the referrer is taken from the answer alone and is left unset if it
  // does not parse.
  net::ResourceRequest request;
  request.headers = state.request.headers;
  request.cors_exempt_headers = state.request.cors_exempt_headers;
  request.url = base::Url(url);
  if (std::optional<std::string> referrer = dict.GetString(kAnswerReferrerKey)) {
    base::Url referrer_url(*referrer);
    if (referrer_url.is_valid()) request.referrer = referrer_url;
  }
  request.method = dict.GetString(kAnswerMethodKey).value_or(state.request.method);
  base::Value::Dict upload;
  // For GET and HEAD the upload field is not even read. An upload that does not convert is
  // replaced by an empty dictionary, so no half-converted data is sent, and the request still goes
  // out.
  if (request.method != "GET" && request.method != "HEAD") {
    v8::Local<v8::Value> value = dict.Get(kAnswerUploadDataKey);
    if (!value.IsEmpty() && !value->IsNullOrUndefined() &&
        !V8ToBaseDictionary(isolate, value, &upload))
      upload = base::Value::Dict();
  }
  // The default session, the answer's session object, or for null a new
  // in-memory session of the request's own, gone when the request ends.
  SessionContext* context = nullptr;
  bool transient = false;
  // Null and a missing field are different requests: null asks for the transient session, while a
  // missing field or a value that is no session object leads to the default one.
  v8::Local<v8::Value> session = dict.Get(kAnswerSessionKey);
  if (!session.IsEmpty() && session->IsNull()) {
    context = SessionContext::CreateTransient();
    transient = true;
  } else if (Session* object = Session::FromScriptValue(isolate, session)) {
    context = object->context();
  }
  if (!context) context = SessionContext::FromPartition(std::string(), /*in_memory=*/false);
  SessionNetworkSetup* setup = GetSessionNetworkSetup(context);
  // As the browser's own load: the session's hooks see it.
  PendingRemote<net::URLLoaderFactory> factory =
      setup ? WrapAsBrowserFactory(context, setup->backend()->CreateUrlLoaderFactory())
            : PendingRemote<net::URLLoaderFactory>();
  // A transient session has to outlive the load that uses it, so its destruction travels to the
  // forwarding loader as the end callback. When no load can be started, it is run below instead.
  base::OnceClosure end = transient ? base::BindOnce(&SessionContext::DestroyTransient, context)
                                    : base::OnceClosure();
  if (!factory.is_valid()) {
    // No network behind the session yet.
    CompleteWithStatus(state, net::ERR_NOT_IMPLEMENTED);
    if (end) std::move(end).Run();
    return;
  }
  ForwardingUrlLoader::Create(std::move(factory), std::move(request), std::move(state.loader),
                              std::move(state.client), std::move(upload), std::move(end));
}

void StartRequest(std::shared_ptr<RequestState> state, ProtocolAnswer answer) {
  RequestState& client = *state;
  // The two outcomes get different codes, so a handler that threw can be told from one that gave
  // no value.
  if (answer.handler_threw) return CompleteWithStatus(client, net::ERR_FAILED);
  if (!answer.has_value) return CompleteWithStatus(client, net::ERR_NOT_IMPLEMENTED);
  v8::Isolate* isolate = answer.isolate;
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Value> value = answer.value.Get(isolate);
  AnswerDictionary dict(isolate, value);

  // Read before anything else in the answer, so an error wins over a body or headers given beside
  // it: -3 ends the load with -3, 7 ends it with ERR_FAILED, and 0 goes on.
  if (std::optional<int32_t> error = dict.GetInt(kAnswerErrorKey)) {
    // Only a failure ends the load here; 0 is no error, and a positive
    // code is none a page could read.
    if (*error < 0) return CompleteWithStatus(client, *error);
    if (*error > 0) return CompleteWithStatus(client, net::ERR_FAILED);
  }

  net::URLResponseHead head;
  if (!BuildHead(isolate, dict, &head)) return CompleteWithStatus(client, net::ERR_FAILED);

  std::string location;
  // Applies to all handler kinds and comes before the body is looked at, so a body sent along with
  // a redirect is ignored.
  if (head.headers->IsRedirect(&location)) {
    base::Url target = state->request.url.Resolve(location);
    if (!target.is_valid()) return CompleteWithStatus(client, net::ERR_INVALID_REDIRECT);
    const net::ResourceRequest& request = state->request;
    // When the main frame moves, the first party moves with it; a load of any other type keeps the
    // first party it was started with.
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
    return ProtocolRedirectLoader::Start(*state, std::move(info), std::move(head));
  }

  bool is_buffer = value->IsArrayBufferView();
  // A kind accepts just its own shapes, and a wrong one fails with ERR_FAILED. Where an object is
  // required, for buffers, HTTP and streams, an answer that is none gets ERR_NOT_IMPLEMENTED
  // instead.
  switch (state->kind) {
    case HandlerKind::kBuffer: {
      // A bare buffer passes this test as well, being an object itself.
      if (!dict.has_object()) return CompleteWithStatus(client, net::ERR_NOT_IMPLEMENTED);
      if (is_buffer) return DataBodyWriter::Start(*state, std::move(head), BufferBytes(value));
      v8::Local<v8::Value> data = dict.Get(kAnswerDataKey);
      if (!data.IsEmpty() && data->IsArrayBufferView())
        return DataBodyWriter::Start(*state, std::move(head), BufferBytes(data));
      return CompleteWithStatus(client, net::ERR_FAILED);
    }
    case HandlerKind::kString: {
      // A bare string has no fields, so it goes out with the default head. To set a status or
      // headers, the handler has to answer an object with the text in its data field.
      if (value->IsString())
        return DataBodyWriter::Start(*state, std::move(head), ToUtf8(isolate, value));
      if (std::optional<std::string> data = dict.GetString(kAnswerDataKey))
        return DataBodyWriter::Start(*state, std::move(head), std::move(*data));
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
      // The head built above is not passed on: what the page sees comes from the forwarded
      // request. It was still checked, so an invalid status or header in the answer has already
      // ended the load.
      return StartHttpBody(client, isolate, dict, *url);
    }
    case HandlerKind::kStream:
      if (!dict.has_object()) return CompleteWithStatus(client, net::ERR_NOT_IMPLEMENTED);
      return StartStream(isolate, *state, std::move(head), dict);
    case HandlerKind::kFreeForm: {
      // The shapes are tried in a fixed order: bytes, text, nothing, stream, then the URL and the
      // path field. A null data field gives an empty body although a path stands beside it,
      // whereas a data field holding the number 5 matches no body shape and falls through to the
      // path.
      bool from_field = dict.Has(kAnswerDataKey);
      v8::Local<v8::Value> data = from_field ? dict.Get(kAnswerDataKey) : value;
      if (data.IsEmpty()) return CompleteWithStatus(client, net::ERR_FAILED);
      if (data->IsArrayBufferView())
        return DataBodyWriter::Start(*state, std::move(head), BufferBytes(data));
      if (data->IsString())
        return DataBodyWriter::Start(*state, std::move(head), ToUtf8(isolate, data));
      if (data->IsNullOrUndefined()) return EmptyBody(*state, std::move(head));
      if (data->IsObject() && IsStream(AnswerDictionary(isolate, data))) {
        if (data->IsFunction()) return CompleteWithStatus(client, net::ERR_FAILED);
        // The whole answer is passed, not the stream found here, because StartStream looks for the
        // data field itself.
        return StartStream(isolate, *state, std::move(head), dict);
      }
      if (std::optional<std::string> url = dict.GetString(kAnswerUrlKey))
        return StartHttpBody(client, isolate, dict, *url);
      if (std::optional<std::string> path = dict.GetString(kAnswerPathKey))
        return FileBodyBridge::Start(*state, std::move(head), *path);
      return CompleteWithStatus(client, net::ERR_FAILED);
    }
  }
  // The cases above all return, so just a kind without a case gets here; the page is then still
  // told that its load has ended.
  CompleteWithStatus(client, net::ERR_FAILED);
}

}  // namespace

PendingRemote<net::URLLoaderFactory> ProtocolLoaderFactory::Create(HandlerKind kind,
                                                                  ProtocolHandler handler) {
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
  // An empty remote tells the caller that no pipe could be made; the handler is then dropped
  // without having run.
  if (!remote) return {};
  new ProtocolLoaderFactory(std::move(receiver), kind, std::move(handler));
  return std::move(remote);
}

ProtocolLoaderFactory::ProtocolLoaderFactory(PendingReceiver<net::URLLoaderFactory> receiver,
                                             HandlerKind kind, ProtocolHandler handler)
    : SelfDeletingURLLoaderFactory(std::move(receiver)),
      kind_(kind),
      handler_(std::move(handler)) {}

void ProtocolLoaderFactory::CreateLoaderAndStart(PendingReceiver<net::URLLoader> loader,
                                                 int32_t request_id, uint32_t options,
                                                 net::ResourceRequest request,
                                                 PendingRemote<net::URLLoaderClient> client) {
  auto state = std::make_shared<RequestState>();
  // Made before anything moves into the state, so that on failure the client is still at hand to
  // receive the error.
  auto [reissue, reissue_receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
  if (!reissue) return net::CompleteWithError(std::move(client), net::ERR_INSUFFICIENT_RESOURCES);
  // The clone gives a later redirect its own connection to this factory, whatever the caller does
  // with the one it used.
  Clone(std::move(reissue_receiver));
  state->loader = std::move(loader);
  state->request_id = request_id;
  state->options = options;
  state->request = std::move(request);
  state->client = std::move(client);
  state->reissue = std::move(reissue);
  state->kind = kind_;
  // The handler holds its own reference: this factory may go before it
  // answers.
  ProtocolHandler handler = handler_;
  // Once this method returns, the callback holds the state. If it is destroyed without being run,
  // the page's pipe ends are destroyed with it.
  handler.Run(state->request, base::BindOnce(&StartRequest, state));
}

void ProtocolLoaderFactory::StartIntercepted(HandlerKind kind, const ProtocolHandler& handler,
                                             PendingReceiver<net::URLLoader> loader,
                                             int32_t request_id, uint32_t options,
                                             net::ResourceRequest request,
                                             PendingRemote<net::URLLoaderClient> client,
                                             PendingRemote<net::URLLoaderFactory> reissue) {
  // Follows the same path as CreateLoaderAndStart, but with no factory object behind it: the
  // caller supplies the handler and the factory for redirects.
  auto state = std::make_shared<RequestState>();
  state->loader = std::move(loader);
  state->request_id = request_id;
  state->options = options;
  state->request = std::move(request);
  state->client = std::move(client);
  state->reissue = std::move(reissue);
  // The caller's `reissue` must therefore accept a URL of any scheme, because the redirect loader
  // skips its scheme check on the strength of this flag.
  state->reissue_routes_schemes = true;
  state->kind = kind;
  // A copy: the handler's function may be replaced while it runs.
  ProtocolHandler run = handler;
  run.Run(state->request, base::BindOnce(&StartRequest, state));
}

}  // namespace brivanel
