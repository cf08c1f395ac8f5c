// The spare renderer: one renderer process started before a page needs it,
// so that the next page's main frame finds its process already up. It is
// made for one session and for the switches a page's renderer is started
// with (its preferences', and those copied from this process's command
// line); a page takes it only when both are exactly the page's, and the
// host is then locked to the page's site. Whenever a page's main frame
// needs a renderer, the next spare is made for that page's session and
// preferences. It dies with its session (before
// the session's context goes) and at quit; one that ends while idle is
// replaced without any page hearing of it. UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/command_line.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/render_process_host.h"

namespace platform::content {

class BrowserContext;
class WebContents;

class SpareRenderer : private RenderProcessHostObserver {
 public:
  static SpareRenderer& Get();
  // False with the switch that turns spares off.
  static bool IsEnabled();

  // Starts a spare for `page`'s session and preferences, ending any other.
  // Null `page`: the default session (which need not exist yet) and the
  // default preferences, before the application has run.
  void Start(WebContents* page);
  // The spare, when it runs for `page`'s session with exactly the switches
  // a renderer for `page` gets now: locked to `site` and no longer the
  // spare. Null otherwise. Either way the next spare is for `page`'s
  // session and preferences (the one there is stays if it already is).
  std::shared_ptr<RenderProcessHost> TakeFor(WebContents* page, const std::string& site);
  // Ends the spare of `context` (about to be destroyed).
  void DropForContext(BrowserContext* context);
  // At quit: ends the spare, and none is made again.
  void Shutdown();

  // The spare's host; null when there is none.
  RenderProcessHost* host() const { return host_.get(); }
  // Runs `done` with the spare's pid once it is up and its main thread has
  // answered (what it does ahead is done), or with 0 when there is none or
  // it ended first.
  void WhenIdle(base::OnceCallback<void(int)> done);

 private:
  SpareRenderer() = default;
  ~SpareRenderer() override = default;

  // The switches a renderer for `page` would get now, the copied ones
  // included.
  static base::CommandLine MatchSwitchesFor(WebContents* page);
  // Whether the spare is for `context`'s session: started for it, or for
  // the default session before it existed when `context` is that one.
  bool ServesContext(BrowserContext* context) const;
  void Launch(BrowserContext* context, base::CommandLine page_switches,
              base::CommandLine match_switches);
  void Drop();
  void ReplaceAfterExit();
  // One round trip to the spare's main thread for those waiting on it.
  void PingForIdleWaiters();
  // Answers those waiting with 0: their spare is gone or taken.
  void AnswerIdleWaiters();

  // RenderProcessHostObserver:
  void RenderProcessReady(RenderProcessHost* host) override;
  void RenderProcessExited(RenderProcessHost* host, base::TerminationStatus status,
                           int exit_code) override;

  std::shared_ptr<RenderProcessHost> host_;
  // What the spare was started with: the page part (its launch takes it)
  // and the whole set a page must match.
  base::CommandLine page_switches_{base::CommandLine::NO_PROGRAM};
  base::CommandLine match_switches_{base::CommandLine::NO_PROGRAM};
  bool ready_ = false;
  std::vector<base::OnceCallback<void(int)>> idle_waiters_;
  bool ping_in_flight_ = false;
  bool shut_down_ = false;
  // Spares that ended idle one after the other: a renderer that cannot
  // stay up is not started over and over.
  int idle_exits_ = 0;
  base::WeakPtrFactory<SpareRenderer> weak_factory_{this};
};

}  // namespace platform::content
