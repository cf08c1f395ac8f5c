// The words of a text as the spell checker sees them (UTF-16): runs of
// letters, an apostrophe between two letters joining them into one word (a
// contraction: "don't") unless contractions are split ("don", "t"). Words
// with digits are skipped. Initialize refuses a language the spell checker
// has no table entry for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::spellcheck {

// Whether a UTF-16 code unit belongs to a word: ASCII letters and the
// letters of other scripts (code units above U+00BF other than the
// multiplication and division signs, general and CJK punctuation, spaces
// and the surrogates' partners of symbols are treated as letters too).
bool IsWordCodeUnit(char16_t c);

class SpellingWordIterator {
 public:
  enum class Result { kWord, kSkippable, kEnd };

  // False (and the iterator unusable) for a language the table lacks.
  bool Initialize(std::string_view language, bool allow_contractions);
  bool IsInitialized() const { return initialized_; }
  void SetText(std::u16string_view text);
  // The next run: a word (its text, offset and length), something to skip
  // (a word with digits), or the end.
  Result GetNextWord(std::u16string* word, size_t* start, size_t* length);

 private:
  bool initialized_ = false;
  bool allow_contractions_ = true;
  std::u16string_view text_;
  size_t at_ = 0;
};

}  // namespace platform::spellcheck
