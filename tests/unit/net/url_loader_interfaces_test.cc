/*
 * Runs the loader interfaces over real pipes and compares what comes out with what went in.
 * RecordingFactory stands at the far end as both factory and loader: a test sends it a request,
 * pumps the loop until a field shows arrival, and in the round trip answers through the client end
 * it was handed. Another test sends completion messages built byte by byte, to check which ones
 * close the pipe. The last one reads request bodies back through getters that live on the sending
 * side.
 */
#include "platform/net/url_loader_interfaces.h"

#include <gtest/gtest.h>

#include "platform/ipc/payload.h"
#include "platform/net/net_errors.h"
#include "tests/unit/net/url_loader_test_util.h"

namespace platform::net {
namespace {

// Keeps what reaches it over the pipe and answers through the client.
class RecordingFactory : public URLLoaderFactory, public URLLoader {
 public:
  // One object serves both the factory pipe and the loader pipe: after Bind, calls on the loader
  // remote arrive at FollowRedirect and SetPriority below. Both ends are moved into members so
  // that they outlast this call.
  void CreateLoaderAndStart(PendingReceiver<URLLoader> loader, int32_t request_id,
                            uint32_t options, ResourceRequest request,
                            PendingRemote<URLLoaderClient> client) override {
    request_id_ = request_id;
    options_ = options;
    request_ = std::move(request);
    loader_.Bind(std::move(loader));
    client_.Bind(std::move(client));
  }
  // Counts the call and lets the receiver go. RoundTrip sends Clone after CreateLoaderAndStart on
  // the same pipe, so a count of 1 also means that the request has been handled.
  void Clone(PendingReceiver<URLLoaderFactory> receiver) override { ++clones_; }
  void FollowRedirect(std::vector<std::string> removed, HttpRequestHeaders modified,
                      HttpRequestHeaders, std::optional<base::Url> new_url) override {
    removed_ = std::move(removed);
    modified_ = std::move(modified);
    new_url_ = std::move(new_url);
  }
  void SetPriority(int32_t priority, int32_t) override { priority_ = priority; }

  int32_t request_id_ = 0;
  uint32_t options_ = 0;
  std::optional<ResourceRequest> request_;
  ipc::Receiver<URLLoader> loader_{this};
  ipc::Remote<URLLoaderClient> client_;
  int clones_ = 0;
  std::vector<std::string> removed_;
  HttpRequestHeaders modified_;
  std::optional<base::Url> new_url_;
  int32_t priority_ = 0;
};

class URLLoaderInterfacesTest : public test::LoaderTestBase {
 protected:
  // Pumps the loop until `done` holds, with a bound of 100000 turns so that a lost message fails
  // the test instead of hanging it. A failed ASSERT_TRUE returns from this helper alone; the
  // caller carries on.
  template <typename Pred>
  void RunUntil(Pred done) {
    for (int i = 0; i < 100000 && !done(); ++i) base::RunLoop().RunUntilIdle();
    ASSERT_TRUE(done());
  }
};

// Every record crosses the pipe whole, both ways, with the body pipe and
// the loader and client ends as descriptors.
TEST_F(URLLoaderInterfacesTest, RoundTrip) {
  RecordingFactory impl;
  auto [remote, receiver] = ipc::CreateInterfacePipe<URLLoaderFactory>();
  ipc::Receiver<URLLoaderFactory> bound(&impl);
  ASSERT_TRUE(bound.Bind(std::move(receiver)));
  ipc::Remote<URLLoaderFactory> factory(std::move(remote));

  ResourceRequest request;
  request.method = "POST";
  request.url = base::Url("app://host/path?q#f");
  request.request_initiator = base::Url("app://host/");
  request.referrer = base::Url("app://host/ref");
  request.referrer_policy = ReferrerPolicy::kNoReferrer;
  request.headers.SetHeader("X-One", "1");
  request.headers.SetHeader("Range", "bytes=1-2");
  request.cors_exempt_headers.SetHeader("X-Exempt", "e");
  request.resource_type = ResourceType::kXhr;
  request.destination = RequestDestination::kScript;
  request.mode = RequestMode::kCors;
  request.is_navigation = true;
  // Needs 41 bits; a 32-bit field would bring it back as 0.
  request.request_id = uint64_t{1} << 40;
  request.render_frame_id = 7;
  request.request_body = ResourceRequestBody::CreateFromBytes("body");
  // The offset is 4294967301, which would come back as 5 if cut to 32 bits.
  request.request_body->AppendFileRange(base::FilePath("/tmp/f"), (uint64_t{1} << 32) + 5, 3,
                                        base::Time());

  TestURLLoaderClient client;
  auto [loader, loader_receiver] = ipc::CreateInterfacePipe<URLLoader>();
  // The request is passed by copy, so the local one stays for the comparisons below.
  factory->CreateLoaderAndStart(std::move(loader_receiver), 42, 3, request, client.CreateRemote());
  auto [clone, clone_receiver] = ipc::CreateInterfacePipe<URLLoaderFactory>();
  factory->Clone(std::move(clone_receiver));
  RunUntil([&] { return impl.clones_ == 1; });

  ASSERT_TRUE(impl.request_);
  const ResourceRequest& got = *impl.request_;
  EXPECT_EQ(impl.request_id_, 42);
  EXPECT_EQ(impl.options_, 3u);
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.url, request.url);
  EXPECT_EQ(got.request_initiator, request.request_initiator);
  EXPECT_EQ(got.referrer, request.referrer);
  EXPECT_EQ(got.referrer_policy, ReferrerPolicy::kNoReferrer);
  EXPECT_EQ(got.headers, request.headers);
  EXPECT_EQ(got.cors_exempt_headers, request.cors_exempt_headers);
  EXPECT_EQ(got.resource_type, ResourceType::kXhr);
  EXPECT_EQ(got.destination, RequestDestination::kScript);
  EXPECT_EQ(got.mode, RequestMode::kCors);
  EXPECT_TRUE(got.is_navigation);
  EXPECT_EQ(got.request_id, request.request_id);
  EXPECT_EQ(got.render_frame_id, 7);
  ASSERT_TRUE(got.request_body);
  ASSERT_EQ(got.request_body->elements().size(), 2u);
  EXPECT_EQ(got.request_body->elements()[0].AsStringView(), "body");
  EXPECT_EQ(got.request_body->elements()[1].offset(), (uint64_t{1} << 32) + 5);

  // The loader's end works.
  ipc::Remote<URLLoader> loader_remote(std::move(loader));
  HttpRequestHeaders modified;
  modified.SetHeader("X-New", "n");
  loader_remote->FollowRedirect({"X-One"}, modified, {}, base::Url("app://host/next"));
  loader_remote->SetPriority(5, 0);
  // The priority is sent after FollowRedirect, so seeing 5 means the redirect fields are filled in
  // too.
  RunUntil([&] { return impl.priority_ == 5; });
  EXPECT_EQ(impl.removed_, std::vector<std::string>{"X-One"});
  EXPECT_EQ(impl.modified_, modified);
  EXPECT_EQ(impl.new_url_, base::Url("app://host/next"));

  // And the client's: redirect, response with its body, completion.
  RedirectInfo redirect;
  redirect.status_code = 302;
  redirect.new_method = "GET";
  redirect.new_url = base::Url("app://host/next");
  URLResponseHead redirect_head;
  redirect_head.headers = HttpResponseHeaders::Create("HTTP/1.1 302 Found");
  redirect_head.headers->AddHeader("Location", "/next");
  impl.client_->OnReceiveRedirect(redirect, redirect_head);
  ASSERT_TRUE(client.RunUntilRedirectReceived());
  EXPECT_EQ(client.redirect_info().status_code, 302);
  EXPECT_EQ(client.redirect_info().new_url, redirect.new_url);
  EXPECT_EQ(client.redirect_head().headers->ToRawString(), redirect_head.headers->ToRawString());

  URLResponseHead head;
  head.headers = HttpResponseHeaders::Create("HTTP/1.1 200 OK");
  head.headers->AddHeader("Content-Type", "text/plain");
  head.mime_type = "text/plain";
  head.content_length = 5;
  head.did_mime_sniff = true;
  auto pipe = ipc::CreateDataPipe();
  ASSERT_TRUE(pipe);
  size_t written = 0;
  ASSERT_EQ(pipe->producer.WriteData(std::string_view("hello"), &written), ipc::DataPipeResult::kOk);
  // Closing the producer marks the end of the body; the five bytes already written stay readable.
  // Without it the client would have no end to read to.
  pipe->producer.reset();
  impl.client_->OnReceiveResponse(head, std::move(pipe->consumer));
  URLLoaderCompletionStatus status(OK);
  status.decoded_body_length = 5;
  impl.client_->OnComplete(status);
  ASSERT_TRUE(client.RunUntilComplete());
  EXPECT_EQ(client.response_head().mime_type, "text/plain");
  EXPECT_EQ(client.response_head().content_length, 5);
  EXPECT_TRUE(client.response_head().did_mime_sniff);
  EXPECT_EQ(client.response_head().headers->ToRawString(), head.headers->ToRawString());
  EXPECT_EQ(client.body(), "hello");
  EXPECT_EQ(client.completion_status().decoded_body_length, 5);
}

// Builds a message directly, skipping the typed proxy, so that malformed payloads can be put on
// the wire.
ipc::Message Raw(uint32_t name, std::vector<uint8_t> payload = {}) {
  ipc::Message message;
  message.name = name;
  message.payload = std::move(payload);
  return message;
}

// Lays out an OnComplete payload in wire order: two 32-bit values, one boolean byte, a 64-bit
// value, three 64-bit lengths, then the reason and the counted chain. A change to the record's
// wire form has to be repeated here, or the accepted messages in the next test fail.
std::vector<uint8_t> Status(int32_t error, int64_t length, std::string_view reason = {},
                            std::vector<std::string> chain = {}) {
  std::vector<uint8_t> out;
  ipc::PutValue<int32_t>(&out, error);
  ipc::PutValue<int32_t>(&out, 0);
  ipc::PutValue<uint8_t>(&out, 0);
  ipc::PutValue<int64_t>(&out, 0);
  // All three lengths get the same value, so the negative case sets them to -1 together.
  for (int i = 0; i < 3; ++i) ipc::PutValue<int64_t>(&out, length);
  ipc::PutBytes(&out, reason);
  ipc::PutValue<uint32_t>(&out, static_cast<uint32_t>(chain.size()));
  for (const std::string& der : chain) ipc::PutBytes(&out, der);
  return out;
}

// A message that does not decode closes the pipe before the client sees
// anything; a good one does not.
TEST_F(URLLoaderInterfacesTest, ABadMessageClosesThePipe) {
  std::vector<uint8_t> trailing = Status(0, 1);
  trailing.push_back(0);
  std::vector<uint8_t> bad_bool = Status(0, 1);
  // Index 8 is the boolean, after the two 4-byte values at 0 and 4.
  bad_bool[8] = 2;
  // The overlong rows have accepted counterparts further down: a reason of 1025 bytes against the
  // 3 of "why", and a chain of 17 certificates against 2.
  struct Case {
    const char* what;
    ipc::Message message;
  } cases[] = {
      {"unknown name", Raw(99)},
      {"empty completion", Raw(URLLoaderClient::kOnComplete)},
      {"short completion", Raw(URLLoaderClient::kOnComplete, {1, 2, 3})},
      {"trailing bytes", Raw(URLLoaderClient::kOnComplete, trailing)},
      {"a boolean of 2", Raw(URLLoaderClient::kOnComplete, bad_bool)},
      {"a positive error", Raw(URLLoaderClient::kOnComplete, Status(5, 1))},
      {"a negative length", Raw(URLLoaderClient::kOnComplete, Status(0, -1))},
      {"a refusal's reason on a success", Raw(URLLoaderClient::kOnComplete, Status(0, 1, "why"))},
      {"an overlong reason", Raw(URLLoaderClient::kOnComplete, Status(ERR_FAILED, 0, std::string(1025, 'r')))},
      {"a response with no body pipe", Raw(URLLoaderClient::kOnReceiveResponse, {0, 0, 0, 0})},
      // A server's chain comes only with a certificate error, whole.
      {"a chain on another error", Raw(URLLoaderClient::kOnComplete, Status(ERR_FAILED, 0, {}, {"der"}))},
      {"an empty certificate", Raw(URLLoaderClient::kOnComplete, Status(ERR_CERT_AUTHORITY_INVALID, 0, {}, {""}))},
      {"an overlong chain",
       Raw(URLLoaderClient::kOnComplete,
           Status(ERR_CERT_AUTHORITY_INVALID, 0, {}, std::vector<std::string>(17, "der")))},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new client and pipe for each case, since a bad message closes the pair it was sent on.
    TestURLLoaderClient client;
    ipc::Remote<URLLoaderClient> remote(client.CreateRemote());
    remote.endpoint()->Send(std::move(c.message));
    EXPECT_TRUE(client.RunUntilDisconnect());
    EXPECT_FALSE(client.has_received_completion());
  }
  // The messages from here on must get through. They show that Status matches the real layout, so
  // the refusals above come from the broken field and not from a wrongly built payload.
  TestURLLoaderClient client;
  ipc::Remote<URLLoaderClient> remote(client.CreateRemote());
  remote.endpoint()->Send(Raw(URLLoaderClient::kOnComplete, Status(ERR_FAILED, 0, "why")));
  ASSERT_TRUE(client.RunUntilComplete());
  EXPECT_EQ(client.completion_status().error_code, ERR_FAILED);
  EXPECT_EQ(client.completion_status().cors_error_reason, "why");
  EXPECT_FALSE(client.disconnected());
  TestURLLoaderClient refused;
  ipc::Remote<URLLoaderClient> refused_remote(refused.CreateRemote());
  // A chain that closes the pipe under ERR_FAILED is accepted with a certificate error, and its
  // order is kept.
  refused_remote.endpoint()->Send(Raw(URLLoaderClient::kOnComplete,
                                      Status(ERR_CERT_AUTHORITY_INVALID, 0, {}, {"leaf", "root"})));
  ASSERT_TRUE(refused.RunUntilComplete());
  EXPECT_EQ(refused.completion_status().ssl_certificate_chain,
            (std::vector<std::string>{"leaf", "root"}));
}

// Pipe getters cross as pipes of their own: the far side reads the bytes
// from the getter here, a plain one twice (each read from the first byte)
// and a chunked one to its end with its size.
TEST_F(URLLoaderInterfacesTest, GetterBodiesCross) {
  // Answers with status 0 and a size of 5, then writes the bytes. The producer handle is a
  // parameter, so it is gone once Read has returned and the reader finds the end after "hello".
  class Getter : public DataPipeGetter {
   public:
    void Read(ipc::DataPipeProducerHandle pipe, ReadCallback callback) override {
      ++reads;
      std::move(callback).Run(0, 5);
      size_t written = 0;
      EXPECT_EQ(pipe.WriteData(std::string_view("hello"), &written), ipc::DataPipeResult::kOk);
    }
    int reads = 0;
  };
  class Chunked : public ChunkedDataPipeGetter {
   public:
    void GetSize(GetSizeCallback callback) override { std::move(callback).Run(0, 3); }
    void StartReading(ipc::DataPipeProducerHandle pipe) override {
      size_t written = 0;
      pipe.WriteData(std::string_view("abc"), &written);
    }
  };
  // Gives the producer of a new pipe to `start` and collects what arrives. kShouldWait means
  // nothing is there yet, so the loop is pumped and the read tried again; a result other than that
  // or kOk ends the reading. The turn limit keeps a pipe that stays open from hanging the test.
  auto read_all = [this](auto start) {
    std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe();
    std::string bytes;
    start(std::move(pipe->producer));
    for (int i = 0; i < 100000; ++i) {
      uint8_t buffer[16];
      size_t read = 0;
      ipc::DataPipeResult result = pipe->consumer.ReadData(buffer, &read);
      if (result == ipc::DataPipeResult::kOk) bytes.append(reinterpret_cast<char*>(buffer), read);
      else if (result != ipc::DataPipeResult::kShouldWait) break;
      base::RunLoop().RunUntilIdle();
    }
    return bytes;
  };

  RecordingFactory impl;
  auto [remote, receiver] = ipc::CreateInterfacePipe<URLLoaderFactory>();
  ipc::Receiver<URLLoaderFactory> bound(&impl);
  ASSERT_TRUE(bound.Bind(std::move(receiver)));
  ipc::Remote<URLLoaderFactory> factory(std::move(remote));
  // Kept outside the loop so that its read count can be checked after the far side has used it.
  auto getter = std::make_shared<Getter>();
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked);
    // Clears the previous pass's request; otherwise the wait below would end at once on the old
    // one.
    impl.request_.reset();
    ResourceRequest request;
    request.url = base::Url("app://host/");
    request.request_body = ResourceRequestBody::Create();
    if (chunked) {
      request.request_body->SetToChunkedDataPipe(std::make_shared<Chunked>());
    } else {
      // Plain bytes ahead of the getter show that a mixed body keeps its order: "head " is element
      // 0 and the getter element 1.
      request.request_body->AppendBytes(std::string_view("head "));
      request.request_body->AppendDataPipe(getter);
    }
    TestURLLoaderClient client;
    auto [loader, loader_receiver] = ipc::CreateInterfacePipe<URLLoader>();
    factory->CreateLoaderAndStart(std::move(loader_receiver), 0, 0, request,
                                  client.CreateRemote());
    RunUntil([&] { return impl.request_.has_value(); });
    const auto& elements = impl.request_->request_body->elements();
    if (chunked) {
      ASSERT_EQ(elements.size(), 1u);
      std::shared_ptr<ChunkedDataPipeGetter> far =
          impl.request_->request_body->TakeChunkedDataPipeGetter(0);
      ASSERT_TRUE(far);
      std::optional<std::pair<int32_t, uint64_t>> size;
      // The callback writes through a pointer to the local `size`, so the wait for it further down
      // must finish before the scope ends.
      far->GetSize(base::BindOnce([](std::optional<std::pair<int32_t, uint64_t>>* out, int32_t s,
                                     uint64_t n) { *out = std::make_pair(s, n); },
                                  &size));
      EXPECT_EQ(read_all([&](ipc::DataPipeProducerHandle p) { far->StartReading(std::move(p)); }),
                "abc");
      RunUntil([&] { return size.has_value(); });
      EXPECT_EQ(*size, std::make_pair(0, uint64_t{3}));
      continue;
    }
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].AsStringView(), "head ");
    std::shared_ptr<DataPipeGetter> far = elements[1].data_pipe_getter();
    // The second pass gets a new pipe and expects "hello" again, not the empty rest of a used-up
    // body.
    for (int pass = 0; pass < 2; ++pass) {
      // Starts at 0, so the wait for 5 proves that the callback ran while `told` was still alive.
      uint64_t told = 0;
      EXPECT_EQ(read_all([&](ipc::DataPipeProducerHandle p) {
                  far->Read(std::move(p), base::BindOnce([](uint64_t* out, int32_t,
                                                            uint64_t n) { *out = n; },
                                                         &told));
                }),
                "hello");
      RunUntil([&] { return told == 5; });
    }
    // The count rises on the local object, so both reads came back across the pipe instead of from
    // a copy of the bytes.
    EXPECT_EQ(getter->reads, 2);
  }
}

}  // namespace
}  // namespace platform::net
