// The languages the spell checker can use: one fixed table of language
// codes (BCP 47 form, "en-US"), each with the file stem of its Hunspell
// dictionary ("en_US": en_US.aff and en_US.dic).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace platform::spellcheck {

struct SpellCheckLanguage {
  std::string_view code;
  // For a language the table has in several regions: the one a bare
  // language ("en", "en-NZ") stands for.
  bool preferred = false;
};

inline constexpr size_t kSpellCheckLanguageCount = 56;
const std::array<SpellCheckLanguage, kSpellCheckLanguageCount>& SpellCheckLanguageTable();

// The codes of the table, in table order.
std::vector<std::string> AvailableSpellCheckLanguages();

// The table's code for `text`: the code itself when `text` names it
// (letter case and "_" for "-" aside); otherwise the code for the
// language part of `text` (its preferred region, else the table's first);
// empty when the table has no such language.
std::string GetCorrespondingSpellCheckLanguage(std::string_view text);

// The dictionary's file stem for a code of the table ("en-US" ->
// "en_US"). File names are only ever made from a table code, never from
// what a server or the application sent.
std::string DictionaryFileStem(std::string_view code);

}  // namespace platform::spellcheck
