/*
 * Keeps two process-wide tables, one from node id to frame tree node and one from process id and
 * routing id to render frame host, and builds the tree on top of them. Nodes and frame hosts enter
 * their table in their constructor and leave it in their destructor, so a lookup by id gives a
 * live object or null. Holding ids and looking them up again is therefore how to survive a frame's
 * end. The rest walks the tree in pre-order, hands key presses to registered callbacks and passes
 * interface pipes to their binders.
 */
#include "platform/content/frame_tree.h"

#include <utility>

#include "platform/content/navigation_handle.h"
#include "platform/content/render_process_host.h"
#include "platform/content/web_contents.h"
#include "platform/content/widget_view.h"

namespace platform::content {

Renderer* LiveRenderer(RenderFrameHost* frame) {
  if (!frame || !frame->IsRenderFrameLive()) return nullptr;
  return frame->GetProcess()->GetRenderer();
}
namespace {

// One counter for every page's nodes: an id names one node for good.
int g_next_node_id = 1;

std::map<int, FrameTreeNode*>& Nodes() {
  static std::map<int, FrameTreeNode*> nodes;
  return nodes;
}
std::map<std::pair<int, int>, RenderFrameHost*>& Frames() {
  static std::map<std::pair<int, int>, RenderFrameHost*> frames;
  return frames;
}

}  // namespace

NavigationHandle::NavigationHandle(int64_t id, WebContents* web_contents, int frame_tree_node_id,
                                   bool is_main_frame, base::Url url)
    : id_(id),
      web_contents_(web_contents),
      frame_tree_node_id_(frame_tree_node_id),
      is_main_frame_(is_main_frame),
      url_(std::move(url)) {}
NavigationHandle::~NavigationHandle() = default;

RenderWidgetHost::~RenderWidgetHost() {
  // The pointer is cleared before Destroy runs, so anything that asks this widget for its view
  // meanwhile gets null.
  if (WidgetView* view = std::exchange(widget_view_, nullptr)) view->Destroy();
}

int RenderWidgetHost::AddKeyPressEventCallback(KeyPressEventCallback callback) {
  // Ids start at 1 and are not reused within a widget; callbacks run in the order they were added.
  const int id = next_key_press_callback_++;
  key_press_callbacks_.emplace_back(id, std::move(callback));
  return id;
}

void RenderWidgetHost::RemoveKeyPressEventCallback(int id) {
  for (auto it = key_press_callbacks_.begin(); it != key_press_callbacks_.end(); ++it) {
    if (it->first == id) {
      // Erasing invalidates the iterator, so the loop must end here.
      key_press_callbacks_.erase(it);
      return;
    }
  }
}

bool RenderWidgetHost::HandleKeyPressByCallbacks(const ui::NativeKeyboardEvent& event) {
  if (event.type() != ui::InputEvent::kRawKeyDown && event.type() != ui::InputEvent::kKeyDown)
    return false;
  // The ids are copied first because a callback may change the list. With callbacks 1, 2 and 3, if
  // 1 removes 2, the lookup for 2 finds nothing and 3 runs next. One added meanwhile first sees
  // the next key.
  std::vector<int> ids;
  for (const auto& [id, callback] : key_press_callbacks_) ids.push_back(id);
  for (int id : ids) {
    // Run from a copy, so a callback that removes itself does not destroy what is executing.
    KeyPressEventCallback callback;
    for (const auto& [have, found] : key_press_callbacks_)
      if (have == id) callback = found;
    if (callback && callback.Run(event)) return true;
  }
  return false;
}

void RenderWidgetHost::OnDocumentChanged() {
  if (widget_view_) widget_view_->OnDocumentChanged();
}

RenderFrameHost::RenderFrameHost(FrameTreeNode* node, RenderProcessHost* process,
                                 RenderViewHost* view)
    : node_(node),
      process_(process),
      view_(view),
      routing_id_(process->AllocateRoutingId()),
      token_(base::UnguessableToken::Create()) {
  if (node->IsMainFrame()) widget_ = std::make_unique<RenderWidgetHost>(this);
  process_->AddRoute(routing_id_, this);
  Frames()[{process_->GetID(), routing_id_}] = this;
}

RenderFrameHost::~RenderFrameHost() {
  // The frame leaves the table before its widget, a member, is destroyed. The process must still
  // exist here.
  Frames().erase({process_->GetID(), routing_id_});
  process_->RemoveRoute(routing_id_);
}

RenderFrameHost* RenderFrameHost::FromID(int process_id, int routing_id) {
  auto it = Frames().find({process_id, routing_id});
  return it == Frames().end() ? nullptr : it->second;
}

RenderFrameHost* RenderFrameHost::FromFrameToken(int process_id,
                                                 const base::UnguessableToken& token) {
  // Tokens have no index, so this scans the frames of all pages, including those still waiting to
  // commit.
  for (const auto& [ids, frame] : Frames()) {
    if (ids.first == process_id && frame->token_ == token) return frame;
  }
  return nullptr;
}

int RenderFrameHost::GetFrameTreeNodeId() const { return node_->frame_tree_node_id(); }
WebContents* RenderFrameHost::GetWebContents() const { return node_->frame_tree()->web_contents(); }
RenderFrameHost* RenderFrameHost::GetParent() const {
  return node_->parent() ? node_->parent()->current_frame_host() : nullptr;
}
bool RenderFrameHost::IsInPrimaryMainFrame() const {
  return node_->IsMainFrame() && node_->current_frame_host() == this;
}
const std::string& RenderFrameHost::GetFrameName() const { return node_->frame_name(); }
bool RenderFrameHost::IsActive() const { return node_->current_frame_host() == this; }

void RenderFrameHost::ForEachRenderFrameHost(
    const base::RepeatingCallback<void(RenderFrameHost*)>& callback) {
  // The callback must leave this frame alive, as node_ is read afterwards. A child without a
  // current frame is skipped together with its descendants.
  callback.Run(this);
  for (size_t i = 0; i < node_->child_count(); ++i) {
    if (RenderFrameHost* child = node_->child_at(i)->current_frame_host()) {
      child->ForEachRenderFrameHost(callback);
    }
  }
}

bool RenderFrameHost::BindInterface(const std::string& name, ipc::PipeHandle pipe) {
  auto it = binders_.find(name);
  if (it == binders_.end()) return false;
  it->second.Run(std::move(pipe));
  return true;
}

FrameTreeNode::FrameTreeNode(FrameTree* tree, FrameTreeNode* parent, std::string name)
    : tree_(tree), parent_(parent), id_(g_next_node_id++), name_(std::move(name)) {
  Nodes()[id_] = this;
}

// Members are destroyed after this body, so the id stops resolving before the node's frames and
// children go.
FrameTreeNode::~FrameTreeNode() { Nodes().erase(id_); }

FrameTreeNode* FrameTreeNode::GloballyFindByID(int id) {
  auto it = Nodes().find(id);
  return it == Nodes().end() ? nullptr : it->second;
}

FrameTree::FrameTree(WebContents* web_contents)
    : web_contents_(web_contents),
      root_(std::make_unique<FrameTreeNode>(this, nullptr, std::string())) {}
FrameTree::~FrameTree() = default;

FrameTreeNode* FrameTree::FindByID(int id) const {
  FrameTreeNode* node = FrameTreeNode::GloballyFindByID(id);
  // Ids are shared by all pages, so a node found may belong to another tree.
  return node && node->frame_tree() == this ? node : nullptr;
}

std::vector<FrameTreeNode*> FrameTree::Nodes() const {
  std::vector<FrameTreeNode*> result;
  std::vector<FrameTreeNode*> stack{root_.get()};
  while (!stack.empty()) {
    FrameTreeNode* node = stack.back();
    stack.pop_back();
    result.push_back(node);
    // Pushed last to first so that the first child is popped next: a root with children A (child
    // A1) and B gives root, A, A1, B.
    for (size_t i = node->child_count(); i > 0; --i) stack.push_back(node->child_at(i - 1));
  }
  return result;
}

}  // namespace platform::content
