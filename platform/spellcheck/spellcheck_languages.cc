/*
 * Maps free-form language codes onto one fixed table of supported codes. A request is first
 * normalized, then compared with the whole table for an exact match, and only then matched by its
 * language part alone. The results are the table's own spellings, from which the dictionary file
 * stems are made. The table is constant, so nothing here needs a particular order of calls.
 */
#include "platform/spellcheck/spellcheck_languages.h"

#include <algorithm>

namespace platform::spellcheck {
namespace {

// Order matters: where no entry of a language is preferred, the first one listed answers for it.
constexpr std::array<SpellCheckLanguage, kSpellCheckLanguageCount> kTable{{
    {"af-ZA"}, {"bg-BG"}, {"ca-ES"}, {"cs-CZ"}, {"cy-GB"}, {"da-DK"},
    {"de-AT"}, {"de-CH"}, {"de-DE", true}, {"el-GR"}, {"en-AU"}, {"en-CA"},
    {"en-GB"}, {"en-US", true}, {"en-ZA"}, {"eo"}, {"es-AR"}, {"es-ES", true},
    {"es-MX"}, {"es-US"}, {"et-EE"}, {"eu-ES"}, {"fa-IR"}, {"fo-FO"},
    {"fr-CA"}, {"fr-FR", true}, {"ga-IE"}, {"gl-ES"}, {"he-IL"}, {"hi-IN"},
    {"hr-HR"}, {"hu-HU"}, {"hy-AM"}, {"id-ID"}, {"is-IS"}, {"it-IT"},
    {"ko-KR"}, {"lt-LT"}, {"lv-LV"}, {"mk-MK"}, {"nb-NO"}, {"nl-NL"},
    {"nn-NO"}, {"pl-PL"}, {"pt-BR", true}, {"pt-PT"}, {"ro-RO"}, {"ru-RU"},
    {"sk-SK"}, {"sl-SI"}, {"sq-AL"}, {"sr-RS"}, {"sv-SE"}, {"tr-TR"},
    {"uk-UA"}, {"vi-VN"},
}};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Normalize(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = c == '_' ? '-' : Lower(c);
  return out;
}

// A code without a hyphen, such as "eo", comes back whole. The result points into `code`, which
// must outlive it.
std::string_view LanguagePart(std::string_view code) { return code.substr(0, code.find('-')); }

}  // namespace

const std::array<SpellCheckLanguage, kSpellCheckLanguageCount>& SpellCheckLanguageTable() {
  return kTable;
}

std::vector<std::string> AvailableSpellCheckLanguages() {
  std::vector<std::string> codes;
  for (const SpellCheckLanguage& language : kTable) codes.emplace_back(language.code);
  return codes;
}

// "de_LI" becomes "de-li", matches no entry, and falls back to "de": de-AT is remembered as first,
// then the preferred de-DE is returned. "sv-FI" finds no preferred entry and gets sv-SE.
std::string GetCorrespondingSpellCheckLanguage(std::string_view text) {
  const std::string wanted = Normalize(text);
  if (wanted.empty()) return {};
  for (const SpellCheckLanguage& language : kTable)
    if (Normalize(language.code) == wanted) return std::string(language.code);
  const std::string_view part = LanguagePart(wanted);
  // Text such as "-US" has no language part to look for.
  if (part.empty()) return {};
  const SpellCheckLanguage* first = nullptr;
  for (const SpellCheckLanguage& language : kTable) {
    if (Normalize(LanguagePart(language.code)) != part) continue;
    if (language.preferred) return std::string(language.code);
    if (!first) first = &language;
  }
  return first ? std::string(first->code) : std::string();
}

std::string DictionaryFileStem(std::string_view code) {
  std::string stem(code);
  std::replace(stem.begin(), stem.end(), '-', '_');
  return stem;
}

}  // namespace platform::spellcheck
