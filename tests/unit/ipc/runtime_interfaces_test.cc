/*
 * Checks the wire form of the runtime's interfaces from both ends: the bytes their proxies write,
 * and what their stubs accept, refuse and answer. Proxies or hand-built records send on the near
 * end of an in-process pipe; the far end either keeps the raw message for comparison or passes it
 * to a stub, which calls a recording sink. Tests then turn the message loop until an effect shows,
 * so each one creates its task executor before any pipe. The pipes' handlers hold plain pointers
 * to the sink and to local results, which therefore have to outlive the endpoints' use of them.
 * Refusals are read from a bad-message record shared by the whole process, so counts are compared
 * with their value before the send.
 */
#include "ipc/runtime_interfaces.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/run_loop.h"
#include "platform/ipc/associated_interface.h"
#include "platform/ipc/channel.h"
#include "platform/ipc/cloneable_message.h"
#include "platform/ipc/names.h"
#include "platform/ipc/records.h"

namespace brivanel::wire {
namespace {

using platform::base::FilePath;
using platform::ipc::CloneableMessage;
using platform::ipc::CreateMessagePipe;
using platform::ipc::Endpoint;
using platform::ipc::Message;
using platform::ipc::MessagePortChannel;
using platform::ipc::PipeHandle;
using platform::ipc::Responder;
using platform::ipc::ScopedFd;
using namespace platform::ipc::records;

// Turns the current sequence's loop until the predicate holds, and gives up after 20 seconds. The
// predicate runs several times per turn, so it must be cheap and free of side effects. The result
// is false on a timeout, which is why most callers assert it before touching what they waited for.
template <typename Pred>
bool RunUntil(Pred done) {
  // By time, not by turns: a peer on another thread may be slow to answer
  // on a loaded machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    // Runs what is already queued without blocking. Work that arrives later, from another thread
    // or a socket, is picked up on a following turn.
    platform::base::RunLoop().RunUntilIdle();
    // The pause keeps the wait from spinning a core while a peer thread works; it is skipped once
    // the condition holds.
    if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Asked once more after the loop, so a condition met during the last turn counts even if the
  // deadline has passed meanwhile.
  return done();
}

// The sender's token is fixed at 1 and 2 so that it can be recognised both in the golden bytes, as
// two 8-byte little-endian numbers, and in messages read back.
CloneableMessage Clone(std::vector<uint8_t> bytes) {
  CloneableMessage message;
  message.SetOwnedBytes(std::move(bytes));
  message.sender_agent_cluster_id = {1, 2};
  return message;
}

// Makes a pipe, hands one end to the caller through `kept` and wraps the other as a port to put in
// a message. The caller must hold on to the kept end for as long as it wants to send to the port.
MessagePortChannel Port(std::unique_ptr<Endpoint>* kept) {
  auto [here, there] = CreateMessagePipe();
  *kept = std::move(here);
  // The port is the second end of its pair, unlike the endpoints the start parameters carry, which
  // are first ends. The golden bytes and the initiator check depend on that difference.
  return MessagePortChannel(*there->PassPipe());
}

// Two lowercase digits per byte in memory order, so little-endian numbers read backwards: a 32-bit
// 16 comes out as "10000000".
std::string Hex(std::span<const uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Every interface at once, recording what reaches it.
class Sink : public ApiIpc,
             public RendererApi,
             public FrameUtility,
             public AutofillPopupHost,
             public AutofillAgent,
             public UtilityNodeHost {
 public:
  // Names of the calls in order of arrival. Some methods below leave no entry, so an empty list
  // proves a refusal just for messages whose method does record itself.
  std::vector<std::string> calls;
  bool internal = false;
  std::string channel;
  // Filled by both SendMessage and SendPostMessage, so a test that uses the two has to count
  // across them.
  std::vector<CloneableMessage> messages;
  std::vector<platform::ui::RectF> popups;
  std::vector<std::u16string> texts;
  // Null until Start arrives, which lets a test wait on it.
  std::unique_ptr<UtilityStartParams> start;

  // ApiIpc
  void SendMessage(bool internal_flag, std::string name, CloneableMessage arguments) override {
    // One override serves both ApiIpc and RendererApi, and the entry says ApiIpc whichever stub
    // made the call.
    calls.push_back("ApiIpc.SendMessage");
    internal = internal_flag;
    channel = std::move(name);
    messages.push_back(std::move(arguments));
  }
  void SendRequest(bool, std::string name, CloneableMessage arguments,
                   SendRequestCallback callback) override {
    calls.push_back("SendRequest");
    // The arguments go straight back as the result, so the asker can check a round trip: sending
    // the byte 9 must bring back 9.
    std::move(callback).Run(std::move(arguments));
  }
  void SendPostMessage(std::string name, CloneableMessage message) override {
    calls.push_back("ApiIpc.SendPostMessage");
    messages.push_back(std::move(message));
  }
  void SendMessageSync(bool, std::string, CloneableMessage arguments,
                       SendMessageSyncCallback callback) override {
    calls.push_back("SendMessageSync");
    // Echoes like SendRequest, which gives a blocking caller a result it can compare with what it
    // sent.
    std::move(callback).Run(std::move(arguments));
  }
  void SendToHost(std::string, CloneableMessage) override { calls.push_back("SendToHost"); }
  // RendererApi (its first two methods are ApiIpc's too)
  void SendHandleWithReply(ScopedFd file, SendHandleWithReplyCallback callback) override {
    calls.push_back("SendHandleWithReply");
    // Answers whether a usable descriptor arrived, so a true reply shows that the file crossed the
    // pipe and not just its index in the record.
    std::move(callback).Run(file.is_valid());
  }
  // FrameUtility
  void OnFrameNotice() override { calls.push_back("OnFrameNotice"); }
  void SetTemporaryZoomLevel(double) override {}
  // A fixed answer that differs from the values callers start with, so a level of 1.5 can only
  // have come through a reply. The call is not recorded.
  void GetZoomLevel(GetZoomLevelCallback callback) override { std::move(callback).Run(1.5); }
  // AutofillPopupHost
  void ShowPopup(platform::ui::RectF bounds, std::vector<std::u16string> values,
                 std::vector<std::u16string>) override {
    calls.push_back("ShowPopup");
    popups.push_back(bounds);
    // The values are kept and the labels dropped; a test that cares about labels would need a
    // field for them.
    texts = std::move(values);
  }
  void HidePopup() override {}
  // AutofillAgent
  void SendValue(std::u16string value) override { texts.push_back(std::move(value)); }
  // UtilityNodeHost
  void Start(std::unique_ptr<UtilityStartParams> params) override {
    calls.push_back("Start");
    start = std::move(params);
  }
};

// One pipe whose far end hands every message to `I`'s stub on the sink.
template <typename I>
struct Wire {
  // Both ends stay on this sequence, so nothing reaches the sink until the test turns the loop.
  std::unique_ptr<Endpoint> near, far;
  Sink* sink;
  // Stands at 1 until the near end is told of a disconnect, and tests wait for it to change. The
  // disconnect handler holds this field's address, so a Wire must stay where it was constructed.
  int32_t disconnect_reason = 1;

  explicit Wire(Sink* sink_in) : sink(sink_in) {
    auto [a, b] = CreateMessagePipe();
    near = std::move(a);
    far = std::move(b);
    far->set_handler(platform::base::BindRepeating(
        [](Sink* sink, Message message, Responder responder) {
          // The stub's verdict is returned to the endpoint. A message the stub refuses ends with
          // the near end disconnected, which is how the tests see the refusal.
          return I::Stub::Accept(sink, std::move(message), std::move(responder));
        },
        sink));
    near->set_disconnect_handler(platform::base::BindOnce(
        [](int32_t* into, int32_t reason, std::string) { *into = reason; }, &disconnect_reason));
  }
};

// The messages the proxies write, caught at the far end of a pipe.
struct Catcher {
  std::unique_ptr<Endpoint> near, far;
  // Messages in order of arrival, not yet taken by Next. The handler below writes through this
  // vector's address, so a Catcher must not be moved either.
  std::vector<Message> caught;
  Catcher() {
    auto [a, b] = CreateMessagePipe();
    near = std::move(a);
    far = std::move(b);
    far->set_handler(platform::base::BindRepeating(
        [](std::vector<Message>* caught, Message message, Responder) {
          caught->push_back(std::move(message));
          // Accepts whatever comes, without validation, so that one pipe can carry messages of
          // several interfaces one after another.
          return true;
        },
        &caught));
  }
  // Takes the oldest message, turning the loop until there is one. Calls to it must therefore
  // match the sends in number and order.
  Message Next() {
    EXPECT_TRUE(RunUntil([&] { return !caught.empty(); }));
    Message message = std::move(caught.front());
    caught.erase(caught.begin());
    return message;
  }
};

// The parameter record of a request: the bytes right after the message
// header, as long as the record says it is.
std::string RecordHex(const Message& message) {
  uint32_t size = 0;
  // The record's first four bytes are its own size, header included. For a size of 16 the result
  // is 32 digits; anything the record points to lies after it and is left out. The size is used as
  // it stands, so this is for well-formed messages.
  std::memcpy(&size, message.payload.data() + kMessageHeaderSize, 4);
  return Hex(std::span(message.payload).subspan(kMessageHeaderSize, size));
}

TEST(RuntimeInterfacesTest, RecordsAreLaidOutByteForByte) {
  platform::base::SingleThreadTaskExecutor executor;
  Catcher catcher;
  // The far ends of the two ports sent below, held so that those pipes stay open until the test
  // ends.
  std::vector<std::unique_ptr<Endpoint>> kept(2);

  ApiIpc::Proxy api(catcher.near.get());
  api.SendMessage(true, "ch", Clone({7}));
  {
    // The whole message once: header, record, then the channel's bytes and
    // the clone record with its wire form, each at the next multiple of 8.
    Message message = catcher.Next();
    EXPECT_EQ(message.name, 0x0A2C8441u);
    // A pointer counts from its own position: the one at offset 32 holds 0x10 and leads to 48, the
    // one at 40 holds 0x18 and leads to 64. The 25 clone bytes are the token's two 8-byte halves,
    // the length 1, the byte 07 and a port count of 0. Array sizes leave out padding, hence 0x21,
    // 8 + 25, although 7 more zero bytes follow.
    EXPECT_EQ(Hex(message.payload),
              "10000000000000000000000000000000"                  // message header
              "2000000000000000" "0100000000000000"               // record header, internal
              "1000000000000000" "1800000000000000"               // -> channel, -> arguments
              "0a00000002000000" "6368000000000000"               // "ch"
              "1800000000000000" "1000000000000000" "0000000000000000"  // clone record
              "2100000019000000"                                  // its bytes: 25
              "01000000000000000200000000000000" "0100000007" "00000000"
              "00000000000000");
    EXPECT_TRUE(message.fds.empty());
  }

  // From here the messages are sent in a row and compared later, so the order of these calls must
  // match the order of the golden table.
  api.SendPostMessage("c", [&] {
    CloneableMessage message = Clone({});
    message.ports.push_back(Port(&kept[0]));
    return message;
  }());
  api.SendToHost("c", Clone({}));
  RendererApi::Proxy renderer(catcher.near.get());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Any open descriptor will do as the file; the write end has no further use once the read end is
  // handed over.
  close(fds[1]);
  renderer.SendHandleWithReply(ScopedFd(fds[0]), platform::base::BindOnce([](bool) {}));
  FrameUtility::Proxy utility(catcher.near.get());
  utility.OnFrameNotice();
  utility.SetTemporaryZoomLevel(2.0);
  AutofillPopupHost::Proxy popup(catcher.near.get());
  popup.ShowPopup(platform::ui::RectF(1, 2, 3, 4), {u"a"}, {});
  AutofillAgent::Proxy agent(catcher.near.get());
  agent.SendValue(u"v");
  UtilityNodeHost::Proxy host(catcher.near.get());
  {
    auto params = std::make_unique<UtilityStartParams>();
    params->path = FilePath("/a");
    params->parent_port = Port(&kept[1]);
    // The first end of each pair goes into the parameters, which sets the top bit expected in the
    // version words. The peers just need to exist here, since the message is captured and never
    // acted on.
    auto [loader, loader_peer] = CreateMessagePipe();
    auto [resolver, resolver_peer] = CreateMessagePipe();
    auto [observer, observer_peer] = CreateMessagePipe();
    params->url_loader_factory = *loader->PassPipe();
    params->host_resolver = *resolver->PassPipe();
    params->login_observer = *observer->PassPipe();
    auto [clipboard, clipboard_peer] = CreateMessagePipe();
    params->clipboard = *clipboard->PassPipe();
    host.Start(std::move(params));
  }

  struct Golden {
    const char* what;
    std::string record;
    // How many descriptors must travel beside the bytes: one for a port or a file, and five for
    // the start message, its port plus four endpoints.
    size_t fds;
  };
  const Golden goldens[] = {
      {"post record: -> channel, -> message", "1800000000000000" "1000000000000000" "1800000000000000", 1},
      {"host record", "1800000000000000" "1000000000000000" "1800000000000000", 0},
      {"snapshot record: handle 0", "1000000000000000" "0000000000000000", 1},
      {"empty record", "0800000000000000", 0},
      {"level record", "1000000000000000" "0000000000000040", 0},
      {"popup record: -> bounds, -> values, -> labels",
       "2000000000000000" "1800000000000000" "2800000000000000" "5000000000000000", 0},
      {"value record", "1000000000000000" "0800000000000000", 0},
      {"start record", "1000000000000000" "0800000000000000", 5},
  };
  for (const Golden& golden : goldens) {
    // Taken in step with the table, so a message too many or too few shows up as a mismatch in the
    // entries after it.
    Message message = catcher.Next();
    EXPECT_EQ(RecordHex(message), golden.record) << golden.what;
    EXPECT_EQ(message.fds.size(), golden.fds) << golden.what;
    if (std::string_view(golden.what) == "popup record: -> bounds, -> values, -> labels") {
      // The rectangle follows its record: x, y, width, height as floats.
      EXPECT_EQ(Hex(std::span(message.payload).subspan(48, 24)),
                "1800000000000000" "0000803f00000040" "0000404000008040");
    }
    if (std::string_view(golden.what) == "start record") {
      // The start parameters: four pointers, then the four endpoints as
      // descriptor index and version word, its top bit for the end that
      // made the pair (the port took descriptor 0).
      EXPECT_EQ(Hex(std::span(message.payload).subspan(32, 72)),
                "4800000000000000" "4000000000000000" "5800000000000000" "5800000000000000"
                "5800000000000000" "0100000000000080" "0200000000000080" "0300000000000080"
                "0400000000000080");
    }
  }

  // The replies' records, caught at the asking end.
  Sink sink;
  Wire<ApiIpc> wire(&sink);
  std::optional<Message> result;
  {
    // The request is written by hand and sent on the endpoint itself, because a proxy would decode
    // the reply and the test needs its raw bytes.
    RecordWriter w(kFlagExpectsReply);
    const size_t r = w.Record(32);
    w.Text(r + 16, "c");
    w.Message(r + 24, Clone({}));
    wire.near->SendRequest(w.Finish(ApiIpc::kSendRequestId),
                           platform::base::BindOnce(
                               [](std::optional<Message>* into, std::optional<Message> reply) {
                                 *into = std::move(reply);
                               },
                               &result));
  }
  ASSERT_TRUE(RunUntil([&] { return result.has_value(); }));
  EXPECT_EQ(platform::ipc::records::MessageFlags(*result), kFlagIsReply);
  EXPECT_EQ(RecordHex(*result), "1000000000000000" "0800000000000000") << "result record";

  Wire<RendererApi> renderer_wire(&sink);
  // Without this the next wait would end at once on the first reply, and the wrong message would
  // be compared.
  result.reset();
  {
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    RecordWriter w(kFlagExpectsReply);
    const size_t r = w.Record(16);
    w.Handle(r + 8, ScopedFd(fds[0]));
    renderer_wire.near->SendRequest(
        w.Finish(RendererApi::kSendHandleWithReplyId),
        platform::base::BindOnce(
            [](std::optional<Message>* into, std::optional<Message> reply) { *into = std::move(reply); },
            &result));
  }
  ASSERT_TRUE(RunUntil([&] { return result.has_value(); }));
  // The sink answers true, which is the single 01 byte after the 8-byte record header, padded to
  // 16.
  EXPECT_EQ(RecordHex(*result), "1000000000000000" "0100000000000000") << "success record";
}

TEST(RuntimeInterfacesTest, ValuesArriveAsSentAndPortsInOrder) {
  platform::base::SingleThreadTaskExecutor executor;
  Sink sink;
  Wire<ApiIpc> api(&sink);
  ApiIpc::Proxy proxy(api.near.get());

  // The flag is carried, not interpreted.
  proxy.SendMessage(true, "channel", Clone({1, 2, 3}));
  // Sending just queues the message; the sink's fields may be read once the stub has run.
  ASSERT_TRUE(RunUntil([&] { return sink.messages.size() == 1; }));
  EXPECT_TRUE(sink.internal);
  EXPECT_EQ(sink.channel, "channel");
  EXPECT_EQ(sink.messages[0].owned_encoded_message, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(sink.messages[0].sender_agent_cluster_id, (platform::ipc::AgentClusterToken{1, 2}));

  std::optional<std::vector<uint8_t>> answer;
  proxy.SendRequest(false, "c", Clone({9}),
                    platform::base::BindOnce(
                        [](std::optional<std::vector<uint8_t>>* into, CloneableMessage result) {
                          *into = result.owned_encoded_message;
                        },
                        &answer));
  ASSERT_TRUE(RunUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::vector<uint8_t>{9});

  // Two ports, each still the pipe it was: what was sent on each kept end
  // comes out of the port in the same place.
  std::unique_ptr<Endpoint> first, second;
  CloneableMessage message = Clone({});
  message.ports.push_back(Port(&first));
  message.ports.push_back(Port(&second));
  // The names 1 and 2 tell the two pipes apart. Zero is left free to mean that nothing has arrived
  // yet.
  Message one, two;
  one.name = 1;
  two.name = 2;
  // Sent before the ports travel, so the messages must wait in their pipes through the transfer
  // and come out at whoever opens the port afterwards.
  first->Send(std::move(one));
  second->Send(std::move(two));
  proxy.SendPostMessage("p", std::move(message));
  // The second entry is the posted message: the first came from SendMessage, and SendRequest adds
  // none.
  ASSERT_TRUE(RunUntil([&] { return sink.messages.size() == 2; }));
  ASSERT_EQ(sink.messages[1].ports.size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    // Taking the pipe moves it out of the sink's message into a new endpoint on this sequence,
    // where the waiting message can be delivered.
    std::unique_ptr<Endpoint> port = Endpoint::FromPipe(sink.messages[1].ports[i].TakePipe());
    ASSERT_TRUE(port);
    uint32_t name = 0;
    port->set_handler(platform::base::BindRepeating(
        [](uint32_t* name, Message message, Responder) {
          *name = message.name;
          return true;
        },
        &name));
    ASSERT_TRUE(RunUntil([&] { return name != 0; }));
    EXPECT_EQ(name, i + 1);
  }

  // The start record whole, its nested records and endpoints with it.
  Wire<UtilityNodeHost> node(&sink);
  UtilityNodeHost::Proxy host(node.near.get());
  auto params = std::make_unique<UtilityStartParams>();
  params->path = FilePath("/app/worker.js");
  // The empty string has to survive as an element; an encoding that dropped it would yield one
  // argument instead of two.
  params->arguments = {"a", ""};
  params->runtime_options = {"--x"};
  std::unique_ptr<Endpoint> port_end;
  params->parent_port = Port(&port_end);
  auto [loader, loader_peer] = CreateMessagePipe();
  params->url_loader_factory = *loader->PassPipe();
  auto [resolver, resolver_peer] = CreateMessagePipe();
  params->host_resolver = *resolver->PassPipe();
  auto [observer, observer_peer] = CreateMessagePipe();
  params->login_observer = *observer->PassPipe();
  auto [clipboard, clipboard_peer] = CreateMessagePipe();
  params->clipboard = *clipboard->PassPipe();
  host.Start(std::move(params));
  ASSERT_TRUE(RunUntil([&] { return sink.start != nullptr; }));
  EXPECT_EQ(sink.start->path.value(), "/app/worker.js");
  EXPECT_EQ(sink.start->arguments, (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(sink.start->runtime_options, std::vector<std::string>{"--x"});
  EXPECT_TRUE(sink.start->parent_port.is_valid());
  EXPECT_TRUE(sink.start->url_loader_factory.is_valid());
  // The mark of the first end must cross with the descriptor, since the loader's own end was the
  // one passed.
  EXPECT_TRUE(sink.start->url_loader_factory.initiator);
  EXPECT_TRUE(sink.start->host_resolver.is_valid());
  EXPECT_TRUE(sink.start->login_observer.is_valid());
  EXPECT_TRUE(sink.start->clipboard.is_valid());
}

// A valid one-way message of ApiIpc with a few things to break: its
// channel, its clone, and where they sit.
struct Fixture {
  uint32_t id = ApiIpc::kSendMessageId;
  // Goes into the message header as given, whether or not it suits the method or the way the
  // message is sent.
  uint32_t flags = 0;
  // Read by the test's loop, not by Build: it chooses between SendRequest and Send on the near
  // end.
  bool as_request = false;
  std::string channel = "ch";
  bool with_port = false;

  // The test's offsets rest on this layout, so a channel must stay within 8 bytes and the clone at
  // one byte. Its wire form starts at 96: token halves at 96 and 104, length at 112, the byte at
  // 116 and the port count at 117.
  Message Build() {
    RecordWriter w(flags);
    const size_t r = w.Record(32);
    w.Text(r + 16, channel);
    CloneableMessage clone = Clone({5});
    // The port's other end closes when this returns. That does no harm here, because the case is
    // about the message carrying a port at all.
    std::unique_ptr<Endpoint> kept;
    if (with_port) clone.ports.push_back(Port(&kept));
    w.Message(r + 24, std::move(clone));
    return w.Finish(id);
  }
};

// Callers name T explicitly because it decides how many bytes are overwritten: a plain 0 would be
// an int and cover just half of an 8-byte pointer. Copying also allows unaligned places such as
// 117. The value must fit inside the payload.
template <typename T>
void Put(Message* message, size_t at, T value) {
  std::memcpy(message->payload.data() + at, &value, sizeof(T));
}

TEST(RuntimeInterfacesTest, BadMessagesAreRefusedBeforeAnyCall) {
  platform::base::SingleThreadTaskExecutor executor;
  // Offsets in the fixture's payload: record at 16, channel pointer at 32,
  // clone pointer at 40, channel bytes at 48, clone record at 64, clone
  // bytes at 88.
  struct Case {
    const char* what;
    // Changes the ingredients before the message is built, so that the writer lays out the result
    // consistently. May be empty.
    std::function<void(Fixture*)> setup;
    // Damages the finished bytes or descriptors, for faults the writer would not produce. May be
    // empty.
    std::function<void(Message*)> spoil;
    ValidationError error;
    // The method's position in its interface as the report gives it: 0 for SendMessage, 1 for
    // SendRequest, and -1 when the id belongs to no method of the interface.
    int32_t ordinal;
  };
  const Case cases[] = {
      {"an id of another interface", [](Fixture* f) { f->id = RendererApi::kSendMessageId; }, {},
       ValidationError::kUnknownMessage, -1},
      {"a one-way message sent as a request", [](Fixture* f) {
         // Both the sending call and the header's flag say request, so what is left to object to
         // is that the method takes no reply.
         f->as_request = true;
         f->flags = kFlagExpectsReply;
       }, {}, ValidationError::kUnexpectedRequest, 0},
      {"a reply method sent one-way", [](Fixture* f) { f->id = ApiIpc::kSendRequestId; }, {},
       ValidationError::kExpectedRequest, 1},
      {"the reply flag on a request", [](Fixture* f) { f->flags = kFlagIsReply; }, {},
       ValidationError::kUnexpectedReply, 0},
      {"the sync flag on a method that is not sync", [](Fixture* f) { f->flags = kFlagIsSync; }, {},
       ValidationError::kUnexpectedSync, 0},
      {"a 24-byte message record", {}, [](Message* m) { Put<uint32_t>(m, 16, 24); },
       ValidationError::kRecordSize, 0},
      {"a pointer out of bounds", {}, [](Message* m) { Put<uint64_t>(m, 32, 1u << 20); },
       ValidationError::kPointerOutOfRange, 0},
      {"a null pointer", {}, [](Message* m) { Put<uint64_t>(m, 40, 0); },
       ValidationError::kNullPointer, 0},
      {"a channel that is not UTF-8", [](Fixture* f) { f->channel = "\xff\xfe"; }, {},
       ValidationError::kBadText, 0},
      {"a clone past its record", {}, [](Message* m) {
         // Size and count are raised together, 4104 and 4096, so the array header still agrees
         // with itself. The fault is that an array starting at 88 would end at 4192, far past the
         // payload.
         Put<uint32_t>(m, 88, 8 + 4096);
         Put<uint32_t>(m, 92, 4096);
       }, ValidationError::kPointerOutOfRange, 0},
      {"a port in a message that carries none", [](Fixture* f) { f->with_port = true; }, {},
       ValidationError::kDeserialization, 0},
      {"a clone whose bytes do not decode", {}, [](Message* m) { Put<uint32_t>(m, 112, 7); },
       ValidationError::kDeserialization, 0},
      {"a port count with no descriptor for it", {}, [](Message* m) { Put<uint32_t>(m, 117, 1); },
       ValidationError::kDeserialization, 0},
      {"a descriptor no field names", {}, [](Message* m) {
         // The added descriptor is real and open, but no field in the record refers to it, and the
         // payload itself stays valid.
         int fds[2];
         ASSERT_EQ(pipe(fds), 0);
         close(fds[1]);
         m->fds.emplace_back(fds[0]);
       }, ValidationError::kUnusedHandles, 0},
      {"bytes after the last object", {}, [](Message* m) { m->payload.resize(m->payload.size() + 8); },
       ValidationError::kUnusedBytes, 0},
      {"a short message header", {}, [](Message* m) { m->payload.resize(12); },
       ValidationError::kBadHeader, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture fixture;
    if (c.setup) c.setup(&fixture);
    Message message = fixture.Build();
    if (c.spoil) c.spoil(&message);
    // Sink and pipe are new for each case, because a refusal closes the pipe and would hide the
    // next one.
    Sink sink;
    Wire<ApiIpc> wire(&sink);
    // The count runs on across cases and tests, so the check is for exactly one more than before.
    const uint64_t before = BadMessageCount();
    if (fixture.as_request) {
      wire.near->SendRequest(std::move(message), platform::base::BindOnce([](std::optional<Message>) {}));
    } else {
      wire.near->Send(std::move(message));
    }
    // The near end learns of the refusal through the disconnect, by which time the far end has
    // already dealt with the message.
    ASSERT_TRUE(RunUntil([&] { return wire.disconnect_reason != 1; }));
    EXPECT_EQ(wire.disconnect_reason, platform::ipc::kDisconnectBadMessage);
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_EQ(BadMessageCount(), before + 1);
    EXPECT_EQ(LastBadMessage().interface, "brivanel.wire.ApiIpc");
    EXPECT_EQ(LastBadMessage().error, c.error) << ValidationErrorName(LastBadMessage().error);
    EXPECT_EQ(LastBadMessage().ordinal, c.ordinal);
    EXPECT_FALSE(LastBadMessage().is_reply);
  }

  // A descriptor missing: the snapshot's file named but not sent.
  {
    Sink sink;
    Wire<RendererApi> wire(&sink);
    RecordWriter w(kFlagExpectsReply);
    const size_t r = w.Record(16);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    w.Handle(r + 8, ScopedFd(fds[0]));
    Message message = w.Finish(RendererApi::kSendHandleWithReplyId);
    // The record still names descriptor 0 while none is sent along, which must be noticed before
    // the method is called.
    message.fds.clear();
    wire.near->SendRequest(std::move(message), platform::base::BindOnce([](std::optional<Message>) {}));
    ASSERT_TRUE(RunUntil([&] { return wire.disconnect_reason != 1; }));
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_EQ(LastBadMessage().error, ValidationError::kBadHandle);
    EXPECT_EQ(LastBadMessage().interface, "brivanel.wire.RendererApi");
  }

  // A frame larger than any message breaks the channel under the pipe.
  {
    // The channel owns the second socket. The first stays a bare descriptor, so the test can write
    // bytes no channel would send, and has to close it itself.
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    auto channel = platform::ipc::Channel::Create(ScopedFd(sockets[1]), false);
    ASSERT_TRUE(channel);
    Sink sink;
    Endpoint far(channel, platform::ipc::kPrimaryEndpoint);
    int32_t reason = 1;
    far.set_handler(platform::base::BindRepeating(
        [](Sink* sink, Message message, Responder responder) {
          return ApiIpc::Stub::Accept(sink, std::move(message), std::move(responder));
        },
        &sink));
    far.set_disconnect_handler(platform::base::BindOnce(
        [](int32_t* into, int32_t got, std::string) { *into = got; }, &reason));
    // The first word is a body length one over the limit. No body follows these 8 bytes, so the
    // refusal has to come from the header alone, without waiting for the rest.
    const uint32_t header[2] = {platform::ipc::kMaxFrameBodySize + 1, 0};
    ASSERT_EQ(write(sockets[0], header, sizeof(header)), static_cast<ssize_t>(sizeof(header)));
    ASSERT_TRUE(RunUntil([&] { return reason != 1; }));
    // A broken stream is reported with a different reason from a bad message, since the fault lies
    // below any single message.
    EXPECT_EQ(reason, platform::ipc::kDisconnectCorruptStream);
    EXPECT_TRUE(sink.calls.empty());
    close(sockets[0]);
  }
}

TEST(RuntimeInterfacesTest, APopupRectangleIsNeverNegative) {
  platform::base::SingleThreadTaskExecutor executor;
  // Each side is tried negative by itself, so a check of just one of them would fail here. Zero is
  // the boundary and is allowed: an empty rectangle is valid, one of width -1 is not.
  struct Case {
    float width, height;
    bool accepted;
  } cases[] = {{-1, 10, false}, {10, -0.5f, false}, {0, 0, true}, {120, 40, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Sink sink;
    Wire<AutofillPopupHost> wire(&sink);
    // Written by hand rather than through the proxy, so that the receiving side's check is what is
    // being tested.
    RecordWriter w(0);
    const size_t r = w.Record(32);
    w.Rect(r + 8, {5, 6, c.width, c.height});
    w.Text16Array(r + 16, {u"one"});
    w.Text16Array(r + 24, {});
    wire.near->Send(w.Finish(AutofillPopupHost::kShowPopupId));
    // Either outcome ends the wait, so a wrong verdict fails at the checks below at once and not
    // after the full timeout.
    ASSERT_TRUE(RunUntil([&] { return wire.disconnect_reason != 1 || !sink.calls.empty(); }));
    if (c.accepted) {
      ASSERT_EQ(sink.popups.size(), 1u);
      EXPECT_EQ(sink.popups[0], platform::ui::RectF(5, 6, c.width, c.height));
      EXPECT_EQ(sink.texts, std::vector<std::u16string>{u"one"});
    } else {
      EXPECT_TRUE(sink.calls.empty());
      EXPECT_EQ(LastBadMessage().interface, "brivanel.wire.AutofillPopupHost");
      EXPECT_EQ(LastBadMessage().ordinal, 0);
      EXPECT_FALSE(LastBadMessage().is_reply);
      // The record and its pointers are well formed; it is the decoding of the rectangle's values
      // that fails.
      EXPECT_EQ(LastBadMessage().error, ValidationError::kDeserialization);
    }
  }
}

// A message without ports is laid out in place rather than through its
// wire encoding: the bytes must be that encoding's all the same, and reading
// it back keeps the decoder's checks (no ports, nothing after the ports'
// count).
TEST(RuntimeInterfacesTest, APortlessMessageRecordHoldsItsWireFormAndIsReadWithItsChecks) {
  // The empty list covers a length of zero, and five bytes put the port count at an unaligned
  // place.
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{9, 8, 7, 6, 5}}) {
    SCOPED_TRACE(testing::Message() << bytes.size() << " bytes");
    RecordWriter w(0);
    const size_t r = w.Record(16);
    w.Message(r + 8, Clone(bytes));
    Message written = w.Finish(0);

    const std::vector<uint8_t> expected =
        platform::ipc::EncodeCloneableMessage(Clone(bytes)).payload;
    {
      RecordReader reader(written);
      // Two steps lead to the bytes: the pointer at r + 8 gives the clone record, and the pointer
      // 8 bytes into that gives the array.
      EXPECT_EQ(reader.Bytes(reader.Follow(r + 8) + 8), expected);
      CloneableMessage read;
      ASSERT_TRUE(reader.Message(r + 8, /*ports_allowed=*/false, &read));
      EXPECT_EQ(read.owned_encoded_message, bytes);
      EXPECT_EQ(read.sender_agent_cluster_id.high, 1u);
      EXPECT_EQ(read.sender_agent_cluster_id.low, 2u);
    }

    // The same record claiming a port it carries no descriptor for.
    RecordReader locate(written);
    const size_t inner = locate.Follow(locate.Follow(r + 8) + 8) + kArrayHeaderSize;
    // Past the two token halves, the length and the bytes themselves. With five bytes the array's
    // content starts at 64 and the count sits at 64 + 16 + 4 + 5 = 89.
    const size_t port_count = inner + 2 * sizeof(uint64_t) + sizeof(uint32_t) + bytes.size();
    // Confirms that the count is the last four bytes of the encoding, so the next write hits the
    // count and not the message's own bytes.
    ASSERT_EQ(port_count + sizeof(uint32_t), inner + expected.size());
    Message claiming;
    // Just the payload is copied, so the new message has no descriptors.
    claiming.payload = written.payload;
    // The count is little-endian, so setting its lowest byte turns 0 into 1.
    claiming.payload[port_count] = 1;
    RecordReader reader(claiming);
    CloneableMessage read;
    // Ports are allowed this time, so the refusal must come from the missing descriptor and not
    // from the ban on ports.
    EXPECT_FALSE(reader.Message(r + 8, /*ports_allowed=*/true, &read));
  }
}

TEST(RuntimeInterfacesTest, ABlockingCallWhosePeerIsGoneReturnsFalse) {
  platform::base::SingleThreadTaskExecutor executor;
  auto [near, far] = CreateMessagePipe();
  FrameUtility::Proxy proxy(near.get());
  // The peer goes before the call. Nothing else on this thread could answer, so the blocking call
  // has to notice the closed pipe instead of waiting.
  far.reset();
  // A value no reply would bring here, to show that a failed call leaves the caller's result
  // untouched. The 4 in the clone below serves the same purpose.
  double level = -7;
  EXPECT_FALSE(proxy.GetZoomLevel(&level));
  EXPECT_EQ(level, -7);
  CloneableMessage result = Clone({4});
  ApiIpc::Proxy api(near.get());
  EXPECT_FALSE(api.SendMessageSync(false, "c", Clone({}), &result));
  EXPECT_EQ(result.owned_encoded_message, std::vector<uint8_t>{4});
}

// The renderer's side calls, the browser's answers on a thread of its own
// (a blocking call stops the caller's): an associated interface keeps its
// order with the primary one's messages, and blocking calls get answers.
TEST(RuntimeInterfacesTest, AssociatedCallsKeepTheirOrderAndBlockingCallsAreAnswered) {
  platform::base::SingleThreadTaskExecutor executor;
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  auto channel = platform::ipc::Channel::Create(ScopedFd(sockets[0]), true);
  ASSERT_TRUE(channel);
  // Allocated before the thread starts and copied into it, because both sides must bind the
  // associated interface under the same id on the channel.
  const uint64_t utility_id = channel->AllocateEndpointId();
  std::vector<std::string> calls;
  // The thread takes over the second socket and writes `calls` just once, at its end. The list is
  // read after the join, so it needs no lock.
  std::thread browser([&calls, utility_id, fd = sockets[1]] {
    // Loops and endpoints belong to a sequence, so this thread needs an executor of its own
    // besides the test's.
    platform::base::SingleThreadTaskExecutor executor;
    auto channel = platform::ipc::Channel::Create(ScopedFd(fd), false);
    Sink sink;
    Endpoint api(channel, platform::ipc::kPrimaryEndpoint);
    api.set_handler(platform::base::BindRepeating(
        [](Sink* sink, Message message, Responder responder) {
          return ApiIpc::Stub::Accept(sink, std::move(message), std::move(responder));
        },
        &sink));
    // Both interfaces feed one sink, whose single list of calls therefore shows their order
    // relative to each other.
    platform::ipc::AssociatedReceiver<FrameUtility> utility(&sink);
    utility.Bind(channel, utility_id);
    platform::base::RunLoop loop;
    // The loop ends when the other side's primary endpoint goes away, so no explicit stop message
    // is needed.
    api.set_disconnect_handler(platform::base::BindOnce(
        [](platform::base::RunLoop* loop, int32_t, std::string) { loop->Quit(); }, &loop));
    loop.Run();
    calls = sink.calls;
  });
  {
    // Lives in this block so that it is destroyed before the join. Its going is what quits the
    // browser's loop; if it stayed alive, the join would never return.
    Endpoint primary(channel, platform::ipc::kPrimaryEndpoint);
    ApiIpc::Proxy api(&primary);
    platform::ipc::AssociatedRemote<FrameUtility> utility;
    ASSERT_TRUE(utility.Bind(channel, utility_id));
    // The two interfaces alternate on purpose: if each had its own queue, the two notices could
    // arrive together, before or after the message between them.
    utility->OnFrameNotice();
    api.SendMessage(false, "between", Clone({}));
    utility->OnFrameNotice();

    CloneableMessage result;
    // This thread stands still until the answer arrives, and the three calls sent earlier must
    // have been delivered first, as the final list checks.
    ASSERT_TRUE(api.SendMessageSync(false, "sync", Clone({6, 7}), &result));
    EXPECT_EQ(result.owned_encoded_message, (std::vector<uint8_t>{6, 7}));
    double level = 0;
    ASSERT_TRUE(utility->GetZoomLevel(&level));
    EXPECT_EQ(level, 1.5);

    // The same method called asynchronously: its reply comes from the loop.
    std::optional<double> later;
    utility->GetZoomLevel(platform::base::BindOnce(
        [](std::optional<double>* into, double level) { *into = level; }, &later));
    ASSERT_TRUE(RunUntil([&] { return later.has_value(); }));
    EXPECT_EQ(*later, 1.5);
  }
  // Must come before the list is read, as the thread fills it on its way out. The zoom level calls
  // are missing from the expected list because the sink does not record them.
  browser.join();
  EXPECT_EQ(calls, (std::vector<std::string>{"OnFrameNotice", "ApiIpc.SendMessage", "OnFrameNotice",
                                             "SendMessageSync"}));
}

TEST(RuntimeInterfacesTest, AReplyThatDoesNotMatchItsMethodClosesThePipe) {
  platform::base::SingleThreadTaskExecutor executor;
  auto [near, far] = CreateMessagePipe();
  // The far end answers the zoom level with a record too short for it.
  far->set_handler(platform::base::BindRepeating([](Message request, Responder responder) {
    RecordWriter w(kFlagIsReply);
    // Eight bytes hold the record header and nothing else, while the level is a double that needs
    // 8 more, so a valid reply record would be 16 bytes.
    w.Record(8);
    std::move(responder).Reply(w.Finish(FrameUtility::kGetZoomLevelId));
    // The far end treats the request as handled, so what closes the pipe is the asking side's
    // check of the reply.
    return true;
  }));
  int32_t reason = 1;
  near->set_disconnect_handler(platform::base::BindOnce(
      [](int32_t* into, int32_t got, std::string) { *into = got; }, &reason));
  FrameUtility::Proxy proxy(near.get());
  bool ran = false;
  const uint64_t before = BadMessageCount();
  proxy.GetZoomLevel(platform::base::BindOnce([](bool* ran, double) { *ran = true; }, &ran));
  // Waits on the count because the caller's callback is expected not to run and so cannot signal
  // the end.
  ASSERT_TRUE(RunUntil([&] { return BadMessageCount() > before; }));
  EXPECT_TRUE(LastBadMessage().is_reply);
  // A bad reply drops the callback; the caller must not be given a made-up level.
  EXPECT_FALSE(ran);
  EXPECT_FALSE(near->is_connected());
  EXPECT_EQ(LastBadMessage().interface, "brivanel.wire.FrameUtility");
  // GetZoomLevel is the interface's third method, counted from 0. A bad reply is reported under
  // the method that asked, marked as a reply.
  EXPECT_EQ(LastBadMessage().ordinal, 2);
  EXPECT_EQ(LastBadMessage().error, ValidationError::kRecordSize);
}

}  // namespace
}  // namespace brivanel::wire
