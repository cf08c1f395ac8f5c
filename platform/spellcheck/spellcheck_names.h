// Fixed texts of the spell checker: its two per-session preferences, the
// files it keeps in a session's folder, and where the system's Hunspell
// dictionaries are found.
#pragma once

#include <string_view>

namespace platform::spellcheck {

// The languages the session's spell checker uses (a list of codes of the
// language table) and whether it checks at all.
inline constexpr std::string_view kSpellCheckDictionariesPreference = "spellcheck.dictionaries";
static_assert(kSpellCheckDictionariesPreference.size() == 23);
inline constexpr std::string_view kSpellCheckEnabledPreference = "browser.enable_spellchecking";
static_assert(kSpellCheckEnabledPreference.size() == 28);

// Below the session's folder: downloaded dictionaries, and the words the
// application added (one UTF-8 word a line).
inline constexpr std::string_view kDictionariesFolderName = "Dictionaries";
inline constexpr std::string_view kCustomDictionaryFileName = "Custom Dictionary.txt";
inline constexpr std::string_view kAffixFileExtension = ".aff";
inline constexpr std::string_view kWordFileExtension = ".dic";

// Where installed Hunspell dictionaries live on a Debian system, searched
// after the session's own folder.
inline constexpr std::string_view kSystemHunspellFolder = "/usr/share/hunspell";
inline constexpr std::string_view kSystemMyspellFolder = "/usr/share/myspell";

// The name the keyed-service registry knows the service by.
inline constexpr std::string_view kSpellcheckServiceName = "SpellcheckService";

}  // namespace platform::spellcheck
