/*
 * Runs a DownloadManager against a fake HTTP server in the same process and checks the item's
 * state, the requests sent and the files left on disk. The fixture hands the manager a callback
 * that binds new pipes to FakeServer; each request becomes a Seen, the test's answer function
 * turns that into an Answer, and a FakeLoader pumps the body through a data pipe. Recorder picks
 * up the created item and its state changes, and FixedTarget chooses the path. Everything moves by
 * tasks, so a test sets server_.answer first, then calls Start() and polls with WaitFor().
 */
#include "platform/content/download/download_manager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/base/file_util.h"
#include "platform/base/run_loop.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread_pool.h"
#include "platform/ipc/data_pipe.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/net_errors.h"
#include "platform/net/url_loader_interfaces.h"

namespace platform::content {
namespace {

// What the fake server answers one request with.
struct Answer {
  std::string head = "HTTP/1.1 200 OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Bytes sent before the connection drops (-1: all of them).
  int64_t cut_after = -1;
  // Bytes sent before the server waits for Release() (-1: no wait).
  int64_t hold_after = -1;
};

// One request as the server saw it. A header that was not sent is stored as an empty string, so an
// empty range means the request asked for the whole body.
struct Seen {
  std::string url;
  std::string range;
  std::string if_range;
};

// Declared early because FakeLoader keeps a pointer to it. Pump() is defined after FakeServer,
// since it updates bytes_sent and needs the full type.
class FakeServer;

class FakeLoader : public net::URLLoader {
 public:
  // Sends the response head and the reading end of the pipe first, then starts on the body. Bytes
  // can therefore flow before the constructor returns, and a short answer can even complete here.
  FakeLoader(FakeServer* server, Answer answer, net::PendingReceiver<net::URLLoader> loader,
             net::PendingRemote<net::URLLoaderClient> client)
      : server_(server), answer_(std::move(answer)) {
    receiver_.Bind(std::move(loader));
    client_.Bind(std::move(client));
    auto head = std::make_shared<net::HttpResponseHeaders>(answer_.head);
    for (const auto& [n, v] : answer_.headers) head->AddHeader(n, v);
    net::URLResponseHead response;
    response.headers = head;
    response.mime_type = "application/octet-stream";
    int64_t length = answer_.body.size();
    // The full body size is announced even when cut_after or hold_after stops the sending earlier,
    // so progress is measured against the whole and a cut body is shorter than promised.
    response.content_length = length;
    auto pipe = ipc::CreateDataPipe();
    producer_ = std::move(pipe->producer);
    client_->OnReceiveResponse(std::move(response), std::move(pipe->consumer));
    // Calls Pump() again when the pipe has room or the reader has gone. The callback holds a bare
    // pointer to this loader, so it must not run after the loader is destroyed.
    watcher_.Watch(producer_, ipc::kSignalWritable | ipc::kSignalPeerClosed,
                   base::BindRepeating([](FakeLoader* l, ipc::DataPipeResult, ipc::HandleSignalsState) { l->Pump(); },
                                       base::Unretained(this)));
    Pump();
  }
  void FollowRedirect(std::vector<std::string>, net::HttpRequestHeaders, net::HttpRequestHeaders,
                      std::optional<base::Url>) override {}
  // Lifts the hold and sends what is left. A cut_after limit still applies afterwards.
  void Release() {
    answer_.hold_after = -1;
    Pump();
  }
  void Pump();

 private:
  FakeServer* server_;
  Answer answer_;
  // Bytes the pipe has accepted so far, which is also the offset in the body of the next write.
  size_t sent_ = 0;
  // Set just before completion is reported, so that a later signal or Release() cannot complete
  // the request twice.
  bool done_ = false;
  ipc::Receiver<net::URLLoader> receiver_{this};
  ipc::Remote<net::URLLoaderClient> client_;
  ipc::DataPipeProducerHandle producer_;
  ipc::HandleWatcher watcher_;
};

class FakeServer : public net::URLLoaderFactory {
 public:
  // Must be set before a download starts, because each request calls it unchecked.
  std::function<Answer(const Seen&)> answer;
  std::vector<Seen> seen;
  // Loaders stay here after they finish, so a test can reach the latest with back(); TearDown()
  // clears them.
  std::vector<std::unique_ptr<FakeLoader>> loaders;
  // Total over all loaders of what the pipes accepted, which can be ahead of what the download has
  // read.
  int64_t bytes_sent = 0;

  // Makes a new pipe on each call and keeps its receiver in receivers_, so one server can serve
  // several factories, including those of a second manager.
  net::PendingRemote<net::URLLoaderFactory> Bind() {
    auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
    receivers_.push_back(std::make_unique<ipc::Receiver<net::URLLoaderFactory>>(this));
    receivers_.back()->Bind(std::move(receiver));
    return std::move(remote);
  }
  void CreateLoaderAndStart(net::PendingReceiver<net::URLLoader> loader, int32_t, uint32_t,
                            net::ResourceRequest request,
                            net::PendingRemote<net::URLLoaderClient> client) override {
    Seen s{request.url.spec(), request.headers.GetHeader("Range").value_or(""),
           request.headers.GetHeader("If-Range").value_or("")};
    // Recorded before the answer is chosen, so seen holds requests in the order they came,
    // whatever the answer does.
    seen.push_back(s);
    loaders.push_back(std::make_unique<FakeLoader>(this, answer(s), std::move(loader), std::move(client)));
  }
  void Clone(net::PendingReceiver<net::URLLoaderFactory>) override {}

 private:
  std::vector<std::unique_ptr<ipc::Receiver<net::URLLoaderFactory>>> receivers_;
};

// Writes up to the smallest of the body size, cut_after and hold_after, and carries on from sent_
// when called again. With a 307200-byte body held at 102400, the first run stops at 102400 and
// leaves the response open; after Release() the limit is 307200 and the run ends with
// OnComplete().
void FakeLoader::Pump() {
  if (done_) return;
  while (true) {
    size_t limit = answer_.body.size();
    if (answer_.cut_after >= 0) limit = std::min<size_t>(limit, answer_.cut_after);
    if (answer_.hold_after >= 0) limit = std::min<size_t>(limit, answer_.hold_after);
    if (sent_ >= limit) break;
    size_t written = 0;
    auto result = producer_.WriteData(std::string_view(answer_.body).substr(sent_, limit - sent_), &written);
    // The pipe is full. Arming the watcher brings Pump() back when there is room; without it the
    // transfer would stall here.
    if (result == ipc::DataPipeResult::kShouldWait) {
      watcher_.Arm();
      return;
    }
    if (result != ipc::DataPipeResult::kOk) return;
    sent_ += written;
    server_->bytes_sent += written;
  }
  // Stopped by the hold and not by the end of the body: the pipe stays open and no completion is
  // sent.
  if (answer_.hold_after >= 0 && sent_ < answer_.body.size()) return;
  done_ = true;
  watcher_.Cancel();
  producer_.reset();
  // A cut counts only if it left bytes unsent. 70000 of 204800 ends in ERR_CONNECTION_RESET, while
  // a cut_after at or past the body size ends in OK.
  bool cut = answer_.cut_after >= 0 && sent_ < answer_.body.size();
  client_->OnComplete(net::URLLoaderCompletionStatus(cut ? net::ERR_CONNECTION_RESET : net::OK));
}

// Repeatable content in which misplaced bytes show up. The step of 7 runs through all 26 letters
// and i / 4096 shifts the pattern at each 4 KiB block: the body starts "aho", and byte 4096 is 'v'
// ((28672 + 1) % 26 = 21). Seed 'A' gives upper-case letters, so it shares no byte with the
// default.
std::string Body(size_t size, char seed = 'a') {
  std::string body(size, 0);
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>(seed + (i * 7 + i / 4096) % 26);
  return body;
}

// Follows one item at a time: hearing of a new item, it stores it and subscribes to its updates,
// so states fills without further work in the test.
class Recorder : public DownloadManager::Observer, public DownloadItem::Observer {
 public:
  // Null until an item is created and again once it is destroyed. Start() waits on it, so it must
  // be null before each new download.
  DownloadItem* item = nullptr;
  std::vector<DownloadState> states;
  void OnDownloadCreated(DownloadManager*, DownloadItem* created) override {
    item = created;
    item->AddObserver(this);
    if (on_created) on_created(created);
  }
  void OnDownloadUpdated(DownloadItem* updated) override { states.push_back(updated->GetState()); }
  void OnDownloadDestroyed(DownloadItem*) override { item = nullptr; }
  // Runs inside the creation notice, which lets a test act on the item before Start() returns.
  std::function<void(DownloadItem*)> on_created;
};

// Answers every target question with one path (empty: the user cancelled).
class FixedTarget : public DownloadManagerDelegate {
 public:
  base::FilePath path;
  bool DetermineTarget(DownloadItem*, DownloadTargetCallback* callback) override {
    DownloadTargetInfo info;
    info.target_path = path;
    if (path.empty()) info.interrupt_reason = kInterruptUserCanceled;
    // Answers within the call, so the target is known before DetermineTarget() returns.
    std::move(*callback).Run(info);
    return true;
  }
};

class DownloadManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Writing to a socket whose other end has closed raises SIGPIPE, which would by default end
    // the whole test process.
    signal(SIGPIPE, SIG_IGN);
    base::ThreadPool::StartDefault(2);
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    target_ = dir_.GetPath().Append("file.bin");
    delegate_.path = target_;
    manager_ = std::make_unique<DownloadManager>([this] { return server_.Bind(); }, dir_.GetPath());
    manager_->SetDelegate(&delegate_);
    manager_->AddObserver(&recorder_);
  }
  void TearDown() override {
    // The manager goes first, while the server and pool still exist, then the loaders. Tasks left
    // behind by both run before the pool stops. The check covers a test that stopped while it had
    // no manager.
    if (manager_) manager_->RemoveObserver(&recorder_);
    manager_.reset();
    server_.loaders.clear();
    base::RunLoop().RunUntilIdle();
    base::ThreadPool::ShutdownDefault();
  }
  // Runs tasks until `done` holds (the file sequence's replies come back
  // as tasks); fails after a generous time.
  bool WaitFor(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Returns as soon as no task is ready, so the loop polls; yielding gives the pool's threads
      // a chance to post their replies.
      base::RunLoop().RunUntilIdle();
      std::this_thread::yield();
    }
    return true;
  }
  // Waits for the item to exist, not for the download to end. If recorder_.item still held an
  // earlier item, the wait would end at once and return that one, which is why tests that loop
  // reset it to null.
  DownloadItem* Start() {
    DownloadItem::Request request;
    request.url = base::Url("http://x.test/file.bin");
    manager_->DownloadUrl(std::move(request));
    EXPECT_TRUE(WaitFor([&] { return recorder_.item != nullptr; }));
    return recorder_.item;
  }
  // True for an interrupted item too, even one that can be resumed.
  bool Done(DownloadItem* item) { return item->GetState() != DownloadState::kInProgress; }
  std::string Read(const base::FilePath& path) {
    std::string contents;
    base::ReadFileToString(path, &contents);
    return contents;
  }

  // Declared first, so it is built before the members that post tasks and destroyed after them;
  // manager_ comes last and is destroyed first.
  base::SingleThreadTaskExecutor executor_;
  base::ScopedTempDir dir_;
  base::FilePath target_;
  FakeServer server_;
  FixedTarget delegate_;
  Recorder recorder_;
  std::unique_ptr<DownloadManager> manager_;
};

TEST_F(DownloadManagerTest, WritesATemporaryFileAndReplacesTheTargetOnlyAtTheEnd) {
  ASSERT_TRUE(base::WriteFile(target_, "the user's own file"));
  const std::string body = Body(300 * 1024);
  server_.answer = [&](const Seen&) {
    Answer a;
    a.body = body;
    // Stopping at 100 of 300 KiB gives a steady midpoint at which to look at both files.
    a.hold_after = 100 * 1024;
    return a;
  };
  DownloadItem* item = Start();
  ASSERT_TRUE(WaitFor([&] { return item->GetReceivedBytes() == 100 * 1024 && !item->GetFullPath().empty(); }));
  base::FilePath temporary = item->GetFullPath();
  EXPECT_NE(temporary, target_);
  // A file in the target's own directory can be put in place by a rename, without copying across
  // file systems.
  EXPECT_EQ(temporary.DirName(), target_.DirName());
  struct stat st;
  ASSERT_EQ(stat(temporary.value().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Read(target_), "the user's own file");
  // 102400 of 307200 bytes is 33.3 percent, rounded down.
  EXPECT_EQ(item->GetPercentComplete(), 33);

  server_.loaders.back()->Release();
  ASSERT_TRUE(WaitFor([&] { return Done(item); }));
  EXPECT_EQ(item->GetState(), DownloadState::kComplete);
  EXPECT_TRUE(item->IsDone());
  EXPECT_EQ(Read(target_), body);
  EXPECT_FALSE(base::PathExists(temporary));
  EXPECT_EQ(item->GetFullPath(), target_);
  EXPECT_EQ(recorder_.states.back(), DownloadState::kComplete);
  EXPECT_EQ(recorder_.states.front(), DownloadState::kInProgress);
}

TEST_F(DownloadManagerTest, EndingsOtherThanSuccessKeepTheTargetAsItWas) {
  // How the download ends, and whether its bytes stay for a resume.
  struct Case {
    const char* name;
    // Builds the answer anew on each call; the checks below call it again to get the expected
    // bytes.
    std::function<Answer()> answer;
    bool cancel;
    DownloadState state;
    int reason;
    // IsDone() is expected to be the opposite: an interrupted item that can resume is not
    // finished. A 503 may be tried again, a 404 may not.
    bool can_resume;
    int64_t kept;  // -1: no temporary file left.
  } cases[] = {
      {"cancel", [] { Answer a; a.body = Body(200 * 1024); a.hold_after = 1000; return a; }, true,
       DownloadState::kCancelled, kInterruptUserCanceled, false, -1},
      {"cut", [] { Answer a; a.body = Body(200 * 1024); a.cut_after = 70000; return a; }, false,
       DownloadState::kInterrupted, kInterruptNetworkFailed, true, 70000},
      // Several batches on their way to the file when the connection
      // drops, the last one part-filled: all of them land, in order.
      {"cut mid-batch", [] { Answer a; a.body = Body(6 * 1024 * 1024); a.cut_after = 3 * 1024 * 1024 + 12345; return a; },
       false, DownloadState::kInterrupted, kInterruptNetworkFailed, true, 3 * 1024 * 1024 + 12345},
      {"5xx", [] { Answer a; a.head = "HTTP/1.1 503 Busy"; a.body = "later"; return a; }, false,
       DownloadState::kInterrupted, kInterruptServerFailed, true, -1},
      {"404", [] { Answer a; a.head = "HTTP/1.1 404 Not Found"; a.body = "no"; return a; }, false,
       DownloadState::kInterrupted, kInterruptServerBadContent, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(base::WriteFile(target_, "keep me"));
    server_.answer = [&](const Seen&) { return c.answer(); };
    recorder_.item = nullptr;
    DownloadItem* item = Start();
    if (c.cancel) {
      // The server holds after 1000 bytes, so the cancel reaches a download that is surely still
      // running.
      ASSERT_TRUE(WaitFor([&] { return item->GetReceivedBytes() == 1000; }));
      item->Cancel(true);
    }
    ASSERT_TRUE(WaitFor([&] { return Done(item); }));
    EXPECT_EQ(item->GetState(), c.state);
    EXPECT_EQ(item->GetLastReason(), c.reason);
    EXPECT_EQ(item->CanResume(), c.can_resume);
    EXPECT_EQ(item->IsDone(), !c.can_resume);
    base::FilePath temporary = DownloadItem::TemporaryPathFor(target_);
    manager_->file_runner()->PostTask(base::BindOnce([] {}));
    // The state can change before the file work is finished, so this polls. With kept at -1 the
    // condition is true once the file is gone; otherwise it is true once the file exists.
    ASSERT_TRUE(WaitFor([&] { return (c.kept < 0) != base::PathExists(temporary); }));
    if (c.kept >= 0) {
      EXPECT_EQ(base::GetFileSize(temporary).value_or(-1), c.kept);
      // Compared with == inside EXPECT_TRUE so that a mismatch does not print megabytes of body.
      EXPECT_TRUE(Read(temporary) == c.answer().body.substr(0, c.kept));
      EXPECT_EQ(item->GetReceivedBytes(), c.kept);
    }
    EXPECT_EQ(Read(target_), "keep me");
    // Every case uses the same target and so the same temporary path; a leftover file would spoil
    // the next case.
    item->Remove();
    base::DeleteFile(temporary);
  }
}

TEST_F(DownloadManagerTest, ResumeAsksForTheRestOrStartsOverOnAChangedEntity) {
  const std::string body = Body(500 * 1024);
  // Shorter than the 200 KiB already kept, so starting over without dropping the old bytes would
  // leave a tail that the final comparison catches.
  const std::string changed = Body(123 * 1024, 'A');
  for (bool entity_changed : {false, true}) {
    SCOPED_TRACE(entity_changed);
    server_.seen.clear();
    recorder_.item = nullptr;
    server_.answer = [&](const Seen& seen) {
      Answer a;
      a.headers = {{"ETag", "\"v1\""}};
      // The first request has no Range and is cut at 204800 bytes; the resume then has something
      // to continue from.
      if (seen.range.empty()) {
        a.body = body;
        a.cut_after = 200 * 1024;
      } else if (entity_changed) {
        // The entity tag no longer matches If-Range, so the server ignores the range and sends the
        // whole new body under the default 200 status.
        a.headers = {{"ETag", "\"v2\""}};
        a.body = changed;
      } else {
        a.head = "HTTP/1.1 206 Partial Content";
        a.headers.push_back({"Content-Range", "bytes 204800-512000/512000"});
        a.body = body.substr(200 * 1024);
      }
      return a;
    };
    DownloadItem* item = Start();
    ASSERT_TRUE(WaitFor([&] { return Done(item); }));
    ASSERT_EQ(item->GetState(), DownloadState::kInterrupted);
    EXPECT_EQ(item->GetReceivedBytes(), 200 * 1024);
    item->Resume(true);
    // Done() already holds for an interrupted item, so this wait relies on Resume() putting the
    // item back in progress before it returns.
    ASSERT_TRUE(WaitFor([&] { return Done(item); }));
    ASSERT_EQ(server_.seen.size(), 2u);
    EXPECT_EQ(server_.seen[1].range, "bytes=204800-");
    EXPECT_EQ(server_.seen[1].if_range, "\"v1\"");
    EXPECT_EQ(item->GetState(), DownloadState::kComplete);
    EXPECT_EQ(Read(target_), entity_changed ? changed : body);
    EXPECT_FALSE(base::PathExists(DownloadItem::TemporaryPathFor(target_)));
    item->Remove();
  }
}

TEST_F(DownloadManagerTest, PauseHoldsTheSameRequest) {
  const std::string body = Body(8 * 1024 * 1024);
  server_.answer = [&](const Seen&) {
    Answer a;
    a.body = body;
    return a;
  };
  // Pausing from the creation notice stops the item before it has taken any of the body, which the
  // zero byte count below depends on.
  recorder_.on_created = [](DownloadItem* item) { item->Pause(); };
  DownloadItem* item = Start();
  ASSERT_TRUE(item->IsPaused());
  // The server fills the pipe and then has to wait.
  ASSERT_TRUE(WaitFor([&] { return server_.bytes_sent >= 64 * 1024; }));
  // Gives the server more chances to send. If the paused item were still draining the pipe,
  // bytes_sent would climb towards the full 8 MiB.
  for (int i = 0; i < 50; ++i) base::RunLoop().RunUntilIdle();
  EXPECT_LT(server_.bytes_sent, static_cast<int64_t>(body.size()));
  EXPECT_EQ(item->GetReceivedBytes(), 0);
  item->Resume(true);
  ASSERT_TRUE(WaitFor([&] { return Done(item); }));
  EXPECT_EQ(item->GetState(), DownloadState::kComplete);
  // Still one request: resuming a paused item goes on reading the open response and asks for
  // nothing new.
  EXPECT_EQ(server_.seen.size(), 1u);
  EXPECT_EQ(Read(target_), body);
}

TEST_F(DownloadManagerTest, AnEmptyTargetCancelsWithNothingOnDisk) {
  delegate_.path = base::FilePath();
  server_.answer = [](const Seen&) {
    Answer a;
    a.body = "data";
    return a;
  };
  DownloadItem* item = Start();
  ASSERT_TRUE(WaitFor([&] { return Done(item); }));
  EXPECT_EQ(item->GetState(), DownloadState::kCancelled);
  EXPECT_EQ(item->GetLastReason(), kInterruptUserCanceled);
  // Neither the target nor a temporary file may remain, though the server did send a body.
  EXPECT_TRUE(base::IsDirectoryEmpty(dir_.GetPath()));
}

TEST_F(DownloadManagerTest, ShutdownInterruptsAndARestoredItemCompletesFromTheKeptFile) {
  const std::string body = Body(300 * 1024);
  server_.answer = [&](const Seen& seen) {
    Answer a;
    a.headers = {{"ETag", "\"e\""}};
    if (seen.range.empty()) {
      a.body = body;
      a.hold_after = 100 * 1024;
    } else {
      a.head = "HTTP/1.1 206 Partial Content";
      a.headers.push_back({"Content-Range", "bytes 102400-307199/307200"});
      a.body = body.substr(100 * 1024);
    }
    return a;
  };
  DownloadItem* item = Start();
  ASSERT_TRUE(WaitFor([&] { return item->GetReceivedBytes() == 100 * 1024; }));
  DownloadState state_at_shutdown = DownloadState::kInProgress;
  int reason = 0;
  // Copies the item's latest state and reason into locals, because the item itself cannot be asked
  // once the manager is gone.
  struct LastWord : DownloadItem::Observer {
    DownloadState* state;
    int* reason;
    void OnDownloadUpdated(DownloadItem* i) override {
      *state = i->GetState();
      *reason = i->GetLastReason();
    }
  } last;
  last.state = &state_at_shutdown;
  last.reason = &reason;
  item->AddObserver(&last);
  item->RemoveObserver(&recorder_);
  manager_->RemoveObserver(&recorder_);
  // Destroying the manager stands for the application's exit: the running item has to report its
  // interruption before it disappears.
  manager_.reset();
  server_.loaders.clear();
  EXPECT_EQ(state_at_shutdown, DownloadState::kInterrupted);
  EXPECT_EQ(reason, kInterruptUserShutdown);
  base::FilePath temporary = DownloadItem::TemporaryPathFor(target_);
  // The bytes may still be on their way to the file when the manager is gone, so the size is
  // polled.
  ASSERT_TRUE(WaitFor([&] { return base::GetFileSize(temporary).value_or(0) == 100 * 1024; }));
  EXPECT_FALSE(base::PathExists(target_));

  // The next run: the application restores what it kept.
  manager_ = std::make_unique<DownloadManager>([this] { return server_.Bind(); }, dir_.GetPath());
  manager_->SetDelegate(&delegate_);
  // The recorder was detached before the item went, so its pointer is stale and has to be cleared
  // by hand.
  recorder_.item = nullptr;
  manager_->AddObserver(&recorder_);
  DownloadItem::Record record;
  record.id = 7;
  record.current_path = target_;
  record.target_path = target_;
  record.url_chain = {base::Url("http://x.test/file.bin")};
  record.etag = "\"e\"";
  // Has to match the length of the kept file, since it becomes the offset of the resumed request:
  // 102400 gives "bytes=102400-", and the server supplies the remaining 204800 bytes.
  record.received_bytes = 100 * 1024;
  record.total_bytes = body.size();
  DownloadItem* restored = manager_->CreateDownloadItem(record);
  // The creation notice comes before CreateDownloadItem() returns, so the recorder already holds
  // the item.
  ASSERT_EQ(restored, recorder_.item);
  EXPECT_EQ(restored->GetState(), DownloadState::kInterrupted);
  EXPECT_TRUE(restored->CanResume());
  restored->Resume(true);
  ASSERT_TRUE(WaitFor([&] { return Done(restored); }));
  EXPECT_EQ(restored->GetState(), DownloadState::kComplete);
  EXPECT_EQ(server_.seen.back().range, "bytes=102400-");
  EXPECT_EQ(Read(target_), body);
}

}  // namespace
}  // namespace platform::content
