// Message ports against a native peer on the other end of their pipe: what
// arrives that does not decode, and how long a port lives without script
// holding it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/api/event_emitter_module.h"
#include "common/api/message_port.h"
#include "common/api/message_port_names.h"
#include "common/bindings/clone_serializer.h"
#include "platform/base/run_loop.h"
#include "platform/binding/converter.h"
#include "platform/ipc/channel.h"
#include "platform/ipc/cloneable_message.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

namespace ipc = platform::ipc;
using platform::binding::V8ToString;
using test::ScriptTest;

class MessagePortTest : public ScriptTest {
 protected:
  void SetUp() override {
    StoreEventEmitterPrototype(
        isolate(),
        Run("Object.getPrototypeOf(Object.getPrototypeOf(process))").As<v8::Object>());
    Run("globalThis.got = []; globalThis.closes = 0;");
  }

  // A new port as the global `port`, started or not, recording its events
  // in `got` and `closes`; its pipe's other end is peer_.
  void MakePort(bool start) {
    v8::HandleScope scope(isolate());
    auto [mine, theirs] = CreateMessagePortPipe();
    ASSERT_TRUE(mine.is_valid() && theirs.is_valid());
    auto* port = new AppMessagePort();
    SetGlobal("port", port->GetWrapper(isolate()).ToLocalChecked());
    port->Entangle(std::move(mine));
    peer_ = ipc::Endpoint::FromPipe(std::move(theirs));
    ASSERT_TRUE(peer_);
    peer_->set_disconnect_handler(
        platform::base::BindOnce([](std::optional<int32_t>* out, int32_t reason, std::string) { *out = reason; },
                                 &peer_reason_));
    Run(std::string(R"(
      port.on('message', (event) => got.push(event.data));
      port.on('close', () => { closes++; });
    )") + (start ? "port.start();" : "") + "undefined;");
  }

  template <typename Pred>
  void RunUntil(Pred done) {
    for (int i = 0; i < 100000 && !done(); ++i) platform::base::RunLoop().RunUntilIdle();
    ASSERT_TRUE(done());
  }

  int Closes() { return Run("closes")->Int32Value(context()).FromJust(); }
  int Received() { return Run("got.length")->Int32Value(context()).FromJust(); }

  std::unique_ptr<ipc::Endpoint> peer_;
  std::optional<int32_t> peer_reason_;
};

TEST_F(MessagePortTest, AMessageThatDoesNotDecodeClosesThePort) {
  struct Case {
    const char* name;
    bool well_formed;
  };
  for (const Case& c : {Case{"garbage", false}, Case{"a cloned value", true}}) {
    SCOPED_TRACE(c.name);
    Run("got = []; closes = 0;");
    peer_reason_.reset();
    MakePort(/*start=*/true);
    ipc::Message message;
    if (c.well_formed) {
      ipc::CloneableMessage cloned;
      ASSERT_TRUE(SerializeValue(isolate(), Run("({ hi: [1, 2] })"), &cloned));
      message = ipc::EncodeCloneableMessage(std::move(cloned));
    } else {
      message.payload = {1, 2, 3};
    }
    ASSERT_TRUE(peer_->Send(std::move(message)));
    // Then a value that would be received if the pipe stayed open.
    ipc::CloneableMessage second;
    ASSERT_TRUE(SerializeValue(isolate(), Run("'second'"), &second));
    ASSERT_TRUE(peer_->Send(ipc::EncodeCloneableMessage(std::move(second))));

    if (c.well_formed) {
      RunUntil([&] { return Received() == 2; });
      EXPECT_EQ(V8ToString(isolate(), Run("JSON.stringify(got)")), R"([{"hi":[1,2]},"second"])");
      EXPECT_EQ(Closes(), 0);
      EXPECT_FALSE(peer_reason_);
    } else {
      RunUntil([&] { return Closes() > 0 && peer_reason_.has_value(); });
      EXPECT_EQ(*peer_reason_, ipc::kDisconnectBadMessage);
      EXPECT_EQ(Received(), 0);
      // Closing the closed port again emits nothing more.
      Run("port.close();");
      EXPECT_EQ(Closes(), 1);
    }
    Run("port.close(); delete globalThis.port;");
    peer_.reset();
  }
}

TEST_F(MessagePortTest, AStartedPortOutlivesItsReferencesAnUnstartedOneIsCollected) {
  // Started: kept for its messages although script lets go of it.
  MakePort(/*start=*/true);
  Run("delete globalThis.port;");
  CollectGarbage();
  ipc::CloneableMessage cloned;
  ASSERT_TRUE(SerializeValue(isolate(), Run("'still here'"), &cloned));
  ASSERT_TRUE(peer_->Send(ipc::EncodeCloneableMessage(std::move(cloned))));
  RunUntil([&] { return Received() == 1; });
  EXPECT_FALSE(peer_reason_);

  // Not started: collected like any object, and its pipe end closes.
  MakePort(/*start=*/false);
  Run("delete globalThis.port;");
  CollectGarbage();
  RunUntil([&] { return peer_reason_.has_value(); });
  EXPECT_EQ(Received(), 1);
}

}  // namespace
}  // namespace brivanel
