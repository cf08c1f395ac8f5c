/*
 * Cuts a UTF-16 text into runs of letters and digits, one per GetNextWord call, with offsets in
 * code units. Until Initialize succeeds every call gives kEnd; SetText then sets the text and
 * rewinds to its start.
 */
#include "platform/spellcheck/spelling_word_iterator.h"

#include "platform/spellcheck/spellcheck_languages.h"

namespace platform::spellcheck {

bool IsWordCodeUnit(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
  if (c < 0x00C0) return false;
  if (c == 0x00D7 || c == 0x00F7) return false;
  // General punctuation, symbols and spaces; CJK punctuation; the
  // presentation forms' punctuation; the full-width ASCII punctuation.
  if (c >= 0x2000 && c <= 0x2BFF) return false;
  if (c >= 0x3000 && c <= 0x303F) return false;
  if (c >= 0xFE30 && c <= 0xFE4F) return false;
  if (c >= 0xFF00 && c <= 0xFF20) return false;
  // Surrogates reach this line, so a pair is never split between two runs.
  return true;
}

namespace {
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsApostrophe(char16_t c) { return c == u'\'' || c == 0x2019; }
}  // namespace

bool SpellingWordIterator::Initialize(std::string_view language, bool allow_contractions) {
  initialized_ = !GetCorrespondingSpellCheckLanguage(language).empty();
  allow_contractions_ = allow_contractions;
  return initialized_;
}

// Only the view is kept, so the caller's buffer must outlive the iteration.
void SpellingWordIterator::SetText(std::u16string_view text) {
  text_ = text;
  at_ = 0;
}

// On kEnd the outputs stay untouched; a skippable run still fills them.
SpellingWordIterator::Result SpellingWordIterator::GetNextWord(std::u16string* word, size_t* start,
                                                               size_t* length) {
  if (!initialized_) return Result::kEnd;
  while (at_ < text_.size() && !IsWordCodeUnit(text_[at_]) && !IsDigit(text_[at_])) ++at_;
  if (at_ >= text_.size()) return Result::kEnd;
  const size_t begin = at_;
  bool digits = false;
  while (at_ < text_.size()) {
    const char16_t c = text_[at_];
    if (IsWordCodeUnit(c)) {
      ++at_;
    } else if (IsDigit(c)) {
      // One digit marks the whole run and scanning goes on: with contractions allowed, "90's" is
      // one skippable run of length 4, leaving no stray "s".
      digits = true;
      ++at_;
    } else if (allow_contractions_ && IsApostrophe(c) && at_ > begin && at_ + 1 < text_.size() &&
               IsWordCodeUnit(text_[at_ + 1])) {
      ++at_;
    } else {
      // A trailing apostrophe ends the run: "dogs'" gives length 4, and the next call steps over
      // the apostrophe.
      break;
    }
  }
  *start = begin;
  *length = at_ - begin;
  *word = std::u16string(text_.substr(begin, at_ - begin));
  return digits ? Result::kSkippable : Result::kWord;
}

}  // namespace platform::spellcheck
