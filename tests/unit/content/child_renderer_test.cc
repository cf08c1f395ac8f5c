// Renderer children: the switches they start with, their pid and their end,
// and the message that hands them the frame pipes.
#include "platform/content/child_renderer.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/command_line.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/base/run_loop.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/content/child_process_host.h"
#include "platform/content/names.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/ipc/message.h"

namespace platform::content {
namespace {

// Keeps what the backend reports. A pid of 0 means not ready yet, and an empty status means not
// exited, so a test can poll for either.
struct RecordingClient : RendererBackend::Client {
  void OnRendererReady(int p) override { pid = p; }
  void OnRendererExited(base::TerminationStatus s, int code) override {
    status = s;
    exit_code = code;
  }
  int pid = 0;
  std::optional<base::TerminationStatus> status;
  int exit_code = 0;
};

// The child is a script that records its arguments and reads its channel
// until end of file, as a renderer serves it.
class ChildRendererTest : public testing::Test {
 protected:
  void SetUp() override {
    // Writing to a channel whose child has gone raises SIGPIPE, which by default would end the
    // whole test process; ignored, the write fails with an error instead.
    signal(SIGPIPE, SIG_IGN);
    // Set up once for the process, whichever test comes first.
    if (!base::CommandLine::InitializedForCurrentProcess()) {
      const char* argv[] = {"content_unittests"};
      base::CommandLine::Init(1, argv);
    }
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    base::FilePath script = dir_.GetPath().Append("child");
    // Arguments go to the args file one to a line, then cat keeps the child alive until its
    // channel closes or a signal ends it.
    ASSERT_TRUE(base::WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " +
                                            dir_.GetPath().value() + "/args\ncat <&" +
                                            std::to_string(kChildChannelFd) + " >/dev/null\n"));
    ASSERT_EQ(chmod(script.value().c_str(), 0755), 0);
    ASSERT_TRUE(base::PathService::OverrideAndCreateIfNeeded(CHILD_PROCESS_EXE, script, true, false));
  }
  // The override holds for the whole process, so it must not outlive the test and its temporary
  // folder.
  void TearDown() override { base::PathService::RemoveOverrideForTests(CHILD_PROCESS_EXE); }

  // Runs tasks until done holds. 1000 rounds with a sleep of 10 ms give the child about ten
  // seconds before this returns false.
  bool RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
      base::RunLoop().RunUntilIdle();
      if (done()) return true;
      usleep(10000);
    }
    return false;
  }

  base::SingleThreadTaskExecutor executor_;
  base::ScopedTempDir dir_;
};

TEST_F(ChildRendererTest, StartsARendererChildWithThePageSwitchesAndReportsItsKill) {
  base::CommandLine page(base::CommandLine::NO_PROGRAM);
  page.AppendSwitchASCII("page-preference", "1");
  std::unique_ptr<RendererBackend> backend = ChildRenderer::Factory(page).Run();
  RecordingClient client;
  // The receiver of one pipe and the remote of the other go to the child. The test keeps the
  // opposite ends, so both pipes stay open while the child runs.
  auto [renderer, renderer_receiver] = ipc::CreateInterfacePipe<Renderer>();
  auto [host, host_receiver] = ipc::CreateInterfacePipe<RendererHost>();
  backend->Launch(std::move(renderer_receiver), std::move(host), &client);
  ASSERT_TRUE(RunUntil([&] { return client.pid > 0; }));
  const base::FilePath args = dir_.GetPath().Append("args");
  std::string text;
  // The file exists before printf has written to it, so an empty read only means trying again.
  ASSERT_TRUE(RunUntil([&] { return base::ReadFileToString(args, &text) && !text.empty(); }));
  // All three elements must be std::string for the list's type to be deduced, hence the explicit
  // conversion of the middle one.
  for (const std::string& expected :
       {"--" + std::string(kProcessTypeSwitch) + "=" + std::string(kRendererProcess),
        std::string("--page-preference=1"),
        "--" + std::string(kChannelSwitch) + "=" + std::to_string(kChildChannelFd)}) {
    // The newline ties the match to the end of an argument: --page-preference=1 would not be found
    // in --page-preference=12.
    EXPECT_NE(text.find(expected + "\n"), std::string::npos) << expected << " in " << text;
  }
  // The child is still waiting on its open channel, so the signal is what ends it: status killed,
  // code 128 + 9 = 137.
  backend->Kill(SIGKILL);
  ASSERT_TRUE(RunUntil([&] { return client.status.has_value(); }));
  EXPECT_EQ(*client.status, base::TerminationStatus::kProcessWasKilled);
  EXPECT_EQ(client.exit_code, 128 + SIGKILL);
}

TEST_F(ChildRendererTest, FramePipesMessageCarriesBothEndsAndNothingElseDecodes) {
  auto [renderer, renderer_receiver] = ipc::CreateInterfacePipe<Renderer>();
  auto [host, host_receiver] = ipc::CreateInterfacePipe<RendererHost>();
  ipc::Message message = EncodeFramePipes(std::move(renderer_receiver), std::move(host));
  ipc::Message wrong_name;
  wrong_name.name = kFramePipesMessage + 1;
  ipc::Message truncated;
  truncated.name = kFramePipesMessage;
  // Takes the first half of the good payload under the right name, so only the contents can make
  // it fail. It is copied before the message is moved away below.
  truncated.payload.assign(message.payload.begin(),
                           message.payload.begin() + message.payload.size() / 2);
  EXPECT_FALSE(DecodeFramePipes(std::move(wrong_name)));
  EXPECT_FALSE(DecodeFramePipes(std::move(truncated)));
  auto ends = DecodeFramePipes(std::move(message));
  // Fatal, because the ends are dereferenced next.
  ASSERT_TRUE(ends);
  EXPECT_TRUE(ends->first.is_valid());
  EXPECT_TRUE(ends->second.is_valid());
}

TEST_F(ChildRendererTest, FrameInterfaceRequestsDecodeOnlyWhatASenderCouldSend) {
  // Supplies a descriptor for a request to carry. The remote end is dropped on return, which does
  // not matter here: the requests are only encoded and decoded, never served.
  auto pipe = [] {
    auto [remote, receiver] = ipc::CreateInterfacePipe<Renderer>();
    return receiver.PassPipe();
  };
  auto request = [&](int32_t routing_id, std::string_view name, bool associated) {
    return EncodeFrameInterfaceRequest(routing_id, name, associated, pipe());
  };
  ipc::Message flag_two = request(1, "a.B", false);
  // The name "a.B" takes 3 bytes and starts at offset 8, so the flag is the byte at offset 11. A
  // flag is 0 or 1, and 2 must be refused rather than read as true.
  flag_two.payload[4 + 4 + 3] = 2;  // after the routing id and the name
  ipc::Message trailing = request(1, "a.B", false);
  // One byte more than the fields need: the decoder must use up the payload exactly.
  trailing.payload.push_back(0);
  ipc::Message no_pipe = request(1, "a.B", false);
  // The payload stays complete; only the descriptor is missing.
  no_pipe.fds.clear();
  ipc::Message wrong_name = request(1, "a.B", false);
  wrong_name.name = kFramePipesMessage;
  struct Case {
    const char* what;
    ipc::Message message;
    bool decodes;
  };
  // Each refused case differs from a valid request in one point, so a failure names the rule that
  // broke. Routing id 1, the name "a.B" and a false flag are the valid values they start from.
  Case cases[] = {
      {"plain", request(7, "brivanel.mojom.RendererApi", false), true},
      {"associated", request(7, "brivanel.mojom.ApiIpc", true), true},
      {"routing id 0", request(0, "a.B", false), false},
      {"empty name", request(1, "", false), false},
      {"name not ASCII", request(1, "a.\xc3\xa9", false), false},
      {"flag 2", std::move(flag_two), false},
      {"trailing byte", std::move(trailing), false},
      {"no descriptor", std::move(no_pipe), false},
      {"another message", std::move(wrong_name), false},
  };
  // Not const, since decoding moves the message out of the case.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool associated = std::string_view(c.what) == "associated";
    std::optional<FrameInterfaceRequest> got = DecodeFrameInterfaceRequest(std::move(c.message));
    ASSERT_EQ(got.has_value(), c.decodes);
    // The checks below hold for the two accepted cases, which both use routing id 7.
    if (!got) continue;
    EXPECT_EQ(got->routing_id, 7);
    EXPECT_EQ(got->associated, associated);
    EXPECT_TRUE(got->pipe.is_valid());
  }
}

}  // namespace
}  // namespace platform::content
