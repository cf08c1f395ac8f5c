// Sub-resource loads of a document: one URL loader per request on the
// frame's factory, the body read whole from its pipe.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/base/environment.h"
#include "platform/base/task_runner.h"
#include "platform/base/url.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/renderer/document_engine_internal.h"
#include "platform/content/renderer/document_engine_names.h"
#include "platform/ipc/data_pipe.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/net_errors.h"
#include "platform/net/resource_request.h"
#include "platform/net/resource_request_body.h"
#include "platform/net/url_loader_interfaces.h"

namespace platform::content::engine_internal {
namespace {

// The options of every page load: none, or in builds with test hooks what
// the test asked this renderer to claim.
uint32_t PageLoadOptions() {
#if BRIVANEL_TEST_HOOKS
  // Read once per process: a later change of the variable is not seen.
  static const uint32_t options = [] {
    std::optional<std::string> value = base::GetEnvVar(kRendererLoadOptionsEnvVar);
    // Base 0 lets the prefix choose the radix: "0x10" gives 16, "010" gives 8, and text that is no
    // number gives 0.
    return value ? static_cast<uint32_t>(std::strtoul(value->c_str(), nullptr, 0)) : 0u;
  }();
  return options;
#else
  return 0;
#endif
}

// The least room a read of the body pipe gets.
constexpr size_t kMinimumRead = 64 * 1024;
// A declared length is only a hint (a server may claim any): the memory
// set aside up front for it stops here, the rest grows as bytes come.
constexpr size_t kMaximumReserve = 64 * 1024 * 1024;

// One load from request to result. Start() hands the factory one end of two pipes; the response,
// the body bytes and the completion then arrive as separate tasks, and the last two may come in
// either order. MaybeFinish() joins them, and Finish() is the one place that runs `done_`. Since
// the callbacks may destroy the load, code that goes on after one must first check a weak pointer.
class Load : public PendingLoad, public net::URLLoaderClient {
 public:
  Load(std::function<void(LoadResult)> done) : receiver_(this), done_(std::move(done)), weak_factory_(this) {}
  // The watcher's callback holds a raw pointer to this load, so it must be stopped before the
  // members go.
  ~Load() override { watcher_.Cancel(); }

  void Start(net::URLLoaderFactory* factory, LoadRequest request) {
    base::Url url(request.url);
    // Failures found here go through FailSoon(), so `done` does not run before the caller has its
    // handle.
    if (!factory || !url.is_valid()) return FailSoon(net::ERR_FAILED);
    auto [client, client_receiver] = ipc::CreateInterfacePipe<net::URLLoaderClient>();
    auto [loader, loader_receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
    if (!client.is_valid() || !loader.is_valid() || !receiver_.Bind(std::move(client_receiver)))
      return FailSoon(net::ERR_INSUFFICIENT_RESOURCES);
    loader_.Bind(std::move(loader));
    // A loader that completed may close its end before the body was read:
    // the body pipe still holds the rest. Only a close before completion
    // fails the load.
    receiver_.set_disconnect_handler(base::BindOnce(
        [](base::WeakPtr<Load> self) {
          if (self && !self->completed_) self->Finish(net::ERR_FAILED);
        },
        weak_factory_.GetWeakPtr()));
    net::ResourceRequest resource;
    resource.method = request.method;
    resource.url = url;
    resource.resource_type = net::ResourceType::kSubResource;
    for (const auto& [name, value] : request.headers) resource.headers.SetHeader(name, value);
    // Decided by the flag and not by the string, so a request with an empty body still carries
    // one.
    if (request.has_body) resource.request_body = net::ResourceRequestBody::CreateFromBytes(request.body);
    // Any other string, "no-cors" and the empty one included, leaves the request's default mode;
    // the credentials below work the same way.
    if (request.mode == "cors") resource.mode = net::RequestMode::kCors;
    if (request.mode == "same-origin") resource.mode = net::RequestMode::kSameOrigin;
    if (request.credentials == "omit") resource.credentials_mode = net::CredentialsMode::kOmit;
    if (request.credentials == "same-origin")
      resource.credentials_mode = net::CredentialsMode::kSameOrigin;
    // An empty or unparsable initiator leaves the field unset.
    if (base::Url initiator(request.initiator); initiator.is_valid())
      resource.request_initiator = std::move(initiator);
    // Comes last: the receiver is bound and its disconnect handler set before the factory can
    // answer.
    factory->CreateLoaderAndStart(std::move(loader_receiver), 0, PageLoadOptions(),
                                  std::move(resource), std::move(client));
  }

  void OnReceiveResponse(net::URLResponseHead head, ipc::DataPipeConsumerHandle body) override {
    // A response without headers counts as 200 "OK".
    result_.status = 200;
    if (head.headers) {
      result_.status = head.headers->response_code();
      result_.status_text = head.headers->GetStatusText();
      for (const auto& line : head.headers->lines()) result_.headers.emplace_back(line.name, line.value);
    } else {
      result_.status_text = "OK";
    }
    // The type found for the response is added only where the headers name none, so script sees a
    // single one: "text/html" with charset "utf-8" becomes "text/html;charset=utf-8".
    if (!head.mime_type.empty() && (!head.headers || !head.headers->HasHeader("content-type"))) {
      std::string type = head.mime_type;
      if (!head.charset.empty()) type += ";charset=" + head.charset;
      result_.headers.emplace_back("content-type", type);
    }
    if (on_head_) {
      base::WeakPtr<Load> self = weak_factory_.GetWeakPtr();
      on_head_(result_);
      // The head callback destroyed the load: no member may be touched from here on, and the
      // unread pipe closes with the parameter.
      if (!self) return;
    } else if (head.content_length > 0)
      result_.body.Reserve(std::min<size_t>(static_cast<size_t>(head.content_length), kMaximumReserve));
    body_ = std::move(body);
    // Without a pipe there is nothing to read, so the body counts as ended and only the completion
    // is awaited.
    if (!body_.is_valid()) {
      body_ended_ = true;
      return MaybeFinish();
    }
    watcher_.Watch(body_, ipc::kSignalReadable,
                   base::BindRepeating([](Load* self, ipc::DataPipeResult, ipc::HandleSignalsState) {
                     self->ReadBody();
                   }, base::Unretained(this)));
    // Arming is by hand: the read loops arm the watcher again each time the pipe runs dry, or no
    // further bytes would be noticed.
    watcher_.Arm();
  }

  void OnReceiveRedirect(net::RedirectInfo, net::URLResponseHead) override {
    // Redirects are followed by the loader on our behalf.
    loader_->FollowRedirect({}, {}, {}, std::nullopt);
  }

  void OnComplete(net::URLLoaderCompletionStatus status) override {
    completion_ = status.error_code;
    result_.cors_error_reason = std::move(status.cors_error_reason);
    // Set before MaybeFinish(), which does nothing without it; it also tells the disconnect
    // handler that a closed pipe is no longer a failure.
    completed_ = true;
    MaybeFinish();
  }

 private:
  // Drains the pipe until it has to wait or ends. With no length declared, room grows from 0 to 64
  // KiB, then 128 KiB once that is full, then 256 KiB: each step asks for as much again as is
  // already held, but at least 64 KiB.
  void ReadBody() {
    if (on_data_) return StreamBody();
    for (;;) {
      // Straight into the body's own memory: doubling, so a body of
      // unknown length is moved a few times at most.
      if (result_.body.Room().size() < kMinimumRead &&
          !result_.body.Reserve(std::max(kMinimumRead, result_.body.size()))) {
        watcher_.Cancel();
        body_.reset();
        return Finish(net::ERR_INSUFFICIENT_RESOURCES);
      }
      size_t read = 0;
      ipc::DataPipeResult r = body_.ReadData(result_.body.Room(), &read);
      if (r == ipc::DataPipeResult::kOk) {
        result_.body.Commit(read);
        continue;
      }
      if (r == ipc::DataPipeResult::kShouldWait) {
        watcher_.Arm();
        return;
      }
      // Any result other than data or waiting ends the body; whether the load succeeded is decided
      // by the completion code.
      watcher_.Cancel();
      body_.reset();
      body_ended_ = true;
      return MaybeFinish();
    }
  }

  // Each piece to `on_data_` as it is read; nothing is kept.
  void StreamBody() {
    // Taken before the loop, because `on_data_` may destroy the load and `self` is then the only
    // thing left to ask.
    base::WeakPtr<Load> self = weak_factory_.GetWeakPtr();
    uint8_t buffer[16 * 1024];
    for (;;) {
      size_t read = 0;
      ipc::DataPipeResult r =
          body_.ReadData(std::span<uint8_t>(buffer, sizeof(buffer)), &read);
      if (r == ipc::DataPipeResult::kOk) {
        // The view points into the stack buffer, which the next read overwrites, so the receiver
        // must copy what it wants to keep.
        if (read) on_data_(std::string_view(reinterpret_cast<const char*>(buffer), read));
        if (!self) return;
        continue;
      }
      if (r == ipc::DataPipeResult::kShouldWait) {
        watcher_.Arm();
        return;
      }
      watcher_.Cancel();
      body_.reset();
      body_ended_ = true;
      return MaybeFinish();
    }
  }

  // Called from both sides, by the completion and by the end of the body. If OnComplete(0) comes
  // while bytes are still in the pipe, nothing happens until the reader sets `body_ended_` and
  // calls again. An error code does not wait for the body.
  void MaybeFinish() {
    if (!completed_) return;
    if (completion_ != 0) return Finish(completion_);
    if (body_ended_) Finish(0);
  }

  // The weak pointer drops the posted failure if the handle is destroyed first, which is how a
  // cancelled load stays silent.
  void FailSoon(int error) {
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, base::BindOnce([](base::WeakPtr<Load> self, int e) { if (self) self->Finish(e); },
                                  weak_factory_.GetWeakPtr(), error));
  }

  void Finish(int error) {
    // Several paths can end a load, such as a failed allocation followed by a late completion; the
    // first one wins and `done_` runs once.
    if (finished_) return;
    finished_ = true;
    watcher_.Cancel();
    LoadResult result = std::move(result_);
    result.error = error;
    // A failed load passes on no partial body, though a status and headers already received stay
    // in the result. Pieces already streamed are not taken back.
    if (error != 0) result.body.clear();
    // The callback may destroy this load.
    auto done = std::move(done_);
    done(std::move(result));
  }

  ipc::Receiver<net::URLLoaderClient> receiver_;
  ipc::Remote<net::URLLoader> loader_;
  std::function<void(LoadResult)> done_;
 public:
  // Set for a streaming load.
  std::function<void(LoadResult&)> on_head_;
  // Its presence also selects StreamBody() over collecting the body.
  std::function<void(std::string_view)> on_data_;

 private:
  LoadResult result_;
  ipc::DataPipeConsumerHandle body_;
  ipc::HandleWatcher watcher_;
  bool body_ended_ = false;
  bool completed_ = false;
  bool finished_ = false;
  int completion_ = 0;
  // Declared last, so it is destroyed first and weak pointers are void before the other members
  // go.
  base::WeakPtrFactory<Load> weak_factory_;
};

}  // namespace

// The source is left empty, so only one of the two destructors frees the block.
LoadBody::LoadBody(LoadBody&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

LoadBody& LoadBody::operator=(LoadBody&& other) noexcept {
  // Without this check a self-move would free the block and then keep the pointer to it.
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

LoadBody::~LoadBody() { std::free(data_); }

void LoadBody::clear() {
  std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

// Grows to exactly what is asked: with size 100 and capacity 120, asking for 50 gives capacity
// 150. Doubling is up to the caller. On failure the old block and its bytes stay as they were. The
// memory must come from the malloc family, since it is released with std::free.
bool LoadBody::Reserve(size_t bytes) {
  if (capacity_ - size_ >= bytes) return true;
  // Keeps the sum below from wrapping to a small allocation.
  if (bytes > SIZE_MAX - size_) return false;
  void* grown = std::realloc(data_, size_ + bytes);
  if (!grown) return false;
  data_ = static_cast<char*>(grown);
  capacity_ = size_ + bytes;
  return true;
}

void LoadBody::Append(std::string_view bytes) {
  // Returning early for an empty view keeps null pointers away from memcpy.
  if (bytes.empty() || !Reserve(bytes.size())) return;
  memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

void* LoadBody::Release() {
  void* data = data_;
  data_ = nullptr;
  size_ = capacity_ = 0;
  return data;
}

std::unique_ptr<PendingLoad> StartLoad(net::URLLoaderFactory* factory, LoadRequest request,
                                       std::function<void(LoadResult)> done) {
  auto load = std::make_unique<Load>(std::move(done));
  load->Start(factory, std::move(request));
  return load;
}

std::unique_ptr<PendingLoad> StartStreamingLoad(net::URLLoaderFactory* factory,
                                                LoadRequest request,
                                                std::function<void(LoadResult&)> head,
                                                std::function<void(std::string_view)> data,
                                                std::function<void(LoadResult)> done) {
  auto load = std::make_unique<Load>(std::move(done));
  // Both callbacks must be in place before Start(), as the response and body handlers test them to
  // choose streaming.
  load->on_head_ = std::move(head);
  load->on_data_ = std::move(data);
  load->Start(factory, std::move(request));
  return load;
}

v8::Local<v8::Object> LoadResultToObject(v8::Local<v8::Context> context, LoadResult& result) {
  v8::Isolate* isolate = context->GetIsolate();
  const auto text = [isolate](std::string_view value) {
    return v8::String::NewFromUtf8(isolate, value.data(), v8::NewStringType::kNormal,
                                   static_cast<int>(value.size()))
        .ToLocalChecked();
  };
  v8::Local<v8::Object> out = v8::Object::New(isolate);
  if (result.error) {
    out->Set(context, text("error"), text(net::ErrorToShortString(result.error))).Check();
    return out;
  }
  out->Set(context, text("status"), v8::Integer::New(isolate, result.status)).Check();
  out->Set(context, text("statusText"), text(result.status_text)).Check();
  v8::Local<v8::Array> headers = v8::Array::New(isolate, static_cast<int>(result.headers.size()));
  for (size_t i = 0; i < result.headers.size(); ++i) {
    v8::Local<v8::Value> pair[] = {text(result.headers[i].first), text(result.headers[i].second)};
    headers->Set(context, static_cast<uint32_t>(i), v8::Array::New(isolate, pair, 2)).Check();
  }
  // Headers are an array of pairs, not an object, so repeated names and their order survive.
  out->Set(context, text("headers"), headers).Check();
  // The array takes the body's memory as it is: no copy, no clearing.
  const size_t size = result.body.size();
  std::unique_ptr<v8::BackingStore> store;
  // Room reserved for a body that never came stays with `result.body`, which frees it.
  if (size == 0) {
    store = v8::ArrayBuffer::NewBackingStore(isolate, 0);
  } else {
    // Release() zeroes the body's size, hence the copy taken above. From here V8 owns the block,
    // and the deleter frees it when the backing store goes.
    store = v8::ArrayBuffer::NewBackingStore(
        result.body.Release(), size, [](void* data, size_t, void*) { std::free(data); }, nullptr);
  }
  v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(isolate, std::move(store));
  out->Set(context, text("body"), v8::Uint8Array::New(buffer, 0, size)).Check();
  return out;
}

}  // namespace platform::content::engine_internal
