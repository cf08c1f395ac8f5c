// The spell checker a page's renderer reaches: the Hunspell dictionaries
// of the page's session (its spell-check languages, while checking is on)
// and the session's own words. Without a session, a service or a loaded
// dictionary nothing is misspelled. UI thread.
#pragma once

#include "platform/content/spell_check_host.h"

namespace platform::content {
class WebContents;
}
namespace platform::spellcheck {
class SpellcheckService;
}

namespace brivanel {

class SessionSpellCheckHost : public platform::content::SpellCheckHost {
 public:
  // The one instance the browser client hands out.
  static SessionSpellCheckHost* Get();

  bool IsMisspelled(platform::content::RenderFrameHost* frame, const std::u16string& word,
                    std::vector<std::u16string>* suggestions) override;
  std::vector<platform::content::SpellingMark> CheckText(platform::content::RenderFrameHost* frame,
                                                         const std::u16string& text) override;
};

// The spell checker of `contents`' session, or null.
platform::spellcheck::SpellcheckService* SpellcheckServiceOf(platform::content::WebContents* contents);

}  // namespace brivanel
