// The words an application added to a session's spell checker: a sorted
// set kept in a UTF-8 file of one word a line in the session's folder
// (none for a session in memory), read on first need and replaced as a
// whole after each change. UI thread; the file work runs on `file_runner`.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/base/file_path.h"
#include "platform/base/observer_list.h"
#include "platform/base/task_runner.h"
#include "platform/base/weak_ptr.h"

namespace platform::spellcheck {

// Longer words are refused.
inline constexpr size_t kMaxCustomWordBytes = 99;

class CustomDictionary {
 public:
  class Observer {
   public:
    virtual ~Observer() = default;
    // The words are there to read.
    virtual void OnCustomDictionaryLoaded() = 0;
    // The dictionary goes before it loaded (its session is torn down).
    virtual void OnCustomDictionaryGone() = 0;
  };

  // An empty `file`: words live in memory only.
  CustomDictionary(base::FilePath file, base::SequencedTaskRunnerPtr file_runner);
  ~CustomDictionary();
  CustomDictionary(const CustomDictionary&) = delete;
  CustomDictionary& operator=(const CustomDictionary&) = delete;

  // Non-empty valid UTF-8 of at most kMaxCustomWordBytes bytes, with no
  // whitespace and no control character.
  static bool IsValidWord(std::string_view word);

  bool IsLoaded() const { return loaded_; }
  // Starts reading the file; the observers hear when it is done.
  void Load();
  // Reads the file now, if it was not read yet.
  void LoadNow();
  // Valid once loaded.
  const std::set<std::string, std::less<>>& words() const { return words_; }
  bool HasWord(std::string_view word) const { return words_.find(word) != words_.end(); }
  // False for an invalid word and for one already there (or, for
  // removing, not there); the file follows the change.
  bool AddWord(const std::string& word);
  bool RemoveWord(const std::string& word);

  void AddObserver(Observer* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(Observer* observer) { observers_.RemoveObserver(observer); }

 private:
  // nullopt: the file is there but could not be read.
  void OnRead(std::optional<std::set<std::string, std::less<>>> words);
  void Loaded(std::optional<std::set<std::string, std::less<>>> words);
  void Save();

  const base::FilePath file_;
  base::SequencedTaskRunnerPtr file_runner_;
  bool loaded_ = false;
  // The file could not be read: words live in memory, the file is kept.
  bool in_memory_only_ = false;
  bool reading_ = false;
  std::set<std::string, std::less<>> words_;
  base::ObserverList<Observer> observers_;
  base::WeakPtrFactory<CustomDictionary> weak_factory_{this};
};

}  // namespace platform::spellcheck
