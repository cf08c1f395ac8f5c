// Script source for the converter tests, built from the key constants so
// that no test restates a key text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace brivanel::test {

// "({"key": value, ...})" with each value given as script source.
inline std::string ObjectSource(
    std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  std::string source = "({";
  for (const auto& [key, value] : entries) {
    if (source.size() > 2) source += ", ";
    source += '"';
    source += key;
    source += "\": ";
    source += value;
  }
  return source + "})";
}

// A script string literal of `text` (no quotes or backslashes in it).
inline std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace brivanel::test
