// The spelling part of a page's context menu: the session's suggestions
// for the misspelled word the renderer found under the pointer.
#pragma once

namespace platform::content {
class WebContents;
struct ContextMenuParams;
}  // namespace platform::content

namespace brivanel {

// Fills `params.dictionary_suggestions` with the suggestions of the page's
// session for `params.misspelled_word` (best first): none for no word, and
// none for a word the session does not count misspelled (checking off, no
// dictionary, a custom word; a page's own provider may still have marked
// it, so the word stays).
void FillSpellingSuggestions(platform::content::WebContents* contents,
                             platform::content::ContextMenuParams& params);

}  // namespace brivanel
