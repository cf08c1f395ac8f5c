/*
 * Links a frame's edited text to the browser's checker: the constructor installs the provider as
 * the frame's text-check client, and each request either ends at once or travels out through the
 * frame with its completion bound into the reply callback. The provider lives until OnDestruct
 * deletes it.
 */
#include "platform/content/renderer/spell_check_provider.h"

#include <utility>
#include <vector>

#include "platform/content/renderer/web_local_frame.h"

namespace platform::content {

void SpellCheckProvider::Create(RenderFrame* frame) { new SpellCheckProvider(frame); }

SpellCheckProvider::SpellCheckProvider(RenderFrame* frame) : RenderFrameObserver(frame) {
  frame->GetWebFrame()->SetTextCheckClient(this);
}

SpellCheckProvider::~SpellCheckProvider() = default;

void SpellCheckProvider::OnDestruct() {
  if (RenderFrame* frame = render_frame()) {
    WebLocalFrame* web_frame = frame->GetWebFrame();
    // Another client may have taken the frame since, and clearing it blindly would unhook that
    // one.
    if (web_frame->GetTextCheckClient() == this) web_frame->SetTextCheckClient(nullptr);
  }
  delete this;
}

void SpellCheckProvider::RequestCheckingOfText(const std::u16string& text,
                                               std::unique_ptr<TextCheckCompletion> completion) {
  RenderFrame* frame = render_frame();
  // Both early exits answer the completion before returning, so the caller may be called back
  // inside its own request.
  if (!frame || text.size() > kMaxSpellCheckTextLength) {
    completion->DidCancelCheckingText();
    return;
  }
  if (text.empty()) {
    completion->DidFinishCheckingText({});
    return;
  }
  // A completion whose answer never comes (the browser went) is dropped
  // unanswered with the callback.
  frame->SendTextCheck(
      text, base::BindOnce(
                [](base::WeakPtr<SpellCheckProvider> self,
                   std::unique_ptr<TextCheckCompletion> completion,
                   std::vector<std::pair<int32_t, int32_t>> marks) {
                  // A reply that outlives the provider finishes nothing; the completion is
                  // destroyed with the callback.
                  if (!self) return;
                  std::vector<TextCheckResult> results;
                  for (const auto& [start, length] : marks) results.push_back({start, length});
                  completion->DidFinishCheckingText(results);
                },
                weak_factory_.GetWeakPtr(), std::move(completion)));
}

}  // namespace platform::content
