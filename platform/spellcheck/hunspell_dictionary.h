// One language's Hunspell dictionary: its two files' bytes (affix rules and
// word list), the checks they must pass before anything uses them, and the
// loaded checker. The file work blocks: run it on a worker thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_path.h"

class Hunspell;

namespace platform::spellcheck {

// Larger than any dictionary Debian ships; more is not a dictionary.
inline constexpr size_t kMaxDictionaryFileBytes = 64u * 1024 * 1024;

struct DictionaryFiles {
  std::string affix;
  std::string words;
};

// Whether the bytes have the shape of a Hunspell dictionary: both present
// and within the size limit, no NUL byte, the word list starting with its
// entry count, an affix encoding Hunspell knows.
bool LooksLikeDictionary(const DictionaryFiles& files);

// <folder>/<stem>.aff and .dic; nothing when either is missing, unreadable
// or too large.
std::optional<DictionaryFiles> ReadDictionaryFiles(const base::FilePath& folder,
                                                   std::string_view stem);
// Writes both files into `folder` (made when missing), each replaced as a
// whole, the word list last: a reader never sees a half-written file.
bool WriteDictionaryFiles(const base::FilePath& folder, std::string_view stem,
                          const DictionaryFiles& files);

// A loaded dictionary. Used on one thread at a time.
class HunspellChecker {
 public:
  // Null unless the bytes look like a dictionary and, once loaded, accept
  // a word of their own list (Hunspell reports no parse errors itself).
  static std::unique_ptr<HunspellChecker> Load(const DictionaryFiles& files);

  ~HunspellChecker();
  HunspellChecker(const HunspellChecker&) = delete;
  HunspellChecker& operator=(const HunspellChecker&) = delete;

  // Whether the dictionary knows `word` (UTF-8). A word that cannot be
  // put in the dictionary's encoding is not known.
  bool Spell(std::string_view word) const;
  // Hunspell's suggestions for `word` (UTF-8), best first, in UTF-8; none
  // for a word that cannot be put in the dictionary's encoding.
  std::vector<std::string> Suggest(std::string_view word) const;

 private:
  explicit HunspellChecker(std::unique_ptr<Hunspell> hunspell);
  // `word` between UTF-8 and the dictionary's encoding; nothing when it
  // does not convert.
  std::optional<std::string> Convert(std::string_view word, bool to_dictionary) const;
  std::unique_ptr<Hunspell> hunspell_;
  bool utf8_ = true;
  std::string encoding_;
};

}  // namespace platform::spellcheck
