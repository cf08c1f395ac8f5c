/*
 * Sends the utility host start messages that are each wrong in one way and checks that it refuses
 * them. Every case gets a fresh pipe pair: the host owns the child end, and the test sends on the
 * browser end and waits for the disconnect. The pipe must close once, with the bad-message reason
 * and description, and Node must stay unstarted.
 */
#include "utility/node_service_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "common/node/node_embedder.h"
#include "ipc/node_service.h"
#include "platform/base/callback.h"
#include "platform/base/run_loop.h"
#include "platform/ipc/channel.h"
#include "platform/ipc/names.h"

namespace brivanel {
namespace {

using platform::ipc::Message;

// A whole start message whose pipes lead nowhere.
Message StartMessage() {
  UtilityStartParams params;
  params.script = platform::base::FilePath("/app/worker.js");
  // Only the far end is kept. The near one closes at the end of each pass, but the kept handle is
  // still valid, which is all the message needs.
  for (platform::ipc::PipeHandle* pipe :
       {&params.port, &params.url_loader_factory, &params.host_resolver, &params.login_observer,
        &params.clipboard}) {
    auto [near, far] = platform::ipc::CreateMessagePipe();
    *pipe = *far->PassPipe();
  }
  return EncodeStartMessage(std::move(params));
}

// A start message that fails validation closes the service's pipe as a bad
// message and starts nothing.
TEST(UtilityNodeHostTest, StartRecordThatDoesNotDecodeClosesThePipe) {
  platform::base::SingleThreadTaskExecutor executor;
  Message another_name = StartMessage();
  // Only the message number changes; payload and descriptors stay well formed.
  another_name.name += 1;
  Message trailing_byte = StartMessage();
  trailing_byte.payload.push_back(0);
  Message cut_short = StartMessage();
  cut_short.payload.pop_back();
  Message no_port = StartMessage();
  // The payload stays whole but one descriptor fewer comes with it.
  no_port.fds.erase(no_port.fds.begin());
  UtilityStartParams unset;
  unset.script = platform::base::FilePath("/app/worker.js");
  struct Case {
    const char* what;
    Message message;
  };
  Case cases[] = {
      {"another message", std::move(another_name)},
      {"a byte too many", std::move(trailing_byte)},
      {"a byte too few", std::move(cut_short)},
      {"a descriptor missing", std::move(no_port)},
      {"no pipes at all", EncodeStartMessage(std::move(unset))},
  };
  for (Case& c : cases) {
    auto [browser, child] = platform::ipc::CreateMessagePipe();
    ASSERT_TRUE(browser && child);
    struct Closed {
      int count = 0;
      int32_t reason = 0;
      std::string description;
    } closed;
    // Set before the message is sent, so the disconnect cannot slip by unseen.
    browser->set_disconnect_handler(platform::base::BindOnce(
        [](Closed* closed, int32_t reason, std::string description) {
          ++closed->count;
          closed->reason = reason;
          closed->description = std::move(description);
        },
        &closed));
    auto host = std::make_unique<UtilityNodeHost>(std::move(child));
    ASSERT_TRUE(browser->Send(std::move(c.message)));
    // Stops at the first disconnect, and the bound lets a host that keeps the pipe open fail the
    // count check instead of hanging.
    for (int i = 0; i < 10000 && closed.count == 0; ++i) platform::base::RunLoop().RunUntilIdle();
    EXPECT_EQ(closed.count, 1) << c.what;
    EXPECT_EQ(closed.reason, platform::ipc::kDisconnectBadMessage) << c.what;
    EXPECT_EQ(closed.description, platform::ipc::kBadMessageDescription) << c.what;
    // Node's state belongs to the whole process, so a case that started it would also fail the
    // cases after it.
    EXPECT_FALSE(IsNodeInitialized()) << c.what;
  }
}

}  // namespace
}  // namespace brivanel
