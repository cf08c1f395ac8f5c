// Throughput of a body through a data pipe, the producer and the consumer
// each on a thread of its own and waiting with watchers, against the floor:
// a plain pipe(2) of the same capacity copied with blocking reads and
// writes. bench/data_pipe prints the ratio.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/thread.h"
#include "platform/base/waitable_event.h"
#include "platform/ipc/data_pipe.h"

namespace {

using platform::ipc::DataPipeConsumerHandle;
using platform::ipc::DataPipeProducerHandle;
using platform::ipc::DataPipeResult;
using platform::ipc::HandleSignalsState;
using platform::ipc::HandleWatcher;

// A body is 256 MiB and a chunk 64 KiB, so one copy takes at least 4096 chunks, and more calls
// whenever the pipe accepts only part of one.
constexpr size_t kBody = 256u << 20;
constexpr size_t kChunk = 64 * 1024;

void BM_PlainPipeCopy(benchmark::State& state) {
  std::vector<char> out(kChunk, 'x');
  for (auto _ : state) {
    int fds[2];
    // F_SETPIPE_SZ brings the plain pipe to the data pipe's default capacity, so the two
    // benchmarks differ in mechanism and not in buffer size.
    if (pipe2(fds, O_CLOEXEC) != 0 ||
        fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(platform::ipc::kDefaultDataPipeCapacity)) < 0) {
      state.SkipWithError("pipe2");
      return;
    }
    // The body is larger than the pipe, so the reader has to drain it on another thread while this
    // one writes; on a single thread the blocking write would never return.
    std::thread reader([fd = fds[0]] {
      std::vector<char> in(kChunk);
      size_t total = 0;
      for (;;) {
        const ssize_t n = read(fd, in.data(), in.size());
        if (n <= 0) break;
        total += static_cast<size_t>(n);
      }
      benchmark::DoNotOptimize(total);
    });
    for (size_t sent = 0; sent < kBody;) {
      // The min trims the last chunk to what is left. A write can take fewer bytes than offered,
      // so progress counts n and not the chunk size.
      const ssize_t n = write(fds[1], out.data(), std::min(kChunk, kBody - sent));
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    // Closing the write end is what makes the reader's read return 0. It has to come before the
    // join, which would otherwise wait forever.
    close(fds[1]);
    reader.join();
    close(fds[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBody));
}
// Much of the work runs on another thread, so wall time is measured and not this thread's CPU
// time.
BENCHMARK(BM_PlainPipeCopy)->UseRealTime()->Unit(benchmark::kMillisecond);

// Writes kBody bytes, a chunk at a time as the pipe has room.
class Writer {
 public:
  Writer(DataPipeProducerHandle producer, platform::base::WaitableEvent* done)
      : producer_(std::move(producer)), out_(kChunk, 'x'), done_(done) {}
  void Start() {
    // The watch is set up before the first Write, because Write may arm or cancel the watcher
    // straight away. The callback holds a bare pointer, so the Writer must outlive its watch.
    watcher_.Watch(producer_, platform::ipc::kSignalWritable,
                   platform::base::BindRepeating(&Writer::OnReady, platform::base::Unretained(this)));
    Write();
  }

 private:
  void OnReady(DataPipeResult, HandleSignalsState) { Write(); }
  void Write() {
    // Writes until the pipe is full, then arms the watcher and returns; OnReady enters the loop
    // again. sent_ is a member so that progress survives between those calls.
    while (sent_ < kBody) {
      size_t n = 0;
      const DataPipeResult r = producer_.WriteData(
          std::span<const uint8_t>(out_.data(), std::min(kChunk, kBody - sent_)), &n);
      if (r == DataPipeResult::kShouldWait) {
        watcher_.Arm();
        return;
      }
      if (r != DataPipeResult::kOk) break;
      sent_ += n;
    }
    // Reached when the body is sent or a write fails. The watch ends before its handle is closed,
    // and closing the producer lets the reader find the end. Signal comes last, since the waiting
    // thread may destroy this object soon after it.
    watcher_.Cancel();
    producer_.reset();
    done_->Signal();
  }
  DataPipeProducerHandle producer_;
  std::vector<uint8_t> out_;
  size_t sent_ = 0;
  platform::base::WaitableEvent* done_;
  HandleWatcher watcher_;
};

// Reads to the end.
class Reader {
 public:
  Reader(DataPipeConsumerHandle consumer, platform::base::WaitableEvent* done)
      : consumer_(std::move(consumer)), in_(kChunk), done_(done) {}
  void Start() {
    watcher_.Watch(consumer_, platform::ipc::kSignalReadable,
                   platform::base::BindRepeating(&Reader::OnReady, platform::base::Unretained(this)));
    Read();
  }
  size_t total() const { return total_; }

 private:
  void OnReady(DataPipeResult, HandleSignalsState) { Read(); }
  // Mirrors Writer::Write: drains what is there, arms on kShouldWait, and takes another result
  // than kOk as the end. An error and a normal end look alike here, so the caller compares total()
  // with kBody.
  void Read() {
    for (;;) {
      size_t n = 0;
      const DataPipeResult r = consumer_.ReadData(in_, &n);
      if (r == DataPipeResult::kShouldWait) {
        watcher_.Arm();
        return;
      }
      if (r != DataPipeResult::kOk) break;
      total_ += n;
    }
    watcher_.Cancel();
    consumer_.reset();
    done_->Signal();
  }
  DataPipeConsumerHandle consumer_;
  std::vector<uint8_t> in_;
  size_t total_ = 0;
  platform::base::WaitableEvent* done_;
  HandleWatcher watcher_;
};

void BM_DataPipeCopy(benchmark::State& state) {
  // Applies to the whole process: a write whose reader has gone then returns an error instead of
  // killing the benchmark.
  signal(SIGPIPE, SIG_IGN);
  platform::base::Thread writer_thread("Writer");
  platform::base::Thread reader_thread("Reader");
  // The threads are started once, outside the timed loop, so iterations do not pay for creating
  // them.
  writer_thread.Start();
  reader_thread.Start();
  for (auto _ : state) {
    auto pipe = platform::ipc::CreateDataPipe();
    if (!pipe) {
      state.SkipWithError("CreateDataPipe");
      return;
    }
    // Declared before the writer and reader, which keep pointers to them, so the events are
    // destroyed after both.
    platform::base::WaitableEvent wrote, read;
    Writer writer(std::move(pipe->producer), &wrote);
    Reader reader(std::move(pipe->consumer), &read);
    writer_thread.task_runner()->PostTask(
        platform::base::BindOnce(&Writer::Start, platform::base::Unretained(&writer)));
    reader_thread.task_runner()->PostTask(
        platform::base::BindOnce(&Reader::Start, platform::base::Unretained(&reader)));
    // Both waits are needed before the iteration ends: the posted tasks and watchers hold
    // unretained pointers to these stack objects. total() is also read only after the reader has
    // signalled.
    wrote.Wait();
    read.Wait();
    if (reader.total() != kBody) state.SkipWithError("short body");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBody));
}
BENCHMARK(BM_DataPipeCopy)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
