// A page's frames: the tree of frame tree nodes (ids from one process-wide
// counter, never reused), the render frame host each node has in its
// renderer process, the render view host a page has per process, and the
// main frame's widget with its view. UI thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/observer_list.h"
#include "platform/base/time.h"
#include "platform/base/unguessable_token.h"
#include "platform/base/url.h"
#include "platform/content/web_contents_delegate_types.h"
#include "platform/ipc/channel.h"
#include "platform/ui/input_event.h"

namespace platform::content {

class FrameTree;
class FrameTreeNode;
class NavigationHandle;
class RenderFrameHost;
class RenderProcessHost;
class Renderer;
class RenderViewHost;
class RenderWidgetHost;
class WebContents;
class WidgetView;

// Sees the input events a widget receives (a page object's hook).
class InputEventObserver {
 public:
  virtual void OnInputEvent(const ui::InputEvent& event) = 0;

 protected:
  virtual ~InputEventObserver() = default;
};

// The view of a widget: what it shows behind the document.
class RenderWidgetHostView {
 public:
  explicit RenderWidgetHostView(RenderWidgetHost* host) : host_(host) {}
  RenderWidgetHost* GetRenderWidgetHost() const { return host_; }
  // ARGB; none until set.
  void SetBackgroundColor(uint32_t color) { background_color_ = color; }
  std::optional<uint32_t> GetBackgroundColor() const { return background_color_; }
  void SetContentBackgroundColor(uint32_t color) { content_background_color_ = color; }
  std::optional<uint32_t> GetContentBackgroundColor() const { return content_background_color_; }
  // Whether the view has the keyboard focus: it has while its page does.
  bool HasFocus() const;
  // Whether the view shows (state only: nothing is painted); shown when
  // made. Each show counts.
  void Hide() { showing_ = false; }
  void Show() {
    showing_ = true;
    ++show_count_;
  }
  bool IsShowing() const { return showing_; }
  int show_count() const { return show_count_; }

 private:
  RenderWidgetHost* const host_;
  bool showing_ = true;
  int show_count_ = 0;
  std::optional<uint32_t> background_color_;
  std::optional<uint32_t> content_background_color_;
};

class RenderWidgetHost {
 public:
  explicit RenderWidgetHost(RenderFrameHost* frame) : frame_(frame), view_(this) {}
  // Ends its drawing view.
  ~RenderWidgetHost();
  RenderWidgetHost(const RenderWidgetHost&) = delete;
  RenderWidgetHost& operator=(const RenderWidgetHost&) = delete;
  RenderFrameHost* frame() const { return frame_; }
  RenderWidgetHostView* GetView() { return &view_; }
  // The view that draws the widget (made by the page's contents view), or
  // null; it ends with the widget.
  WidgetView* GetWidgetView() const { return widget_view_; }
  void SetWidgetView(WidgetView* view) { widget_view_ = view; }
  // The widget's document changed: its view draws a frame.
  void OnDocumentChanged();
  void AddInputEventObserver(InputEventObserver* observer) { input_observers_.AddObserver(observer); }
  void RemoveInputEventObserver(InputEventObserver* observer) {
    input_observers_.RemoveObserver(observer);
  }
  bool HasInputEventObserver(const InputEventObserver* observer) const {
    return input_observers_.HasObserver(observer);
  }
  // Input for the widget's document: each event is told to the input
  // observers, then sent to the renderer (nothing when it is not live).
  // The renderer's answer to a right click or a context-menu event it
  // did not prevent is the page delegate's context menu.
  void ForwardMouseEvent(const ui::MouseEvent& event);
  void ForwardWheelEvent(const ui::MouseWheelEvent& event);
  // Keys take the page's road (its delegate first, WebContents::
  // ForwardKeyboardEvent).
  void ForwardKeyboardEvent(const ui::NativeKeyboardEvent& event);
  // Whether the widget's renderer must not be slowed while it is hidden
  // (state only: nothing here throttles a hidden page).
  void SetDisableHiddenThrottling(bool disable) { disable_hidden_throttling_ = disable; }
  // Callbacks that see the page's key downs before the page does (a popup
  // of the page's); one answering true keeps the key from the page.
  using KeyPressEventCallback = base::RepeatingCallback<bool(const ui::NativeKeyboardEvent&)>;
  int AddKeyPressEventCallback(KeyPressEventCallback callback);
  void RemoveKeyPressEventCallback(int id);
  // Runs the callbacks on a key down; true when one consumed it. A
  // callback may remove itself or others while they run.
  bool HandleKeyPressByCallbacks(const ui::NativeKeyboardEvent& event);
  bool disable_hidden_throttling() const { return disable_hidden_throttling_; }

 private:
  // Tells the input observers of the event and answers the widget's frame
  // as it is after them: they run script, which may end the frame and this
  // widget, so the frame is found again by its ids (null once gone) and
  // nothing of the widget is touched afterwards but through it.
  RenderFrameHost* NotifyInputEvent(const ui::InputEvent& event);

  RenderFrameHost* const frame_;
  RenderWidgetHostView view_;
  WidgetView* widget_view_ = nullptr;
  bool disable_hidden_throttling_ = false;
  base::ObserverList<InputEventObserver> input_observers_;
  std::vector<std::pair<int, KeyPressEventCallback>> key_press_callbacks_;
  int next_key_press_callback_ = 1;
};

// A page's presence in one renderer process.
class RenderViewHost {
 public:
  RenderViewHost(WebContents* web_contents, RenderProcessHost* process, int routing_id)
      : web_contents_(web_contents), process_(process), routing_id_(routing_id) {}
  WebContents* GetWebContents() const { return web_contents_; }
  RenderProcessHost* GetProcess() const { return process_; }
  int GetRoutingID() const { return routing_id_; }

  // Asks the view's renderer to report the size its document prefers.
  // State only: no renderer measures documents yet.
  void EnablePreferredSizeMode() { preferred_size_mode_ = true; }
  bool IsPreferredSizeModeEnabled() const { return preferred_size_mode_; }

  // Whether the renderer may slow the page's timers and tasks (told to the
  // page's main frame when it is in this view's renderer, now and whenever
  // it is made there).
  void SetSchedulerThrottling(bool allowed);
  bool scheduler_throttling() const { return scheduler_throttling_; }

 private:
  WebContents* const web_contents_;
  RenderProcessHost* const process_;
  const int routing_id_;
  bool preferred_size_mode_ = false;
  bool scheduler_throttling_ = true;
};

class RenderFrameHost {
 public:
  RenderFrameHost(FrameTreeNode* node, RenderProcessHost* process, RenderViewHost* view);
  ~RenderFrameHost();
  RenderFrameHost(const RenderFrameHost&) = delete;
  RenderFrameHost& operator=(const RenderFrameHost&) = delete;

  // The frame with these ids, while it exists.
  static RenderFrameHost* FromID(int process_id, int routing_id);
  // The frame with this token in the process, while it exists.
  static RenderFrameHost* FromFrameToken(int process_id, const base::UnguessableToken& token);

  FrameTreeNode* frame_tree_node() const { return node_; }
  int GetFrameTreeNodeId() const;
  RenderProcessHost* GetProcess() const { return process_; }
  RenderViewHost* GetRenderViewHost() const { return view_; }
  int GetRoutingID() const { return routing_id_; }
  const base::UnguessableToken& GetFrameToken() const { return token_; }
  WebContents* GetWebContents() const;
  RenderFrameHost* GetParent() const;
  bool IsInPrimaryMainFrame() const;
  const std::string& GetFrameName() const;

  const base::Url& GetLastCommittedURL() const { return url_; }
  // The committed document's origin as the browser gave it ("null" when
  // opaque): an about:blank or about:srcdoc document has its creator's.
  const std::string& GetLastCommittedOrigin() const { return origin_; }
  // The URL standing for that origin (url_origin.h's OriginUrlOf): what
  // the document's storage keys and secure context come from. Invalid
  // before a commit and for an error document.
  const base::Url& GetLastCommittedOriginURL() const { return origin_url_; }
  // Tells one committed document of the frame from the next: new at each
  // cross-document commit, unique in the process; 0 before the first.
  uint64_t GetDocumentSerial() const { return document_serial_; }
  // The frame exists in its renderer.
  bool IsRenderFrameLive() const { return live_; }
  // The frame is its node's current one (not a frame waiting to commit,
  // nor one left behind).
  bool IsActive() const;
  // Its document has not yet reported load or failure.
  bool is_loading_document() const { return loading_document_; }
  // The main frame's widget (null for subframes).
  RenderWidgetHost* GetRenderWidgetHost() { return widget_.get(); }
  RenderWidgetHostView* GetView() { return widget_ ? widget_->GetView() : nullptr; }

  // This frame and its descendants' current frames, pre-order.
  void ForEachRenderFrameHost(const base::RepeatingCallback<void(RenderFrameHost*)>& callback);

  // Binders for interfaces the renderer asks this frame for, by name.
  using Binder = base::RepeatingCallback<void(ipc::PipeHandle)>;
  void AddInterfaceBinder(std::string name, Binder binder) {
    binders_[std::move(name)] = std::move(binder);
  }
  // False when no binder has the name.
  bool BindInterface(const std::string& name, ipc::PipeHandle pipe);

  // Runs `script` in the frame's world `world_id` (0: the page's own),
  // awaiting a promise it completes with when `await_promise`; `callback`
  // hears the outcome, with renderer_gone set when the frame's renderer
  // never answers.
  void ExecuteJavaScriptInWorld(std::u16string script, int32_t world_id, bool user_gesture,
                                bool await_promise, ExecuteScriptCallback callback);
  // Tells the frame's document it had a user activation.
  void NotifyUserActivation();
  // Puts the image at the point of the frame's view (its encoded bytes as
  // the document has them, decoded here) on the clipboard; nothing when
  // there is no image there or it does not decode. `done` runs after.
  void CopyImageAt(int32_t x, int32_t y, base::OnceClosure done = {});
  // A message of the browser's in the document's console (level as the
  // console levels: 0 verbose to 3 error); nothing once the frame is gone.
  void AddMessageToConsole(int32_t level, const std::string& text);
  // The browser's own record of activation: the frame was given one
  // (NotifyUserActivation, a script run as the user's, a key the user
  // pressed in it) within the last few seconds. What the renderer says of
  // its document's activation does not count.
  void RecordUserActivation() { last_user_activation_ = base::TimeTicks::Now(); }
  bool HasTransientUserActivation() const;

 private:
  friend class WebContents;
  friend class FrameTreeNode;

  FrameTreeNode* const node_;
  RenderProcessHost* const process_;
  RenderViewHost* const view_;
  const int routing_id_;
  const base::UnguessableToken token_;
  base::Url url_;
  std::string origin_;
  base::Url origin_url_;
  uint64_t document_serial_ = 0;
  // The frame's document plays unmuted media (its renderer says).
  bool audible_ = false;
  bool live_ = false;
  bool loading_document_ = false;
  base::TimeTicks last_user_activation_;
  std::unique_ptr<RenderWidgetHost> widget_;
  std::map<std::string, Binder> binders_;
};

// The renderer of a frame that exists in it; null for a frame not live.
Renderer* LiveRenderer(RenderFrameHost* frame);

class FrameTreeNode {
 public:
  FrameTreeNode(FrameTree* tree, FrameTreeNode* parent, std::string name);
  ~FrameTreeNode();
  FrameTreeNode(const FrameTreeNode&) = delete;
  FrameTreeNode& operator=(const FrameTreeNode&) = delete;

  static FrameTreeNode* GloballyFindByID(int id);

  int frame_tree_node_id() const { return id_; }
  FrameTree* frame_tree() const { return tree_; }
  FrameTreeNode* parent() const { return parent_; }
  bool IsMainFrame() const { return parent_ == nullptr; }
  const std::string& frame_name() const { return name_; }
  size_t child_count() const { return children_.size(); }
  FrameTreeNode* child_at(size_t i) const { return children_[i].get(); }
  RenderFrameHost* current_frame_host() const { return current_.get(); }
  // The frame a cross-process navigation commits in, until it does.
  RenderFrameHost* speculative_frame_host() const { return speculative_.get(); }
  NavigationHandle* navigation() const { return navigation_.get(); }

 private:
  friend class WebContents;
  friend class FrameTree;

  FrameTree* const tree_;
  FrameTreeNode* const parent_;
  const int id_;
  const std::string name_;
  std::vector<std::unique_ptr<FrameTreeNode>> children_;
  std::unique_ptr<RenderFrameHost> current_;
  std::unique_ptr<RenderFrameHost> speculative_;
  std::unique_ptr<NavigationHandle> navigation_;
};

class FrameTree {
 public:
  explicit FrameTree(WebContents* web_contents);
  ~FrameTree();
  FrameTree(const FrameTree&) = delete;
  FrameTree& operator=(const FrameTree&) = delete;

  WebContents* web_contents() const { return web_contents_; }
  FrameTreeNode* root() const { return root_.get(); }
  // A node of this tree; null for other trees' nodes.
  FrameTreeNode* FindByID(int id) const;
  // Every node, pre-order.
  std::vector<FrameTreeNode*> Nodes() const;

 private:
  friend class WebContents;
  WebContents* const web_contents_;
  std::unique_ptr<FrameTreeNode> root_;
};

}  // namespace platform::content
