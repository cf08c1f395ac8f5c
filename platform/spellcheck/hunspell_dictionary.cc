/*
 * Turns the raw bytes of an affix file and a word list into a working Hunspell checker, and moves
 * those bytes to and from a folder. The bytes pass a cheap shape check, are parsed by Hunspell
 * through in-memory files, and must then prove themselves by accepting one of their own entries.
 * Callers speak UTF-8 throughout: a checker converts a word into the dictionary's encoding on the
 * way in and suggestions back on the way out. Whatever fails along the way yields null, nullopt,
 * false or an empty list.
 */
#include "platform/spellcheck/hunspell_dictionary.h"

#include <iconv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include <hunspell.hxx>

#include "platform/base/file_util.h"
#include "platform/base/state_file.h"
#include "platform/base/logging.h"
#include "platform/base/scoped_fd.h"
#include "platform/spellcheck/spellcheck_names.h"

namespace platform::spellcheck {
namespace {

// The encodings Hunspell reads (its SET line); anything else is refused
// rather than left to its guess.
constexpr std::string_view kKnownEncodings[] = {
    "UTF-8",      "ISO8859-1",  "ISO8859-2",  "ISO8859-3",  "ISO8859-4",        "ISO8859-5",
    "ISO8859-6",  "ISO8859-7",  "ISO8859-8",  "ISO8859-9",  "ISO8859-10",       "ISO8859-13",
    "ISO8859-14", "ISO8859-15", "KOI8-R",     "KOI8-U",     "microsoft-cp1251", "ISCII-DEVANAGARI",
    "TIS620-2533"};

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

std::string_view FirstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

// The count must be a positive decimal number alone on the first line: "62118\r" passes after
// trimming, while "0", "12 words" and an empty line do not.
bool WordListStartsWithCount(std::string_view words) {
  if (words.starts_with("\xEF\xBB\xBF")) words.remove_prefix(3);
  std::string_view count = Trim(FirstLine(words));
  // Nine digits at most keep the value at 999999999 or less, so stoul below cannot overflow and
  // throw.
  if (count.empty() || count.size() > 9) return false;
  if (!std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return std::stoul(std::string(count)) > 0;
}

// The first SET line decides and later ones are not looked at. The name must match the table
// exactly, letter case included: "SET UTF-8" passes, "SET utf-8" does not.
bool AffixEncodingKnown(std::string_view affix) {
  size_t at = 0;
  while (at < affix.size()) {
    size_t end = affix.find('\n', at);
    std::string_view line = affix.substr(at, end == std::string_view::npos ? end : end - at);
    at = end == std::string_view::npos ? affix.size() : end + 1;
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (!line.starts_with("SET ") && !line.starts_with("SET\t")) continue;
    std::string_view name = Trim(line.substr(4));
    return std::find(std::begin(kKnownEncodings), std::end(kKnownEncodings), name) !=
           std::end(kKnownEncodings);
  }
  return true;  // Hunspell's default, ISO8859-1.
}

// Hunspell takes paths, not bytes. This path names an open descriptor of the process, so it works
// only while that descriptor stays open.
std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Up to `limit` entries of the word list (the word before its flags).
std::vector<std::string> FirstEntries(std::string_view words, size_t limit) {
  std::vector<std::string> entries;
  // Starting at the first newline skips the count line: "2\nhello/AB\nworld" gives "hello" and
  // "world". A list of one line gives nothing.
  size_t at = words.find('\n');
  while (at != std::string_view::npos && entries.size() < limit) {
    size_t start = at + 1;
    at = words.find('\n', start);
    std::string_view line = words.substr(start, at == std::string_view::npos ? at : at - start);
    size_t cut = line.find_first_of("/\t \r");
    std::string_view word = line.substr(0, cut);
    if (!word.empty()) entries.emplace_back(word);
  }
  return entries;
}

}  // namespace

bool LooksLikeDictionary(const DictionaryFiles& files) {
  for (const std::string* bytes : {&files.affix, &files.words}) {
    if (bytes->empty() || bytes->size() > kMaxDictionaryFileBytes) return false;
    if (bytes->find('\0') != std::string::npos) return false;
  }
  return WordListStartsWithCount(files.words) && AffixEncodingKnown(files.affix);
}

std::optional<DictionaryFiles> ReadDictionaryFiles(const base::FilePath& folder,
                                                   std::string_view stem) {
  DictionaryFiles files;
  const std::string name(stem);
  // Never blocks on a FIFO or reads a device in a dictionary's place.
  static_assert(kMaxDictionaryFileBytes == base::kMaxStateFileBytes);
  if (base::ReadStateFile(folder.Append(name + std::string(kAffixFileExtension)), &files.affix) !=
          base::StateFileRead::kRead ||
      base::ReadStateFile(folder.Append(name + std::string(kWordFileExtension)), &files.words) !=
          base::StateFileRead::kRead) {
    return std::nullopt;
  }
  return files;
}

bool WriteDictionaryFiles(const base::FilePath& folder, std::string_view stem,
                          const DictionaryFiles& files) {
  const std::string name(stem);
  // The order of the && matters: when the affix file cannot be written, the word list is left as
  // it was.
  return base::WritePrivateFileAtomically(folder.Append(name + std::string(kAffixFileExtension)),
                                          files.affix) &&
         base::WritePrivateFileAtomically(folder.Append(name + std::string(kWordFileExtension)),
                                          files.words);
}

std::unique_ptr<HunspellChecker> HunspellChecker::Load(const DictionaryFiles& files) {
  if (!LooksLikeDictionary(files)) return nullptr;
  // Both descriptors must live until Hunspell's constructor has read the files through their
  // paths; they close when this function returns.
  base::ScopedFd affix = base::CreateMemoryFile("dictionary", files.affix);
  base::ScopedFd words = base::CreateMemoryFile("dictionary", files.words);
  if (!affix.is_valid() || !words.is_valid()) return nullptr;
  auto hunspell =
      std::make_unique<Hunspell>(FdPath(affix.get()).c_str(), FdPath(words.get()).c_str());
  // The entries are in the dictionary's own encoding, as Hunspell takes
  // them: one of the first that it accepts shows the files loaded.
  bool accepted = false;
  // Several entries are tried because Hunspell may refuse a listed one, for instance a word whose
  // flags forbid it or allow it only inside compounds.
  for (const std::string& entry : FirstEntries(files.words, 100)) {
    if (hunspell->spell(entry)) {
      accepted = true;
      break;
    }
  }
  if (!accepted) return nullptr;
  return std::unique_ptr<HunspellChecker>(new HunspellChecker(std::move(hunspell)));
}

HunspellChecker::HunspellChecker(std::unique_ptr<Hunspell> hunspell)
    : hunspell_(std::move(hunspell)) {
  encoding_ = hunspell_->get_dict_encoding();
  utf8_ = encoding_ == "UTF-8";
}

// Defined here because the header only forward-declares Hunspell, and unique_ptr needs the
// complete type to delete it.
HunspellChecker::~HunspellChecker() = default;

std::optional<std::string> HunspellChecker::Convert(std::string_view word,
                                                    bool to_dictionary) const {
  if (utf8_) return std::string(word);
  iconv_t converter = to_dictionary ? iconv_open(encoding_.c_str(), "UTF-8")
                                    : iconv_open("UTF-8", encoding_.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(word);
  // A byte of input can grow to several in UTF-8. Four per byte plus four leaves room: a 5-byte
  // word gets 24.
  std::string out(in.size() * 4 + 4, '\0');
  char* in_ptr = in.data();
  size_t in_left = in.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  const size_t result = iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(converter);
  // A character the target encoding lacks fails the whole word, as does leftover input; a partial
  // result would be a different word.
  if (result == static_cast<size_t>(-1) || in_left != 0) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

bool HunspellChecker::Spell(std::string_view word) const {
  if (word.empty()) return true;
  std::optional<std::string> converted = Convert(word, true);
  return converted && hunspell_->spell(*converted);
}

std::vector<std::string> HunspellChecker::Suggest(std::string_view word) const {
  std::vector<std::string> out;
  std::optional<std::string> converted = word.empty() ? std::nullopt : Convert(word, true);
  if (!converted) return out;
  for (const std::string& suggestion : hunspell_->suggest(*converted)) {
    // A suggestion that does not convert back is dropped alone; the others keep their order.
    if (std::optional<std::string> back = Convert(suggestion, false)) out.push_back(std::move(*back));
  }
  return out;
}

}  // namespace platform::spellcheck
