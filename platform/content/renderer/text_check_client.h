// Spell checking of an edited field's text. A frame's text-check client
// (WebLocalFrame::SetTextCheckClient) is given each text with a completion,
// which it finishes with the misspelled words' places or cancels, once:
// the frame's spell-check provider asks the browser; a page's script
// provider may take the frame instead. Renderer main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::content {

// One misspelled word: its offset and length in the text, UTF-16 units.
struct TextCheckResult {
  int32_t start = 0;
  int32_t length = 0;
};

class TextCheckCompletion {
 public:
  virtual ~TextCheckCompletion() = default;
  // The text's misspelled words, in text order (none: the text is clean).
  virtual void DidFinishCheckingText(const std::vector<TextCheckResult>& results) = 0;
  // Nothing was checked; the field keeps the marks it had.
  virtual void DidCancelCheckingText() = 0;
};

class TextCheckClient {
 public:
  virtual ~TextCheckClient() = default;
  virtual void RequestCheckingOfText(const std::u16string& text,
                                     std::unique_ptr<TextCheckCompletion> completion) = 0;
};

}  // namespace platform::content
