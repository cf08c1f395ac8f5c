/*
 * Moves the bytes of a source into a data pipe, splitting the work between the calling sequence
 * and a reading sequence. Write() first tries to push an in-memory source directly; whatever
 * remains goes to a Job, which takes the pipe end along, alternates reads and pipe writes in
 * Pump(), and hands the pipe end back through OnDone(). Cancellation crosses over through an
 * atomic flag, and completions find their producer through a weak pointer that expires with it.
 * The sources report failures as errno values in their results.
 */
#include "platform/ipc/data_pipe_producer.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/base/logging.h"
#include "platform/base/thread_pool.h"

namespace platform::ipc {

// ---- FileDataSource ---------------------------------------------------------

FileDataSource::FileDataSource(ScopedFd file) : file_(std::move(file)) {
  // A failure here is only stored: end_ stays 0, so the length is 0 and Read() returns the stored
  // error.
  struct stat st;
  if (!file_.is_valid()) {
    error_ = EBADF;
  } else if (fstat(file_.get(), &st) != 0) {
    error_ = errno;
  } else {
    end_ = static_cast<uint64_t>(st.st_size);
  }
}

void FileDataSource::SetRange(uint64_t start, uint64_t end) {
  start_ = start;
  // Keeps end_ from falling below start_, so GetLength() cannot wrap: SetRange(10, 4) gives a
  // length of 0.
  end_ = std::max(start, end);
}

uint64_t FileDataSource::GetLength() const { return end_ - start_; }

DataSource::ReadResult FileDataSource::Read(uint64_t offset, std::span<uint8_t> buffer) {
  ReadResult result;
  if (error_ != 0) {
    result.error = error_;
    return result;
  }
  if (offset >= GetLength()) return result;
  // With a range of [100, 150), offset 40 and a 64-byte buffer, want is 10 and reading begins at
  // file position 140.
  const size_t want =
      static_cast<size_t>(std::min<uint64_t>(buffer.size(), GetLength() - offset));
  uint64_t position = start_ + offset;
  // pread may return fewer bytes than asked, so the loop goes on until the request is filled;
  // bytes gathered before an error are returned along with it.
  while (result.bytes_read < want) {
    const ssize_t n = pread(file_.get(), buffer.data() + result.bytes_read,
                            want - result.bytes_read, static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.error = errno;
      break;
    }
    if (n == 0) {
      // The file is shorter than the range it was to serve.
      result.error = EIO;
      break;
    }
    result.bytes_read += static_cast<size_t>(n);
    position += static_cast<uint64_t>(n);
  }
  return result;
}

// ---- StringDataSource -------------------------------------------------------

StringDataSource::StringDataSource(std::shared_ptr<const std::string> bytes)
    : keep_(std::move(bytes)),
      bytes_(keep_ ? std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(keep_->data()),
                                              keep_->size())
                   : std::span<const uint8_t>()) {}

DataSource::ReadResult StringDataSource::Read(uint64_t offset, std::span<uint8_t> buffer) {
  ReadResult result;
  if (offset >= bytes_.size()) return result;
  result.bytes_read = std::min<size_t>(buffer.size(), bytes_.size() - static_cast<size_t>(offset));
  std::memcpy(buffer.data(), bytes_.data() + offset, result.bytes_read);
  return result;
}

// ---- FilteredDataSource -----------------------------------------------------

FilteredDataSource::FilteredDataSource(std::unique_ptr<DataSource> source,
                                       std::unique_ptr<Observer> observer)
    : source_(std::move(source)), observer_(std::move(observer)) {
  CHECK(source_);
}

FilteredDataSource::~FilteredDataSource() {
  if (observer_) observer_->OnDone();
}

void FilteredDataSource::DropObserver() { observer_.reset(); }

DataSource::ReadResult FilteredDataSource::Read(uint64_t offset, std::span<uint8_t> buffer) {
  const ReadResult result = source_->Read(offset, buffer);
  // Empty reads are not shown, so the probe in Job::Start() passes unnoticed by the observer.
  if (observer_ && result.bytes_read > 0) observer_->OnRead(buffer.first(result.bytes_read));
  return result;
}

// ---- DataPipeProducer -------------------------------------------------------

// One Write(): lives on the reading sequence until it finishes, then goes
// back to the caller's sequence with the pipe end.
class DataPipeProducer::Job {
 public:
  // `written`: the bytes of the source already in the pipe.
  Job(DataPipeProducerHandle producer, std::unique_ptr<DataSource> source,
      base::SequencedTaskRunnerPtr origin, std::weak_ptr<DataPipeProducer*> owner,
      uint64_t written = 0)
      : producer_(std::move(producer)),
        source_(std::move(source)),
        origin_(std::move(origin)),
        owner_(std::move(owner)),
        offset_(written) {}

  // On the reading sequence.
  void Start() {
    if (cancelled_.load(std::memory_order_acquire)) return Stop();
    length_ = source_->GetLength();
    // An empty read tells a source that has nothing to give from one that
    // cannot give anything.
    if (length_ == 0 && !source_->Read(0, {}).ok()) return Finish(DataPipeResult::kFailed);
    const size_t capacity = std::max<size_t>(producer_.capacity(), 4096);
    // Sized to at most the pipe's capacity or 4096, whichever is larger, and no more than the
    // source needs: 10000 bytes through a 4096-byte pipe are read as 4096, 4096 and 1808.
    buffer_.resize(static_cast<size_t>(std::min<uint64_t>(capacity, std::max<uint64_t>(length_, 1))));
    watcher_.Watch(producer_, kSignalWritable,
                   base::BindRepeating(&Job::OnWritable, base::Unretained(this)));
    Pump();
  }

  // On the reading sequence, after the owner went away.
  void Stop() {
    // The watcher's callback holds a bare pointer to this job and watches producer_, so it is
    // cancelled before the handle goes.
    watcher_.Cancel();
    source_.reset();
    producer_.reset();
  }

  void Cancel() { cancelled_.store(true, std::memory_order_release); }

  DataPipeProducerHandle TakeProducer() { return std::move(producer_); }

 private:
  void OnWritable(DataPipeResult result, HandleSignalsState) {
    if (result != DataPipeResult::kOk) return Finish(DataPipeResult::kPeerClosed);
    Pump();
  }

  // Alternates between refilling the buffer once it is fully written and pushing [begin_, end_)
  // into the pipe. Returns when the pipe is full, keeping the unwritten part so that OnWritable()
  // resumes there without reading the source again.
  void Pump() {
    for (;;) {
      // Checked on each round because the Stop() task posted by the producer's destructor cannot
      // run while this loop occupies the sequence.
      if (cancelled_.load(std::memory_order_acquire)) return Stop();
      if (begin_ == end_) {
        if (offset_ == length_) return Finish(DataPipeResult::kOk);
        const size_t want =
            static_cast<size_t>(std::min<uint64_t>(buffer_.size(), length_ - offset_));
        const DataSource::ReadResult read =
            source_->Read(offset_, std::span<uint8_t>(buffer_.data(), want));
        // A source that ends before its length is as broken as one that
        // fails.
        if (!read.ok() || read.bytes_read == 0) return Finish(DataPipeResult::kFailed);
        offset_ += read.bytes_read;
        begin_ = 0;
        end_ = read.bytes_read;
      }
      size_t written = 0;
      const DataPipeResult result = producer_.WriteData(
          std::span<const uint8_t>(buffer_.data() + begin_, end_ - begin_), &written);
      switch (result) {
        case DataPipeResult::kOk:
          begin_ += written;
          break;
        case DataPipeResult::kShouldWait:
          if (!watcher_.Arm()) return Finish(DataPipeResult::kFailed);
          return;
        case DataPipeResult::kPeerClosed:
        case DataPipeResult::kFailed:
          return Finish(result);
      }
    }
  }

  void Finish(DataPipeResult result) {
    // Must happen on this sequence: once the task below is posted, the last reference to the job
    // may be dropped on the caller's.
    watcher_.Cancel();
    // Released here, before the caller hears of the end.
    source_.reset();
    buffer_ = {};
    origin_->PostTask(
        FROM_HERE,
        base::BindOnce(
            [](std::weak_ptr<DataPipeProducer*> owner, std::shared_ptr<Job> job,
               DataPipeResult result) {
              if (auto self = owner.lock()) (*self)->OnDone(std::move(job), result);
            },
            owner_, self_.lock(), result));
  }

 public:
  // Weak, as a strong reference would keep the job alive forever; Finish() locks it to send the
  // job back with the result.
  std::weak_ptr<Job> self_;

 private:
  DataPipeProducerHandle producer_;
  std::unique_ptr<DataSource> source_;
  const base::SequencedTaskRunnerPtr origin_;
  const std::weak_ptr<DataPipeProducer*> owner_;
  std::atomic<bool> cancelled_{false};
  uint64_t length_ = 0;
  // Source bytes taken so far, including those still buffered; it starts at the count Write()
  // already put in the pipe.
  uint64_t offset_;
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  HandleWatcher watcher_;
};

DataPipeProducer::DataPipeProducer(DataPipeProducerHandle producer,
                                   base::SequencedTaskRunnerPtr runner)
    : producer_(std::move(producer)),
      runner_(std::move(runner)),
      self_(std::make_shared<DataPipeProducer*>(this)) {
  if (!runner_) {
    CHECK(base::ThreadPool::Get()) << "a data pipe producer needs the thread pool";
    runner_ = base::ThreadPool::Get()->CreateSequencedTaskRunner();
  }
}

DataPipeProducer::~DataPipeProducer() {
  // Completions already posted now find no owner, so the callback cannot run.
  self_.reset();
  if (job_) {
    // The flag ends a running Pump(); the posted Stop() covers a job idling until the pipe is
    // writable, and releases source and pipe on the reading sequence.
    job_->Cancel();
    runner_->PostTask(FROM_HERE,
                      base::BindOnce([](std::shared_ptr<Job> job) { job->Stop(); }, job_));
  }
}

void DataPipeProducer::Write(std::unique_ptr<DataSource> source, CompletionCallback callback) {
  CHECK(!writing_) << "one write at a time";
  CHECK(source);
  writing_ = true;
  callback_ = std::move(callback);
  uint64_t written = 0;
  if (const uint8_t* bytes = source->MemoryBytes(); bytes && producer_.is_valid()) {
    // What fits now goes at once; only a remainder waits on the reading
    // sequence. The callback still comes from a task of its own.
    const uint64_t length = source->GetLength();
    size_t count = 0;
    const DataPipeResult result =
        length == 0 ? DataPipeResult::kOk
                    : producer_.WriteData(std::span<const uint8_t>(bytes, length), &count);
    // A full pipe (kShouldWait) leaves written at 0. If 6000 of 10000 bytes fit, the job starts
    // reading at offset 6000.
    if (result == DataPipeResult::kOk) written = count;
    if ((result == DataPipeResult::kOk && written == length) ||
        result == DataPipeResult::kPeerClosed || result == DataPipeResult::kFailed) {
      source.reset();
      base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
          FROM_HERE, base::BindOnce(
                         [](std::weak_ptr<DataPipeProducer*> owner, DataPipeResult result) {
                           if (auto self = owner.lock()) (*self)->OnWrittenAtOnce(result);
                         },
                         self_, result));
      return;
    }
  }
  // The job owns the pipe end from here, and this object is without it until OnDone() takes it
  // back.
  job_ = std::make_shared<Job>(std::move(producer_), std::move(source),
                               base::SequencedTaskRunner::GetCurrentDefault(), self_, written);
  // Set before posting, because Start() may reach Finish() on the other sequence at once.
  job_->self_ = job_;
  runner_->PostTask(FROM_HERE,
                    base::BindOnce([](std::shared_ptr<Job> job) { job->Start(); }, job_));
}

void DataPipeProducer::OnWrittenAtOnce(DataPipeResult result) {
  // Cleared first so the callback may call Write() again.
  writing_ = false;
  // May destroy this producer.
  std::move(callback_).Run(result);
}

void DataPipeProducer::OnDone(std::shared_ptr<Job> job, DataPipeResult result) {
  if (job != job_) return;
  producer_ = job->TakeProducer();
  job_.reset();
  writing_ = false;
  // May destroy this producer.
  std::move(callback_).Run(result);
}

}  // namespace platform::ipc
