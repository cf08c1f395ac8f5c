/*
 * Sends a CloneableMessage over a message pipe and checks that its bytes, sender id and port
 * arrive intact, then damages encoded messages and checks that decoding refuses them. The first
 * test puts the end of one pipe inside a message on another, and that end must still deliver what
 * was sent to it before it moved. Delivery happens on the run loop, so the test spins the loop a
 * bounded number of rounds.
 */
#include "platform/ipc/cloneable_message.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/run_loop.h"
#include "platform/ipc/channel.h"

namespace platform::ipc {
namespace {

TEST(CloneableMessageTest, TravelsOnAPipeWithAPortThatStillCarriesItsMessages) {
  base::SingleThreadTaskExecutor executor;
  auto [port_here, port_there] = CreateMessagePipe();
  // Sent before the far end is handed off, so {9, 9} has to survive the move instead of arriving
  // after it.
  Message queued;
  queued.payload = {9, 9};
  port_here->Send(std::move(queued));
  for (int i = 0; i < 10; ++i) base::RunLoop().RunUntilIdle();

  CloneableMessage message;
  message.SetOwnedBytes({0xFF, 0x13, 1, 2});
  message.sender_agent_cluster_id = {3, 4};
  message.ports.emplace_back(*port_there->PassPipe());

  auto [in, out] = CreateMessagePipe();
  std::optional<CloneableMessage> received;
  out->set_handler(base::BindRepeating(
      [](std::optional<CloneableMessage>* received, Message message, Responder) {
        *received = DecodeCloneableMessage(std::move(message));
        // A failed decode makes the handler return false and leaves received empty.
        return received->has_value();
      },
      &received));
  in->Send(EncodeCloneableMessage(std::move(message), 12));
  // The bound turns a lost message into a failed assertion below instead of a hang.
  for (int i = 0; i < 1000 && !received; ++i) base::RunLoop().RunUntilIdle();
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(received->owned_encoded_message, (std::vector<uint8_t>{0xFF, 0x13, 1, 2}));
  // The view must point into the received message's own buffer, because the wire message it was
  // decoded from has been moved away.
  EXPECT_EQ(received->encoded_message.data(), received->owned_encoded_message.data());
  EXPECT_EQ(received->sender_agent_cluster_id, (AgentClusterToken{3, 4}));
  ASSERT_EQ(received->ports.size(), 1u);

  std::unique_ptr<Endpoint> port = Endpoint::FromPipe(received->ports[0].TakePipe());
  ASSERT_TRUE(port);
  std::vector<std::vector<uint8_t>> got;
  port->set_handler(base::BindRepeating(
      [](std::vector<std::vector<uint8_t>>* got, Message message, Responder) {
        got->push_back(message.payload);
        return true;
      },
      &got));
  for (int i = 0; i < 1000 && got.empty(); ++i) base::RunLoop().RunUntilIdle();
  EXPECT_EQ(got, (std::vector<std::vector<uint8_t>>{{9, 9}}));
}

TEST(CloneableMessageTest, RefusesWireFormsThatDoNotAddUp) {
  base::SingleThreadTaskExecutor executor;
  auto make = [] {
    CloneableMessage message;
    message.SetOwnedBytes({1, 2, 3});
    auto [a, b] = CreateMessagePipe();
    message.ports.emplace_back(*a->PassPipe());
    return EncodeCloneableMessage(std::move(message));
  };
  // The undamaged form decodes, so each refusal below comes from the damage alone.
  ASSERT_TRUE(DecodeCloneableMessage(make()).has_value());
  struct Case {
    const char* what;
    void (*damage)(Message*);
  } cases[] = {
      {"truncated", [](Message* m) { m->payload.resize(m->payload.size() - 1); }},
      {"trailing byte", [](Message* m) { m->payload.push_back(0); }},
      {"encoded size past the end", [](Message* m) { m->payload[16] = 0xFF; }},
      {"socket missing", [](Message* m) { m->fds.clear(); }},
      {"descriptor left over", [](Message* m) { m->fds.emplace_back(dup(0)); }},
      {"empty", [](Message* m) { m->payload.clear(); }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh message, so damage does not add up.
    Message message = make();
    c.damage(&message);
    EXPECT_FALSE(DecodeCloneableMessage(std::move(message)).has_value()) << c.what;
  }
}

}  // namespace
}  // namespace platform::ipc
