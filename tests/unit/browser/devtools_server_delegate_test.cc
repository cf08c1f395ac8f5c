/*
 * Checks which DevTools commands a delegate keeps and which go back to the server. The first test
 * calls the runtime's delegate directly, with a mock task runner as the thread's default so that a
 * quit it posts can be seen without running. The second puts a test delegate behind a browser
 * endpoint, feeds the endpoint raw messages and reads the replies collected by the transport's
 * send function. In both, running the not-handled callback with the command is how a delegate
 * declines it, and the endpoint then replies with an error of its own.
 */
#include "browser/devtools/devtools_server_delegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/devtools/devtools_endpoints.h"
#include "browser/devtools/remote_debugging_names.h"
#include "platform/base/json.h"
#include "platform/base/test_task_runner.h"
#include "platform/content/names.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace content = platform::content;

// Builds only the id and the method; a test that needs parameters adds them to the result.
base::Value::Dict Command(int id, std::string_view method) {
  base::Value::Dict command;
  command.Set(content::kDevToolsIdKey, id);
  command.Set(content::kDevToolsMethodKey, std::string(method));
  return command;
}

TEST(DevToolsServerDelegateTest, TheCloseCommandQuitsUnansweredEveryOtherGoesBackUnchanged) {
  auto runner = std::make_shared<base::TestMockTimeTaskRunner>();
  // Must be in place before a command is handled: the quit is posted to the current default
  // runner, and the mock holds it as pending instead of running it.
  base::SingleThreadTaskRunner::CurrentDefaultHandleOverride use_mock(runner);
  DevToolsServerDelegate delegate;
  const struct {
    std::string_view method;
    bool handed_back;
  } cases[] = {
      {kBrowserCloseMethod, false},
      {kBrowserGetVersionMethod, true},
      {content::kDevToolsTargetGetTargets, true},
      // Only the exact method: a near name is the server's to refuse.
      {"browser.close", true},
      {"Browser.closeAll", true},
  };
  for (const auto& c : cases) {
    std::optional<base::Value::Dict> back;
    base::Value::Dict command = Command(5, c.method);
    base::Value::Dict params;
    params.Set("x", 1);
    command.Set(content::kDevToolsParamsKey, std::move(params));
    // The command is moved into the call, so the copy to compare with is taken first. It holds id
    // 5, the method and the parameters, so a change to one of them on the way back fails the
    // comparison.
    const base::Value::Dict sent = command.Clone();
    delegate.HandleCommand(nullptr, std::move(command),
                           base::BindOnce([](std::optional<base::Value::Dict>* out,
                                             base::Value::Dict command) { *out = std::move(command); },
                                          &back));
    // `back` is filled only when the callback runs, so it stays empty for the close command and
    // holds a value for the other rows.
    EXPECT_EQ(back.has_value(), c.handed_back) << c.method;
    if (back) EXPECT_EQ(*back, sent) << c.method;
    // The quit is a task of its own, never run inside the command.
    EXPECT_EQ(runner->HasPendingTask(), !c.handed_back) << c.method;
    // Without this the quit left by the first row would still be pending in the second, which
    // expects none.
    runner->ClearPendingTasks();
  }
  EXPECT_NE(delegate.GetDiscoveryPageHTML().find(kJsonListPath), std::string::npos);
}

// A delegate that answers one method itself and keeps another's callback
// to run later.
class TestDelegate final : public content::DevToolsManagerDelegate {
 public:
  void HandleCommand(content::DevToolsServerClient* client, base::Value::Dict command,
                     NotHandledCallback not_handled) override {
    methods.push_back(*command.FindString(content::kDevToolsMethodKey));
    // Answered through the client, with the callback dropped unrun; the endpoint then adds no
    // reply of its own.
    if (methods.back() == "Test.mine") return client->SendProtocolMessage("mine");
    if (methods.back() == "Test.later") {
      later = std::move(not_handled);
      // The callback takes the command back as its argument, so the two are kept together until
      // the test runs them.
      kept = std::move(command);
      return;
    }
    std::move(not_handled).Run(std::move(command));
  }
  std::vector<std::string> methods;
  NotHandledCallback later;
  base::Value::Dict kept;
};

TEST(DevToolsServerDelegateTest, TheBrowserEndpointAsksItsDelegateFirst) {
  auto runner = std::make_shared<base::TestMockTimeTaskRunner>();
  base::SingleThreadTaskRunner::CurrentDefaultHandleOverride use_mock(runner);
  auto delegate = std::make_shared<TestDelegate>();
  std::vector<std::string> sent;
  DevToolsTransport transport;
  transport.send = [&](std::string message) { sent.push_back(std::move(message)); };
  transport.close = [] {};
  std::unique_ptr<DevToolsEndpoint> endpoint = CreateBrowserEndpoint(transport, delegate);
  // Gives 0 for a message that is not JSON or carries no error, so a plain reply cannot pass for
  // one of the expected codes.
  auto error_code = [](const std::string& message) {
    std::optional<base::Value::Dict> reply = base::JSONReader::ReadDict(message);
    const base::Value::Dict* error = reply ? reply->FindDict(content::kDevToolsErrorKey) : nullptr;
    return error ? error->FindInt(content::kDevToolsCodeKey).value_or(0) : 0;
  };

  endpoint->HandleMessage(R"({"id":1,"method":"Test.mine"})");
  endpoint->HandleMessage(R"({"id":2,"method":"Test.unknown"})");
  // Malformed commands and session commands never reach the delegate.
  endpoint->HandleMessage("not json");
  endpoint->HandleMessage(R"({"id":3,"method":"Test.mine","sessionId":"none"})");
  // One reply for each of the four messages, in the order they were sent.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0], "mine");
  EXPECT_EQ(error_code(sent[1]), content::kDevToolsMethodNotFoundCode);
  EXPECT_EQ(error_code(sent[2]), content::kDevToolsParseErrorCode);
  EXPECT_EQ(error_code(sent[3]), content::kDevToolsServerErrorCode);
  EXPECT_EQ(delegate->methods, (std::vector<std::string>{"Test.mine", "Test.unknown"}));

  // Handed back later: the endpoint answers then; once it has gone,
  // nothing is sent.
  endpoint->HandleMessage(R"({"id":4,"method":"Test.later"})");
  // Still four: the endpoint sends nothing while the delegate holds the callback.
  EXPECT_EQ(sent.size(), 4u);
  std::move(delegate->later).Run(std::move(delegate->kept));
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_NE(sent[4].find(R"("id":4)"), std::string::npos);
  endpoint->HandleMessage(R"({"id":5,"method":"Test.later"})");
  // The callback outlives the endpoint here and must still be fit to run. The count stays at five,
  // where the same steps for id 4 raised it from four to five.
  endpoint.reset();
  std::move(delegate->later).Run(std::move(delegate->kept));
  EXPECT_EQ(sent.size(), 5u);
  runner->ClearPendingTasks();
}

}  // namespace
}  // namespace brivanel
