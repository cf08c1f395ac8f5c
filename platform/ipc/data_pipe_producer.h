// Writing a whole body into a data pipe as the reader drains it.
//
//   producer_ = std::make_unique<DataPipeProducer>(std::move(pipe->producer));
//   producer_->Write(std::make_unique<FileDataSource>(std::move(file)),
//                    BindOnce(&Loader::OnFileWritten, weak_factory_.GetWeakPtr()));
//
// The source is read on a sequence of the thread pool (reads may block),
// in order, each byte once, a chunk at a time as the pipe has room; the
// completion callback then runs on the sequence that called Write(), with
// kOk when every byte was written, kPeerClosed when the consumer closed
// first, kFailed when the source failed to read. The source is released
// on the pool sequence before the callback is posted, so whatever its
// destruction does (a FilteredDataSource's OnDone) has happened by then.
//
// One Write() at a time; after the callback another may follow (a stream
// of chunks). The producer keeps the pipe end between writes and closes it
// when destroyed, which ends the body for the reader. Destroying the
// producer during a write stops it: the callback never runs, and the
// source is released on the pool sequence once its current read returns.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/callback.h"
#include "platform/base/task_runner.h"
#include "platform/ipc/data_pipe.h"
#include "platform/ipc/scoped_fd.h"

namespace platform::ipc {

// Bytes to be written into a pipe. Used by one sequence at a time.
class DataSource {
 public:
  struct ReadResult {
    size_t bytes_read = 0;
    // errno of a failed read (ENOENT, EACCES, ENOMEM, ECANCELED, EIO...);
    // 0 on success.
    int error = 0;
    bool ok() const { return error == 0; }
  };

  virtual ~DataSource() = default;

  // The number of bytes the source holds.
  virtual uint64_t GetLength() const = 0;
  // Reads up to buffer.size() bytes at `offset` from the source's start.
  // Fewer than asked only at the source's end or with an error. A read
  // into an empty buffer reports a source that cannot be read at all.
  virtual ReadResult Read(uint64_t offset, std::span<uint8_t> buffer) = 0;
  // All the source's bytes when they sit in memory, for as long as the
  // source lives: the producer then writes what fits at once on the
  // caller's sequence instead of going to the reading sequence. Null for
  // sources whose reads may block or must be seen one by one.
  virtual const uint8_t* MemoryBytes() const { return nullptr; }
};

// Bytes of an open file, read with pread on the source's own descriptor.
// By default the whole file as it was when the source was made; SetRange
// narrows it. A file that ends before the range does is a read error
// (EIO), not a short body.
class FileDataSource : public DataSource {
 public:
  explicit FileDataSource(ScopedFd file);
  // The error (errno) of opening or examining the file, 0 if none; a
  // source with an error fails every read with it.
  int error() const { return error_; }

  // The absolute file offsets [start, end) to serve; Read offsets count
  // from `start`. A range reaching past the file is served until the file
  // ends and then fails.
  void SetRange(uint64_t start, uint64_t end);

  uint64_t GetLength() const override;
  ReadResult Read(uint64_t offset, std::span<uint8_t> buffer) override;

 private:
  ScopedFd file_;
  int error_ = 0;
  uint64_t start_ = 0;
  uint64_t end_ = 0;
};

// Bytes in memory, not copied: a view whose bytes the caller keeps alive
// until the write completes, or a shared string the source holds a
// reference to.
class StringDataSource : public DataSource {
 public:
  explicit StringDataSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  explicit StringDataSource(std::string_view bytes)
      : bytes_(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}
  explicit StringDataSource(std::shared_ptr<const std::string> bytes);

  uint64_t GetLength() const override { return bytes_.size(); }
  ReadResult Read(uint64_t offset, std::span<uint8_t> buffer) override;
  const uint8_t* MemoryBytes() const override {
    static constexpr uint8_t kEmpty = 0;
    return bytes_.empty() ? &kEmpty : bytes_.data();
  }

 private:
  std::shared_ptr<const std::string> keep_;
  std::span<const uint8_t> bytes_;
};

// Another source, with every read shown to an observer: the bytes each
// read gave (also those of a read that then failed), and OnDone() once when
// the source is released. The observer runs on the sequence that reads.
class FilteredDataSource : public DataSource {
 public:
  class Observer {
   public:
    virtual ~Observer() = default;
    virtual void OnRead(std::span<const uint8_t> bytes) = 0;
    virtual void OnDone() = 0;
  };

  FilteredDataSource(std::unique_ptr<DataSource> source, std::unique_ptr<Observer> observer);
  // Calls the observer's OnDone(), unless it was dropped.
  ~FilteredDataSource() override;

  // Destroys the observer without OnDone(): for a reader that gives up
  // before the data it meant to show has started.
  void DropObserver();
  DataSource* source() { return source_.get(); }
  Observer* observer() { return observer_.get(); }

  uint64_t GetLength() const override { return source_->GetLength(); }
  ReadResult Read(uint64_t offset, std::span<uint8_t> buffer) override;

 private:
  std::unique_ptr<DataSource> source_;
  std::unique_ptr<Observer> observer_;
};

class DataPipeProducer {
 public:
  using CompletionCallback = base::OnceCallback<void(DataPipeResult)>;

  // Reads sources on `runner`, by default a new sequence of the default
  // thread pool (base::ThreadPool::Get(), which must be started).
  explicit DataPipeProducer(DataPipeProducerHandle producer,
                            base::SequencedTaskRunnerPtr runner = nullptr);
  ~DataPipeProducer();
  DataPipeProducer(const DataPipeProducer&) = delete;
  DataPipeProducer& operator=(const DataPipeProducer&) = delete;

  // See the top of this file. Needs a current sequence, for the callback.
  void Write(std::unique_ptr<DataSource> source, CompletionCallback callback);

  bool is_writing() const { return writing_; }

 private:
  class Job;
  void OnDone(std::shared_ptr<Job> job, DataPipeResult result);
  void OnWrittenAtOnce(DataPipeResult result);

  DataPipeProducerHandle producer_;
  base::SequencedTaskRunnerPtr runner_;
  bool writing_ = false;
  std::shared_ptr<Job> job_;
  CompletionCallback callback_;
  std::shared_ptr<DataPipeProducer*> self_;
};

}  // namespace platform::ipc
