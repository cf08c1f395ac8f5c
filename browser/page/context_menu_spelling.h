// The spelling part of a page's context menu: the dictionary's
// suggestions for the misspelled word the menu was asked over.
#pragma once

#include "platform/content/context_menu_params.h"

namespace platform::content {
class WebContents;
}

namespace brivanel {

// Fills `params.dictionary_suggestions` for `params.misspelled_word` from
// the page's spell checker; nothing when there is no word or checker.
void FillSpellingSuggestions(platform::content::WebContents* contents,
                             platform::content::ContextMenuParams& params);

}  // namespace brivanel
