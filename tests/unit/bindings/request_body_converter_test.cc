// Request bodies as upload-element arrays (exact file ranges, a body
// replaced only whole), protocol requests, and the reader of a streamed
// upload element.
#include "common/bindings/request_body_converter.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "common/bindings/names.h"
#include "common/bindings/upload_pipe_reader.h"
#include "platform/binding/converter.h"
#include "platform/ipc/data_pipe.h"
#include "platform/net/net_errors.h"
#include "tests/unit/bindings/converter_test_util.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

namespace net = platform::net;
using net::DataElement;
using platform::base::FilePath;
using platform::base::Time;
using platform::binding::V8ToString;
using test::ObjectSource;
using test::Quoted;

// 4294967301, which cut to 32 bits would read 5. It is far below 2^53, so a script number holds it
// exactly.
constexpr uint64_t kPast32Bits = (uint64_t{1} << 32) + 5;

// Gives the key constants a std::string type, so that + can join them into the expected lists.
std::string S(std::string_view text) { return std::string(text); }

class RequestBodyTest : public test::ScriptTest {
 protected:
  // The scripts passed here end in a string; numbers go through String() or join() first.
  std::string Eval(std::string_view source) { return V8ToString(isolate(), Run(source)); }
};

TEST_F(RequestBodyTest, ElementsForScriptWithExactFileRanges) {
  auto body = net::ResourceRequestBody::Create();
  body->AppendBytes(std::string_view("hi"));
  // The half second in the time checks that fractions reach script.
  body->AppendFileRange(FilePath("/tmp/big"), kPast32Bits, kPast32Bits,
                        Time::FromSecondsSinceUnixEpoch(1700000000.5));
  // Unknown length and the null time have no number of their own; script sees them as -1 and 0.
  body->AppendFileRange(FilePath("/tmp/whole"), 0, DataElement::kUnknownLength, Time());
  SetGlobal("body", RequestBodyToV8(isolate(), body));
  EXPECT_EQ(Eval("String(body.length)"), "3");
  EXPECT_EQ(Eval("Object.keys(body[0]).join()"), S(kTypeKey) + "," + S(kBytesKey));
  EXPECT_EQ(Eval("body[0].type"), kRawDataElementType);
  // If bytes were not a Buffer, && would yield false and the comparison with "hi" would fail.
  EXPECT_EQ(Eval("Buffer.isBuffer(body[0].bytes) && body[0].bytes.toString()"), "hi");
  EXPECT_EQ(Eval("Object.keys(body[1]).join()"),
            S(kTypeKey) + "," + S(kFileKey) + "," + S(kFilePathKey) + "," + S(kOffsetKey) + "," +
                S(kLengthKey) + "," + S(kModificationTimeKey));
  // Whole numbers, not their lower 32 bits; -1 for "to the end".
  EXPECT_EQ(Eval("[body[1].offset, body[1].length, body[1].modificationTime].join()"),
            std::to_string(kPast32Bits) + "," + std::to_string(kPast32Bits) + ",1700000000.5");
  EXPECT_EQ(Eval("[body[2].file, body[2].offset, body[2].length, body[2].modificationTime].join()"),
            "/tmp/whole,0,-1,0");

  // No body at all becomes null, while a body without elements becomes an empty array, so script
  // can tell the two apart.
  EXPECT_TRUE(RequestBodyHandleToV8(isolate(), nullptr)->IsNull());
  SetGlobal("empty", RequestBodyHandleToV8(isolate(), net::ResourceRequestBody::Create()));
  EXPECT_EQ(Eval("String(Array.isArray(empty) && empty.length)"), "0");
}

TEST_F(RequestBodyTest, ElementsFromScript) {
  const std::string file = Quoted(kFileElementType);
  const std::string path = Quoted("/tmp/f");
  struct Case {
    std::string source;
    uint64_t offset;
    uint64_t length;
  } cases[] = {
      {ObjectSource({{kTypeKey, file}, {kFilePathKey, path}}), 0, DataElement::kUnknownLength},
      {ObjectSource({{kTypeKey, file}, {kFilePathKey, path}, {kLengthKey, "-1"}}), 0,
       DataElement::kUnknownLength},
      {ObjectSource({{kTypeKey, file},
                     {kFilePathKey, path},
                     {kOffsetKey, std::to_string(kPast32Bits)},
                     {kLengthKey, std::to_string(kPast32Bits)}}),
       kPast32Bits, kPast32Bits},
      {ObjectSource({{kTypeKey, file}, {kFilePathKey, path}, {kOffsetKey, "7"}, {kLengthKey, "0"}}),
       7, 0},
  };
  // A missing offset means 0, and a missing length means the same as -1, up to the end of the
  // file. A length of 0 is a real length and must not be taken for a missing one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::shared_ptr<net::ResourceRequestBody> body;
    ASSERT_TRUE(V8ToRequestBody(isolate(), Run("[" + c.source + "]"), &body));
    ASSERT_EQ(body->elements().size(), 1u);
    const DataElement& element = body->elements()[0];
    EXPECT_EQ(element.type(), DataElement::Type::kFile);
    EXPECT_EQ(element.path().value(), "/tmp/f");
    EXPECT_EQ(element.offset(), c.offset);
    EXPECT_EQ(element.length(), c.length);
    EXPECT_TRUE(element.expected_modification_time().is_null());
  }

  // Bytes, a modification time, and types that can't be made from script
  // (the ones pipe elements show) skipped.
  std::shared_ptr<net::ResourceRequestBody> body;
  // Four entries go in and two elements come out: the stream and data pipe entries are dropped
  // without failing the conversion, so the file from the fourth entry lands at index 1.
  ASSERT_TRUE(V8ToRequestBody(
      isolate(),
      Run("[" + ObjectSource({{kTypeKey, Quoted(kRawDataElementType)}, {kBytesKey, "Buffer.from('ab')"}}) +
          "," + ObjectSource({{kTypeKey, Quoted(kStreamElementType)}}) + "," +
          ObjectSource({{kTypeKey, Quoted(kDataPipeElementType)}}) + "," +
          ObjectSource({{kTypeKey, file}, {kFilePathKey, path}, {kModificationTimeKey, "1700000000"}}) +
          "]"),
      &body));
  ASSERT_EQ(body->elements().size(), 2u);
  EXPECT_EQ(body->elements()[0].AsStringView(), "ab");
  EXPECT_EQ(body->elements()[1].expected_modification_time(),
            Time::FromSecondsSinceUnixEpoch(1700000000));

  // The body still holds the two elements from above; an empty array replaces them rather than
  // leaving them or adding nothing to them.
  ASSERT_TRUE(V8ToRequestBody(isolate(), Run("[]"), &body));
  EXPECT_TRUE(body->empty());
}

TEST_F(RequestBodyTest, RefusedEntriesLeaveTheBodyAsItWas) {
  const std::string file = Quoted(kFileElementType);
  const std::string path = Quoted("/tmp/f");
  // Puts a valid element before the bad one. A converter that filled the caller's body as it went
  // would leave that first element behind.
  auto with = [&](std::string_view key, std::string_view value) {
    return "[" + ObjectSource({{kTypeKey, file}, {kFilePathKey, path}}) + ", " +
           ObjectSource({{kTypeKey, file}, {kFilePathKey, path}, {key, value}}) + "]";
  };
  // Numbers must be whole and in range, with -1 allowed for the length but not for the offset. 2
  // ** 60 is whole but beyond 2^53, where script numbers stop being exact. The doubled backslash
  // leaves \0 for script, which puts a NUL character inside the path.
  const std::string cases[] = {
      with(kOffsetKey, "-1"),
      with(kOffsetKey, "1.5"),
      with(kOffsetKey, "'3'"),
      with(kOffsetKey, "2 ** 60"),
      with(kLengthKey, "-2"),
      with(kLengthKey, "0.5"),
      with(kModificationTimeKey, "'yesterday'"),
      "[" + ObjectSource({{kTypeKey, file}}) + "]",
      "[" + ObjectSource({{kTypeKey, file}, {kFilePathKey, "'/tmp/a\\0b'"}}) + "]",
      "[" + ObjectSource({{kTypeKey, Quoted(kRawDataElementType)}, {kBytesKey, "'ab'"}}) + "]",
      "[" + ObjectSource({{kTypeKey, Quoted(kRawDataElementType)}}) + "]",
      "[" + ObjectSource({{kTypeKey, "1"}}) + "]",
      "[5]",
      "({})",
      "'rawData'",
  };
  for (const std::string& source : cases) {
    SCOPED_TRACE(source);
    auto before = net::ResourceRequestBody::CreateFromBytes("old");
    std::shared_ptr<net::ResourceRequestBody> body = before;
    EXPECT_FALSE(V8ToRequestBody(isolate(), Run(source), &body));
    // The same pointer shows the body was not replaced, and the count below shows nothing was
    // appended to it in place.
    EXPECT_EQ(body, before);
    EXPECT_EQ(body->elements().size(), 1u);
  }
}

TEST_F(RequestBodyTest, FileElementsRoundTrip) {
  auto body = net::ResourceRequestBody::Create();
  body->AppendFileRange(FilePath("/tmp/a"), kPast32Bits, DataElement::kUnknownLength,
                        Time::FromSecondsSinceUnixEpoch(1234));
  body->AppendFileRange(FilePath("/tmp/b"), 3, kPast32Bits, Time());
  std::shared_ptr<net::ResourceRequestBody> back;
  // The second conversion must undo the first: the unknown length travels as -1 and the null time
  // as 0, and both must come back as they were, not as a huge length or a real date.
  ASSERT_TRUE(V8ToRequestBody(isolate(), RequestBodyToV8(isolate(), body), &back));
  ASSERT_EQ(back->elements().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const DataElement& a = body->elements()[i];
    const DataElement& b = back->elements()[i];
    EXPECT_EQ(b.path(), a.path());
    EXPECT_EQ(b.offset(), a.offset());
    EXPECT_EQ(b.length(), a.length());
    EXPECT_EQ(b.expected_modification_time(), a.expected_modification_time());
  }
}

TEST_F(RequestBodyTest, ProtocolRequestHasUploadDataOnlyWithABody) {
  net::ResourceRequest request;
  request.method = "POST";
  request.url = platform::base::Url("app://host/path");
  request.headers.SetHeader("X-One", "1");
  // Without a referrer the key is still there, with an empty string; without a body the upload key
  // is missing altogether, not null.
  SetGlobal("request", ProtocolRequestToV8(isolate(), request));
  EXPECT_EQ(Eval("Object.keys(request).join()"),
            S(kMethodKey) + "," + S(kUrlKey) + "," + S(kReferrerKey) + "," + S(kHeadersKey));
  EXPECT_EQ(Eval("JSON.stringify(Object.values(request))"),
            "[\"POST\",\"app://host/path\",\"\",{\"X-One\":\"1\"}]");

  request.referrer = platform::base::Url("https://a.test/");
  request.request_body = net::ResourceRequestBody::CreateFromBytes("x");
  SetGlobal("request", ProtocolRequestToV8(isolate(), request));
  EXPECT_EQ(Eval("Object.keys(request).join()"), S(kMethodKey) + "," + S(kUrlKey) + "," +
                                                     S(kReferrerKey) + "," + S(kHeadersKey) +
                                                     "," + S(kUploadDataKey));
  // Joining the Buffer to a string calls its toString, which decodes the bytes as UTF-8.
  EXPECT_EQ(Eval("request.referrer + ' ' + request.uploadData[0].bytes"), "https://a.test/ x");
}

// ---- The reader of a streamed element --------------------------------------------

// A streamed upload the test writes by hand.
class TestChunkedGetter : public net::ChunkedDataPipeGetter {
 public:
  // Holds the callback back, so the test chooses when the size becomes known: before, after or
  // instead of the bytes.
  void GetSize(GetSizeCallback callback) override { size_callback = std::move(callback); }
  void StartReading(platform::ipc::DataPipeProducerHandle pipe) override {
    // Counted because the upload can be streamed once; the tests check that later reads do not
    // start it again.
    ++reads;
    producer = std::move(pipe);
  }

  void Write(std::string_view bytes) {
    size_t written = 0;
    ASSERT_EQ(producer.WriteData(bytes, &written), platform::ipc::DataPipeResult::kOk);
    // A short write would make the byte counts in the tests wrong, so the pipe must take
    // everything at once.
    ASSERT_EQ(written, bytes.size());
  }
  void ReportSize(int32_t status, uint64_t size) {
    ASSERT_TRUE(size_callback);
    // Running the moved callback uses it up, so a second report for the same request stops at the
    // assertion above.
    std::move(size_callback).Run(status, size);
  }

  GetSizeCallback size_callback;
  // Writing through it feeds the reader; resetting it closes the pipe, though bytes already
  // written can still be read.
  platform::ipc::DataPipeProducerHandle producer;
  int reads = 0;
};

// Fixture with one streamed element already converted for script as the global `reader`. A test
// starts a read, then plays the producer through getter_ by writing bytes, closing the pipe or
// reporting a size, runs the loop, and looks at the promise with Outcome.
class UploadReaderTest : public RequestBodyTest {
 protected:
  // This runs script in the constructor, so the base class must have the isolate and context ready
  // by the end of its own constructor.
  UploadReaderTest() {
    getter_ = std::make_shared<TestChunkedGetter>();
    body_ = net::ResourceRequestBody::Create();
    body_->SetToChunkedDataPipe(getter_);
    SetGlobal("body", RequestBodyToV8(isolate(), body_));
    Run("reader = body[0].body");
  }

  // Starts reader.read(view) where `view` is script source; the promise is
  // kept as globalThis[name] with its rejection handled.
  v8::Local<v8::Promise> Read(std::string_view view, std::string_view name = "read") {
    // Reads that share the default name overwrite one global; the returned handle is what keeps an
    // earlier promise in view.
    v8::Local<v8::Value> promise = Run(S(name) + " = reader.read(" + S(view) + ")");
    EXPECT_TRUE(promise->IsPromise());
    // Several tests expect rejections, which Node.js would otherwise treat as unhandled.
    Run(S(name) + ".catch(() => {})");
    return promise.As<v8::Promise>();
  }
  // "pending", the resolved number, or "Error: message".
  std::string Outcome(v8::Local<v8::Promise> promise) {
    // Shows the state as it is now, without running the loop. A test that waits for bytes or a
    // size report has to call RunUntilIdle first.
    switch (promise->State()) {
      case v8::Promise::kPending:
        return "pending";
      case v8::Promise::kFulfilled:
        return V8ToString(isolate(), promise->Result()->ToString(context()).ToLocalChecked());
      case v8::Promise::kRejected:
        SetGlobal("reason", promise->Result());
        return "Error: " + Eval("reason.message");
    }
    return "";
  }
  // What Outcome gives for a read rejected with this network error: the message is the error's
  // text and nothing more.
  static std::string Failed(int error) { return "Error: " + net::ErrorToString(error); }

  // Shared with the body. The test's own reference keeps the getter within reach after the first
  // read has taken it out of the body.
  std::shared_ptr<TestChunkedGetter> getter_;
  std::shared_ptr<net::ResourceRequestBody> body_;
};

TEST_F(UploadReaderTest, ShapeAndNothingAskedBeforeTheFirstRead) {
  EXPECT_EQ(Eval("Object.keys(body[0]).join()"), S(kTypeKey) + "," + S(kBodyKey));
  EXPECT_EQ(Eval("body[0].type"), kStreamElementType);
  // The reader exposes no state of its own to script; its method sits on the prototype.
  EXPECT_EQ(Eval("String(Object.getOwnPropertyNames(reader).length)"), "0");
  EXPECT_EQ(Eval("typeof Object.getPrototypeOf(reader)." + S(kUploadReadMethod)), "function");
  // Converting the body must not start the upload, since script may look at the element and not
  // read it.
  EXPECT_EQ(getter_->reads, 0);
  EXPECT_EQ(body_->elements()[0].chunked_data_pipe_getter(), getter_);
  // A read needs a view.
  EXPECT_NE(RunExpectingError("reader.read('text')").find("TypeError"), std::string::npos);
  // Bad arguments throw at once instead of giving a rejected promise, and the count below shows
  // they do not use up the single stream.
  EXPECT_NE(RunExpectingError("reader.read()").find("TypeError"), std::string::npos);
  EXPECT_EQ(getter_->reads, 0);
}

TEST_F(UploadReaderTest, PartialReadsThenTheEnd) {
  // Sized around the five bytes of "hello": three fill `small`, and the two left over are far
  // fewer than `big` can hold.
  Run("small = new Uint8Array(3); big = Buffer.alloc(10)");
  v8::Local<v8::Promise> first = Read("small");
  // The first read took the getter out of the body: it streams once.
  EXPECT_EQ(getter_->reads, 1);
  EXPECT_EQ(body_->elements()[0].chunked_data_pipe_getter(), nullptr);
  // The element still says it can be read once, even with its getter gone.
  EXPECT_TRUE(body_->elements()[0].read_only_once());
  EXPECT_EQ(Outcome(first), "pending");

  getter_->Write("hello");
  RunUntilIdle();
  EXPECT_EQ(Outcome(first), "3");
  EXPECT_EQ(Eval("Buffer.from(small).toString()"), "hel");
  // A read takes what is there and does not wait to fill its view. Since the two bytes are already
  // in the pipe, it settles without the loop running.
  EXPECT_EQ(Outcome(Read("big")), "2");
  EXPECT_EQ(Eval("big.subarray(0, 2).toString()"), "lo");

  // Everything read but the size not known yet: the read waits for it.
  v8::Local<v8::Promise> last = Read("big");
  RunUntilIdle();
  EXPECT_EQ(Outcome(last), "pending");
  // Three and two bytes have been read, which matches the reported 5, so the waiting read resolves
  // with 0, the sign of the end.
  getter_->ReportSize(0, 5);
  RunUntilIdle();
  EXPECT_EQ(Outcome(last), "0");
  EXPECT_EQ(Outcome(Read("big")), "0");
}

TEST_F(UploadReaderTest, AKnownSizeLimitsTheRead) {
  Run("view = new Uint8Array(10)");
  v8::Local<v8::Promise> first = Read("view");
  // The size arrives before any byte. Of the six bytes written next, the read may take three,
  // although the view has room for ten.
  getter_->ReportSize(0, 3);
  RunUntilIdle();
  getter_->Write("abcdef");
  RunUntilIdle();
  EXPECT_EQ(Outcome(first), "3");
  // At the known end the pipe is not read again.
  EXPECT_EQ(Outcome(Read("view")), "0");
  EXPECT_EQ(Outcome(Read("view")), "0");
}

TEST_F(UploadReaderTest, ASecondReadWhileOneWaitsIsRejected) {
  Run("a = new Uint8Array(4); b = new Uint8Array(4)");
  v8::Local<v8::Promise> first = Read("a");
  v8::Local<v8::Promise> second = Read("b", "second");
  // Rejected straight away, before any byte arrives, and without disturbing the read that waits.
  EXPECT_EQ(Outcome(second), "Error: " + S(kUploadReadPendingError));
  getter_->Write("data");
  RunUntilIdle();
  // The waiting read keeps its promise and its view.
  EXPECT_EQ(Outcome(first), "4");
  // The hex of b is four zero bytes: the refused read wrote nothing into its view.
  EXPECT_EQ(Eval("Buffer.from(a).toString() + '|' + Buffer.from(b).toString('hex')"),
            "data|00000000");
}

TEST_F(UploadReaderTest, AnEmptyViewIsRejectedNotTakenForTheEnd) {
  for (const char* view : {"new Uint8Array(0)", "Buffer.alloc(4).subarray(2, 2)",
                           "new DataView(new ArrayBuffer(0))"}) {
    // An empty typed array, an empty window on a buffer that has bytes, and an empty DataView: the
    // view's own length decides, not that of its buffer.
    SCOPED_TRACE(view);
    // Zero bytes read is how the end is told, so resolving an empty view with 0 would make script
    // stop early.
    EXPECT_EQ(Outcome(Read(view)), "Error: " + S(kUploadEmptyViewError));
  }
  // The upload is still there to be read.
  Run("view = new Uint8Array(4)");
  v8::Local<v8::Promise> read = Read("view");
  getter_->Write("ok");
  RunUntilIdle();
  EXPECT_EQ(Outcome(read), "2");
}

TEST_F(UploadReaderTest, ADetachedWaitingViewIsNotWritten) {
  Run("old = new Uint8Array(8)");
  v8::Local<v8::Promise> read = Read("old");
  v8::Local<v8::ArrayBuffer> buffer = Run("old.buffer").As<v8::ArrayBuffer>();
  ASSERT_TRUE(buffer->IsDetachable());
  // The view was good when the read began and has no memory behind it now, so the reader has to
  // look at it again when the bytes come rather than use an address kept from before.
  buffer->Detach();
  getter_->Write("late");
  RunUntilIdle();
  EXPECT_EQ(Outcome(read), "Error: " + S(kUploadViewDetachedError));
  // The bytes stayed in the pipe for the next read.
  Run("fresh = new Uint8Array(8)");
  // All four bytes of "late" are still there: the failed read must find the view detached before
  // it takes anything out of the pipe.
  EXPECT_EQ(Outcome(Read("fresh")), "4");
  EXPECT_EQ(Eval("Buffer.from(fresh.subarray(0, 4)).toString()"), "late");
}

TEST_F(UploadReaderTest, EndsDecidedByTheSizeReport) {
  // Each case delivers the same three bytes and closes the pipe; the report alone makes the
  // difference. A size of 3 matches and ends the upload, a size of 5 means two bytes are missing
  // and fails it, and a failed status is passed on as it is.
  struct Case {
    const char* name;
    int32_t status;
    uint64_t size;
    std::string outcome;
  } cases[] = {
      {"the pipe closed after every byte", 0, 3, "0"},
      {"the pipe closed short", 0, 5, Failed(net::ERR_FAILED)},
      {"the producer failed", net::ERR_ACCESS_DENIED, 0, Failed(net::ERR_ACCESS_DENIED)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An upload streams once, so each case needs a getter and body of its own instead of the
    // fixture's.
    auto getter = std::make_shared<TestChunkedGetter>();
    auto body = net::ResourceRequestBody::Create();
    body->SetToChunkedDataPipe(getter);
    SetGlobal("body", RequestBodyToV8(isolate(), body));
    Run("reader = body[0].body; view = new Uint8Array(8)");
    v8::Local<v8::Promise> first = Read("view");
    getter->Write("abc");
    // Closed before the loop runs: the reader has to deliver the three bytes still in the pipe
    // before it deals with the closing.
    getter->producer.reset();
    RunUntilIdle();
    EXPECT_EQ(Outcome(first), "3");
    // The closed pipe alone does not end the upload.
    v8::Local<v8::Promise> next = Read("view");
    RunUntilIdle();
    // A closed pipe could mean a finished or a broken upload, and the size report is what tells
    // them apart.
    EXPECT_EQ(Outcome(next), "pending");
    getter->ReportSize(c.status, c.size);
    RunUntilIdle();
    EXPECT_EQ(Outcome(next), c.outcome);
    // And so it stays, without the pipe being asked for again.
    EXPECT_EQ(Outcome(Read("view")), c.outcome);
    // One StartReading for the whole case: reads after the end are answered from the remembered
    // outcome.
    EXPECT_EQ(getter->reads, 1);
  }
}

TEST_F(UploadReaderTest, AGetterGoneBeforeItsReportFailsTheRead) {
  Run("view = new Uint8Array(8)");
  v8::Local<v8::Promise> read = Read("view");
  // The producer's end is still open and no report can come any more, so without noticing the
  // dropped callback the read would wait for good.
  getter_->size_callback.Reset();  // Dropped unsent.
  RunUntilIdle();
  EXPECT_EQ(Outcome(read), Failed(net::ERR_FAILED));
  // The failure is kept, so a later read is rejected at once.
  EXPECT_EQ(Outcome(Read("view")), Failed(net::ERR_FAILED));
}

TEST_F(UploadReaderTest, ASecondReaderOfTheSameElementFails) {
  // The first reader took the getter: the bytes are not streamed twice.
  Run("view = new Uint8Array(8)");
  Read("view");
  // Converting the same body again makes a new reader, but the element no longer has a getter to
  // give it.
  SetGlobal("again", RequestBodyToV8(isolate(), body_));
  Run("reader = again[0].body");
  // Fails without the loop running, and the count below shows that the getter was not asked to
  // stream again.
  EXPECT_EQ(Outcome(Read("view")), Failed(net::ERR_FAILED));
  EXPECT_EQ(getter_->reads, 1);
}

}  // namespace
}  // namespace brivanel
