// document.cookie from the browser's side. The renderer is not believed: a
// frame asks only for the cookies of its own committed origin (any other
// is a bad message, and the renderer dies for it), and what it reads or
// writes never includes HttpOnly cookies.
#include "platform/content/browser_context.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"

namespace platform::content {
namespace {

bool SameOrigin(const base::Url& a, const base::Url& b) {
  return a.is_valid() && b.is_valid() && a.scheme() == b.scheme() && a.host() == b.host() &&
         a.EffectiveIntPort() == b.EffectiveIntPort();
}

}  // namespace

RenderFrameHost* RenderProcessHost::FrameForCookieUrl(int32_t routing_id, const base::Url& url) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return nullptr;
  if (!SameOrigin(url, frame->GetLastCommittedURL())) {
    ShutdownForBadMessage(BadMessageReason::kCookieOrigin);
    return nullptr;
  }
  return frame;
}

void RenderProcessHost::GetCookies(int32_t routing_id, base::Url url,
                                   GetCookiesCallback callback) {
  if (!FrameForCookieUrl(routing_id, url)) return;
  // Cookies belong to the network's schemes; a file: or app document has
  // none.
  StoragePartition* partition = context_ ? context_->GetDefaultStoragePartition() : nullptr;
  if (!url.SchemeIsHTTPOrHTTPS() || !partition) {
    std::move(callback).Run(std::string());
    return;
  }
  partition->GetCookiesForScript(url, std::move(callback));
}

void RenderProcessHost::SetCookie(int32_t routing_id, base::Url url, std::string line,
                                  SetCookieCallback callback) {
  if (!FrameForCookieUrl(routing_id, url)) return;
  StoragePartition* partition = context_ ? context_->GetDefaultStoragePartition() : nullptr;
  if (!url.SchemeIsHTTPOrHTTPS() || !partition) {
    std::move(callback).Run(false);
    return;
  }
  partition->SetCookieFromScript(url, line, std::move(callback));
}

}  // namespace platform::content
