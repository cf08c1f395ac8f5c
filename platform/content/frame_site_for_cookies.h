// The site a frame's loads and its document's script are first-party for,
// from the frame tree: the main frame's URL while every frame between the
// main frame and the one in question is of that site, else none (then
// every cookie access of the frame is cross-site). UI thread.
#pragma once

#include "platform/base/url.h"
#include "platform/net/resource_request.h"

namespace platform::content {

class FrameTreeNode;

// `own_url` is the URL of the document in `node` (committed, or about to
// commit) and counts as one of the frames; null when `node` itself does not
// count: for its own navigation the service compares the request's URL with
// the site. Frames whose document has no origin of its own (about:blank,
// an empty first document) take their parent's and are passed over.
net::SiteForCookies SiteForCookiesOf(const FrameTreeNode* node, const base::Url* own_url);

// Whether `url` is of `site`: false for no site at all.
bool IsFirstPartyForCookies(const net::SiteForCookies& site, const base::Url& url);

}  // namespace platform::content
