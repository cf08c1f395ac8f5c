// Find in the page and the browser's spell checker as the renderers reach
// them: the requests a page's main frame is sent, the one final reply each
// gets (checked against what was sent), and the frames' spelling questions.
#include <utility>

#include "platform/content/content_client.h"
#include "platform/content/render_process_host.h"
#include "platform/content/spell_check_host.h"
#include "platform/content/web_contents.h"

namespace platform::content {

// Sends find, stop-finding and replace-misspelling requests to the main frame's renderer and
// handles what renderers send back. Find records in pending_finds_ which routing id a request id
// went to, and OnFindReply accepts a reply only when both match; RenderProcessHost::FindReply
// shuts the process down on a mismatch. Spelling runs the other way: a renderer's question goes to
// the client's SpellCheckHost, and the callback carries the answer.
void WebContents::Find(int32_t request_id, const std::u16string& text, const FindOptions& options,
                       bool) {
  // The renderer would refuse these; they never leave the browser.
  if (request_id <= 0 || text.empty()) return;
  RenderFrameHost* main = GetPrimaryMainFrame();
  Renderer* renderer = LiveRenderer(main);
  if (!renderer) return;
  // Recorded only once a live renderer is found and before the request goes out, so a reply always
  // has an entry to match. A reused id overwrites its earlier entry.
  pending_finds_[request_id] = main->GetRoutingID();
  renderer->Find(main->GetRoutingID(), request_id, text, options.forward, options.match_case,
                 options.new_session);
}

// Leaves pending_finds_ alone, so a reply already on its way when the search stops still matches
// its entry and does not count as a bad message.
void WebContents::StopFinding(StopFindAction action) {
  RenderFrameHost* main = GetPrimaryMainFrame();
  if (Renderer* renderer = LiveRenderer(main))
    renderer->StopFinding(main->GetRoutingID(), static_cast<int32_t>(action));
}

void WebContents::ReplaceMisspelling(const std::u16string& text) {
  RenderFrameHost* main = GetPrimaryMainFrame();
  if (Renderer* renderer = LiveRenderer(main))
    renderer->ReplaceMisspelling(main->GetRoutingID(), text);
}

bool WebContents::OnFindReply(RenderFrameHost* frame, int32_t request_id,
                              int32_t number_of_matches, int32_t active_match_ordinal,
                              bool final_update) {
  auto it = pending_finds_.find(request_id);
  // If request 5 went to routing id 12, a reply for 5 from frame 13 fails here, as does one for an
  // id never sent.
  if (it == pending_finds_.end() || it->second != frame->GetRoutingID()) return false;
  // Interim updates keep the entry; the final one removes it, so a further reply for the same id
  // returns false.
  if (final_update) pending_finds_.erase(it);
  // The result says whether the reply was legitimate, not whether it was delivered: with no
  // delegate it is dropped and still returns true.
  if (delegate_) {
    delegate_->FindReply(this, request_id, number_of_matches, ui::Rect(), active_match_ordinal,
                         final_update);
  }
  return true;
}

void RenderProcessHost::FindReply(int32_t routing_id, int32_t request_id,
                                  int32_t number_of_matches, int32_t active_match_ordinal,
                                  bool final_update) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return;
  if (!frame->GetWebContents()->OnFindReply(frame, request_id, number_of_matches,
                                            active_match_ordinal, final_update))
    ShutdownForBadMessage(BadMessageReason::kFindReply);
}

void RenderProcessHost::CheckSpelling(int32_t routing_id, std::u16string word,
                                      CheckSpellingCallback callback) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return;
  ContentBrowserClient* client = GetContentBrowserClient();
  SpellCheckHost* host = client ? client->GetSpellCheckHost() : nullptr;
  std::vector<std::u16string> suggestions;
  // With no client, no host or an empty word, the host is not asked and the word counts as
  // correctly spelled.
  const bool misspelled = host && !word.empty() && host->IsMisspelled(frame, word, &suggestions);
  // The host may have filled the list even though it found the word correct; the renderer gets
  // suggestions only with a misspelling.
  if (!misspelled) suggestions.clear();
  std::move(callback).Run(misspelled, std::move(suggestions));
}

void RenderProcessHost::RequestTextCheck(int32_t routing_id, std::u16string text,
                                         RequestTextCheckCallback callback) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return;
  ContentBrowserClient* client = GetContentBrowserClient();
  SpellCheckHost* host = client ? client->GetSpellCheckHost() : nullptr;
  std::vector<SpellingMarkItem> marks;
  if (host) {
    // For a text of 10 UTF-16 units, start 8 with length 2 ends at 10 and is kept, while length 3
    // ends at 11 and is skipped. The sign checks must come before the casts, since a negative
    // value would turn into a huge size_t.
    for (const SpellingMark& mark : host->CheckText(frame, text)) {
      // Only places inside the text the renderer sent.
      if (mark.start < 0 || mark.length <= 0 ||
          static_cast<size_t>(mark.start) + static_cast<size_t>(mark.length) > text.size())
        continue;
      marks.push_back({mark.start, mark.length});
    }
  }
  std::move(callback).Run(std::move(marks));
}

}  // namespace platform::content
