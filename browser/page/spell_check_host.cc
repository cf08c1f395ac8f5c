#include "browser/page/spell_check_host.h"

#include "platform/base/strings.h"
#include "platform/content/render_process_host.h"
#include "platform/content/web_contents.h"
#include "platform/spellcheck/spellcheck_service.h"

namespace brivanel {

namespace content = platform::content;
namespace spellcheck = platform::spellcheck;

SessionSpellCheckHost* SessionSpellCheckHost::Get() {
  static SessionSpellCheckHost host;
  return &host;
}

spellcheck::SpellcheckService* SpellcheckServiceOf(content::WebContents* contents) {
  return contents ? spellcheck::GetSpellcheckService(contents->GetBrowserContext()) : nullptr;
}

namespace {
spellcheck::SpellcheckService* ServiceOfFrame(content::RenderFrameHost* frame) {
  return frame ? SpellcheckServiceOf(frame->GetWebContents()) : nullptr;
}
}  // namespace

bool SessionSpellCheckHost::IsMisspelled(content::RenderFrameHost* frame,
                                         const std::u16string& word,
                                         std::vector<std::u16string>* suggestions) {
  spellcheck::SpellcheckService* service = ServiceOfFrame(frame);
  const std::string utf8 = platform::base::UTF16ToUTF8(word);
  if (!service || !service->IsMisspelled(utf8)) return false;
  if (suggestions) {
    for (const std::string& suggestion : service->GetSuggestions(utf8))
      suggestions->push_back(platform::base::UTF8ToUTF16(suggestion));
  }
  return true;
}

std::vector<content::SpellingMark> SessionSpellCheckHost::CheckText(content::RenderFrameHost* frame,
                                                                    const std::u16string& text) {
  std::vector<content::SpellingMark> marks;
  spellcheck::SpellcheckService* service = ServiceOfFrame(frame);
  if (!service) return marks;
  for (const spellcheck::SpellcheckService::Misspelling& found : service->FindMisspellings(text)) {
    marks.push_back({static_cast<int32_t>(found.start), static_cast<int32_t>(found.length)});
  }
  return marks;
}

}  // namespace brivanel
