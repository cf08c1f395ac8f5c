/*
 * Writes byte sources through a DataPipeProducer and checks what the consumer receives, which
 * result the completion gets and when it runs. Most body checks go through Produce(), which writes
 * into a 4096-byte pipe while a Drain empties it on the same thread, and returns once both the
 * completion and the end of the body have been seen. Later tests drive the producer directly to
 * control when the consumer closes, when the producer is destroyed and how several writes share
 * one pipe end. Sources, observers and results are watched through locals that outlive the run
 * loop.
 */
#include "platform/ipc/data_pipe_producer.h"

#include <errno.h>
#include <fcntl.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/file_util.h"
#include "platform/base/run_loop.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread_pool.h"
#include "tests/unit/base/run_loop_test_util.h"
#include "tests/unit/ipc/data_pipe_test_util.h"

namespace platform::ipc {
namespace {

using base::test::RunWithTimeout;
using test::Drain;
using test::Pattern;

// Gives each test a running thread pool, a temporary directory and an executor for the test
// thread. The pool is shut down in TearDown(), before the members are destroyed, so pool work ends
// while the executor and the directory still exist.
class DataPipeProducerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::ThreadPool::StartDefault(2);
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
  }
  void TearDown() override { base::ThreadPool::ShutdownDefault(); }

  ScopedFd FileWith(const std::string& contents) {
    // The counter gives each call its own file name, so one test can hold several files at once.
    const base::FilePath path = temp_.GetPath().Append("file" + std::to_string(files_++));
    EXPECT_TRUE(base::WriteFile(path, contents));
    return ScopedFd(open(path.value().c_str(), O_RDONLY | O_CLOEXEC));
  }

  // An empty result means that the completion never ran, which is different from a completion that
  // reported failure.
  struct Outcome {
    std::optional<DataPipeResult> result;
    std::string body;
    bool ended = false;
    bool on_caller_sequence = false;
  };

  // Writes `source` through a producer into a small pipe that is drained
  // here, and waits for both the completion and the end of the body.
  Outcome Produce(std::unique_ptr<DataSource> source) {
    auto pipe = CreateDataPipe(4096);
    EXPECT_TRUE(pipe);
    Outcome outcome;
    base::RunLoop loop;
    // Starts at two, for the completion and for the end of the body, which may come in either
    // order. Both holders of one_done share the count, and whichever brings it to zero quits the
    // loop.
    auto barrier = std::make_shared<int>(2);
    base::RepeatingClosure one_done = base::BindRepeating(
        [](std::shared_ptr<int> left, base::RepeatingClosure quit) {
          if (--*left == 0) quit.Run();
        },
        barrier, loop.QuitClosure());
    // Held by pointer so that the completion can destroy it. The Drain sees the end of the body
    // only when the producer's pipe end closes, so keeping the producer alive would leave the
    // barrier at one and the loop waiting for its timeout.
    auto producer = std::make_unique<DataPipeProducer>(std::move(pipe->producer));
    Drain drain(std::move(pipe->consumer), one_done);
    auto caller = base::SequencedTaskRunner::GetCurrentDefault();
    // The callback holds plain pointers to outcome, producer and caller. They stay valid because
    // the loop is run to its end in this same function.
    producer->Write(std::move(source),
                    base::BindOnce(
                        [](Outcome* outcome, std::unique_ptr<DataPipeProducer>* producer,
                           base::SequencedTaskRunner* caller, base::RepeatingClosure done,
                           DataPipeResult result) {
                          outcome->result = result;
                          outcome->on_caller_sequence = caller->RunsTasksInCurrentSequence();
                          producer->reset();  // ends the body
                          done.Run();
                        },
                        &outcome, &producer, caller.get(), one_done));
    RunWithTimeout(loop);
    outcome.body = drain.data();
    outcome.ended = drain.ended();
    return outcome;
  }

  base::SingleThreadTaskExecutor executor_;
  base::ScopedTempDir temp_;
  int files_ = 0;
};

TEST_F(DataPipeProducerTest, WritesEachKindOfSourceWhole) {
  // 1 << 20 is 1048576 bytes, 256 times the 4096 asked for in Produce(), so the write has to go on
  // across many refills of the pipe.
  const std::string big = Pattern(1 << 20);
  auto shared = std::make_shared<const std::string>(Pattern(100000, 7));
  const std::string file_contents = Pattern(300000, 3);
  struct Case {
    const char* name;
    std::unique_ptr<DataSource> source;
    std::string expected;
  };
  // The string views refer to big and small, which therefore have to stay alive until the loop
  // over the cases is done.
  std::vector<Case> cases;
  cases.push_back({"a view, larger than the pipe", std::make_unique<StringDataSource>(big), big});
  const std::string small = Pattern(1000, 5);
  cases.push_back({"a view that fits the pipe", std::make_unique<StringDataSource>(small), small});
  cases.push_back({"a shared string", std::make_unique<StringDataSource>(shared), *shared});
  cases.push_back({"nothing", std::make_unique<StringDataSource>(std::string_view()), ""});
  cases.push_back({"a whole file", std::make_unique<FileDataSource>(FileWith(file_contents)),
                   file_contents});
  auto ranged = std::make_unique<FileDataSource>(FileWith(file_contents));
  // The range end is exclusive: 250001 - 1000 gives the 249001 bytes expected below.
  ranged->SetRange(1000, 250001);
  cases.push_back({"a range of a file", std::move(ranged), file_contents.substr(1000, 249001)});
  auto empty_range = std::make_unique<FileDataSource>(FileWith(file_contents));
  empty_range->SetRange(5, 5);
  cases.push_back({"an empty range", std::move(empty_range), ""});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Produce(std::move(c.source));
    EXPECT_EQ(outcome.result, DataPipeResult::kOk);
    EXPECT_TRUE(outcome.on_caller_sequence);
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.body.size(), c.expected.size());
    // Compared as a bool so that a mismatch does not print up to a megabyte of text; the size
    // check above gives the first hint.
    EXPECT_TRUE(outcome.body == c.expected);
  }
}

TEST_F(DataPipeProducerTest, AFileEndingBeforeItsRangeFails) {
  const std::string contents = Pattern(20000);
  auto source = std::make_unique<FileDataSource>(FileWith(contents));
  source->SetRange(100, 50000);
  // The length comes from the range, 50000 - 100, even though the file holds only 20000 bytes. The
  // shortage shows when reading.
  EXPECT_EQ(source->GetLength(), 49900u);
  // A read across the file's end gives what is there, with the error.
  uint8_t buffer[64];
  // Offsets count from the start of the range, so 19850 is byte 19950 of the file. Of the 64 bytes
  // asked for, 50 remain before the end at 20000.
  const DataSource::ReadResult across = source->Read(19950 - 100, buffer);
  EXPECT_EQ(across.error, EIO);
  EXPECT_EQ(across.bytes_read, 50u);
  const Outcome outcome = Produce(std::move(source));
  EXPECT_EQ(outcome.result, DataPipeResult::kFailed);
  EXPECT_TRUE(outcome.ended);
  // How much arrives before the failure is left open, but it can't exceed the 19900 bytes after
  // the range start and must be a prefix of them.
  EXPECT_LE(outcome.body.size(), contents.size() - 100);
  EXPECT_TRUE(outcome.body == contents.substr(100, outcome.body.size()));

  // A file that could not be examined fails even with nothing to serve.
  auto broken = std::make_unique<FileDataSource>(ScopedFd());
  EXPECT_EQ(broken->error(), EBADF);
  EXPECT_EQ(broken->GetLength(), 0u);
  EXPECT_EQ(Produce(std::move(broken)).result, DataPipeResult::kFailed);
}

// Records what a filtered source shows, in the order it happens.
struct Seen {
  std::string bytes;
  int reads = 0;
  int done = 0;
  // Whether OnDone came before the producer's completion.
  bool done_before_completion = false;
};

// Writes into a Seen owned by the test, because the observer is destroyed along with its source
// while the counts are checked afterwards. The Seen must outlive the source.
class RecordingObserver : public FilteredDataSource::Observer {
 public:
  explicit RecordingObserver(Seen* seen) : seen_(seen) {}
  void OnRead(std::span<const uint8_t> bytes) override {
    ++seen_->reads;
    seen_->bytes.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  void OnDone() override { ++seen_->done; }

 private:
  Seen* seen_;
};

TEST_F(DataPipeProducerTest, AFilterSeesEveryByteOnceAndTheEndOnce) {
  const std::string contents = Pattern(200000, 5);
  auto file = std::make_unique<FileDataSource>(FileWith(contents));
  // 150010 - 10 is 150000 bytes. The observer must see just these, not the rest of the file.
  file->SetRange(10, 150010);
  Seen seen;
  auto filtered = std::make_unique<FilteredDataSource>(std::move(file),
                                                       std::make_unique<RecordingObserver>(&seen));
  const Outcome outcome = Produce(std::move(filtered));
  EXPECT_EQ(outcome.result, DataPipeResult::kOk);
  EXPECT_EQ(seen.done, 1);
  EXPECT_GT(seen.reads, 1) << "read a chunk at a time";
  EXPECT_EQ(seen.bytes.size(), 150000u);
  EXPECT_TRUE(seen.bytes == contents.substr(10, 150000));
  EXPECT_TRUE(outcome.body == seen.bytes);

  // Dropped, the observer hears no end.
  Seen dropped;
  {
    FilteredDataSource source(std::make_unique<StringDataSource>(std::string_view("abc")),
                              std::make_unique<RecordingObserver>(&dropped));
    uint8_t buffer[2];
    // Reading from offset 1 of "abc" into two bytes gives "bc", and the observer sees just those
    // bytes.
    EXPECT_EQ(source.Read(1, buffer).bytes_read, 2u);
    source.DropObserver();
  }
  EXPECT_EQ(dropped.bytes, "bc");
  EXPECT_EQ(dropped.done, 0);
}

TEST_F(DataPipeProducerTest, TheSourceIsReleasedBeforeTheCompletionRuns) {
  Seen seen;
  auto pipe = CreateDataPipe();
  ASSERT_TRUE(pipe);
  DataPipeProducer producer(std::move(pipe->producer));
  base::RunLoop loop;
  producer.Write(std::make_unique<FilteredDataSource>(
                     std::make_unique<StringDataSource>(std::string_view("short")),
                     std::make_unique<RecordingObserver>(&seen)),
                 base::BindOnce(
                     [](Seen* seen, base::RepeatingClosure quit, DataPipeResult) {
                       // Sampled inside the completion. Checking seen.done after the loop would
                       // also pass if the source were released later than the completion.
                       seen->done_before_completion = seen->done == 1;
                       quit.Run();
                     },
                     &seen, loop.QuitClosure()));
  RunWithTimeout(loop);
  EXPECT_TRUE(seen.done_before_completion);
}

TEST_F(DataPipeProducerTest, AClosedConsumerEndsTheWrite) {
  auto pipe = CreateDataPipe(4096);
  ASSERT_TRUE(pipe);
  const std::string body = Pattern(1 << 20);
  DataPipeProducer producer(std::move(pipe->producer));
  std::optional<DataPipeResult> result;
  base::RunLoop loop;
  producer.Write(std::make_unique<StringDataSource>(body),
                 base::BindOnce(
                     [](std::optional<DataPipeResult>* out, base::RepeatingClosure quit,
                        DataPipeResult r) {
                       *out = r;
                       quit.Run();
                     },
                     &result, loop.QuitClosure()));
  // The reader reads nothing, so the producer is left waiting on a full
  // pipe, then goes away.
  DataPipeConsumerHandle consumer = std::move(pipe->consumer);
  // The handle is reset through a pointer to the local, which outlives the loop. The 20 ms leave
  // time for the pipe to fill, so that the close meets a write already under way.
  base::SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
      FROM_HERE, base::BindOnce([](DataPipeConsumerHandle* c) { c->reset(); }, &consumer),
      base::Milliseconds(20));
  RunWithTimeout(loop);
  EXPECT_EQ(result, DataPipeResult::kPeerClosed);
}

// Bytes in memory go into the pipe at once; the completion still comes
// from a task, never from inside Write().
TEST_F(DataPipeProducerTest, MemoryBytesCompleteFromATaskOfTheirOwn) {
  for (bool consumer_gone : {false, true}) {
    SCOPED_TRACE(consumer_gone ? "consumer closed first" : "consumer open");
    auto pipe = CreateDataPipe(4096);
    ASSERT_TRUE(pipe);
    // Even when the write can't succeed from the start, the result must come through the
    // completion and not from inside Write().
    if (consumer_gone) pipe->consumer.reset();
    DataPipeProducer producer(std::move(pipe->producer));
    std::optional<DataPipeResult> result;
    base::RunLoop loop;
    producer.Write(std::make_unique<StringDataSource>(std::string_view("small")),
                   base::BindOnce(
                       [](std::optional<DataPipeResult>* out, base::RepeatingClosure quit,
                          DataPipeResult r) {
                         *out = r;
                         quit.Run();
                       },
                       &result, loop.QuitClosure()));
    // Write() has returned, but the loop has not run yet, so no result may be there.
    EXPECT_FALSE(result);
    RunWithTimeout(loop);
    EXPECT_EQ(result, consumer_gone ? DataPipeResult::kPeerClosed : DataPipeResult::kOk);
    EXPECT_FALSE(producer.is_writing());
    if (!consumer_gone) {
      char bytes[8] = {};
      size_t read = 0;
      ASSERT_EQ(pipe->consumer.ReadData(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes), 8), &read),
                DataPipeResult::kOk);
      EXPECT_EQ(std::string(bytes, read), "small");
    }
  }
}

TEST_F(DataPipeProducerTest, WritesFollowOneAnotherAndDestroyingStopsOne) {
  auto pipe = CreateDataPipe(4096);
  ASSERT_TRUE(pipe);
  auto producer = std::make_unique<DataPipeProducer>(std::move(pipe->producer));
  std::vector<DataPipeResult> results;
  // Makes a new one-shot completion for each write, because every write waits on its own RunLoop.
  // All of them append to the same results.
  auto record = [&results](base::RepeatingClosure quit) {
    return base::BindOnce(
        [](std::vector<DataPipeResult>* out, base::RepeatingClosure quit, DataPipeResult r) {
          out->push_back(r);
          quit.Run();
        },
        &results, quit);
  };
  // Two chunks, one after the other, on one pipe end, read as they come.
  Drain drain(std::move(pipe->consumer), {});
  for (std::string_view chunk : {std::string_view("first,"), std::string_view("second")}) {
    base::RunLoop loop;
    producer->Write(std::make_unique<StringDataSource>(chunk), record(loop.QuitClosure()));
    EXPECT_TRUE(producer->is_writing());
    RunWithTimeout(loop);
    EXPECT_FALSE(producer->is_writing());
  }
  EXPECT_EQ(results, (std::vector<DataPipeResult>{DataPipeResult::kOk, DataPipeResult::kOk}));
  {
    // A completion says that the bytes went into the pipe, not that they were read. The short wait
    // lets the Drain catch up before its data is checked.
    base::RunLoop read;
    base::SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
        FROM_HERE, read.QuitClosure(), base::Milliseconds(20));
    read.Run();
  }
  EXPECT_EQ(drain.data(), "first,second");
  EXPECT_FALSE(drain.ended()) << "the pipe end stays open between writes";

  // A third that cannot finish (nobody reads past the pipe's capacity) is
  // stopped by destroying the producer: no completion, the source is
  // released, and the body ends for the reader.
  Seen seen;
  const std::string big = Pattern(1 << 20);
  drain.Close();
  auto again = CreateDataPipe(4096);
  ASSERT_TRUE(again);
  // Replacing the pointer also destroys the first producer, whose consumer was closed just above.
  producer = std::make_unique<DataPipeProducer>(std::move(again->producer));
  // The completion gets an empty closure since it must not run; if it did, results would grow to
  // three.
  producer->Write(std::make_unique<FilteredDataSource>(std::make_unique<StringDataSource>(big),
                                                       std::make_unique<RecordingObserver>(&seen)),
                  record({}));
  base::RunLoop filled;
  base::SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
      FROM_HERE, filled.QuitClosure(), base::Milliseconds(50));
  filled.Run();
  producer.reset();
  // The pool is flushed first and the loop run second, so a completion posted back from the pool
  // would have run before results is counted.
  base::ThreadPool::Get()->FlushForTesting();
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(results.size(), 2u);
  EXPECT_EQ(seen.done, 1);
  // Shows that the write really was stopped midway and had not read its whole source.
  EXPECT_LT(seen.bytes.size(), big.size());
  std::string rest(8192, '\0');
  size_t n = 0;
  DataPipeResult r;
  size_t total = 0;
  // Only the count matters, so each read overwrites the last. An open but empty pipe would end the
  // loop with kShouldWait and fail the check below.
  while ((r = again->consumer.ReadData(
              std::span<uint8_t>(reinterpret_cast<uint8_t*>(rest.data()), rest.size()), &n)) ==
         DataPipeResult::kOk) {
    total += n;
  }
  EXPECT_EQ(r, DataPipeResult::kPeerClosed);
  EXPECT_GT(total, 0u) << "what was written before the stop stays readable";
}

}  // namespace
}  // namespace platform::ipc
