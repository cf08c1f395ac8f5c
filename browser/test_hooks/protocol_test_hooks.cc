/*
 * Lets test script load URLs the way a page, worker or navigation would, and look at request pipe
 * bodies and network settings. Request turns script options into a ResourceRequest and a
 * LoadRoute, then starts a HookRequest, which supplies factories to a RedirectFollower and gets
 * the head, body pipe and completion back from it. These events and the script's reads all run
 * into HookRequest::Progress, which settles the promises. Loads that name the same page number
 * share one factory set, kept on the session context by HookPages. Upload bodies come from getters
 * that feed their pipes through ChunkWriter.
 */
#include "browser/test_hooks/protocol_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <fcntl.h>
#include <node_buffer.h>
#include <v8.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "browser/api/protocol/pipe_handle_holder.h"
#include "browser/names.h"
#include "browser/net/protocol_loader.h"
#include "platform/content/browser_context.h"
#include "platform/content/content_client.h"
#include "platform/net/redirect_follower.h"
#include "platform/net/redirect_info.h"
#include "platform/net/url_loader_factories.h"
#include "browser/net/protocol_names.h"
#include "browser/net/scheme_handler_table.h"
#include "browser/session_context.h"
#include "browser/test_hooks/session_test_hooks.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/module_function.h"
#include "common/bindings/net_converter.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_function.h"
#include "common/bindings/script_scopes.h"
#include "platform/base/task_runner.h"
#include "platform/base/weak_ptr.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/ipc/data_pipe.h"
#include "platform/ipc/data_pipe_producer.h"
#include "platform/net/data_pipe_getter.h"
#include "platform/net/net_errors.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace ipc = platform::ipc;
namespace net = platform::net;
using platform::binding::ScriptArguments;

// The length is passed explicitly, so the view needs no terminating zero. ToLocalChecked ends the
// process if V8 cannot make the string, which suits the short keys and paths used here.
v8::Local<v8::String> Text(v8::Isolate* isolate, std::string_view text) {
  return v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()))
      .ToLocalChecked();
}

// Returns an empty handle when the lookup throws, for instance from a script getter. That differs
// from a missing property, which comes back as undefined, so callers test IsEmpty before asking
// for the value's type.
v8::Local<v8::Value> Get(v8::Local<v8::Object> object, std::string_view key) {
  v8::Isolate* isolate = object->GetIsolate();
  v8::Local<v8::Value> value;
  if (!object->Get(isolate->GetCurrentContext(), Text(isolate, key)).ToLocal(&value)) return {};
  return value;
}

// The value must already be known to be an ArrayBufferView, as the cast is not a conversion;
// ReadBody tests this before each call. The bytes are copied, so script may change its buffer
// afterwards without altering the request body.
std::string BufferBytes(v8::Local<v8::Value> value) {
  v8::Local<v8::ArrayBufferView> view = value.As<v8::ArrayBufferView>();
  std::string bytes(view->ByteLength(), '\0');
  if (!bytes.empty()) view->CopyContents(bytes.data(), bytes.size());
  return bytes;
}

// ---- Test getters -------------------------------------------------------------------

// Writes chunks into a pipe one after another, then runs `done` with the
// outcome; deletes itself.
class ChunkWriter {
 public:
  // Feeding kOk into Next starts the chain: it writes the first chunk, and each finished write
  // comes back through Step to send the next one. With no chunks at all the first call already
  // finishes and reports success.
  static void Start(ipc::DataPipeProducerHandle pipe,
                    std::vector<std::shared_ptr<const std::string>> chunks,
                    base::OnceCallback<void(bool)> done) {
    auto* writer = new ChunkWriter(std::move(pipe), std::move(chunks), std::move(done));
    writer->Next(ipc::DataPipeResult::kOk);
  }

 private:
  ChunkWriter(ipc::DataPipeProducerHandle pipe,
              std::vector<std::shared_ptr<const std::string>> chunks,
              base::OnceCallback<void(bool)> done)
      : producer_(std::make_unique<ipc::DataPipeProducer>(std::move(pipe))),
        chunks_(chunks.begin(), chunks.end()),
        done_(std::move(done)) {}

  static void Step(ChunkWriter* self, ipc::DataPipeResult result) { self->Next(result); }

  // One step of the chain, entered at the start and after each write. A failed write drops the
  // chunks still queued and reports false; an empty queue after a good write reports true.
  void Next(ipc::DataPipeResult result) {
    if (result != ipc::DataPipeResult::kOk || chunks_.empty()) {
      // Giving up the producer lets go of the pipe's write end, which is how the reader learns
      // that no more bytes will come. It happens before the outcome is reported.
      producer_.reset();
      base::OnceCallback<void(bool)> done = std::move(done_);
      // The deletion is posted because this method is still running, possibly inside the
      // producer's own completion callback. The task cannot run before the current one returns, so
      // the use of done and result below stays valid.
      base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
          base::BindOnce([](ChunkWriter* w) { delete w; }, this));
      // BytesPipeGetter passes an empty callback because it has told its size beforehand.
      if (done) std::move(done).Run(result == ipc::DataPipeResult::kOk);
      return;
    }
    // The data source shares ownership of the chunk, so the bytes outlive their removal from the
    // queue while the write is under way.
    std::shared_ptr<const std::string> chunk = chunks_.front();
    chunks_.pop_front();
    producer_->Write(std::make_unique<ipc::StringDataSource>(chunk),
                     base::BindOnce(&ChunkWriter::Step, this));
  }

  std::unique_ptr<ipc::DataPipeProducer> producer_;
  std::deque<std::shared_ptr<const std::string>> chunks_;
  base::OnceCallback<void(bool)> done_;
};

// A data-pipe element whose size is known up front.
class BytesPipeGetter : public net::DataPipeGetter {
 public:
  // `reported`: the size told, which need not be the truth.
  BytesPipeGetter(std::string bytes, std::optional<uint64_t> reported)
      : bytes_(std::make_shared<const std::string>(std::move(bytes))), reported_(reported) {}
  // The size is told before a byte is written. With 5 bytes and a reported size of 8 the callback
  // hears 8 while the pipe carries 5 and then closes, which lets a test see how a wrong length is
  // treated. Each call starts its own writer over the shared bytes, so the element can be read
  // more than once.
  void Read(ipc::DataPipeProducerHandle pipe, ReadCallback callback) override {
    std::move(callback).Run(0, reported_.value_or(bytes_->size()));
    ChunkWriter::Start(std::move(pipe), {bytes_}, {});
  }

 private:
  std::shared_ptr<const std::string> bytes_;
  std::optional<uint64_t> reported_;
};

// A chunked element: its chunks go into the pipe one by one; the size is
// told once all are written.
class ChunksGetter : public net::ChunkedDataPipeGetter,
                     public std::enable_shared_from_this<ChunksGetter> {
 public:
  explicit ChunksGetter(std::vector<std::shared_ptr<const std::string>> chunks)
      : chunks_(std::move(chunks)) {
    // The total is fixed here, before any writing. Chunks of 3 and 4 bytes give 7, and that figure
    // is reported even when the writing fails, next to the error status.
    for (const auto& chunk : chunks_) total_ += chunk->size();
  }
  // May come before or after the writing ends. The callback is parked and MaybeReport answers as
  // soon as a status exists, which is at once when the chunks were already written.
  void GetSize(GetSizeCallback callback) override {
    size_callback_ = std::move(callback);
    MaybeReport();
  }
  void StartReading(ipc::DataPipeProducerHandle pipe) override {
    // The writer receives a copy of the chunk list, which copies pointers and not bytes. The
    // callback holds a shared pointer to this getter so that it survives until the writing ends;
    // the getter must therefore be owned by a shared_ptr, as ReadBody makes it.
    ChunkWriter::Start(std::move(pipe), chunks_,
                       base::BindOnce(
                           [](std::shared_ptr<ChunksGetter> self, bool ok) {
                             self->status_ = ok ? 0 : net::ERR_FAILED;
                             self->MaybeReport();
                           },
                           shared_from_this()));
  }

 private:
  void MaybeReport() {
    // Needs both the outcome and a waiting callback, whichever arrives first. Moving the callback
    // out empties it, so one GetSize call is answered once.
    if (status_ && size_callback_) std::move(size_callback_).Run(*status_, total_);
  }

  std::vector<std::shared_ptr<const std::string>> chunks_;
  uint64_t total_ = 0;
  // Unset until a writer finishes, then 0 or ERR_FAILED.
  std::optional<int32_t> status_;
  GetSizeCallback size_callback_;
};

// The body elements: [{bytes: Buffer} | {file, offset?, length?} |
// {pipe: Buffer, reportedSize?} | {chunks: [Buffer]}]. False for anything else.
bool ReadBody(v8::Isolate* isolate, v8::Local<v8::Value> value,
              std::shared_ptr<net::ResourceRequestBody>* out) {
  if (!value->IsArray()) return false;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> list = value.As<v8::Array>();
  // The body is built aside and handed to out only at the end, so a malformed element leaves the
  // caller's request untouched. An empty array is valid and gives a body without elements.
  auto body = net::ResourceRequestBody::Create();
  for (uint32_t i = 0; i < list->Length(); ++i) {
    v8::Local<v8::Value> item;
    if (!list->Get(context, i).ToLocal(&item) || !item->IsObject()) return false;
    v8::Local<v8::Object> element = item.As<v8::Object>();
    v8::Local<v8::Value> bytes = Get(element, kRequestBytesElement);
    v8::Local<v8::Value> file = Get(element, kRequestFileElement);
    v8::Local<v8::Value> pipe = Get(element, kRequestPipeElement);
    v8::Local<v8::Value> chunks = Get(element, kRequestChunksElement);
    // The kinds are tried in the order bytes, file, pipe, chunks, and the first whose value has
    // the right type wins. An element with both bytes and file is thus sent as bytes, while one
    // whose bytes is no buffer falls through to the later kinds.
    if (!bytes.IsEmpty() && bytes->IsArrayBufferView()) {
      body->AppendBytes(std::string_view(BufferBytes(bytes)));
    } else if (!file.IsEmpty() && file->IsString()) {
      std::string path;
      platform::binding::ConvertFromV8(isolate, file, &path);
      v8::Local<v8::Value> offset = Get(element, kRequestOffsetKey);
      v8::Local<v8::Value> length = Get(element, kRequestLengthKey);
      // A missing offset means the start of the file, and a missing or negative length means an
      // unknown length. {file, offset: 10, length: 5} asks for 5 bytes from position 10; with
      // length -1 the range from position 10 has no stated end.
      body->AppendFileRange(
          base::FilePath(path),
          offset->IsNumber() ? static_cast<uint64_t>(offset.As<v8::Number>()->Value()) : 0,
          length->IsNumber() && length.As<v8::Number>()->Value() >= 0
              ? static_cast<uint64_t>(length.As<v8::Number>()->Value())
              : net::DataElement::kUnknownLength,
          base::Time());
    } else if (!pipe.IsEmpty() && pipe->IsArrayBufferView()) {
      v8::Local<v8::Value> size = Get(element, kRequestReportedSizeKey);
      std::optional<uint64_t> reported;
      // Without a numeric reportedSize the getter tells the real byte count.
      if (!size.IsEmpty() && size->IsNumber())
        reported = static_cast<uint64_t>(size.As<v8::Number>()->Value());
      body->AppendDataPipe(std::make_shared<BytesPipeGetter>(BufferBytes(pipe), reported));
    } else if (!chunks.IsEmpty() && chunks->IsArray()) {
      v8::Local<v8::Array> parts = chunks.As<v8::Array>();
      std::vector<std::shared_ptr<const std::string>> pieces;
      for (uint32_t j = 0; j < parts->Length(); ++j) {
        v8::Local<v8::Value> part;
        if (!parts->Get(context, j).ToLocal(&part) || !part->IsArrayBufferView()) return false;
        pieces.push_back(std::make_shared<const std::string>(BufferBytes(part)));
      }
      body->SetToChunkedDataPipe(std::make_shared<ChunksGetter>(std::move(pieces)));
    } else {
      return false;
    }
  }
  *out = std::move(body);
  return true;
}

// ---- One request --------------------------------------------------------------------

// Where a load's factories come from.
struct LoadRoute {
  // A navigation starts with no prepared factories and gets them by scheme when FactoryFor is
  // asked.
  bool navigation = false;
  // Takes the worker factories in place of the sub-resource ones; web_security and document_url
  // then have no effect.
  bool worker = false;
  bool web_security = true;
  bool platform_file = false;
  // When set, the follower is told not to start again for a redirect to another scheme.
  bool follow_all = false;
  // The document the sub-resources are for, when given.
  std::optional<base::Url> document_url;
  // Loads naming one page share its factories; none: a page of its own.
  std::optional<double> page;
};

// A page's non-network factories: made at its first load, as a frame's map
// is made with the frame, and used by every later load of that page.
using FactorySet = std::map<std::string, ipc::Remote<net::URLLoaderFactory>>;

// The pages of one session, by the number the loads give; they end with
// the session context.
class HookPages : public base::SupportsUserData::Data {
 public:
  // Returns the page's slot, not its factories: a new page has a slot holding a null pointer,
  // which Start fills. Nodes of a std::map do not move, so the returned pointer stays good when
  // other pages are added. With create false, an unknown page gives null and nothing is stored.
  static std::shared_ptr<FactorySet>* Find(SessionContext* context, double page, bool create) {
    auto* pages = static_cast<HookPages*>(context->GetUserData(&kKey));
    if (!pages) {
      if (!create) return nullptr;
      auto owned = std::make_unique<HookPages>();
      pages = owned.get();
      // The context takes ownership, and the raw pointer taken above is used for the rest of the
      // call.
      context->SetUserData(&kKey, std::move(owned));
    }
    auto it = pages->pages_.find(page);
    if (it != pages->pages_.end()) return &it->second;
    if (!create) return nullptr;
    return &pages->pages_[page];
  }

 private:
  // Its address is the key under which the context keeps the pages; the value is not used.
  static constexpr int kKey = 0;
  std::map<double, std::shared_ptr<FactorySet>> pages_;
};

// The page's side of one load, through the factory a page would use for
// the URL's scheme. Whole: the promise resolves with the head, the body
// and the completion once the load completed and its body pipe ended.
// Paced: the body is read by read(n) calls, and the promise resolves at
// the completion. Redirects within a scheme are followed on the loader
// that sent them; one to another scheme starts again with that scheme's
// factory, as a page's loader does.
class HookRequest : public net::RedirectFollower::Delegate,
                    public std::enable_shared_from_this<HookRequest> {
 public:
  // The done promise is created with the object, so callers can take it before the load starts.
  HookRequest(v8::Isolate* isolate, bool paced, LoadRoute route)
      : isolate_(isolate), paced_(paced), route_(route), done_(isolate) {
    follower_.set_restart_across_schemes(!route.follow_all);
  }

  v8::Local<v8::Promise> done() const { return done_.GetPromise(); }

  void Start(SessionContext* context, net::ResourceRequest request) {
    // The object holds itself while the load runs. For a whole request the caller drops its
    // pointer right after Start, and nothing else shown here would keep the object until the
    // completion arrives.
    self_ = shared_from_this();
    context_ = context;
    std::shared_ptr<FactorySet>* shared =
        route_.page ? HookPages::Find(context, *route_.page, true) : nullptr;
    // The page has been loaded from before, so its existing set is used as it is. The worker,
    // web_security, platform_file and document_url options of this load are then ignored; only the
    // page's first load applies them.
    if (shared && *shared) {
      factories_ = *shared;
      return follower_.Start(std::move(request));
    }
    factories_ = std::make_shared<FactorySet>();
    // Stored in the slot before it is filled. Both pointers share one set, so the schemes bound
    // below, and those FactoryFor adds later, are seen by the page's other loads.
    if (shared) *shared = factories_;
    if (!route_.navigation) {
      platform::content::ContentBrowserClient* client =
          platform::content::GetContentBrowserClient();
      net::NonNetworkURLLoaderFactoryMap map;
      // Set first, so the client's calls below receive a map that already has an entry for file.
      if (route_.platform_file) map.Set("file", net::FileURLLoaderFactory::Create());
      if (client && route_.worker) client->AddWorkerSchemeFactories(context, &map);
      if (client && !route_.worker)
        client->AddSubresourceSchemeFactories(context, route_.web_security, &map);
      if (client && !route_.worker && route_.document_url)
        client->AddDocumentSchemeFactories(context, *route_.document_url, &map);
      // Each pending factory is taken out of the map and bound to a remote, since a load needs a
      // bound one and later loads of the page use it again.
      for (const std::string& scheme : map.Schemes()) (*factories_)[scheme].Bind(map.Take(scheme));
    }
    follower_.Start(std::move(request));
  }

  // RedirectFollower::Delegate:
  void OnResponse(net::URLResponseHead head, ipc::DataPipeConsumerHandle body) override {
    head_ = std::move(head);
    consumer_ = std::move(body);
    // The weak pointer keeps a late signal from reaching a destroyed request. Peer closing is
    // watched as well as data, because the end of the body may come with no further bytes.
    watcher_.Watch(consumer_, ipc::kSignalReadable | ipc::kSignalPeerClosed,
                   base::BindRepeating(&HookRequest::OnReadable, weak_factory_.GetWeakPtr()));
    // A paced request does not arm here: its bytes stay in the pipe until script calls read, so
    // the sender can run into a full pipe.
    if (!paced_) watcher_.Arm();
    Progress();
  }

  void OnComplete(const net::URLLoaderCompletionStatus& status) override {
    // The first completion wins; a later one cannot change a result that may already have been
    // delivered.
    if (status_) return;
    status_ = status;
    Progress();
  }

  // read(n): up to n bytes once some are there; an empty buffer at the end.
  v8::Local<v8::Promise> Read(v8::Isolate* isolate, double n) {
    PendingPromise promise(isolate);
    v8::Local<v8::Promise> handle = promise.GetPromise();
    // One read may wait at a time. A second call is rejected and leaves the waiting one as it was.
    if (read_) {
      promise.RejectWithErrorMessage(kRequestReadPendingError);
      return handle;
    }
    // The script's handle was taken above, before the promise moves into read_, because Progress
    // may settle and clear read_ before this method returns.
    read_.emplace(std::move(promise));
    // Fractions are cut off and anything below 1, NaN included, becomes 1: read(2.7) asks for 2
    // bytes and read(0) for 1. A zero-sized read could not be told from the empty buffer that
    // marks the end.
    read_size_ = n >= 1 ? static_cast<size_t>(n) : 1;
    Progress();
    return handle;
  }

  // The page drops the load.
  void Abort() {
    // The loader goes first, then the watcher, then the pipe it watches. Marking the pipe as ended
    // makes Progress answer a waiting read with an empty buffer, and later reads likewise.
    follower_.DropLoader();
    watcher_.Cancel();
    consumer_.reset();
    pipe_ended_ = true;
    Progress();
  }

  int PipeCapacity() const {
    // The body pipe is a system pipe, so the kernel reports its capacity in bytes. Without a pipe,
    // before the head or after the end, the answer is 0.
    return consumer_.is_valid() ? fcntl(consumer_.fd(), F_GETPIPE_SZ) : 0;
  }

 private:
  // The factory a page would have for `scheme`, made once per load. The
  // intercepting factory sits in front of every other: an intercepted
  // scheme goes to its handler whatever the map holds.
  ipc::Remote<net::URLLoaderFactory>* FactoryFor(const std::string& scheme) override {
    // Looked up on each call and kept out of the page's shared set, so a handler that is added or
    // removed between two loads of a page takes effect.
    if (std::optional<HandlerEntry> entry = context_->scheme_handlers()->GetIntercepted(scheme)) {
      // The remote may still be bound from an earlier hop of the same load, so it is cleared
      // before it is bound again.
      intercepted_.reset();
      intercepted_.Bind(ProtocolLoaderFactory::Create(entry->kind, entry->handler));
      return &intercepted_;
    }
    auto it = factories_->find(scheme);
    if (it != factories_->end()) return &it->second;
    // The network, as the browser's own requests reach it.
    if (scheme == "http" || scheme == "https") {
      platform::content::StoragePartition* partition = context_->GetDefaultStoragePartition();
      net::URLLoaderFactoryParams params;
      params.is_trusted = true;
      net::PendingRemote<net::URLLoaderFactory> factory =
          partition ? partition->CreateURLLoaderFactory(std::move(params))
                    : net::PendingRemote<net::URLLoaderFactory>();
      // A null result tells the follower that there is no factory for the scheme. Nothing has been
      // added to the set at this point, so a later load tries again.
      if (!factory) return nullptr;
      ipc::Remote<net::URLLoaderFactory>& bound = (*factories_)[scheme];
      bound.Bind(std::move(factory));
      return &bound;
    }
    // A sub-resource or worker load gets no more than its map, the interceptions and the network.
    // Other schemes are made on demand for navigations alone.
    if (!route_.navigation) return nullptr;
    net::PendingRemote<net::URLLoaderFactory> factory;
    if (platform::content::ContentBrowserClient* client =
            platform::content::GetContentBrowserClient()) {
      factory = client->CreateNavigationFactoryForScheme(context_, scheme);
    }
    // The platform's own handling of file URLs.
    if (!factory && scheme == "file") factory = net::FileURLLoaderFactory::Create();
    if (!factory) return nullptr;
    ipc::Remote<net::URLLoaderFactory>& bound = (*factories_)[scheme];
    bound.Bind(std::move(factory));
    return &bound;
  }

  void OnReadable(ipc::DataPipeResult, ipc::HandleSignalsState) { Progress(); }

  // Reads what the mode asks for and settles what can be settled.
  void Progress() {
    // A paced request serves at most one waiting read per call, while a whole one drains the pipe
    // as far as it can. Called after each event, it must cope with having nothing to do.
    if (paced_) {
      if (read_) {
        std::string bytes;
        // With no pipe left, or a load that completed without one, the read is answered with an
        // empty buffer. If neither head nor completion has come yet, the read simply keeps
        // waiting.
        bool settle = pipe_ended_ || (status_ && !consumer_.is_valid());
        if (consumer_.is_valid()) {
          // The buffer is sized for the request and then cut to what arrived: read(10) with 4
          // bytes in the pipe resolves with 4, without waiting for the rest.
          bytes.resize(read_size_);
          size_t read = 0;
          switch (consumer_.ReadData(
              std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), &read)) {
            case ipc::DataPipeResult::kOk:
              bytes.resize(read);
              settle = true;
              break;
            case ipc::DataPipeResult::kShouldWait:
              // Nothing is there yet, so the read stays pending and the next signal enters
              // Progress again.
              watcher_.Arm();
              break;
            // Any other result counts as the end of the body, including a sender that closed its
            // end. The reader gets an empty buffer either way.
            default:
              bytes.clear();
              EndPipe();
              settle = true;
          }
        }
        if (settle) {
          if (!consumer_.is_valid()) bytes.clear();
          std::optional<PendingPromise> promise = std::move(read_);
          // A moved-from optional still counts as holding a value. Without the reset, the next
          // read would be rejected as if this one were still waiting, so it is cleared before the
          // promise resolves.
          read_.reset();
          ResolveBuffer(*promise, bytes);
        }
      }
      // In paced mode the completion alone is enough; unread bytes may remain in the pipe for
      // later reads.
      if (status_ && !done_.IsEmpty()) SettleDone();
      return;
    }
    // Reads until the pipe is dry or has ended. EndPipe resets the consumer, which is what stops
    // the loop at the end of the body.
    while (consumer_.is_valid()) {
      char chunk[64 * 1024];
      size_t read = 0;
      ipc::DataPipeResult result = consumer_.ReadData(
          std::span<uint8_t>(reinterpret_cast<uint8_t*>(chunk), sizeof(chunk)), &read);
      if (result == ipc::DataPipeResult::kOk) {
        body_.append(chunk, read);
      } else if (result == ipc::DataPipeResult::kShouldWait) {
        watcher_.Arm();
        break;
      } else {
        EndPipe();
      }
    }
    // Completion and end of body may come in either order, and whichever is last settles the
    // promise. A load that fails before any head never had a consumer, so its completion settles
    // at once.
    if (status_ && !consumer_.is_valid() && !done_.IsEmpty()) SettleDone();
  }

  void EndPipe() {
    watcher_.Cancel();
    consumer_.reset();
    pipe_ended_ = true;
  }

  void ResolveBuffer(PendingPromise& promise, const std::string& bytes) {
    // Progress can be entered from a pipe signal or a loader event with no script on the stack, so
    // the isolate lock, a handle scope and the promise's own context are set up here, in that
    // order.
    IsolateLockScope lock(isolate_);
    v8::HandleScope scope(isolate_);
    v8::Context::Scope context_scope(promise.GetContext());
    v8::Local<v8::Object> buffer;
    if (node::Buffer::Copy(isolate_, bytes.data(), bytes.size()).ToLocal(&buffer))
      promise.ResolveWithConverted(v8::Local<v8::Value>(buffer));
  }

  void SettleDone() {
    IsolateLockScope lock(isolate_);
    v8::HandleScope scope(isolate_);
    v8::Context::Scope context_scope(done_.GetContext());
    ScriptObjectBuilder result(isolate_);
    if (head_) {
      ScriptObjectBuilder head(isolate_);
      // A head without HTTP headers is reported with status code 0 and an empty status line.
      head.Set(kHeadStatusCodeKey, head_->headers ? head_->headers->response_code() : 0)
          .Set(kHeadStatusLineKey,
               head_->headers ? head_->headers->GetStatusLine() : std::string())
          .SetValue(kHeadHeadersKey, ResponseHeadersToV8(isolate_, head_->headers.get()))
          .Set(kHeadMimeTypeKey, head_->mime_type)
          .Set(kHeadCharsetKey, head_->charset)
          .Set(kHeadContentLengthKey, static_cast<double>(head_->content_length));
      result.SetValue(kResultHeadKey, head.Build());
    } else {
      // No head arrived, as when the load failed early; the script sees null and finds the reason
      // in the completion.
      result.SetValue(kResultHeadKey, v8::Null(isolate_));
    }
    if (!paced_) {
      v8::Local<v8::Object> buffer;
      if (node::Buffer::Copy(isolate_, body_.data(), body_.size()).ToLocal(&buffer))
        result.SetValue(kResultBodyKey, buffer);
    }
    ScriptObjectBuilder completion(isolate_);
    // Callers ensure that status_ is set. The lengths go out as doubles, the number type of
    // script, which holds whole numbers exactly up to 2^53.
    completion.Set(kCompletionCodeKey, status_->error_code)
        .Set(kCompletionNameKey, std::string(net::ErrorToShortString(status_->error_code)))
        .Set(kCompletionEncodedDataLengthKey, static_cast<double>(status_->encoded_data_length))
        .Set(kCompletionEncodedBodyLengthKey, static_cast<double>(status_->encoded_body_length))
        .Set(kCompletionDecodedBodyLengthKey, static_cast<double>(status_->decoded_body_length));
    result.SetValue(kResultCompletionKey, completion.Build());
    // One record for each redirect followed, in order: a load sent on by a 302 and then a 307 has
    // two records, with the URL and method used after each.
    v8::Local<v8::Array> redirects = v8::Array::New(isolate_);
    const std::vector<net::RedirectInfo>& followed = follower_.redirects();
    for (uint32_t i = 0; i < followed.size(); ++i) {
      ScriptObjectBuilder record(isolate_);
      record.Set(kHeadStatusCodeKey, followed[i].status_code)
          .Set(kRedirectUrlKey, followed[i].new_url.possibly_invalid_spec())
          .Set(kRedirectMethodKey, followed[i].new_method);
      redirects->Set(isolate_->GetCurrentContext(), i, record.Build()).Check();
    }
    result.SetValue(kResultRedirectsKey, redirects);
    // Moved out of the member before resolving, so that the IsEmpty checks in Progress find it
    // gone and do not settle a second time.
    PendingPromise done = std::move(done_);
    done.ResolveWithConverted(v8::Local<v8::Value>(result.Build()));
    // Paced reads may still come; a whole request is over.
    if (!paced_) Release();
  }

  void Release() {
    // The object's hold on itself moves into a posted task. Dropping it here could destroy the
    // request while Progress, and the follower or watcher that called it, are still on the stack.
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
        [](std::shared_ptr<HookRequest> self) { self.reset(); }, std::move(self_)));
  }

  v8::Isolate* isolate_;
  bool paced_;
  LoadRoute route_;
  SessionContext* context_ = nullptr;
  std::shared_ptr<HookRequest> self_;
  // Shared with the page's other loads when the route names a page, otherwise this load's own.
  std::shared_ptr<FactorySet> factories_;
  ipc::Remote<net::URLLoaderFactory> intercepted_;
  // Declared after the factory members, so it is destroyed before the factories it was given.
  net::RedirectFollower follower_{this};
  std::optional<net::URLResponseHead> head_;
  ipc::DataPipeConsumerHandle consumer_;
  ipc::HandleWatcher watcher_;
  // Set by EndPipe and Abort. It tells a body that is over from one that has not begun, as the
  // consumer is invalid in both cases.
  bool pipe_ended_ = false;
  std::string body_;
  std::optional<net::URLLoaderCompletionStatus> status_;
  PendingPromise done_;
  std::optional<PendingPromise> read_;
  size_t read_size_ = 0;
  // Declared last so that it is destroyed first, which cuts off the watcher's callback before the
  // other members go.
  base::WeakPtrFactory<HookRequest> weak_factory_{this};
};

// request(url, {session, method, headers, body, paced, navigation, worker,
// webSecurity, documentUrl, platformFile, followAll, page}) -> promise of
// {head, body, completion, redirects}; paced: {read(n), abort(),
// pipeCapacity(), done}, where done is that promise without the body.
void Request(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  std::string url;
  // The URL is the one required argument. Options that are missing or no object count as an empty
  // object, so each setting falls back to its default.
  if (!args->GetNext(&url)) return args->ThrowTypeError(kRequestArgumentError);
  v8::Local<v8::Value> options_value;
  v8::Local<v8::Object> options;
  if (args->TakeNext(&options_value) && options_value->IsObject())
    options = options_value.As<v8::Object>();
  else
    options = v8::Object::New(isolate);

  v8::Local<v8::Value> session = Get(options, kRequestSessionKey);
  if (session.IsEmpty() || session->IsUndefined()) session = Text(isolate, "");
  SessionContext* context = SessionFromHookArgument(isolate, session, v8::Undefined(isolate));
  // Without a session there is nothing to load from, so the hook ends before any request is built.
  if (!context) return;

  net::ResourceRequest request;
  request.url = base::Url(url);
  v8::Local<v8::Value> method = Get(options, kRequestMethodKey);
  // A method that is not a string is ignored and the request keeps its default, whereas bad
  // headers or a bad body throw a TypeError. These checks come before the HookRequest exists, so a
  // refused call starts no load.
  if (!method.IsEmpty() && method->IsString())
    platform::binding::ConvertFromV8(isolate, method, &request.method);
  v8::Local<v8::Value> headers = Get(options, kRequestHeadersKey);
  if (!headers.IsEmpty() && !headers->IsUndefined() &&
      !V8ToRequestHeaders(isolate, headers, &request.headers))
    return args->ThrowTypeError(kRequestArgumentError);
  v8::Local<v8::Value> body = Get(options, kRequestBodyKey);
  if (!body.IsEmpty() && !body->IsUndefined() && !ReadBody(isolate, body, &request.request_body))
    return args->ThrowTypeError(kRequestArgumentError);
  auto flag = [&](std::string_view key, bool otherwise) {
    v8::Local<v8::Value> value = Get(options, key);
    // A missing option takes the default, but a given one must be the boolean true to count. Thus
    // webSecurity: 1 reads as false, although leaving the option out means true.
    return value.IsEmpty() || value->IsUndefined() ? otherwise : value->IsTrue();
  };
  bool paced = flag(kRequestPacedKey, false);
  LoadRoute route;
  route.navigation = flag(kRequestNavigationKey, false);
  route.worker = flag(kRequestWorkerKey, false);
  route.web_security = flag(kRequestWebSecurityKey, true);
  route.platform_file = flag(kRequestPlatformFileKey, false);
  route.follow_all = flag(kRequestFollowAllKey, false);
  v8::Local<v8::Value> document = Get(options, kRequestDocumentUrlKey);
  if (!document.IsEmpty() && document->IsString()) {
    std::string text;
    platform::binding::ConvertFromV8(isolate, document, &text);
    route.document_url = base::Url(text);
  }
  v8::Local<v8::Value> page = Get(options, kRequestPageKey);
  // Script numbers are doubles, so 1 and 1.0 name the same page.
  if (!page.IsEmpty() && page->IsNumber()) route.page = page.As<v8::Number>()->Value();

  auto hook = std::make_shared<HookRequest>(isolate, paced, route);
  // Taken before Start, since the request moves its promise away when it settles and a later call
  // could find it gone.
  v8::Local<v8::Promise> done = hook->done();
  if (!paced) {
    hook->Start(context, std::move(request));
    return args->ReturnValue(done);
  }
  ScriptObjectBuilder handle(isolate);
  handle
      .SetValue(kRequestReadMember,
                NativeCallbackToFunction(
                    isolate,
                    base::BindRepeating(
                        [](std::shared_ptr<HookRequest> hook, ScriptArguments* args) {
                          // Stays 0 when script passes no number, which Read raises to a single
                          // byte.
                          double n = 0;
                          args->GetNext(&n);
                          args->ReturnValue(hook->Read(args->isolate(), n));
                        },
                        hook),
                    false))
      .SetValue(kRequestAbortMember,
                NativeCallbackToFunction(
                    isolate,
                    base::BindRepeating(
                        [](std::shared_ptr<HookRequest> hook, ScriptArguments*) { hook->Abort(); },
                        hook),
                    false))
      .SetValue(kRequestPipeCapacityMember,
                NativeCallbackToFunction(
                    isolate,
                    base::BindRepeating(
                        [](std::shared_ptr<HookRequest> hook, ScriptArguments* args) {
                          args->Return(hook->PipeCapacity());
                        },
                        hook),
                    false))
      .SetValue(kRequestDoneMember, done);
  // The three functions each hold a shared pointer to the request, so it remains usable for as
  // long as script keeps any of them, even after the completion.
  v8::Local<v8::Object> object = handle.Build();
  hook->Start(context, std::move(request));
  args->ReturnValue(object);
}

// readPipeBody(id) -> promise of the whole body of a request's pipe element.
void ReadPipeBody(ScriptArguments* args) {
  std::string id;
  // A missing id throws at once, while an unknown id gives a rejected promise, so a test can await
  // the second case like any failed read.
  if (!args->GetNext(&id)) return args->ThrowTypeError(kRequestArgumentError);
  PipeHandleHolder* holder = PipeHandleHolder::FromId(id);
  if (!holder) {
    PendingPromise promise(args->isolate());
    // The promise is handed to script before it is rejected.
    args->ReturnValue(promise.GetPromise());
    promise.RejectWithErrorMessage(kPipeBodyNotFoundError);
    return;
  }
  args->ReturnValue(holder->ReadAll(args->isolate()));
}

// networkContextParams(session) -> the parameters of its network context.
void NetworkContextParamsHook(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> session;
  if (!args->TakeNext(&session) || session->IsUndefined()) session = Text(isolate, "");
  SessionContext* context = SessionFromHookArgument(isolate, session, v8::Undefined(isolate));
  if (!context) return;
  net::NetworkContextParams params;
  if (platform::content::ContentBrowserClient* client =
          platform::content::GetContentBrowserClient()) {
    // Runs the client's configuration on a fresh parameter set with an empty path and reports what
    // it filled in; no network context is created here. Without a client the result shows the
    // defaults of the structure.
    client->ConfigureNetworkContext(context, context->IsInMemory(), base::FilePath(), &params);
  }
  ScriptObjectBuilder result(isolate);
  result.Set(kNetworkPathKey, params.file_path.value())
      .Set(kNetworkInMemoryKey, params.in_memory)
      .Set(kNetworkUserAgentKey, params.user_agent)
      .Set(kNetworkAcceptLanguageKey, params.accept_language)
      .Set(kNetworkCacheEnabledKey, params.http_cache_enabled)
      .Set(kNetworkCacheSizeKey, static_cast<double>(params.http_cache_max_size))
      .Set(kNetworkEncryptedCookiesKey, params.enable_encrypted_cookies);
  args->ReturnValue(result.Build());
}

// networkContextDirectories() -> [path]
void NetworkContextDirectoriesHook(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  std::vector<base::FilePath> folders;
  if (platform::content::ContentBrowserClient* client =
          platform::content::GetContentBrowserClient()) {
    // With no client the list stays empty and script gets an empty array, not null.
    folders = client->GetNetworkContextDirectories();
  }
  v8::Local<v8::Array> list = v8::Array::New(isolate);
  for (uint32_t i = 0; i < folders.size(); ++i)
    list->Set(isolate->GetCurrentContext(), i, Text(isolate, folders[i].value())).Check();
  args->ReturnValue(list);
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kNetworkContextParamsFunction, &NetworkContextParamsHook);
  SetModuleFunction(exports, kNetworkContextDirectoriesFunction, &NetworkContextDirectoriesHook);
  SetModuleFunction(exports, kProtocolRequestFunction, &Request);
  SetModuleFunction(exports, kReadPipeBodyFunction, &ReadPipeBody);
}

}  // namespace

// Only the function pointer is registered here. The exports object that InstallHooks fills is
// supplied by whoever calls it.
void InstallProtocolTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
// Keeps the entry point present in builds without test hooks, so that callers link unchanged.
void InstallProtocolTestHooks() {}
}  // namespace brivanel

#endif
