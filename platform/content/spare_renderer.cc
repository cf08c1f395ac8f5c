#include "platform/content/spare_renderer.h"

#include <signal.h>

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/task_runner.h"
#include "platform/content/browser_context.h"
#include "platform/content/child_process_host.h"
#include "platform/content/content_client.h"
#include "platform/content/names.h"
#include "platform/content/web_contents.h"

namespace platform::content {
namespace {

// Spares that may end idle in a row before no more are started.
constexpr int kMaxIdleExits = 3;

}  // namespace

SpareRenderer& SpareRenderer::Get() {
  static SpareRenderer* spare = new SpareRenderer();
  return *spare;
}

bool SpareRenderer::IsEnabled() {
  return !base::CommandLine::ForCurrentProcess()->HasSwitch(kNoSpareRendererSwitch);
}

base::CommandLine SpareRenderer::MatchSwitchesFor(WebContents* page) {
  base::CommandLine switches(base::CommandLine::NO_PROGRAM);
  if (ContentBrowserClient* client = GetContentBrowserClient())
    client->AppendRendererSwitchesForPage(page, &switches);
  // What the launch copies from this process is part of what the renderer
  // was started for: a switch the application added since makes another.
  const std::span<const std::string_view> copied = ChildProcessHost::CopiedSwitches();
  base::CommandLine with_copied(base::CommandLine::NO_PROGRAM);
  with_copied.CopySwitchesFrom(*base::CommandLine::ForCurrentProcess(),
                               std::vector<std::string_view>(copied.begin(), copied.end()));
  for (const auto& [name, value] : switches.GetSwitches()) with_copied.AppendSwitchValue(name, value);
  return with_copied;
}

void SpareRenderer::Start(WebContents* page) {
  if (shut_down_ || !IsEnabled()) return;
  BrowserContext* context = page ? page->GetBrowserContext() : nullptr;
  if (context && context->is_being_destroyed()) return;
  base::CommandLine page_switches(base::CommandLine::NO_PROGRAM);
  if (ContentBrowserClient* client = GetContentBrowserClient())
    client->AppendRendererSwitchesForPage(page, &page_switches);
  idle_exits_ = 0;
  Launch(context, std::move(page_switches), MatchSwitchesFor(page));
}

void SpareRenderer::Launch(BrowserContext* context, base::CommandLine page_switches,
                           base::CommandLine match_switches) {
  Drop();
  auto host = std::make_shared<RenderProcessHost>(context, std::string());
  host->set_spare_switches(page_switches);
  host->AddObserver(this);
  host_ = std::move(host);
  page_switches_ = std::move(page_switches);
  match_switches_ = std::move(match_switches);
  ready_ = false;
  if (!host_->Init()) Drop();
}

std::shared_ptr<RenderProcessHost> SpareRenderer::TakeFor(WebContents* page,
                                                          const std::string& site) {
  if (!host_ || !page) return nullptr;
  if (!IsEnabled()) {
    Drop();
    return nullptr;
  }
  BrowserContext* context = page->GetBrowserContext();
  std::shared_ptr<RenderProcessHost> taken;
  if (ServesContext(context) && host_->IsInitializedAndNotDead() &&
      MatchSwitchesFor(page).GetSwitches() == match_switches_.GetSwitches()) {
    host_->RemoveObserver(this);
    taken = std::move(host_);
    taken->TakeForPage(context, site);
    AnswerIdleWaiters();
  }
  // Either way the next one is for a page like this one (the last page
  // that needed a renderer is the best guess for the next), once this
  // page's renderer is on its way.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](base::WeakPtr<SpareRenderer> self, base::WeakPtr<WebContents> page,
         base::CommandLine match_switches) {
        if (!self || !page || self->shut_down_) return;
        if (self->host_ && self->match_switches_.GetSwitches() == match_switches.GetSwitches() &&
            self->ServesContext(page->GetBrowserContext()))
          return;
        self->Start(page.get());
      },
      weak_factory_.GetWeakPtr(), page->GetWeakPtr(), MatchSwitchesFor(page)));
  return taken;
}

bool SpareRenderer::ServesContext(BrowserContext* context) const {
  if (!host_) return false;
  // One started before the default session existed is that session's.
  if (BrowserContext* own = host_->GetBrowserContext()) return own == context;
  ContentBrowserClient* client = GetContentBrowserClient();
  return client && client->IsDefaultBrowserContext(context);
}

void SpareRenderer::DropForContext(BrowserContext* context) {
  if (host_ && host_->GetBrowserContext() == context) Drop();
}

void SpareRenderer::Shutdown() {
  shut_down_ = true;
  Drop();
}

void SpareRenderer::Drop() {
  if (!host_) return;
  std::shared_ptr<RenderProcessHost> host = std::move(host_);
  host->RemoveObserver(this);
  // It has nothing to finish: ended at once, not when it notices its
  // channel closed.
  host->Kill(SIGKILL);
  AnswerIdleWaiters();
}

void SpareRenderer::WhenIdle(base::OnceCallback<void(int)> done) {
  if (!host_) {
    std::move(done).Run(0);
    return;
  }
  idle_waiters_.push_back(std::move(done));
  if (ready_) PingForIdleWaiters();
}

void SpareRenderer::PingForIdleWaiters() {
  if (ping_in_flight_ || !host_) return;
  ping_in_flight_ = true;
  host_->Ping(base::BindOnce(
      [](base::WeakPtr<SpareRenderer> self, base::WeakPtr<RenderProcessHost> host,
         bool answered) {
        // A spare dropped meanwhile has answered its waiters already.
        if (!self || !host || host.get() != self->host_.get()) return;
        self->ping_in_flight_ = false;
        std::vector<base::OnceCallback<void(int)>> waiters = std::move(self->idle_waiters_);
        self->idle_waiters_.clear();
        const int pid = answered ? host->GetProcessId() : 0;
        for (auto& done : waiters) std::move(done).Run(pid);
      },
      weak_factory_.GetWeakPtr(), host_->GetWeakPtr()));
}

void SpareRenderer::AnswerIdleWaiters() {
  // The spare they waited on is gone or taken: none of theirs is idle.
  ping_in_flight_ = false;
  std::vector<base::OnceCallback<void(int)>> waiters = std::move(idle_waiters_);
  idle_waiters_.clear();
  for (auto& done : waiters) std::move(done).Run(0);
}

void SpareRenderer::RenderProcessReady(RenderProcessHost* host) {
  if (host != host_.get()) return;
  ready_ = true;
  if (!idle_waiters_.empty()) PingForIdleWaiters();
}

void SpareRenderer::RenderProcessExited(RenderProcessHost* host, base::TerminationStatus,
                                        int) {
  if (host != host_.get()) return;
  // Not from inside the host's own notification.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      base::BindOnce(&SpareRenderer::ReplaceAfterExit, weak_factory_.GetWeakPtr()));
}

void SpareRenderer::ReplaceAfterExit() {
  if (!host_ || host_->IsInitializedAndNotDead()) return;
  const bool was_up = ready_;
  BrowserContext* context = host_->GetBrowserContext();
  Drop();
  // One that never came up would fail again the same way.
  if (shut_down_ || !was_up || ++idle_exits_ > kMaxIdleExits || !IsEnabled()) return;
  const int exits = idle_exits_;
  Launch(context, page_switches_, match_switches_);
  idle_exits_ = exits;
}

}  // namespace platform::content
