// document.cookie from the browser's side. The renderer is not believed: a
// frame asks only for the cookies of its own committed origin (any other
// is a bad message, and the renderer dies for it), and what it reads or
// writes never includes HttpOnly cookies.
#include "platform/content/browser_context.h"
#include "platform/content/frame_site_for_cookies.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/content/url_origin.h"
#include "platform/net/cookies/cookie_util.h"

namespace platform::content {
namespace {

// about:blank and about:srcdoc documents, and a frame's empty first one,
// have their parent's origin.
bool TakesParentOrigin(const base::Url& url) { return !url.is_valid() || url.SchemeIs("about"); }

// ws(s) URLs are no documents'.
bool IsDocumentCookieUrl(const base::Url& url) {
  return !url.SchemeIs("ws") && !url.SchemeIs("wss") && net::cookie_util::IsCookieableScheme(url);
}

bool SameOrigin(const base::Url& a, const base::Url& b) {
  return a.is_valid() && b.is_valid() && a.scheme() == b.scheme() && a.host() == b.host() &&
         a.EffectiveIntPort() == b.EffectiveIntPort();
}

}  // namespace

net::SiteForCookies SiteForCookiesOf(const FrameTreeNode* node, const base::Url* own_url) {
  if (!node) return {base::Url(), true};
  const FrameTreeNode* top = node;
  while (top->parent()) top = top->parent();
  auto url_of = [&](const FrameTreeNode* frame) -> base::Url {
    if (frame == node && own_url) return *own_url;
    RenderFrameHost* host = frame->current_frame_host();
    return host ? host->GetLastCommittedURL() : base::Url();
  };
  const base::Url top_url = url_of(top);
  net::SiteForCookies site{top_url, false};
  for (const FrameTreeNode* frame = own_url ? node : node->parent(); frame && frame != top;
       frame = frame->parent()) {
    const base::Url url = url_of(frame);
    if (TakesParentOrigin(url)) continue;
    if (!net::cookie_util::IsSameSite(url, top_url)) return {base::Url(), true};
  }
  return site;
}

bool IsFirstPartyForCookies(const net::SiteForCookies& site, const base::Url& url) {
  return !site.is_null && net::cookie_util::IsSameSite(site.url, url);
}

RenderFrameHost* RenderProcessHost::FrameForCookieUrl(int32_t routing_id, const base::Url& url) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return nullptr;
  // An about:blank or about:srcdoc document asks as its creator's origin.
  const base::Url& own = InheritsCreatorOrigin(frame->GetLastCommittedURL())
                             ? frame->GetLastCommittedOriginURL()
                             : frame->GetLastCommittedURL();
  if (!SameOrigin(url, own)) {
    ShutdownForBadMessage(BadMessageReason::kCookieOrigin);
    return nullptr;
  }
  return frame;
}

void RenderProcessHost::GetCookies(int32_t routing_id, base::Url url,
                                   GetCookiesCallback callback) {
  RenderFrameHost* frame = FrameForCookieUrl(routing_id, url);
  if (!frame) return;
  // Cookies belong to the network's schemes and the application's standard
  // ones; a file: document, or one of a scheme without a host, has none.
  StoragePartition* partition = context_ ? context_->GetDefaultStoragePartition() : nullptr;
  if (!IsDocumentCookieUrl(url) || !partition) {
    std::move(callback).Run(std::string());
    return;
  }
  partition->GetCookiesForScript(url, SiteForCookiesOf(frame->frame_tree_node(), &url),
                                 std::move(callback));
}

void RenderProcessHost::SetCookie(int32_t routing_id, base::Url url, std::string line,
                                  SetCookieCallback callback) {
  RenderFrameHost* frame = FrameForCookieUrl(routing_id, url);
  if (!frame) return;
  StoragePartition* partition = context_ ? context_->GetDefaultStoragePartition() : nullptr;
  if (!IsDocumentCookieUrl(url) || !partition) {
    std::move(callback).Run(false);
    return;
  }
  partition->SetCookieFromScript(url, SiteForCookiesOf(frame->frame_tree_node(), &url), line,
                                 std::move(callback));
}

}  // namespace platform::content
