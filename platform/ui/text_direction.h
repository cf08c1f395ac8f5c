// Which way a locale's text runs.
#pragma once

#include <string_view>

namespace platform::ui {

// True when text in `locale` ("ar", "he-IL", "fa_IR", "uz-Arab") runs from
// right to left: a script subtag decides when there is one, else the
// language's usual script. Anything not recognised runs left to right.
bool IsRightToLeftLocale(std::string_view locale);

}  // namespace platform::ui
