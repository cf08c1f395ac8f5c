// Inner pages: the link between a page and the subframe of another page
// that shows it.
#include <algorithm>
#include <vector>

#include "platform/content/render_process_host.h"

#include "platform/content/web_contents.h"

namespace platform::content {

bool WebContents::AttachInnerWebContents(WebContents* inner, RenderFrameHost* outer_frame) {
  if (!inner || !outer_frame) return false;
  FrameTreeNode* node = outer_frame->frame_tree_node();
  // A frame of this page's own tree, current and not the main frame.
  if (!node || node->IsMainFrame() || frame_tree_.FindByID(node->frame_tree_node_id()) != node ||
      node->current_frame_host() != outer_frame) {
    return false;
  }
  // `inner` may be neither this page nor any page this one is shown in.
  for (WebContents* page = this; page; page = page->GetOuterWebContents()) {
    if (page == inner) return false;
  }
  const int node_id = node->frame_tree_node_id();
  for (WebContents* shown : GetInnerWebContents()) {
    if (shown->outer_node_id_ == node_id) return shown == inner;
  }
  if (WebContents* old = inner->GetOuterWebContents()) {
    std::erase_if(old->inner_, [inner](const auto& weak) { return !weak || weak.get() == inner; });
  }
  inner->outer_ = GetWeakPtr();
  inner->outer_node_id_ = node_id;
  inner->view_origin_in_outer_ = ui::Point();
  inner_.push_back(inner->GetWeakPtr());
  return true;
}

WebContents* WebContents::GetOutermostWebContents() {
  WebContents* page = this;
  while (WebContents* outer = page->GetOuterWebContents()) page = outer;
  return page;
}

std::vector<WebContents*> WebContents::GetInnerWebContents() const {
  std::vector<WebContents*> pages;
  for (const auto& weak : inner_) {
    // Only pages still shown here: one that moved on keeps no place.
    if (weak && weak->outer_.get() == this) pages.push_back(weak.get());
  }
  return pages;
}

bool WebContents::RemoveFrameTreeNode(FrameTreeNode* node) {
  if (!node || node->IsMainFrame() || frame_tree_.FindByID(node->frame_tree_node_id()) != node)
    return false;
  // The renderer keeps its frames (their element is the page's); what it
  // still sends about them is dropped.
  std::vector<FrameTreeNode*> pending = {node};
  while (!pending.empty()) {
    FrameTreeNode* next = pending.back();
    pending.pop_back();
    if (RenderFrameHost* frame = next->current_frame_host())
      frame->GetProcess()->RetireRoute(frame->GetRoutingID());
    for (size_t i = 0; i < next->child_count(); ++i) pending.push_back(next->child_at(i));
  }
  RemoveSubtree(node);
  return true;
}

void WebContents::ClearOuter() {
  outer_ = {};
  outer_node_id_ = kNoFrameTreeNodeId;
  view_origin_in_outer_ = ui::Point();
}

void WebContents::ForgetInnersShownBy(int frame_tree_node_id) {
  for (const auto& weak : inner_) {
    if (weak && weak->outer_.get() == this && weak->outer_node_id_ == frame_tree_node_id)
      weak->ClearOuter();
  }
  std::erase_if(inner_, [this](const auto& weak) { return !weak || weak->outer_.get() != this; });
}

}  // namespace platform::content
