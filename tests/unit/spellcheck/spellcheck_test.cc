// The spell checker's own rules: which table code a language text names,
// which custom words are taken, which dictionary bytes are refused, and a
// dictionary in another encoding than the UTF-8 words it is asked about.
#include <string>

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/base/file_util.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/strings.h"
#include "platform/spellcheck/custom_dictionary.h"
#include "platform/spellcheck/hunspell_dictionary.h"
#include "platform/spellcheck/spelling_word_iterator.h"
#include "platform/spellcheck/spellcheck_languages.h"
#include "platform/spellcheck/spellcheck_names.h"

namespace platform::spellcheck {
namespace {

// The lookup tries the whole text first, ignoring case and taking "_" for "-", so "en_gb" finds
// "en-GB". Failing that, the part before the separator decides: "en-NZ" has no entry and falls to
// "en", which gives "en-US". That part must match whole, so "english" finds nothing, and no match
// is an empty string.
TEST(SpellCheckLanguageTest, ExactThenLanguagePart) {
  const struct {
    const char* text;
    const char* code;
  } cases[] = {
      {"en-US", "en-US"}, {"en_gb", "en-GB"},  {"EN-AU", "en-AU"}, {"en", "en-US"},
      {"en-NZ", "en-US"}, {"de", "de-DE"},     {"de-LI", "de-DE"}, {"pt", "pt-BR"},
      {"af", "af-ZA"},    {"eo", "eo"},        {"eo-XX", "eo"},    {"nb", "nb-NO"},
      {"", ""},           {"-US", ""},         {"xx", ""},         {"english", ""},
      {"e", ""},          {"../en-US", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetCorrespondingSpellCheckLanguage(c.text), c.code) << c.text;
  EXPECT_EQ(AvailableSpellCheckLanguages().size(), kSpellCheckLanguageCount);
  // Every code of the table names itself, and its files have a plain name.
  for (const std::string& code : AvailableSpellCheckLanguages()) {
    EXPECT_EQ(GetCorrespondingSpellCheckLanguage(code), code);
    // A code such as "en-US" can't serve as its own stem because of the "-"; with "/" and "." also
    // barred, a stem can neither leave its folder nor bring an extension of its own.
    EXPECT_EQ(DictionaryFileStem(code).find_first_of("/.-"), std::string::npos) << code;
  }
}

// The length limit lies between 99 and 100 bytes. Blanks and control characters are refused beyond
// ASCII too: U+0085, U+00A0 and U+3000 stand here as UTF-8. The last three cases are malformed
// UTF-8: a stray byte, an overlong "/" and an encoded surrogate.
TEST(CustomDictionaryTest, WordRules) {
  const struct {
    std::string word;
    bool valid;
  } cases[] = {
      {"word", true},          {"über", true},         {std::string(99, 'x'), true},
      {"日本語", true},        {"", false},            {std::string(100, 'x'), false},
      {"a b", false},          {"a\nb", false},        {"tab\t", false},
      {"bell\a", false},       {"del\x7f", false},     {"c1\xc2\x85", false},
      {"nb\xc2\xa0sp", false}, {"\xe3\x80\x80", false}, {"bad\xff", false},
      {"\xc0\xaf", false},     {"\xed\xa0\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CustomDictionary::IsValidWord(c.word), c.valid) << c.word;
}

TEST(CustomDictionaryTest, ReadsOnlyValidLinesAndWritesEveryWord) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath file = dir.GetPath().Append("sub").Append(std::string(kCustomDictionaryFileName));
  ASSERT_TRUE(base::CreateDirectory(file.DirName()));
  // Seven lines, of which three words survive: the "\r" after "zeta" is dropped, "alpha" comes
  // twice, the empty line, "two words" and the control character are refused, and "beta" counts
  // although no newline ends it.
  ASSERT_TRUE(base::WriteFile(file, std::string_view("zeta\r\nalpha\n\ntwo words\nalpha\nctl\x01\nbeta")));
  CustomDictionary words(file, nullptr);
  words.LoadNow();
  // Compared as sets, so the order in which words() yields the words is left open here.
  EXPECT_EQ(std::set<std::string>(words.words().begin(), words.words().end()),
            (std::set<std::string>{"alpha", "beta", "zeta"}));
  EXPECT_TRUE(words.AddWord("gamma"));
  EXPECT_TRUE(words.RemoveWord("zeta"));
  std::string text;
  ASSERT_TRUE(base::ReadFileToString(file, &text));
  // The file is read straight after the calls, so both changes must be on disk when they return.
  // It is rewritten whole, sorted, with a newline after each word, and the lines refused on
  // loading are gone.
  EXPECT_EQ(text, "alpha\nbeta\ngamma\n");
}

TEST(HunspellDictionaryTest, RefusesWhatIsNoDictionary) {
  const DictionaryFiles good{"SET UTF-8\n", "2\nhello\nworld\n"};
  // The control: a well-formed pair loads, so a refusal below comes from the defect its case
  // names.
  ASSERT_NE(HunspellChecker::Load(good), nullptr);
  const struct {
    const char* name;
    DictionaryFiles files;
  } cases[] = {
      {"no count", {"SET UTF-8\n", "hello\nworld\n"}},
      {"zero count", {"SET UTF-8\n", "0\nhello\n"}},
      {"empty affix", {"", "1\nhello\n"}},
      {"NUL byte", {"SET UTF-8\n", std::string("1\nhel\0lo\n", 9)}},
      {"unknown encoding", {"SET EBCDIC\n", "1\nhello\n"}},
      {"an HTML page", {"<html>", "<html><body>404</body></html>"}},
      // Loads, but knows none of its own words.
      {"nothing accepted", {"SET UTF-8\nNEEDAFFIX Z\n", "2\nhello/Z\nworld/Z\n"}},
  };
  for (const auto& c : cases) EXPECT_EQ(HunspellChecker::Load(c.files), nullptr) << c.name;
  DictionaryFiles huge{"SET UTF-8\n", "1\nhello\n"};
  // Growing the text keeps its valid count and first word, so one byte over the limit is the only
  // thing wrong with it.
  huge.words.resize(kMaxDictionaryFileBytes + 1, 'x');
  EXPECT_FALSE(LooksLikeDictionary(huge));
}

// The dictionary holds é as the single byte E9, while the word asked about has it as C3 A9. Spell
// finds it only by converting the word first, and "cafe" must still fail, so the accent can't
// simply be dropped on the way.
TEST(HunspellDictionaryTest, AsksInTheDictionaryEncoding) {
  std::unique_ptr<HunspellChecker> latin1 =
      HunspellChecker::Load({"SET ISO8859-1\n", "1\ncaf\xe9\n"});
  ASSERT_NE(latin1, nullptr);
  EXPECT_TRUE(latin1->Spell("café"));
  EXPECT_FALSE(latin1->Spell("cafe"));
  // Not in Latin-1 at all: unknown, not an error.
  EXPECT_FALSE(latin1->Spell("日本"));
}

TEST(HunspellDictionaryTest, FilesWrittenAndReadBack) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath folder = dir.GetPath().Append(std::string(kDictionariesFolderName));
  const DictionaryFiles files{"SET UTF-8\n", "1\nhello\n"};
  // The folder doesn't exist yet in the fresh temporary directory; writing has to create it.
  ASSERT_TRUE(WriteDictionaryFiles(folder, "en_US", files));
  std::optional<DictionaryFiles> read = ReadDictionaryFiles(folder, "en_US");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->affix, files.affix);
  EXPECT_EQ(read->words, files.words);
  EXPECT_FALSE(ReadDictionaryFiles(folder, "fr_FR"));
}

// Starts count UTF-16 units of the text, not UTF-8 bytes: "naïve" is at 7 although é and × before
// it take two bytes each. A run containing a digit is skipped whole, so "a1b" yields "#0" and no
// letters. Blanks, quotes, dashes and × yield no entry. With contractions off, the apostrophe
// splits "don't" into "don" at 0 and "t" at 4.
TEST(SpellingWordIteratorTest, WordsContractionsAndSkippedRuns) {
  struct Case {
    std::u16string text;
    bool contractions;
    // "word@start" for words, "#start" for skipped runs.
    std::vector<std::string> expected;
  } cases[] = {
      {u"helo wrld", true, {"helo@0", "wrld@5"}},
      {u"don't stop", true, {"don't@0", "stop@6"}},
      {u"don't", false, {"don@0", "t@4"}},
      {u"'quoted' rock'n'roll", true, {"quoted@1", "rock'n'roll@9"}},
      {u"a1b 42 ok", true, {"#0", "#4", "ok@7"}},
      {u"caf\u00e9 \u00d7 na\u00efve", true, {"caf\xc3\xa9@0", "na\xc3\xafve@7"}},
      {u"\u2014dash\u2014", true, {"dash@1"}},
      {u"", true, {}},
  };
  for (const Case& c : cases) {
    SpellingWordIterator words;
    ASSERT_TRUE(words.Initialize("en-US", c.contractions));
    words.SetText(c.text);
    std::vector<std::string> got;
    std::u16string word;
    size_t start = 0, length = 0;
    for (;;) {
      const SpellingWordIterator::Result result = words.GetNextWord(&word, &start, &length);
      if (result == SpellingWordIterator::Result::kEnd) break;
      // Holds for skipped runs as well, so the word is filled in for them too.
      EXPECT_EQ(word.size(), length);
      got.push_back(result == SpellingWordIterator::Result::kSkippable
                        ? "#" + std::to_string(start)
                        : base::UTF16ToUTF8(word) + "@" + std::to_string(start));
    }
    EXPECT_EQ(got, c.expected) << base::UTF16ToUTF8(c.text);
  }
  SpellingWordIterator unknown;
  EXPECT_FALSE(unknown.Initialize("xx-nowhere", true));
}

TEST(HunspellDictionaryTest, SuggestionsComeBackInUtf8) {
  std::unique_ptr<HunspellChecker> latin1 =
      HunspellChecker::Load({"SET ISO8859-1\nTRY e\xe9\n", "2\ncaf\xe9\nhello\n"});
  ASSERT_NE(latin1, nullptr);
  const std::vector<std::string> suggestions = latin1->Suggest("cafe");
  // TRY lists é as a letter to substitute, which turns "cafe" into "café". The result must have
  // gone from E9 back to C3 A9. It is searched for, not expected at a fixed place, since the rest
  // of the list and its order are Hunspell's choice.
  EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "caf\xc3\xa9"), suggestions.end());
  EXPECT_TRUE(latin1->Suggest("日本").empty());
}

}  // namespace
}  // namespace platform::spellcheck
