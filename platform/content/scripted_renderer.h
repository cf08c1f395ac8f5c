// The renderer end of the frame pipes, in this process, for tests: each
// document does what its URL's script says (title, child frames, delays,
// no answer, a crash, a navigation of its own) instead of running a page
// engine. It keeps the real renderer's order: a document reports its
// title, creates its child frames and starts their navigations, then its
// DOMContentLoaded, all before it handles another message; a frame's load
// follows all its children's. UI thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/base/time.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/render_process_host.h"
#include "platform/content/web_contents_delegate_types.h"
#include "platform/ui/geometry.h"

namespace platform::content {

// A message the browser must not accept, sent in place of the document's
// parse.
enum class Forgery {
  kNone,
  kUnknownFrame,    // a title for a routing id the browser never made
  kUnaskedCommit,   // a commit of a navigation the browser did not send
  kDetachMain,      // the main frame says it was detached
  kUndecodable,     // a message the frame interface does not define
  kCloseHost,       // the renderer closes its host pipe and lives on
};

// A page-level request a document sends once it has loaded.
struct PageRequest {
  enum Kind {
    kDialog, kConfirmBeforeUnload, kOpen, kClose, kBounds, kRegions, kTargetUrl, kWebSocket,
    kAudible,
  };
  Kind kind = kDialog;
  JavaScriptDialogType dialog_type = JavaScriptDialogType::kAlert;
  std::u16string message;
  std::u16string default_text;
  // kOpen: the URL (resolved against the document's), name and features.
  std::string url;
  std::string frame_name;
  std::string features;
  // kOpen, kBounds: as sent (a Rect would clamp a negative size).
  int32_t x = 0, y = 0, width = 0, height = 0;
  std::vector<DraggableRegionItem> regions;
  // kWebSocket: the URL above and these subprotocols, as sent.
  std::vector<std::string> protocols;
  // kAudible: the state said, for the frame's routing id or this one.
  bool audible = false;
  std::optional<int32_t> routing_id;
};

// A renderer's answer to a dialog or window request, as it heard it.
struct PageAnswer {
  bool success = false;
  std::u16string input;
  int32_t routing_id = -1;
};

struct DocumentScript {
  std::optional<std::string> title;
  // Child frames by name and URL (resolved against the document's).
  std::vector<std::pair<std::string, std::string>> children;
  // Before the document reports load.
  base::TimeDelta load_delay;
  // The commit is never answered.
  bool no_answer = false;
  // The renderer dies with this signal when the document would commit.
  int crash_signal = 0;
  // After its load the document navigates its frame there, saying it sends
  // this referrer (empty: none), and posting this body when it has one.
  std::optional<std::string> navigate_to;
  std::string navigate_referrer;
  std::optional<std::string> navigate_body;
  std::optional<uint32_t> theme_color;
  std::vector<FaviconURL> favicons;
  // A main document says it has before-unload handlers, so a close asks it
  // first.
  bool before_unload_handler = false;
  Forgery forgery = Forgery::kNone;
  // What the document asks of the browser once loaded, in order.
  std::vector<PageRequest> requests;
};

class ScriptedRendererFactory {
 public:
  ScriptedRendererFactory();
  ~ScriptedRendererFactory();

  // Scripts by the document's URL text.
  void SetScript(std::string url, DocumentScript script) { scripts_[std::move(url)] = script; }
  // For RenderProcessHost::SetRendererBackendFactory.
  RendererBackendFactory GetFactory();
  // The bodies documents received, by URL.
  const std::map<std::string, std::string>& bodies() const { return bodies_; }
  // The referrer each document's commit gave, by URL.
  const std::map<std::string, std::string>& referrers() const { return referrers_; }
  int launched() const { return launched_; }
  // The reverse flag of each focus-from-edge request, in order.
  const std::vector<bool>& edge_focus() const { return edge_focus_; }
  // The answers the documents' requests got, in order.
  const std::vector<PageAnswer>& answers() const { return answers_; }
  // Scripts run in frames, in order; each is answered with `execute_reply`.
  const std::vector<std::u16string>& executed() const { return executed_; }
  void SetExecuteReply(std::string value_json) { execute_reply_ = std::move(value_json); }
  // Keys and before-unload dispatches wait unanswered until released.
  void SetHung(bool hung) { hung_ = hung; }
  // Answers what waits, handled false and proceed `proceed`.
  void ReleaseHeld();
  void SetBeforeUnloadProceed(bool proceed) { proceed_ = proceed; }
  // The last focus, visibility, full-screen and scheduler-throttling
  // states told, and the user activations.
  std::optional<bool> focused() const { return focused_; }
  std::optional<bool> visible() const { return visible_; }
  std::optional<bool> fullscreen() const { return fullscreen_; }
  std::optional<bool> scheduler_throttling() const { return scheduler_throttling_; }
  // The title-bar areas told, in order.
  const std::vector<ui::Rect>& titlebar_areas() const { return titlebar_areas_; }
  int activations() const { return activations_; }
  int closes() const { return closes_; }
  // Editing commands (kind, start, end, text) and mouse events (type,
  // button, click count, x, y) the frames were sent, in order; a cut or
  // copy answers `taken_text`. A right-button up or a context-menu event
  // answers `context_menu` when one is set.
  struct EditRequest {
    EditCommandKind kind;
    int32_t start, end;
    std::u16string text;
  };
  const std::vector<EditRequest>& edit_requests() const { return edit_requests_; }
  void SetTakenText(std::u16string text) { taken_text_ = std::move(text); }
  struct MouseRequest {
    int32_t type, button, click_count;
    double x, y;
  };
  const std::vector<MouseRequest>& mouse_requests() const { return mouse_requests_; }
  // The wheel events' phases and deltas (phase, x delta, y delta).
  const std::vector<std::tuple<int32_t, double, double>>& wheel_requests() const {
    return wheel_requests_;
  }
  struct ScriptedMenu {
    std::u16string misspelled_word;
    std::u16string selection_text;
    std::string link_url;
    bool is_editable = false;
    // A forging renderer: the menu answers every mouse event.
    bool on_every_event = false;
  };
  void SetContextMenu(std::optional<ScriptedMenu> menu) { context_menu_ = std::move(menu); }
  // The image a copy at a point answers with.
  void SetImageBytes(std::vector<uint8_t> bytes) { image_bytes_ = std::move(bytes); }
  // Find requests: each is answered with one final reply of
  // `find_matches` matches (ordinal 1 when there are any), for the
  // request's id plus `find_reply_offset` (non-zero: a forged reply).
  struct FindRequest {
    int32_t routing_id = 0;
    int32_t request_id = 0;
    std::u16string text;
    bool forward = false, match_case = false, new_session = false;
  };
  const std::vector<FindRequest>& finds() const { return finds_; }
  void SetFindMatches(int32_t matches) { find_matches_ = matches; }
  void SetFindReplyOffset(int32_t offset) { find_reply_offset_ = offset; }
  // The stop-finding actions and misspelling replacements told, in order.
  const std::vector<int32_t>& stop_find_actions() const { return stop_find_actions_; }
  const std::vector<std::u16string>& replaced_misspellings() const { return replaced_misspellings_; }
  // The renderer preferences told, in order.
  struct RendererPreferencesTold {
    std::string ip_handling_policy;
    uint32_t udp_min_port = 0;
    uint32_t udp_max_port = 0;
  };
  const std::vector<RendererPreferencesTold>& renderer_preferences() const {
    return renderer_preferences_;
  }

 private:
  friend class ScriptedRenderer;
  std::map<std::string, DocumentScript> scripts_;
  std::map<std::string, std::string> bodies_;
  std::map<std::string, std::string> referrers_;
  int launched_ = 0;
  std::vector<bool> edge_focus_;
  std::vector<PageAnswer> answers_;
  std::vector<std::u16string> executed_;
  std::string execute_reply_ = "null";
  bool hung_ = false;
  bool proceed_ = true;
  std::vector<base::OnceClosure> held_;
  std::optional<bool> focused_, visible_, fullscreen_, scheduler_throttling_;
  std::vector<ui::Rect> titlebar_areas_;
  int activations_ = 0;
  int closes_ = 0;
  std::vector<EditRequest> edit_requests_;
  std::u16string taken_text_;
  std::vector<MouseRequest> mouse_requests_;
  std::vector<std::tuple<int32_t, double, double>> wheel_requests_;
  std::optional<ScriptedMenu> context_menu_;
  std::vector<uint8_t> image_bytes_;
  std::vector<FindRequest> finds_;
  int32_t find_matches_ = 0;
  int32_t find_reply_offset_ = 0;
  std::vector<int32_t> stop_find_actions_;
  std::vector<std::u16string> replaced_misspellings_;
  std::vector<RendererPreferencesTold> renderer_preferences_;
  int next_pid_ = 400000;
  base::WeakPtrFactory<ScriptedRendererFactory> weak_factory_{this};
};

}  // namespace platform::content
