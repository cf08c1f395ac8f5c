// Node.js in dedicated workers: a worker made on the renderer isolate's
// platform, whose client starts and stops Node.js at the worker hooks as
// the Node renderer client does, with the worker switch on this process's
// command line; and the thread slot of the observer.
#include "renderer/worker_node_observer.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/node/names.h"
#include "platform/base/command_line.h"
#include "platform/base/file_util.h"
#include "platform/base/run_loop.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/task_runner.h"
#include "platform/base/time.h"
#include "platform/content/renderer/dedicated_worker.h"
#include "platform/ipc/data_pipe.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/net_errors.h"
#include "platform/net/url_loader_interfaces.h"

namespace brivanel {
namespace {

namespace content = platform::content;
namespace net = platform::net;
namespace ipc = platform::ipc;
namespace base = platform::base;
using content::WorkerScopeKind;

// Serves one script at any URL.
class OneScript : public net::URLLoaderFactory {
 public:
  std::string script;
  // Answers in full before returning: head, body and completion. The request and the loader's
  // receiver are ignored, so a load can be neither inspected nor cancelled.
  void CreateLoaderAndStart(net::PendingReceiver<net::URLLoader>, int32_t, uint32_t,
                            net::ResourceRequest,
                            net::PendingRemote<net::URLLoaderClient> pending) override {
    auto client = std::make_shared<ipc::Remote<net::URLLoaderClient>>();
    client->Bind(std::move(pending));
    // Keeps the connection to the client open after this call returns.
    clients_.push_back(client);
    // The pipe holds 65536 bytes and is filled by a single write, so the script has to fit in
    // that.
    auto pipe = ipc::CreateDataPipe(1 << 16);
    size_t written = 0;
    pipe->producer.WriteData(script, &written);
    // Closing the producer marks the end of the body. Otherwise the reader would go on waiting for
    // more data.
    pipe->producer.reset();
    net::URLResponseHead head;
    head.headers = std::make_shared<net::HttpResponseHeaders>("HTTP/1.1 200 OK");
    (*client)->OnReceiveResponse(std::move(head), std::move(pipe->consumer));
    (*client)->OnComplete(net::URLLoaderCompletionStatus(net::OK));
  }
  // Each clone is another receiver on this same object, so all of them serve the current `script`,
  // and the object must outlive the workers that load through it.
  void Clone(net::PendingReceiver<net::URLLoaderFactory> receiver) override {
    auto clone = std::make_unique<ipc::Receiver<net::URLLoaderFactory>>(this);
    clone->Bind(std::move(receiver));
    clones_.push_back(std::move(clone));
  }

 private:
  std::vector<std::shared_ptr<ipc::Remote<net::URLLoaderClient>>> clients_;
  std::vector<std::unique_ptr<ipc::Receiver<net::URLLoaderFactory>>> clones_;
};

// Starts and stops Node.js at the hooks as the Node renderer client does,
// and notes what the thread's slot held around them.
class NodeHooks : public content::ContentRendererClient {
 public:
  // Heard as this kind instead of the worker's own (the page engine runs
  // dedicated workers only).
  std::optional<WorkerScopeKind> kind_as;

  void WorkerContextReady(v8::Local<v8::Context> context, WorkerScopeKind kind) override {
    // The override replaces the kind before Node.js is started, so the worker is judged as that
    // kind although its scope is a dedicated one.
    kind = kind_as.value_or(kind);
    StartNodeInWorker(context, kind);
    WorkerNodeObserver* first = WorkerNodeObserver::GetCurrent();
    // A second ready on the same thread makes no second observer.
    StartNodeInWorker(context, kind);
    // Gives "ready observer" or "ready none", with " replaced" added if the second start changed
    // the slot. Tests compare whole lines, so a replaced observer fails them.
    Note(std::string("ready ") + (first ? "observer" : "none") +
         (first == WorkerNodeObserver::GetCurrent() ? "" : " replaced"));
  }
  void WorkerContextDestroying(v8::Local<v8::Context> context, WorkerScopeKind kind) override {
    kind = kind_as.value_or(kind);
    // Stopping comes before the note, so the note tells whether the stop cleared the slot.
    StopNodeInWorker(context, kind);
    Note(std::string("destroyed ") + (WorkerNodeObserver::GetCurrent() ? "observer left" : "slot empty"));
  }
  std::vector<std::string> Notes() {
    // Hooks write notes on the worker's thread while the test reads them on its own, so a copy is
    // returned under the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    return notes_;
  }

 private:
  void Note(std::string note) {
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.push_back(std::move(note));
  }
  std::mutex mutex_;
  std::vector<std::string> notes_;
};

// The fields have no lock and are read between turns of the test's loop, so these calls must
// arrive on the test's thread.
class Parent : public content::WorkerParentClient {
 public:
  std::vector<std::string> errors;
  std::vector<std::string> console;
  int messages = 0;
  bool closed = false;
  void OnWorkerMessage(ipc::CloneableMessage) override { ++messages; }
  void OnWorkerClosed() override { closed = true; }
  void OnWorkerError(content::WorkerError error) override { errors.push_back(error.message); }
  void OnWorkerConsoleMessage(content::ConsoleLevel, const std::string& text, int32_t,
                              const std::string&) override {
    console.push_back(text);
  }
};

class WorkerNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    // The command line belongs to the process, so the switch is on for every test here until one
    // removes it, and TearDown takes it off again.
    base::CommandLine::ForCurrentProcess()->AppendSwitch(kNodeInWorkerSwitch);
  }
  void TearDown() override { base::CommandLine::ForCurrentProcess()->RemoveSwitch(kNodeInWorkerSwitch); }

  // The script is set before the worker starts, because the server reads it when the request comes
  // in. The worker gets plain pointers to hooks_ and parent_, so it must be gone before the
  // fixture is.
  std::unique_ptr<content::DedicatedWorker> StartWorker(const std::string& script) {
    server_.script = script;
    content::DedicatedWorker::Params params;
    params.script_url = base::Url("file:///worker/w.js");
    auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
    server_.Clone(std::move(receiver));
    params.loader_factory = std::move(remote);
    params.client = &hooks_;
    return content::DedicatedWorker::Start(std::move(params), &parent_);
  }

  // Runs the loop in turns of about 5 ms and tests the condition between them, for up to 20
  // seconds. Running out of time is not reported, so callers check the condition again themselves.
  void RunUntil(const std::function<bool()>& done) {
    const base::TimeTicks deadline = base::TimeTicks::Now() + base::TimeDelta::FromSeconds(20);
    while (!done() && base::TimeTicks::Now() < deadline) {
      // A run loop can't be run again once it has quit, so each turn makes a new one.
      base::RunLoop loop;
      base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(
          FROM_HERE, loop.QuitClosure(), base::TimeDelta::FromMilliseconds(5));
      loop.Run();
    }
  }
  bool Logged(const std::string& line) {
    for (const std::string& text : parent_.console)
      if (text == line) return true;
    return false;
  }

  base::SingleThreadTaskExecutor executor_;
  base::ScopedTempDir dir_;
  OneScript server_;
  NodeHooks hooks_;
  Parent parent_;
};

TEST_F(WorkerNodeTest, AWorkerGetsNodeJsOfItsOwnAndExitsOnTerminate) {
  const std::string exit_file = dir_.GetPath().Append("exit.txt").value();
  // The file path is pasted between single quotes in the script, so it must not contain a quote or
  // backslash. The exit handler writes the file synchronously, as nothing asynchronous would
  // finish during exit.
  auto worker = StartWorker(R"(
    const fs = require('fs');
    process.on('exit', () => fs.writeFileSync()" + std::string("'") + exit_file + R"(', 'exit'));
    // Node.js's own timers run on the worker's loop, and the promise
    // jobs of their callbacks after them.
    require('timers').setTimeout(() => {
      Promise.resolve().then(() => console.log([typeof require, require('path').join('a', 'b'),
                                                process.type, typeof process.getHeapStatistics].join(' ')));
    }, 1);)");
  ASSERT_TRUE(worker);
  const std::string expected = std::string("function a/b ") + std::string(kWorkerProcessType) + " function";
  // Also stops at the first worker error, so a broken script fails quickly and its message is
  // shown below.
  RunUntil([&] { return Logged(expected) || !parent_.errors.empty(); });
  EXPECT_TRUE(Logged(expected)) << (parent_.errors.empty() ? "" : parent_.errors[0]);
  // The worker is still running, so the exit handler must not have fired. This ties the file found
  // later to Terminate().
  EXPECT_FALSE(base::PathExists(base::FilePath(exit_file)));
  worker->Terminate();
  std::string text;
  // Read straight after Terminate() with no further waiting, so the exit handler must have
  // finished by the time that call returns.
  EXPECT_TRUE(base::ReadFileToString(base::FilePath(exit_file), &text));
  EXPECT_EQ(text, "exit");
  EXPECT_EQ(hooks_.Notes(), (std::vector<std::string>{"ready observer", "destroyed slot empty"}));
}

// Node.js's own handling would end the whole renderer.
TEST_F(WorkerNodeTest, ProcessExitEndsOnlyTheWorker) {
  const std::string exit_file = dir_.GetPath().Append("exit.txt").value();
  // The handler appends instead of overwriting, so a second exit event would leave "exit 3exit 3"
  // in the file.
  auto worker = StartWorker(R"(
    process.on('exit', (code) => require('fs').appendFileSync(')" + exit_file + R"(', 'exit ' + code));
    process.exit(3);
    console.log('after');)");
  ASSERT_TRUE(worker);
  RunUntil([&] { return parent_.closed; });
  EXPECT_TRUE(parent_.closed);
  // Terminating a worker that has already closed itself must not emit the exit event again.
  worker->Terminate();
  std::string text;
  EXPECT_TRUE(base::ReadFileToString(base::FilePath(exit_file), &text));
  // Emitted once, by process.exit(); nothing of the script ran after it.
  EXPECT_EQ(text, "exit 3");
  EXPECT_TRUE(parent_.console.empty());
}

TEST_F(WorkerNodeTest, OnlyDedicatedWorkersWithTheSwitchGetNodeJs) {
  struct Case {
    WorkerScopeKind kind;
    bool with_switch;
    bool starts;
  } cases[] = {
      {WorkerScopeKind::kDedicated, true, true},
      {WorkerScopeKind::kShared, true, false},
      {WorkerScopeKind::kService, true, false},
      {WorkerScopeKind::kDedicated, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // The switch is not put back within the loop, so the case without it has to stay last.
    if (!c.with_switch) base::CommandLine::ForCurrentProcess()->RemoveSwitch(kNodeInWorkerSwitch);
    EXPECT_EQ(ShouldStartNodeInWorker(c.kind), c.starts);
  }
}

// The hooks of a shared or a service worker's scope leave the thread's slot
// empty and the scope without Node.js, with the switch on.
TEST_F(WorkerNodeTest, SharedAndServiceScopesAreSkippedAtTheHooks) {
  for (WorkerScopeKind kind : {WorkerScopeKind::kShared, WorkerScopeKind::kService}) {
    SCOPED_TRACE(static_cast<int>(kind));
    // Fresh hooks for each kind, so the notes hold this worker alone. They are declared before the
    // worker and therefore outlive it.
    NodeHooks hooks;
    hooks.kind_as = kind;
    server_.script = "console.log(typeof require + ' ' + typeof process);";
    content::DedicatedWorker::Params params;
    params.script_url = base::Url("file:///worker/w.js");
    auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
    server_.Clone(std::move(receiver));
    params.loader_factory = std::move(remote);
    params.client = &hooks;
    // parent_ is shared by both passes. With the first pass's line left in place, the wait below
    // would end before the second worker had logged anything.
    parent_.console.clear();
    auto worker = content::DedicatedWorker::Start(std::move(params), &parent_);
    ASSERT_TRUE(worker);
    RunUntil([&] { return !parent_.console.empty(); });
    EXPECT_EQ(parent_.console, std::vector<std::string>{"undefined undefined"});
    worker->Terminate();
    EXPECT_EQ(hooks.Notes(), (std::vector<std::string>{"ready none", "destroyed slot empty"}));
  }
}

TEST_F(WorkerNodeTest, WithoutTheSwitchAWorkerHasNoRequire) {
  // SetUp() has already added the switch, so it is removed before the worker starts.
  base::CommandLine::ForCurrentProcess()->RemoveSwitch(kNodeInWorkerSwitch);
  auto worker = StartWorker("console.log(typeof require + ' ' + typeof process);");
  ASSERT_TRUE(worker);
  RunUntil([&] { return !parent_.console.empty(); });
  EXPECT_EQ(parent_.console, std::vector<std::string>{"undefined undefined"});
  worker->Terminate();
  // The destroying hook runs even though nothing was started, so stopping has to cope with an
  // empty slot.
  EXPECT_EQ(hooks_.Notes(), (std::vector<std::string>{"ready none", "destroyed slot empty"}));
}

}  // namespace
}  // namespace brivanel
