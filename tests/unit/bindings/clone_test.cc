/*
 * Checks that script values survive being turned into message bytes and back, and that values or
 * bytes that cannot make the trip fail cleanly. The fixture's Serialize and Read do the two halves
 * and also check that no exception is left pending; Holds then judges the result with a predicate
 * written in script. Failure tests cut or rebuild captured bytes with Concat, so they depend on
 * the exact layout of the envelope and of the image record, and a format change has to be repeated
 * here. Wrapped images take the same path as host objects, while other native objects must be
 * refused.
 */
#include "common/bindings/clone_serializer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <v8.h>

#include "common/api/script_image.h"
#include "common/bindings/bound_method.h"
#include "common/bindings/names.h"
#include "platform/binding/converter.h"
#include "platform/ipc/cloneable_message.h"
#include "platform/ui/image.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

using Bytes = std::vector<uint8_t>;
using platform::ipc::CloneableMessage;

// A port channel on a socket of its own, told apart by the socket's number.
platform::ipc::MessagePortChannel MakePort() {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  // The far end is not needed: tests only compare the number of the near socket, which the pipe
  // handle owns from here on.
  close(fds[1]);
  platform::ipc::PipeHandle pipe;
  pipe.socket.reset(fds[0]);
  return platform::ipc::MessagePortChannel(std::move(pipe));
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes DoubleBytes(double value) {
  Bytes out(sizeof value);
  std::memcpy(out.data(), &value, sizeof value);  // Little-endian host, as the format.
  return out;
}

platform::ui::Bitmap MakeBitmap(uint32_t width, uint32_t height, uint8_t seed) {
  // Widening the first factor makes the whole product size_t, so it cannot wrap at 32 bits.
  Bytes pixels(size_t{width} * height * platform::ui::kBytesPerPixel);
  // The byte pattern wraps at 256 and is shifted by 31 for each seed, so bitmaps made with
  // neighbouring seeds start differently: seed 0 with 0, 1, 2 and seed 1 with 31, 32, 33.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(seed * 31 + i);
  // The result is dereferenced unchecked because the buffer was sized from the same width and
  // height.
  return *platform::ui::Bitmap::Create(width, height, std::move(pixels));
}

// A wrapped native class that is not an image.
class OtherWrappable : public PlatformWrappable<OtherWrappable> {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;
};
platform::binding::WrapperInfo OtherWrappable::kWrapperInfo = {"OtherWrappable"};

class CloneTest : public test::ScriptTest {
 protected:
  // Runs before the base fixture is torn down, so wrappers that a test no longer refers to are
  // collected while the isolate is still there.
  ~CloneTest() override { CollectGarbage(); }

  Bytes Serialize(v8::Local<v8::Value> value) {
    CloneableMessage message;
    v8::TryCatch try_catch(isolate());
    EXPECT_TRUE(SerializeValue(isolate(), value, &message));
    EXPECT_FALSE(try_catch.HasCaught());
    // Copied out because encoded_message is a view of storage that belongs to the local message
    // and goes away with it.
    return Bytes(message.encoded_message.begin(), message.encoded_message.end());
  }

  // Reads `bytes`, expecting no exception to be left pending either way.
  v8::MaybeLocal<v8::Value> Read(const Bytes& bytes) {
    // Bad bytes must show as an empty result alone. An exception escaping from the reader would be
    // caught here and fail the test.
    v8::TryCatch try_catch(isolate());
    v8::MaybeLocal<v8::Value> value = DeserializeValueFromBytes(isolate(), bytes);
    EXPECT_FALSE(try_catch.HasCaught());
    return value;
  }

  // Calls `(v) => predicate` with `value`.
  bool Holds(v8::Local<v8::Value> value, const std::string& predicate) {
    v8::Local<v8::Value> function = Run("(v) => " + predicate);
    if (function.IsEmpty()) return false;
    v8::Local<v8::Value> result;
    // A predicate that throws gives no result and so counts as false. IsTrue accepts only the
    // boolean true, so a predicate that is merely truthy does not pass.
    return function.As<v8::Function>()->Call(context(), v8::Undefined(isolate()), 1, &value)
               .ToLocal(&result) &&
           result->IsTrue();
  }

  ScriptImage* MakeImage(const std::vector<float>& scales) {
    platform::ui::MultiScaleImage multi;
    for (size_t i = 0; i < scales.size(); ++i) {
      // The bitmap's side grows with its scale: 1.0 gives 2 pixels, 1.5 gives 3 and 2.0 gives 4.
      // An empty list of scales makes an image with no representations.
      uint32_t side = static_cast<uint32_t>(2 * scales[i]);
      EXPECT_TRUE(multi.AddRepresentation(MakeBitmap(side, side, static_cast<uint8_t>(i)),
                                          scales[i]));
    }
    return ScriptImage::Create(isolate(), platform::ui::Image(std::move(multi))).image;
  }

  v8::Local<v8::Object> WrapperOf(ScriptImage* image) {
    return image->GetWrapper(isolate()).ToLocalChecked();
  }
};

TEST_F(CloneTest, ValuesRoundTripBehindTheEnvelope) {
  struct Case {
    const char* value;
    const char* holds;  // Of the value read back, `v`.
  } cases[] = {
      {"({a: 1, b: [2, 'x', null, undefined], c: {d: true}})",
       "v.a === 1 && v.b.length === 4 && v.b[1] === 'x' && v.b[2] === null && "
       "v.b[3] === undefined && v.c.d === true"},
      {"-0.5", "v === -0.5"},
      {"'\\u00e9\\u{1F600}'", "v === '\\u00e9\\u{1F600}'"},
      {"12345678901234567890n", "v === 12345678901234567890n"},
      {"new Float64Array([1.5, -2])", "v instanceof Float64Array && v[0] === 1.5 && v[1] === -2"},
      {"new Uint8Array([1, 2, 3]).subarray(1)",
       "v instanceof Uint8Array && v.length === 2 && v[0] === 2 && v[1] === 3"},
      {"new Date(86400000)", "v instanceof Date && v.getTime() === 86400000"},
      {"new Map([[1, new Set(['a', 'b'])]])",
       "v instanceof Map && v.get(1) instanceof Set && v.get(1).has('b') && v.get(1).size === 2"},
      {"(() => { const o = {list: []}; o.list.push(o); o.self = o; return o; })()",
       "v.self === v && v.list[0] === v"},
      {"/a+b/gi", "v instanceof RegExp && v.source === 'a+b' && v.flags === 'gi'"},
      // Errors as errors: their kind, message and stack; nothing else.
      {"Object.assign(new TypeError('bad'), {code: 5})",
       "v instanceof TypeError && v.message === 'bad' && v.code === undefined && "
       "v.stack.startsWith('TypeError: bad\\n')"},
      {"Object.assign(new Error('kind by name'), {name: 'URIError'})",
       "v instanceof URIError && v.message === 'kind by name'"},
  };
  for (const Case& c : cases) {
    Bytes bytes = Serialize(Run(c.value));
    // Must stop the test on failure, since the next line reads four bytes without checking.
    ASSERT_GE(bytes.size(), 4u) << c.value;
    // Two headers of the same form, a tag byte FF and then a version: 0x13 is envelope version 19,
    // and 0x0F is version 15 of V8's own format. A V8 that writes a newer format changes the last
    // byte.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0xFF, 0x13, 0xFF, 0x0F})) << c.value;
    v8::Local<v8::Value> value;
    ASSERT_TRUE(Read(bytes).ToLocal(&value)) << c.value;
    EXPECT_TRUE(Holds(value, c.holds)) << c.value;
  }
}

TEST_F(CloneTest, SuccessFillsBytesAndTokenAndLeavesPortsAlone) {
  CloneableMessage message;
  // Added before serializing, to show that a successful write fills in the bytes and the token but
  // neither drops nor replaces ports that are already there.
  message.ports.push_back(MakePort());
  const int port_socket = message.ports[0].pipe().socket.get();
  ASSERT_TRUE(SerializeValue(isolate(), Run("[1, 2]"), &message));
  EXPECT_EQ(message.encoded_message.data(), message.owned_encoded_message.data());
  EXPECT_EQ(message.encoded_message.size(), message.owned_encoded_message.size());
  EXPECT_EQ(message.sender_agent_cluster_id, platform::ipc::EmbedderAgentClusterToken());
  EXPECT_FALSE(message.sender_agent_cluster_id.is_empty());
  ASSERT_EQ(message.ports.size(), 1u);
  EXPECT_EQ(message.ports[0].pipe().socket.get(), port_socket);

  // The view and the storage it points into have to survive the move together, since the value is
  // read from the moved message.
  CloneableMessage moved = std::move(message);
  v8::Local<v8::Value> value;
  ASSERT_TRUE(DeserializeValue(isolate(), moved).ToLocal(&value));
  EXPECT_TRUE(Holds(value, "v.length === 2 && v[1] === 2"));
}

TEST_F(CloneTest, ValuesThatCannotTravelFailWithTheFixedErrorAndLeaveTheMessage) {
  auto* other = new OtherWrappable();
  v8::Local<v8::Object> other_wrapper = other->GetWrapper(isolate()).ToLocalChecked();
  struct Case {
    const char* what;
    v8::Local<v8::Value> value;
  } cases[] = {
      {"function", Run("() => 1")},
      {"symbol", Run("Symbol('s')")},
      {"function inside an object", Run("({a: [{f() {}}]})")},
      {"native object of another class", other_wrapper},
      // A Node.js native object: two internal fields, neither of them ours.
      {"Node.js message port", Run("globalThis.cloneTestChannel = new MessageChannel(); "
                                   "({port: cloneTestChannel.port1})")},
  };
  for (const Case& c : cases) {
    CloneableMessage message;
    // Recognisable content is put in first, so that a failed write that had stored even part of
    // its output would show in the comparisons below.
    message.SetOwnedBytes({1, 2, 3});
    message.sender_agent_cluster_id = {4, 5};
    message.ports.push_back(MakePort());
    const int port_socket = message.ports[0].pipe().socket.get();
    // Remembering the address as well as the content catches a buffer that was replaced by another
    // with equal bytes.
    const uint8_t* bytes_before = message.encoded_message.data();

    v8::TryCatch try_catch(isolate());
    EXPECT_FALSE(SerializeValue(isolate(), c.value, &message)) << c.what;
    ASSERT_TRUE(try_catch.HasCaught()) << c.what;
    v8::Local<v8::Value> error = try_catch.Exception();
    EXPECT_TRUE(error->IsNativeError()) << c.what;
    // Reads the message property of the error object itself, so that no class name or other prefix
    // gets into the comparison.
    EXPECT_EQ(platform::binding::V8ToString(
                  isolate(), error.As<v8::Object>()
                                 ->Get(context(), platform::binding::StringToV8(isolate(), "message"))
                                 .ToLocalChecked()),
              kCloneFailedError)
        << c.what;

    EXPECT_EQ(message.owned_encoded_message, (Bytes{1, 2, 3})) << c.what;
    EXPECT_EQ(message.encoded_message.data(), bytes_before) << c.what;
    EXPECT_EQ(message.sender_agent_cluster_id, (platform::ipc::AgentClusterToken{4, 5}));
    ASSERT_EQ(message.ports.size(), 1u);
    EXPECT_EQ(message.ports[0].pipe().socket.get(), port_socket);
  }
  // The channel was stored on globalThis so that both its ports can be closed here and not stay
  // open after the test.
  Run("cloneTestChannel.port1.close(); cloneTestChannel.port2.close(); "
      "delete globalThis.cloneTestChannel;");
}

TEST_F(CloneTest, TerminationDuringAWriteStaysTermination) {
  auto terminate = [](const v8::FunctionCallbackInfo<v8::Value>& info) {
    // Only requests termination; V8 acts on it at its next interrupt check. The getter therefore
    // goes on into an endless loop, which gives the request a certain place to take effect.
    info.GetIsolate()->TerminateExecution();
  };
  // Exposed as a script function so that the termination arises in a getter called by the
  // serializer and has to pass back out through it.
  auto serialize = [](const v8::FunctionCallbackInfo<v8::Value>& info) {
    CloneableMessage message;
    info.GetReturnValue().Set(SerializeValue(info.GetIsolate(), info[0], &message));
  };
  SetGlobal("cloneTestTerminate", v8::Function::New(context(), terminate).ToLocalChecked());
  SetGlobal("cloneTestSerialize", v8::Function::New(context(), serialize).ToLocalChecked());

  std::string error;
  // No result may come back, and the statement after the call must not run: the termination ends
  // the outer script as well as the getter.
  EXPECT_TRUE(Run("cloneTestSerialize({get a() { cloneTestTerminate(); for (;;) {} }});"
                  "globalThis.cloneTestGoneOn = true;",
                  &error)
                  .IsEmpty());
  // Needed before the next line can run script, because a termination still in force would stop
  // that too.
  isolate()->CancelTerminateExecution();
  EXPECT_TRUE(Run("globalThis.cloneTestGoneOn === undefined")->IsTrue());
  Run("delete globalThis.cloneTestTerminate; delete globalThis.cloneTestSerialize;");
}

TEST_F(CloneTest, ImagesTravelWithEveryScale) {
  ScriptImage* image = MakeImage({1.0f, 1.5f, 2.0f});
  ScriptImage* empty = MakeImage({});
  v8::Local<v8::Object> holder = v8::Object::New(isolate());
  ASSERT_TRUE(holder->Set(context(), 0, WrapperOf(image)).FromJust());
  // The same wrapper at two indexes: the copy must hold one object twice, not two equal images,
  // which the identity check below tests.
  ASSERT_TRUE(holder->Set(context(), 1, WrapperOf(image)).FromJust());
  ASSERT_TRUE(holder->Set(context(), 2, WrapperOf(empty)).FromJust());

  v8::Local<v8::Value> value;
  ASSERT_TRUE(Read(Serialize(holder)).ToLocal(&value));
  EXPECT_TRUE(Holds(value, "v[0] === v[1] && v[0] !== v[2]"));
  v8::Local<v8::Object> object = value.As<v8::Object>();

  ScriptImage* read = ScriptImage::FromWrapper(object->Get(context(), 0).ToLocalChecked());
  ASSERT_TRUE(read);
  // Both sides live in one process, so this makes sure that reading built a new image instead of
  // handing back the original.
  ASSERT_NE(read, image);
  const auto& expected = image->image().AsMultiScaleImage().representations();
  const auto& actual = read->image().AsMultiScaleImage().representations();
  ASSERT_EQ(actual.size(), 3u);
  for (size_t i = 0; i < actual.size(); ++i) {
    // Exact comparison is right here: scales travel as doubles, and a float widened to double and
    // narrowed again keeps its value.
    EXPECT_EQ(actual[i].scale, expected[i].scale);
    EXPECT_EQ(actual[i].bitmap, expected[i].bitmap);
  }

  ScriptImage* read_empty = ScriptImage::FromWrapper(object->Get(context(), 2).ToLocalChecked());
  ASSERT_TRUE(read_empty);
  // An image without representations must come back as an empty image, not as null or a failure.
  EXPECT_TRUE(read_empty->image().IsEmpty());
}

TEST_F(CloneTest, EnvelopeVersions) {
  Bytes written = Serialize(Run("42"));
  // Drops the envelope's two bytes, tag and version, and keeps V8's header and the value, so other
  // envelopes can be put in front.
  Bytes v8_part(written.begin() + 2, written.end());
  // From version 21 on, as tested here, a marker byte FE and 12 further bytes stand before V8's
  // part. The filler shows that their content does not matter; the case that is cut short has 11
  // of them.
  Bytes skipped(12, 0xAB);
  struct Case {
    const char* what;
    Bytes bytes;
    bool readable;
  } cases[] = {
      {"version 20 has no extra bytes", Concat({{0xFF, 20}, v8_part}), true},
      {"version 21 with its marker", Concat({{0xFF, 21, 0xFE}, skipped, v8_part}), true},
      {"version 21 without the marker", Concat({{0xFF, 21}, skipped, v8_part}), false},
      {"version 21 cut short", Concat({{0xFF, 21, 0xFE}, Bytes(11, 0xAB)}), false},
  };
  for (const Case& c : cases) {
    v8::Local<v8::Value> value;
    EXPECT_EQ(Read(c.bytes).ToLocal(&value), c.readable) << c.what;
    if (c.readable) {
      EXPECT_TRUE(Holds(value, "v === 42")) << c.what;
    }
  }
}

TEST_F(CloneTest, EmptyBytesCarryNull) {
  v8::Local<v8::Value> value;
  // ToLocal has to succeed: no bytes at all means the value null, which differs from the empty
  // result that damaged bytes give.
  ASSERT_TRUE(Read({}).ToLocal(&value));
  EXPECT_TRUE(value->IsNull());
}

TEST_F(CloneTest, DamagedBytesFailWithNothingPending) {
  Bytes text = Serialize(Run("'a string of some length'"));
  // The bytes of an empty image: envelope, V8 header, V8's host-object tag,
  // the image tag, then a count of 0.
  Bytes empty_image = Serialize(WrapperOf(MakeImage({})));
  // The two cuts below assume that the encoding ends in the count, so this stops the test if the
  // layout has changed.
  ASSERT_EQ(empty_image.back(), 0u);
  // Without the count, so that a case can supply its own count and representations.
  Bytes image_prefix(empty_image.begin(), empty_image.end() - 1);
  // Without the image tag too, so the bytes end at V8's host-object tag.
  Bytes host_prefix(empty_image.begin(), empty_image.end() - 2);
  Bytes bitmap = platform::ui::EncodeBitmapBytes(MakeBitmap(1, 1, 0));
  // Builds an image with one representation: count 1, the scale as 8 bytes, the record's length,
  // then the record. The length takes a single byte, which is enough because the bitmap is one
  // pixel.
  auto one_rep = [&](double scale, const Bytes& record) {
    return Concat({image_prefix, {1}, DoubleBytes(scale), {static_cast<uint8_t>(record.size())},
                   record});
  };
  Bytes bad_bitmap = bitmap;
  bad_bitmap[0] = 2;  // Width 2, with the pixels of width 1.
  Bytes count_too_high = one_rep(1.0, bitmap);
  // The count comes straight after the prefix, so this index is its place. It now promises two
  // representations while the bytes hold one.
  count_too_high[image_prefix.size()] = 2;

  // The sound case proves that the hand-built layout is right, so the failures of its variants
  // come from the damage alone. In the unterminated version, 0x93 has its high bit set, which
  // announces another byte that never comes. A record length of 0x7F promises 127 bytes, more than
  // are left. As a float, 1e300 overflows and 1e-300 becomes 0, so a scale that is valid as a
  // double can still be refused.
  struct Case {
    const char* what;
    Bytes bytes;
    bool readable;
  } cases[] = {
      {"a sound one-bitmap image, for reference", one_rep(1.0, bitmap), true},
      {"first byte not FF", Concat({{0x00}, Bytes(text.begin() + 1, text.end())}), false},
      {"envelope tag only", {0xFF}, false},
      {"version varint unterminated", {0xFF, 0x93}, false},
      {"envelope without a value", {0xFF, 0x13}, false},
      {"V8 version from the future", {0xFF, 0x13, 0xFF, 0x7F, 0x49, 0x02}, false},
      {"value cut short", Bytes(text.begin(), text.end() - 3), false},
      {"host object that is not an image", Concat({host_prefix, {0x00}}), false},
      {"host object tag missing", host_prefix, false},
      {"image count without representations", Concat({image_prefix, {1}}), false},
      {"second representation missing", count_too_high, false},
      {"scale not a number", one_rep(std::numeric_limits<double>::quiet_NaN(), bitmap), false},
      {"scale zero", one_rep(0.0, bitmap), false},
      {"scale negative", one_rep(-1.0, bitmap), false},
      {"scale infinite", one_rep(std::numeric_limits<double>::infinity(), bitmap), false},
      {"scale beyond single precision", one_rep(1e300, bitmap), false},
      {"scale that narrows to zero", one_rep(1e-300, bitmap), false},
      {"bitmap size not matching its pixels", one_rep(1.0, bad_bitmap), false},
      {"bitmap record beyond the end",
       Concat({image_prefix, {1}, DoubleBytes(1.0), {0x7F}, bitmap}), false},
  };
  for (const Case& c : cases) {
    v8::Local<v8::Value> value;
    // Read also checks that nothing is pending, so each case tests both the outcome and the
    // absence of a stray exception.
    EXPECT_EQ(Read(c.bytes).ToLocal(&value), c.readable) << c.what;
  }
}

}  // namespace
}  // namespace brivanel
