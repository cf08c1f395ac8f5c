#include "platform/spellcheck/custom_dictionary.h"

#include <cstdint>
#include <utility>

#include "platform/base/file_util.h"
#include "platform/base/state_file.h"
#include "platform/base/logging.h"

namespace platform::spellcheck {
namespace {

using WordSet = std::set<std::string, std::less<>>;

// The code point at `text[*at]`, moving past it; -1 for bytes that are
// not UTF-8 (overlong forms, surrogates and values past U+10FFFF too).
int32_t NextCodePoint(std::string_view text, size_t* at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(*at);
  if (lead < 0x80) {
    ++*at;
    return lead;
  }
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || *at + length > text.size()) return -1;
  int32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const uint8_t next = byte(*at + i);
    if ((next & 0xC0) != 0x80) return -1;
    code = (code << 6) | (next & 0x3F);
  }
  static constexpr int32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
  *at += length;
  return code;
}

bool IsControl(int32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool IsSpace(int32_t c) {
  return c == ' ' || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// nullopt when the file is there but cannot be read whole: writing the
// words read so far would lose the others.
std::optional<WordSet> ReadWords(base::FilePath file) {
  WordSet words;
  std::string text;
  std::string reason;
  if (file.empty()) return words;
  switch (base::ReadStateFile(file, &text, &reason)) {
    case base::StateFileRead::kMissing:
      return words;
    case base::StateFileRead::kUnreadable:
      base::ReportUnreadableStateFile(file, reason);
      return std::nullopt;
    case base::StateFileRead::kRead:
      break;
  }
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // A hand-edited file may hold anything: only valid words count.
    if (CustomDictionary::IsValidWord(line)) words.emplace(line);
    at = end + 1;
  }
  return words;
}

void WriteWords(base::FilePath file, std::string text) {
  if (!base::WritePrivateFileAtomically(file, text))
    LOG(ERROR) << "cannot write the custom dictionary " << file.value();
}

}  // namespace

CustomDictionary::CustomDictionary(base::FilePath file, base::SequencedTaskRunnerPtr file_runner)
    : file_(std::move(file)), file_runner_(std::move(file_runner)) {}

CustomDictionary::~CustomDictionary() {
  weak_factory_.InvalidateWeakPtrs();
  if (!loaded_)
    for (Observer& observer : observers_) observer.OnCustomDictionaryGone();
}

bool CustomDictionary::IsValidWord(std::string_view word) {
  if (word.empty() || word.size() > kMaxCustomWordBytes) return false;
  size_t at = 0;
  while (at < word.size()) {
    const int32_t c = NextCodePoint(word, &at);
    if (c < 0 || IsControl(c) || IsSpace(c)) return false;
  }
  return true;
}

void CustomDictionary::Load() {
  if (loaded_ || reading_) return;
  if (file_.empty() || !file_runner_) return Loaded(WordSet());
  reading_ = true;
  file_runner_->PostTaskAndReplyWithResult(
      base::BindOnce(&ReadWords, file_),
      base::BindOnce(&CustomDictionary::OnRead, weak_factory_.GetWeakPtr()));
}

void CustomDictionary::LoadNow() {
  if (loaded_) return;
  // No write is under way before the first load, so the file is as the
  // last run left it.
  Loaded(ReadWords(file_));
}

void CustomDictionary::OnRead(std::optional<WordSet> words) {
  reading_ = false;
  if (!loaded_) Loaded(std::move(words));
}

void CustomDictionary::Loaded(std::optional<WordSet> words) {
  loaded_ = true;
  in_memory_only_ = !words;
  words_ = words ? std::move(*words) : WordSet();
  for (Observer& observer : observers_) observer.OnCustomDictionaryLoaded();
}

bool CustomDictionary::AddWord(const std::string& word) {
  if (!IsValidWord(word)) return false;
  LoadNow();
  if (!words_.insert(word).second) return false;
  Save();
  return true;
}

bool CustomDictionary::RemoveWord(const std::string& word) {
  if (!IsValidWord(word)) return false;
  LoadNow();
  auto it = words_.find(word);
  if (it == words_.end()) return false;
  words_.erase(it);
  Save();
  return true;
}

void CustomDictionary::Save() {
  if (file_.empty() || in_memory_only_) return;
  std::string text;
  for (const std::string& word : words_) text += word + "\n";
  // Each write holds every word, and the sequence keeps them in order:
  // the last one stands.
  if (file_runner_)
    file_runner_->PostTask(base::BindOnce(&WriteWords, file_, std::move(text)));
  else
    WriteWords(file_, std::move(text));
}

}  // namespace platform::spellcheck
