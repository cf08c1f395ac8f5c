#include "browser/page/context_menu_spelling.h"

namespace brivanel {

void FillSpellingSuggestions(platform::content::WebContents*, platform::content::ContextMenuParams&) {}

}  // namespace brivanel
