// A preference store kept in a JSON file: read once at start, written as a
// whole (atomically, on a background sequence) after every change.
//
// A missing file reads as empty and is then written, so that the file
// exists once the store has been used. A malformed file is moved aside
// (".bad") and replaced by defaults. A file that cannot be read (no
// access, not a regular file, too large) is never written over: the store
// then keeps its values in memory only.
#pragma once

#include <memory>

#include "platform/base/file_path.h"
#include "platform/base/task_runner.h"
#include "platform/prefs/pref_store.h"

namespace platform::prefs {

class JsonPrefStore : public PersistentPrefStore {
 public:
  enum class ReadResult { kOk, kNoFile, kUnreadable, kMalformed };

  JsonPrefStore(base::FilePath path, base::SequencedTaskRunnerPtr file_runner);
  ~JsonPrefStore() override;

  // Blocking.
  ReadResult ReadPrefs();

  const base::Value* GetValue(std::string_view name) const override;
  void SetValue(std::string_view name, base::Value value, uint32_t flags) override;
  void RemoveValue(std::string_view name, uint32_t flags) override;

  // Posts the write of what the store holds now, when it has changes not
  // yet handed to the file sequence.
  void CommitPendingWrite() override;
  bool HasPendingWrite() const { return pending_write_ && !read_only_; }
  // True when the file could not be read and the store lives in memory.
  bool IsInMemoryOnly() const { return read_only_; }

  const base::FilePath& path() const { return path_; }

 private:
  const base::FilePath path_;
  const base::SequencedTaskRunnerPtr file_runner_;
  base::Value::Dict values_;
  bool pending_write_ = false;
  // The file could not be read (or set aside): nothing is written to it.
  bool read_only_ = false;
};

}  // namespace platform::prefs
