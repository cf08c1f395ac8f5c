// A frame's spell-check provider: the text-check client of a frame whose
// page has spell checking on. It sends each edited field's text to the
// session's spell checker in the browser and finishes the text's
// completion with the misspelled words' places. It goes with its frame.
// Renderer main thread.
#pragma once

#include <memory>

#include "platform/base/weak_ptr.h"
#include "platform/content/renderer/render_frame.h"
#include "platform/content/renderer/text_check_client.h"

namespace platform::content {

class SpellCheckProvider : public RenderFrameObserver, public TextCheckClient {
 public:
  // Becomes `frame`'s text-check client; owns itself.
  static void Create(RenderFrame* frame);

  // TextCheckClient: a text longer than the browser takes is cancelled.
  void RequestCheckingOfText(const std::u16string& text,
                             std::unique_ptr<TextCheckCompletion> completion) override;

  // RenderFrameObserver
  void OnDestruct() override;

 private:
  explicit SpellCheckProvider(RenderFrame* frame);
  ~SpellCheckProvider() override;

  base::WeakPtrFactory<SpellCheckProvider> weak_factory_{this};
};

}  // namespace platform::content
