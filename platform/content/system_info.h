// What the system says about the user's languages and region and about the
// machine the executable runs on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::content {

// A POSIX locale name ("de_AT.UTF-8@euro") as a language tag ("de-AT");
// empty for the C and POSIX locales and for empty input.
std::string LocaleNameToLanguageTag(std::string_view name);

// The user's languages, most preferred first, as language tags: the
// LANGUAGE list when it is set (and the locale is not C), else the locale
// of LC_ALL, LC_MESSAGES or LANG; "en-US" when none says anything.
std::vector<std::string> GetPreferredLanguages();

// The region of the user's locale (LC_ALL, LC_MESSAGES, LANG) as its
// upper-case territory ("AT"); empty when the locale names none.
std::string GetUserLocaleTerritory();
// The same for a locale name or language tag.
std::string GetLocaleTerritory(std::string_view locale);

// True when the kernel runs on another kind of processor than the one the
// executable was built for, so that its code is translated as it runs.
bool IsRunningUnderBinaryTranslation();

}  // namespace platform::content
