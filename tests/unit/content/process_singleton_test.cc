// One instance per user-data folder: the lock, the hand-over of a later
// instance's arguments, and what a damaged message or a stale socket does.
#include "platform/content/process_singleton.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/command_line.h"
#include "platform/base/file_util.h"
#include "platform/base/run_loop.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/content/names.h"

namespace platform::content {
namespace {

using NotifyResult = ProcessSingleton::NotifyResult;

// Runs several ProcessSingleton objects in one process against the same temporary folder, so that
// they compete as separate program instances would. The holder's callback writes what it was
// handed into the fixture's Received, and the tests read it there. A holder has to take the lock
// and then start watching before another instance can be answered. Because asking blocks, the
// later instance asks from its own thread while the test's thread runs the loop that serves the
// holder.
struct Received {
  base::CommandLine::StringVector argv;
  base::FilePath cwd;
  std::vector<uint8_t> data;
  int count = 0;
};

class ProcessSingletonTest : public testing::Test {
 protected:
  // This runs before each test, but the command line belongs to the whole process, hence the check
  // before initialising it.
  void SetUp() override {
    if (!base::CommandLine::InitializedForCurrentProcess()) {
      const char* argv[] = {"content_unittests"};
      base::CommandLine::Init(1, argv);
    }
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
  }

  // The `data` given here is what this instance would hand over, while the callback's `data` is
  // what another instance sent. The callback keeps a raw pointer to received_, so a singleton must
  // not outlive the fixture. Its return value is fixed by `answer`.
  std::unique_ptr<ProcessSingleton> Make(std::vector<uint8_t> data, bool answer = true) {
    return std::make_unique<ProcessSingleton>(
        "probe", dir_.GetPath(), std::move(data),
        base::BindRepeating(
            [](Received* received, bool answer, const base::CommandLine::StringVector& argv,
               const base::FilePath& cwd, std::span<const uint8_t> data) {
              received->argv = argv;
              received->cwd = cwd;
              // The span only refers to the message's bytes, so they are copied to be readable
              // after the callback returns.
              received->data.assign(data.begin(), data.end());
              ++received->count;
              return answer;
            },
            &received_, answer));
  }

  // Asks from another thread (a later instance blocks until answered)
  // while this thread's loop serves the holder.
  NotifyResult NotifyFromLaterInstance(std::vector<uint8_t> data) {
    std::unique_ptr<ProcessSingleton> later = Make(std::move(data));
    // The thread stores the result before it quits the loop, and the join below comes before the
    // value is read, so -1 is never what gets cast.
    std::atomic<int> result{-1};
    base::RunLoop loop;
    std::thread thread([&] {
      result = later->NotifyOtherProcessOrCreate();
      loop.QuitClosure().Run();
    });
    loop.Run();
    thread.join();
    return static_cast<NotifyResult>(result.load());
  }

  std::string SocketPath() const { return dir_.GetPath().Append(kSingletonSocketFileName).value(); }

  // Declared first and so destroyed last, after the folder and the received data.
  base::SingleThreadTaskExecutor executor_;
  base::ScopedTempDir dir_;
  Received received_;
};

TEST_F(ProcessSingletonTest, MessagesRoundTripAndDamagedOnesAreRefused) {
  // The empty argument must survive as an argument of its own, and the zero byte in the data must
  // not end it early.
  const base::CommandLine::StringVector argv = {"/bin/app", "--flag=1", "", "file"};
  const std::vector<uint8_t> data = {0xFF, 0x13, 0, 7};
  std::vector<uint8_t> message = ProcessSingleton::EncodeMessage(argv, "/work", data);
  // The payload follows an 8-byte header.
  std::span<const uint8_t> payload = std::span<const uint8_t>(message).subspan(8);
  base::CommandLine::StringVector out_argv;
  std::string cwd;
  std::vector<uint8_t> out_data;
  ASSERT_TRUE(ProcessSingleton::DecodeMessage(payload, &out_argv, &cwd, &out_data));
  EXPECT_EQ(out_argv, argv);
  EXPECT_EQ(cwd, "/work");
  EXPECT_EQ(out_data, data);

  std::vector<uint8_t> trailing(payload.begin(), payload.end());
  trailing.push_back(0);
  std::vector<uint8_t> huge_count(payload.begin(), payload.end());
  huge_count[3] = 0x7F;
  // The four are a payload one byte short, one with a byte too many, one of the right length with
  // its fourth byte changed, and one cut to two bytes.
  for (std::span<const uint8_t> bad :
       {payload.first(payload.size() - 1), std::span<const uint8_t>(trailing),
        std::span<const uint8_t>(huge_count), payload.first(2)}) {
    EXPECT_FALSE(ProcessSingleton::DecodeMessage(bad, &out_argv, &cwd, &out_data));
  }
}

TEST_F(ProcessSingletonTest, ALaterInstanceHandsOverAndTheLockPassesOnWhenGivenUp) {
  std::unique_ptr<ProcessSingleton> holder = Make({});
  ASSERT_EQ(holder->NotifyOtherProcessOrCreate(), ProcessSingleton::PROCESS_NONE);
  // Without this nothing would serve the socket when the later instance asks, as taking the lock
  // is a separate step.
  holder->StartWatching();
  struct stat info;
  ASSERT_EQ(stat(SocketPath().c_str(), &info), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner,
  // nothing for anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  EXPECT_EQ(NotifyFromLaterInstance({1, 2, 3}), ProcessSingleton::PROCESS_NOTIFIED);
  EXPECT_EQ(received_.count, 1);
  EXPECT_EQ(received_.data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(received_.argv.empty());
  base::FilePath cwd;
  base::GetCurrentDirectory(&cwd);
  // Both instances live in this process, so the directory handed over must equal the current one.
  EXPECT_EQ(received_.cwd, cwd);

  // Destroying the holder is what gives up the lock, so it has to happen before the next instance
  // asks. The socket file must go with it.
  holder.reset();
  EXPECT_FALSE(base::PathExists(base::FilePath(SocketPath())));
  std::unique_ptr<ProcessSingleton> next = Make({});
  EXPECT_EQ(next->NotifyOtherProcessOrCreate(), ProcessSingleton::PROCESS_NONE);
}

// The count shows that the message arrived and the callback ran. It is the callback's false that
// turns the later instance's result into PROFILE_IN_USE instead of PROCESS_NOTIFIED.
TEST_F(ProcessSingletonTest, AnUnansweredHandOverIsNotReportedAsTaken) {
  std::unique_ptr<ProcessSingleton> holder = Make({}, /*answer=*/false);
  ASSERT_EQ(holder->NotifyOtherProcessOrCreate(), ProcessSingleton::PROCESS_NONE);
  holder->StartWatching();
  EXPECT_EQ(NotifyFromLaterInstance({}), ProcessSingleton::PROFILE_IN_USE);
  EXPECT_EQ(received_.count, 1);
}

TEST_F(ProcessSingletonTest, GarbageAndStaleSocketsLeaveTheLockWorking) {
  // What an instance that died left behind.
  ASSERT_TRUE(base::WriteFile(base::FilePath(SocketPath()), "stale"));
  // A plain file already sits at the socket's path, and it must not keep this instance from
  // becoming the holder.
  std::unique_ptr<ProcessSingleton> holder = Make({});
  ASSERT_EQ(holder->NotifyOtherProcessOrCreate(), ProcessSingleton::PROCESS_NONE);
  holder->StartWatching();

  // A peer that sends something else is dropped.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying at most one byte less than the field holds keeps the final zero from the
  // initialisation above, so the path stays terminated.
  std::strncpy(address.sun_path, SocketPath().c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // The first eight bytes fill the space of a message header, and eight more follow it.
  ASSERT_EQ(write(fd, "GARBAGE!GARBAGE!", 16), 16);
  // The holder is served by this same thread, so it can only accept and drop the peer while the
  // loop runs. Without this the blocking read below would wait forever.
  base::RunLoop().RunUntilIdle();
  char byte;
  // A read of 0 means the other end closed the connection, whereas an answer would give 1 and an
  // error -1.
  EXPECT_EQ(read(fd, &byte, 1), 0) << "closed without an answer";
  close(fd);
  EXPECT_EQ(received_.count, 0);

  // One bad peer must not stop the holder from serving the next one.
  EXPECT_EQ(NotifyFromLaterInstance({9}), ProcessSingleton::PROCESS_NOTIFIED);
  EXPECT_EQ(received_.data, (std::vector<uint8_t>{9}));
}

}  // namespace
}  // namespace platform::content
