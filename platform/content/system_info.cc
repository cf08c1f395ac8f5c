/*
 * Reads the user's locale from the environment and the processor name from uname, afresh on each
 * call. The first locale variable with a value decides both the fallback language and the
 * territory. Names from LANGUAGE and from the locale variables go through the same conversion,
 * which drops encoding and modifier and turns underscores into hyphens.
 */
#include "platform/content/system_info.h"

#include <sys/utsname.h>

#include <optional>

#include "platform/base/environment.h"
#include "platform/base/strings.h"
#include "platform/content/names.h"

namespace platform::content {
namespace {

std::string UserLocaleName() {
  // A variable set to nothing counts as unset: with LC_ALL empty, LC_MESSAGES unset and
  // LANG=de_AT, the answer is "de_AT".
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (std::optional<std::string> value = base::GetEnvVar(variable); value && !value->empty())
      return *value;
  }
  return std::string();
}

// The machine names uname gives for the processor this was built for.
bool IsBuildMachine(std::string_view machine) {
#if defined(__x86_64__)
  return machine == "x86_64";
#elif defined(__aarch64__)
  return machine == "aarch64" || machine == "arm64";
#elif defined(__i386__)
  return machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86";
#else
  (void)machine;
  return true;
#endif
}

}  // namespace

std::string LocaleNameToLanguageTag(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::string();
  std::string tag(name);
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

std::vector<std::string> GetPreferredLanguages() {
  std::vector<std::string> languages;
  const std::string locale = LocaleNameToLanguageTag(UserLocaleName());
  // The C locale makes programs ignore LANGUAGE, as gettext does.
  if (!locale.empty()) {
    if (std::optional<std::string> list = base::GetEnvVar("LANGUAGE")) {
      for (const std::string& item :
           base::SplitString(*list, ":", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY)) {
        std::string tag = LocaleNameToLanguageTag(item);
        if (!tag.empty()) languages.push_back(std::move(tag));
      }
    }
  }
  // Also the way out when LANGUAGE is set but holds nothing usable, as "C:" does; the list
  // returned is never empty.
  if (languages.empty())
    languages.push_back(locale.empty() ? std::string(kDefaultLanguageTag) : locale);
  return languages;
}

std::string GetUserLocaleTerritory() { return GetLocaleTerritory(UserLocaleName()); }

std::string GetLocaleTerritory(std::string_view locale) {
  std::string tag = LocaleNameToLanguageTag(locale);
  // "de_at.UTF-8" has become "de-at" here and gives "AT"; "de" has no hyphen and gives an empty
  // string.
  size_t dash = tag.find('-');
  if (dash == std::string::npos) return std::string();
  return base::ToUpperASCII(std::string_view(tag).substr(dash + 1));
}

bool IsRunningUnderBinaryTranslation() {
  struct utsname names;
  if (uname(&names) != 0) return false;
  return !IsBuildMachine(names.machine);
}

}  // namespace platform::content
