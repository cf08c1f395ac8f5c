// Find in the page and the spelling of edited fields, as a frame serves
// them: a find runs over the frame's document and the documents of its
// subframes in this renderer, and the browser hears one final reply; an
// edited field's text goes to the frame's text-check client, whose answer
// becomes the field's spelling marks.
#include <utility>

#include "platform/content/renderer/render_frame.h"
#include "platform/content/renderer/text_check_client.h"
#include "platform/content/renderer/web_local_frame.h"

namespace platform::content {

void RenderFrame::CollectLocalFrames(std::vector<RenderFrame*>* out) {
  out->push_back(this);
  for (WebLocalFrame* child : web_frame_->Children()) {
    if (RenderFrame* frame = child->render_frame()) frame->CollectLocalFrames(out);
  }
}

void RenderFrame::Find(int32_t request_id, const std::u16string& text, bool forward,
                       bool match_case, bool new_session) {
  std::vector<RenderFrame*> frames;
  CollectLocalFrames(&frames);
  // Each document counts its own matches; a weak pointer each, since a
  // document's search runs no page script but a frame may still go.
  std::vector<std::pair<base::WeakPtr<RenderFrame>, int32_t>> counts;
  int64_t total = 0;
  for (RenderFrame* frame : frames) {
    const int32_t count =
        frame->engine_ ? std::max<int32_t>(0, frame->engine_->FindMatches(text, match_case)) : 0;
    counts.emplace_back(frame->GetWeakPtr(), count);
    total += count;
  }
  // The reply's numbers are 32-bit; a page with more matches reports the
  // most it can.
  if (total > INT32_MAX) total = INT32_MAX;
  const bool continues = !new_session && find_ && find_->text == text &&
                         find_->match_case == match_case && find_->active >= 0;
  int32_t active = -1;
  if (total > 0) {
    const int64_t n = total;
    if (!continues) {
      active = forward ? 0 : static_cast<int32_t>(n - 1);
    } else {
      const int64_t step = forward ? 1 : -1;
      active = static_cast<int32_t>(((find_->active + step) % n + n) % n);
    }
  }
  find_ = FindSession{text, match_case, active};
  int64_t base_index = 0;
  for (auto& [frame, count] : counts) {
    const bool here = active >= base_index && active < base_index + count;
    if (frame && frame->engine_)
      frame->engine_->SelectFindMatch(here ? static_cast<int32_t>(active - base_index) : -1);
    base_index += count;
  }
  const int32_t matches = static_cast<int32_t>(total);
  const int32_t ordinal = active >= 0 ? active + 1 : 0;
  Send(base::BindOnce(
      [](int32_t id, int32_t request, int32_t matches, int32_t ordinal, RendererHost* host) {
        host->FindReply(id, request, matches, ordinal, true);
      },
      routing_id_, request_id, matches, ordinal));
}

void RenderFrame::StopFinding(int32_t action) {
  std::vector<RenderFrame*> frames;
  CollectLocalFrames(&frames);
  std::vector<base::WeakPtr<RenderFrame>> kept;
  for (RenderFrame* frame : frames) kept.push_back(frame->GetWeakPtr());
  find_.reset();
  // Activating clicks a link, whose page script may do anything: each
  // frame is looked at again when its turn comes.
  for (const base::WeakPtr<RenderFrame>& frame : kept) {
    if (frame && frame->engine_) frame->engine_->StopFinding(action);
  }
}

void RenderFrame::ReplaceMisspelling(const std::u16string& text) {
  std::vector<RenderFrame*> frames;
  CollectLocalFrames(&frames);
  std::vector<base::WeakPtr<RenderFrame>> kept;
  for (RenderFrame* frame : frames) kept.push_back(frame->GetWeakPtr());
  // The frame whose focused field has a mark at its caret replaces it;
  // the others have none there.
  for (const base::WeakPtr<RenderFrame>& frame : kept) {
    if (frame && frame->engine_) frame->engine_->ReplaceMisspelling(text);
  }
}

namespace {

// Hands a client's answer to the field's document, if it is still the
// frame's.
class FieldTextCheck : public TextCheckCompletion {
 public:
  FieldTextCheck(base::WeakPtr<RenderFrame> frame, DocumentEngine* engine, int32_t field,
                 std::u16string text)
      : frame_(std::move(frame)), engine_(engine), field_(field), text_(std::move(text)) {}

  void DidFinishCheckingText(const std::vector<TextCheckResult>& results) override {
    if (!frame_ || frame_->document_engine() != engine_) return;
    std::vector<std::pair<int32_t, int32_t>> marks;
    for (const TextCheckResult& result : results) {
      // Only places inside the text.
      if (result.start < 0 || result.length <= 0 ||
          static_cast<size_t>(result.start) + static_cast<size_t>(result.length) > text_.size())
        continue;
      marks.emplace_back(result.start, result.length);
    }
    engine_->SetSpellingMarks(field_, text_, marks);
  }
  void DidCancelCheckingText() override {}

 private:
  base::WeakPtr<RenderFrame> frame_;
  DocumentEngine* engine_;
  int32_t field_;
  std::u16string text_;
};

}  // namespace

void RenderFrame::RequestTextCheck(int32_t field, const std::u16string& text) {
  TextCheckClient* client = web_frame_->GetTextCheckClient();
  if (!client || !engine_) return;
  client->RequestCheckingOfText(
      text, std::make_unique<FieldTextCheck>(GetWeakPtr(), engine_.get(), field, text));
}

void RenderFrame::SendTextCheck(
    const std::u16string& text,
    base::OnceCallback<void(std::vector<std::pair<int32_t, int32_t>>)> done) {
  Send(base::BindOnce(
      [](int32_t id, std::u16string text,
         base::OnceCallback<void(std::vector<std::pair<int32_t, int32_t>>)> done,
         RendererHost* host) {
        host->RequestTextCheck(
            id, std::move(text),
            base::BindOnce(
                [](base::OnceCallback<void(std::vector<std::pair<int32_t, int32_t>>)> done,
                   std::vector<SpellingMarkItem> marks) {
                  std::vector<std::pair<int32_t, int32_t>> out;
                  for (const SpellingMarkItem& mark : marks) out.emplace_back(mark.start, mark.length);
                  std::move(done).Run(std::move(out));
                },
                std::move(done)));
      },
      routing_id_, text, std::move(done)));
}

bool RenderFrame::CheckSpelling(const std::u16string& word, bool* misspelled,
                                std::vector<std::u16string>* suggestions) {
  *misspelled = false;
  suggestions->clear();
  // The browser would refuse a longer word (and end this renderer).
  RendererHost* browser = host();
  if (!browser || word.empty() || word.size() > kMaxSpellingWordLength) return false;
  if (!browser->CheckSpelling(routing_id_, word, misspelled, suggestions)) {
    *misspelled = false;
    suggestions->clear();
    return false;
  }
  return true;
}

// ---- Autofill suggestions ------------------------------------------------

void RenderFrame::ShowAutofillPopup(int32_t field, double x, double y, double width,
                                    double height, std::vector<std::u16string> values,
                                    std::vector<std::u16string> labels, bool rtl) {
  Send(base::BindOnce(
      [](int32_t id, int32_t field, double x, double y, double w, double h,
         std::vector<std::u16string> values, std::vector<std::u16string> labels, bool rtl,
         RendererHost* host) {
        host->ShowAutofillPopup(id, field, x, y, w, h, std::move(values), std::move(labels), rtl);
      },
      routing_id_, field, x, y, width, height, std::move(values), std::move(labels), rtl));
}

void RenderFrame::HideAutofillPopup() {
  Send(base::BindOnce([](int32_t id, RendererHost* host) { host->HideAutofillPopup(id); },
                      routing_id_));
}

void RenderFrame::AcceptAutofillSuggestion(int32_t field, const std::u16string& value) {
  if (engine_) engine_->AcceptAutofillSuggestion(field, value);
}

}  // namespace platform::content
