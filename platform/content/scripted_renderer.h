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
#include <vector>

#include "platform/base/time.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/render_process_host.h"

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
  // After its load the document navigates its frame there.
  std::optional<std::string> navigate_to;
  std::optional<uint32_t> theme_color;
  std::vector<FaviconURL> favicons;
  Forgery forgery = Forgery::kNone;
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
  int launched() const { return launched_; }

 private:
  friend class ScriptedRenderer;
  std::map<std::string, DocumentScript> scripts_;
  std::map<std::string, std::string> bodies_;
  int launched_ = 0;
  int next_pid_ = 400000;
  base::WeakPtrFactory<ScriptedRendererFactory> weak_factory_{this};
};

}  // namespace platform::content
