/*
 * Tells right-to-left locales by looking up subtags in two fixed tables. The locale is split at
 * "-" or "_", lowercased to match the tables, and a script, if found, overrules the language.
 */
#include "platform/ui/text_direction.h"

#include <algorithm>
#include <array>
#include <string>

namespace platform::ui {
namespace {

// Languages whose usual script runs right to left, sorted.
constexpr std::array<std::string_view, 17> kRightToLeftLanguages = {
    "ar", "arc", "ckb", "dv", "fa", "he", "iw", "ks", "lrc", "mzn",
    "pnb", "ps", "sd", "syr", "ug", "ur", "yi",
};
// Script subtags of right-to-left scripts, sorted.
constexpr std::array<std::string_view, 8> kRightToLeftScripts = {
    "adlm", "arab", "hebr", "nkoo", "rohg", "syrc", "thaa", "yezi",
};

// Changes ASCII letters only, so the result does not depend on the process's locale.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Binary search: the tables must stay sorted and in lower case, or entries are missed.
template <size_t N>
bool Contains(const std::array<std::string_view, N>& sorted, const std::string& item) {
  return std::binary_search(sorted.begin(), sorted.end(), std::string_view(item));
}

}  // namespace

bool IsRightToLeftLocale(std::string_view locale) {
  std::string language;
  std::string script;
  size_t start = 0;
  for (int index = 0; start <= locale.size(); ++index) {
    size_t end = locale.find_first_of("-_", start);
    if (end == std::string_view::npos) end = locale.size();
    std::string_view part = locale.substr(start, end - start);
    if (index == 0) {
      language = Lower(part);
    } else if (part.size() == 4) {
      script = Lower(part);
      break;
    }
    // After the last part this passes the locale's size and ends the loop.
    start = end + 1;
  }
  // "ar-Latn" is false: "latn" is no listed script, and "ar" is not consulted.
  if (!script.empty()) return Contains(kRightToLeftScripts, script);
  return Contains(kRightToLeftLanguages, language);
}

}  // namespace platform::ui
