/*
 * Checks data pipes from single reads and writes up to a long transfer between threads. The handle
 * tests cover partial transfers, full and empty pipes and closing either end; the watcher tests
 * cover arming, cancelling and signals that can no longer hold. The larger transfers combine both
 * in one pattern: move bytes until kShouldWait, arm the watcher, and carry on from its callback
 * until the end. Closing the producer is what tells the reader that the body is complete. The last
 * tests send pipe ends inside messages and check that wrong descriptors are refused.
 */
#include "platform/ipc/data_pipe.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread.h"
#include "platform/base/thread_pool.h"
#include "platform/base/waitable_event.h"
#include "platform/ipc/channel.h"
#include "platform/ipc/payload.h"
#include "tests/unit/base/run_loop_test_util.h"
#include "tests/unit/ipc/data_pipe_test_util.h"

namespace platform::ipc {
namespace {

using base::test::RunWithTimeout;
using test::Drain;
using test::Pattern;

// A view of the string's own storage, so reads land in the string directly. The string must not be
// resized or destroyed while the span is in use.
std::span<uint8_t> Bytes(std::string& s) {
  return {reinterpret_cast<uint8_t*>(s.data()), s.size()};
}

class DataPipeTest : public ::testing::Test {
 protected:
  base::SingleThreadTaskExecutor executor_;
};

TEST_F(DataPipeTest, CreateSetsCapacityAndDescriptorFlags) {
  auto pipe = CreateDataPipe();
  ASSERT_TRUE(pipe);
  EXPECT_EQ(pipe->producer.capacity(), kDefaultDataPipeCapacity);
  for (int fd : {pipe->producer.fd(), pipe->consumer.fd()}) {
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  }
  // Small requests round up to a page; absurd ones fail instead of
  // giving a smaller pipe than asked for.
  auto small = CreateDataPipe(1024);
  ASSERT_TRUE(small);
  EXPECT_GE(small->producer.capacity(), 1024u);
  // 1 << 40 bytes is a tebibyte, which has to be refused outright.
  EXPECT_FALSE(CreateDataPipe(size_t{1} << 40));
}

TEST_F(DataPipeTest, WritesAndReadsArePartialAndNeverBlock) {
  auto pipe = CreateDataPipe(4096);
  ASSERT_TRUE(pipe);
  const size_t capacity = pipe->producer.capacity();
  std::string out = Pattern(capacity * 3);

  size_t n = 0;
  // An empty read succeeds even on an empty pipe. Only a read that wants bytes is told to wait.
  EXPECT_EQ(pipe->consumer.ReadData({}, &n), DataPipeResult::kOk);
  std::string buffer(capacity * 4, '\0');
  EXPECT_EQ(pipe->consumer.ReadData(Bytes(buffer), &n), DataPipeResult::kShouldWait);
  EXPECT_FALSE(pipe->consumer.QuerySignalsState().readable());
  EXPECT_TRUE(pipe->producer.QuerySignalsState().writable());

  // More than fits: the pipe takes what it has room for, then nothing.
  ASSERT_EQ(pipe->producer.WriteData(out, &n), DataPipeResult::kOk);
  EXPECT_EQ(n, capacity);
  size_t more = 0;
  // Continues at the first byte that was not taken. With the pipe full, the call must report
  // kShouldWait and set the count to zero.
  EXPECT_EQ(pipe->producer.WriteData(std::string_view(out).substr(n), &more),
            DataPipeResult::kShouldWait);
  EXPECT_EQ(more, 0u);
  EXPECT_FALSE(pipe->producer.QuerySignalsState().writable());
  EXPECT_EQ(pipe->consumer.AvailableBytes(), capacity);

  // A read smaller than what is there, then the rest.
  size_t got = 0;
  ASSERT_EQ(pipe->consumer.ReadData(Bytes(buffer).first(100), &got), DataPipeResult::kOk);
  EXPECT_EQ(got, 100u);
  // The second read is placed right behind the first 100 bytes, so the buffer's first capacity
  // bytes can be compared with what was written in one go.
  ASSERT_EQ(pipe->consumer.ReadData(Bytes(buffer).subspan(100), &got), DataPipeResult::kOk);
  EXPECT_EQ(got, capacity - 100);
  EXPECT_EQ(buffer.substr(0, capacity), out.substr(0, capacity));
}

TEST_F(DataPipeTest, PeerClosedBothWays) {
  {
    // The producer closes with bytes in the pipe: they are still read, then
    // the end shows.
    auto pipe = CreateDataPipe();
    ASSERT_TRUE(pipe);
    size_t n = 0;
    ASSERT_EQ(pipe->producer.WriteData("tail", &n), DataPipeResult::kOk);
    pipe->producer.reset();
    HandleSignalsState state = pipe->consumer.QuerySignalsState();
    EXPECT_TRUE(state.readable());
    EXPECT_TRUE(state.peer_closed());
    // Satisfiable tells what can still come true, not just what holds now. It keeps the readable
    // bit while "tail" is unread and loses it once the pipe is drained and no writer is left.
    EXPECT_TRUE(state.satisfiable & kSignalReadable);
    std::string buffer(16, '\0');
    ASSERT_EQ(pipe->consumer.ReadData(Bytes(buffer), &n), DataPipeResult::kOk);
    EXPECT_EQ(buffer.substr(0, n), "tail");
    EXPECT_EQ(pipe->consumer.ReadData(Bytes(buffer), &n), DataPipeResult::kPeerClosed);
    state = pipe->consumer.QuerySignalsState();
    EXPECT_FALSE(state.satisfiable & kSignalReadable);
  }
  {
    // The consumer closes: writes fail (EPIPE, not SIGPIPE) and writable
    // can never hold again, even with room in the pipe.
    auto pipe = CreateDataPipe();
    ASSERT_TRUE(pipe);
    pipe->consumer.reset();
    size_t n = 0;
    EXPECT_EQ(pipe->producer.WriteData("lost", &n), DataPipeResult::kPeerClosed);
    // An empty write reports the closed peer too, so a caller can't mistake it for success.
    EXPECT_EQ(pipe->producer.WriteData("", &n), DataPipeResult::kPeerClosed);
    const HandleSignalsState state = pipe->producer.QuerySignalsState();
    EXPECT_TRUE(state.peer_closed());
    EXPECT_FALSE(state.writable());
    EXPECT_EQ(state.satisfiable, kSignalPeerClosed);
  }
  DataPipeProducerHandle none;
  size_t n = 0;
  // A handle that never held a pipe fails, which is kept apart from kPeerClosed.
  EXPECT_EQ(none.WriteData("x", &n), DataPipeResult::kFailed);
}

// Starts with kFailed, so a kOk seen later can only have come from a callback.
struct Fired {
  int count = 0;
  DataPipeResult result = DataPipeResult::kFailed;
  HandleSignalsState state;
};

// Builds a callback that notes each firing in fired, which must outlive the watcher. The closure
// may be empty when no loop waits for the firing.
HandleWatcher::ReadyCallback Record(Fired* fired, base::RepeatingClosure quit = {}) {
  return base::BindRepeating(
      [](Fired* fired, base::RepeatingClosure quit, DataPipeResult result,
         HandleSignalsState state) {
        ++fired->count;
        fired->result = result;
        fired->state = state;
        if (quit) quit.Run();
      },
      fired, quit);
}

// Lets the watcher thread and the loop run for a while.
void Settle() {
  base::RunLoop loop;
  base::SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
      FROM_HERE, loop.QuitClosure(), base::Milliseconds(50));
  loop.Run();
}

TEST_F(DataPipeTest, WatcherArmedWhenAlreadyReadableFiresOncePerArming) {
  auto pipe = CreateDataPipe();
  ASSERT_TRUE(pipe);
  size_t n = 0;
  ASSERT_EQ(pipe->producer.WriteData("ready", &n), DataPipeResult::kOk);

  Fired fired;
  HandleWatcher watcher;
  base::RunLoop loop;
  watcher.Watch(pipe->consumer, kSignalReadable, Record(&fired, loop.QuitClosure()));
  ASSERT_TRUE(watcher.Arm());
  EXPECT_EQ(fired.count, 0) << "never from inside Arm()";
  RunWithTimeout(loop);
  EXPECT_EQ(fired.count, 1);
  EXPECT_EQ(fired.result, DataPipeResult::kOk);
  EXPECT_TRUE(fired.state.readable());

  // Still readable, but not armed: no more callbacks.
  ASSERT_EQ(pipe->producer.WriteData("more", &n), DataPipeResult::kOk);
  Settle();
  EXPECT_EQ(fired.count, 1);

  // Armed again it fires again; cancelled before it can, it does not.
  base::RunLoop again;
  // Watching again replaces the callback, because the old one quits a loop that has already
  // finished.
  watcher.Watch(pipe->consumer, kSignalReadable, Record(&fired, again.QuitClosure()));
  watcher.Arm();
  RunWithTimeout(again);
  EXPECT_EQ(fired.count, 2);
  // The pipe is still readable, so this arming would fire if it were not cancelled before the loop
  // runs again.
  watcher.Arm();
  watcher.Cancel();
  Settle();
  EXPECT_EQ(fired.count, 2);
}

TEST_F(DataPipeTest, WatcherReportsWhatCanNeverHold) {
  // The expected result depends on what was asked for. Waiting for peer-closed is met by the close
  // and gives kOk, even next to a writable that never comes; waiting only for readable or writable
  // gives kPeerClosed.
  struct Case {
    const char* name;
    bool watch_consumer;
    HandleSignals signals;
    DataPipeResult expected;
  };
  // The far end closes while each end waits.
  const Case cases[] = {
      {"readable, producer closed", true, kSignalReadable, DataPipeResult::kPeerClosed},
      {"peer-closed of a consumer", true, kSignalPeerClosed, DataPipeResult::kOk},
      {"writable, consumer closed", false, kSignalWritable, DataPipeResult::kPeerClosed},
      {"peer-closed of a producer", false, kSignalPeerClosed | kSignalWritable,
       DataPipeResult::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pipe = CreateDataPipe(4096);
    ASSERT_TRUE(pipe);
    // A full pipe, so that a producer is not writable to begin with.
    std::string fill = Pattern(pipe->producer.capacity());
    size_t n = 0;
    if (!c.watch_consumer) {
      ASSERT_EQ(pipe->producer.WriteData(fill, &n), DataPipeResult::kOk);
    }
    Fired fired;
    HandleWatcher watcher;
    base::RunLoop loop;
    if (c.watch_consumer) {
      watcher.Watch(pipe->consumer, c.signals, Record(&fired, loop.QuitClosure()));
    } else {
      watcher.Watch(pipe->producer, c.signals, Record(&fired, loop.QuitClosure()));
    }
    ASSERT_TRUE(watcher.Arm());
    // Proves that nothing fires while both ends are open, so the single callback counted below is
    // due to the close.
    Settle();
    EXPECT_EQ(fired.count, 0);
    if (c.watch_consumer) {
      pipe->producer.reset();
    } else {
      pipe->consumer.reset();
    }
    RunWithTimeout(loop);
    EXPECT_EQ(fired.count, 1);
    EXPECT_EQ(fired.result, c.expected);
    EXPECT_TRUE(fired.state.peer_closed());
  }
}

TEST_F(DataPipeTest, WatcherFiresOnThePooledSequenceThatArmedIt) {
  base::ThreadPool pool(2);
  auto sequence = pool.CreateSequencedTaskRunner();
  auto pipe = CreateDataPipe();
  ASSERT_TRUE(pipe);
  base::WaitableEvent done;
  std::atomic<bool> on_sequence{false};
  HandleWatcher* watcher = nullptr;
  // The watcher is created, armed and later deleted on the sequence, because that is where its
  // callback has to arrive.
  sequence->PostTask(base::BindOnce(
      [](HandleWatcher** out, DataPipeConsumerHandle* consumer, base::SequencedTaskRunner* seq,
         std::atomic<bool>* on_sequence, base::WaitableEvent* done) {
        *out = new HandleWatcher();
        (*out)->Watch(*consumer, kSignalReadable,
                      base::BindRepeating(
                          [](base::SequencedTaskRunner* seq, std::atomic<bool>* on_sequence,
                             base::WaitableEvent* done, DataPipeResult, HandleSignalsState) {
                            *on_sequence = seq->RunsTasksInCurrentSequence();
                            done->Signal();
                          },
                          seq, on_sequence, done));
        (*out)->Arm();
      },
      &watcher, &pipe->consumer, sequence.get(), &on_sequence, &done));
  // May happen before or after the task arms the watcher. Either order works, since arming on a
  // pipe that is already readable fires too.
  size_t n = 0;
  ASSERT_EQ(pipe->producer.WriteData("x", &n), DataPipeResult::kOk);
  done.Wait();
  EXPECT_TRUE(on_sequence);
  // The pointer is read only after done.Wait() has returned, when the first task has surely stored
  // it. The deletion is posted before Shutdown() so that the sequence can still take it.
  sequence->PostTask(base::BindOnce([](HandleWatcher* w) { delete w; }, watcher));
  pool.Shutdown();
}

// Writes a long run of the pattern from its own thread, in chunks of
// changing sizes, and checksums what it wrote.
class PatternWriter {
 public:
  PatternWriter(DataPipeProducerHandle producer, size_t total)
      : producer_(std::move(producer)), total_(total), pattern_(Pattern(kPeriod)) {}

  // Has to run on the writer's thread, since the watcher calls back on the sequence that arms it.
  // The first Write() needs no signal, because a full pipe simply arms the watcher.
  void Start() {
    watcher_.Watch(producer_, kSignalWritable,
                   base::BindRepeating(&PatternWriter::OnWritable, base::Unretained(this)));
    Write();
  }
  uint64_t checksum() const { return checksum_; }

 private:
  static constexpr size_t kPeriod = 1000003;  // a prime, so chunks never line up

  void OnWritable(DataPipeResult result, HandleSignalsState) {
    if (result == DataPipeResult::kOk) Write();
  }

  // Writes until the pipe is full or the total is reached. On kShouldWait neither offset_ nor
  // turn_ moves, so the next callback tries the same chunk again.
  void Write() {
    static constexpr size_t kSizes[] = {1, 4095, 70000, 333, 65536, 9000};
    while (offset_ < total_) {
      const size_t at = offset_ % kPeriod;
      // Takes the smallest of the chunk size, what is left of the total and what is left of the
      // pattern. At offset 1000000, for example, only 3 bytes of the period remain, so a 4095-byte
      // chunk shrinks to 3 and the next one starts at the pattern's beginning.
      size_t want = std::min({kSizes[turn_ % std::size(kSizes)], total_ - offset_, kPeriod - at});
      size_t written = 0;
      const DataPipeResult result = producer_.WriteData(
          std::string_view(pattern_).substr(at, want), &written);
      if (result == DataPipeResult::kShouldWait) {
        watcher_.Arm();
        return;
      }
      if (result != DataPipeResult::kOk) break;
      // Counts only the bytes the pipe took, which may be fewer than were offered. Summing the
      // whole chunk would count the rest twice.
      for (size_t i = 0; i < written; ++i) Mix(&checksum_, pattern_[at + i]);
      offset_ += written;
      ++turn_;
    }
    // The watcher lets go of the handle before it is closed. The close is what ends the reader's
    // loop.
    watcher_.Cancel();
    producer_.reset();
  }

 public:
  // Depends on the order of the bytes as well as their values, so lost, repeated or swapped chunks
  // show up. The cast keeps bytes from 0x80 up from being sign-extended into the upper bits where
  // char is signed.
  static void Mix(uint64_t* sum, char byte) {
    *sum = (*sum ^ static_cast<uint8_t>(byte)) * 1099511628211ull;
  }

 private:
  DataPipeProducerHandle producer_;
  const size_t total_;
  const std::string pattern_;
  size_t offset_ = 0;
  size_t turn_ = 0;
  // The reading side has to start from the same value for the two sums to agree.
  uint64_t checksum_ = 14695981039346656037ull;
  // Declared last so that it is destroyed first, while the handle it watches still exists.
  HandleWatcher watcher_;
};

TEST_F(DataPipeTest, SixtyFourMegabytesAcrossThreads) {
  constexpr size_t kTotal = 64u << 20;
  auto pipe = CreateDataPipe();
  ASSERT_TRUE(pipe);
  base::Thread thread("Writer");
  thread.Start();
  auto writer = std::make_unique<PatternWriter>(std::move(pipe->producer), kTotal);
  // Unretained holds because the thread is stopped before writer goes out of scope.
  thread.task_runner()->PostTask(
      base::BindOnce(&PatternWriter::Start, base::Unretained(writer.get())));

  DataPipeConsumerHandle consumer = std::move(pipe->consumer);
  uint64_t checksum = 14695981039346656037ull;
  size_t total = 0;
  base::RunLoop loop;
  HandleWatcher watcher;
  auto on_readable = [&](DataPipeResult, HandleSignalsState) {
    static uint8_t buffer[50000];
    // Empties the pipe before arming again, as each arming gives one callback. Any result other
    // than kOk or kShouldWait quits the loop, and the total then tells a complete body from a
    // broken one.
    for (;;) {
      size_t n = 0;
      const DataPipeResult result = consumer.ReadData(buffer, &n);
      if (result == DataPipeResult::kShouldWait) {
        watcher.Arm();
        return;
      }
      if (result != DataPipeResult::kOk) {
        loop.Quit();
        return;
      }
      for (size_t i = 0; i < n; ++i) PatternWriter::Mix(&checksum, static_cast<char>(buffer[i]));
      total += n;
    }
  };
  watcher.Watch(consumer, kSignalReadable,
                base::BindRepeating([](decltype(on_readable)* f, DataPipeResult r,
                                       HandleSignalsState s) { (*f)(r, s); },
                                    &on_readable));
  watcher.Arm();
  RunWithTimeout(loop, base::Seconds(60));
  // Must come before the checksum is read, since until then the writer's thread may still be
  // changing it.
  thread.Stop();
  EXPECT_EQ(total, kTotal);
  EXPECT_EQ(checksum, writer->checksum());
}

TEST_F(DataPipeTest, ConsumerTravelsOverAChannelAndIsReadThere) {
  auto [sender, receiver] = CreateMessagePipe();
  ASSERT_TRUE(sender && receiver);
  auto pipe = CreateDataPipe();
  ASSERT_TRUE(pipe);

  Message message;
  message.name = 7;
  PutValue<uint32_t>(&message.payload, 42);
  WriteDataPipeConsumer(std::move(pipe->consumer), &message.payload, &message.fds);
  // An invalid handle is written as well, and has to come back as a present but invalid one, not
  // as a failed read.
  WriteDataPipeConsumer(DataPipeConsumerHandle(), &message.payload, &message.fds);
  EXPECT_FALSE(pipe->consumer.is_valid());
  ASSERT_TRUE(sender->Send(std::move(message)));

  const std::string body = Pattern(300000);
  std::unique_ptr<Drain> drain;
  base::RunLoop loop;
  receiver->set_handler(base::BindRepeating(
      [](std::unique_ptr<Drain>* drain, base::RepeatingClosure quit, Message m, Responder) {
        std::span<const uint8_t> payload(m.payload);
        // Carried from one read to the next, so that each handle takes its own descriptor. The
        // reads must follow the order in which the values were written.
        size_t next_fd = 0;
        uint32_t before = 0;
        if (!GetValue(&payload, &before) || before != 42) return false;
        auto consumer = ReadDataPipeConsumer(&payload, &m.fds, &next_fd);
        auto none = ReadDataPipeConsumer(&payload, &m.fds, &next_fd);
        if (!consumer || !consumer->is_valid() || !none || none->is_valid()) return false;
        *drain = std::make_unique<Drain>(std::move(*consumer), quit);
        return true;
      },
      &drain, loop.QuitClosure()));

  // The producer writes from here while the consumer is read at the other
  // end of the channel.
  DataPipeProducerHandle producer = std::move(pipe->producer);
  size_t offset = 0;
  HandleWatcher watcher;
  auto write_more = [&](DataPipeResult, HandleSignalsState) {
    while (offset < body.size()) {
      size_t n = 0;
      const DataPipeResult r = producer.WriteData(std::string_view(body).substr(offset), &n);
      if (r == DataPipeResult::kShouldWait) {
        watcher.Arm();
        return;
      }
      ASSERT_EQ(r, DataPipeResult::kOk);
      offset += n;
    }
    // Closing the producer gives the Drain its end, which quits the loop. Without it the test
    // would wait for the timeout.
    watcher.Cancel();
    producer.reset();
  };
  watcher.Watch(producer, kSignalWritable,
                base::BindRepeating([](decltype(write_more)* f, DataPipeResult r,
                                       HandleSignalsState s) { (*f)(r, s); },
                                    &write_more));
  watcher.Arm();
  RunWithTimeout(loop);
  ASSERT_TRUE(drain);
  EXPECT_TRUE(drain->ended());
  EXPECT_EQ(drain->data(), body);
}

TEST_F(DataPipeTest, ReadingAHandleOutOfAMessageChecksTheDescriptor) {
  auto pipe = CreateDataPipe();
  ASSERT_TRUE(pipe);
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  // Only one socket is needed as a descriptor that isn't a pipe.
  close(sockets[1]);
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    ScopedFd fd;
    bool as_consumer;
  };
  Case cases[] = {
      {"a read end as a producer", {1}, pipe->consumer.TakeFd(), false},
      {"a write end as a consumer", {2}, pipe->producer.TakeFd(), true},
      {"a socket as a consumer", {1}, ScopedFd(sockets[0]), true},
      {"an unknown tag", {9}, ScopedFd(), true},
      {"no descriptor", {1}, ScopedFd(), true},
      {"no tag", {}, ScopedFd(), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::span<const uint8_t> payload(c.payload);
    std::vector<ScopedFd> fds;
    // An invalid descriptor is left out, so the payload then refers to one that the list does not
    // have.
    if (c.fd.is_valid()) fds.push_back(std::move(c.fd));
    size_t next_fd = 0;
    if (c.as_consumer) {
      EXPECT_FALSE(ReadDataPipeConsumer(&payload, &fds, &next_fd));
    } else {
      EXPECT_FALSE(ReadDataPipeProducer(&payload, &fds, &next_fd));
    }
  }
}

}  // namespace
}  // namespace platform::ipc
