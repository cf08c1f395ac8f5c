/*
 * Rebuilds a context menu's suggestion list from the page's spellcheck service, which is queried
 * in UTF-8 while the menu's params hold UTF-16.
 */
#include "browser/page/context_menu_spelling.h"

#include "browser/page/spell_check_host.h"
#include "platform/base/strings.h"
#include "platform/content/context_menu_params.h"
#include "platform/spellcheck/spellcheck_service.h"

namespace brivanel {

void FillSpellingSuggestions(platform::content::WebContents* contents,
                             platform::content::ContextMenuParams& params) {
  // Cleared before both early returns, so a missing word or service leaves an empty list, not
  // earlier suggestions.
  params.dictionary_suggestions.clear();
  if (params.misspelled_word.empty()) return;
  platform::spellcheck::SpellcheckService* service = SpellcheckServiceOf(contents);
  const std::string word = platform::base::UTF16ToUTF8(params.misspelled_word);
  if (!service) return;
  for (const std::string& suggestion : service->GetSuggestions(word))
    params.dictionary_suggestions.push_back(platform::base::UTF8ToUTF16(suggestion));
}

}  // namespace brivanel
