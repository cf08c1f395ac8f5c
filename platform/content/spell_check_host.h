// The browser's spell checker as a page's renderer reaches it: one word
// (the frame's word check and suggestions) or an edited field's text. The
// embedder serves it (ContentBrowserClient::GetSpellCheckHost), from the
// spell checker of the frame's page's session. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::content {

class RenderFrameHost;

// A misspelled word's place in a checked text (UTF-16 offsets).
struct SpellingMark {
  int32_t start = 0;
  int32_t length = 0;
  bool operator==(const SpellingMark&) const = default;
};

class SpellCheckHost {
 public:
  virtual ~SpellCheckHost() = default;
  // True only when a loaded dictionary checked `word` and knows it not; a
  // word nothing could check is not misspelled. `suggestions` (optional)
  // gets the dictionaries' suggestions for a misspelled word, best first.
  virtual bool IsMisspelled(RenderFrameHost* frame, const std::u16string& word,
                            std::vector<std::u16string>* suggestions) = 0;
  // The misspelled words of `text`, in text order.
  virtual std::vector<SpellingMark> CheckText(RenderFrameHost* frame,
                                              const std::u16string& text) = 0;
};

}  // namespace platform::content
