// One navigation of one frame, as observers and throttles see it, from its
// start to its finish (committed or not), and the throttles that may let
// it go on, cancel it or turn it into an error page at its start, at each
// redirect and at its response. UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/unguessable_token.h"
#include "platform/base/url.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/navigation_entry.h"
#include "platform/content/referrer.h"
#include "platform/net/http_request_headers.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/resource_request_body.h"

namespace platform::content {

class RenderFrameHost;
class WebContents;

class NavigationHandle {
 public:
  NavigationHandle(int64_t id, WebContents* web_contents, int frame_tree_node_id,
                   bool is_main_frame, base::Url url);
  ~NavigationHandle();
  NavigationHandle(const NavigationHandle&) = delete;
  NavigationHandle& operator=(const NavigationHandle&) = delete;

  // Unique in the process, from 1.
  int64_t GetNavigationId() const { return id_; }
  WebContents* GetWebContents() const { return web_contents_; }
  int GetFrameTreeNodeId() const { return frame_tree_node_id_; }
  bool IsInMainFrame() const { return is_main_frame_; }
  // The URL now: after redirects, the last one.
  const base::Url& GetURL() const { return url_; }
  const std::vector<base::Url>& GetRedirectChain() const { return redirect_chain_; }
  const std::string& GetMethod() const { return method_; }
  // The referrer the navigation was started with (before its policy
  // applies), and the one its request carries now (empty: none).
  const Referrer& GetReferrer() const { return referrer_; }
  const base::Url& GetSentReferrer() const { return sent_referrer_; }
  // The headers the load asked for, and a POST's body (null: none).
  const net::HttpRequestHeaders& GetRequestHeaders() const { return request_headers_; }
  const std::shared_ptr<net::ResourceRequestBody>& GetRequestBody() const { return request_body_; }
  bool IsSameDocument() const { return is_same_document_; }
  bool IsRendererInitiated() const { return is_renderer_initiated_; }
  bool HasUserGesture() const { return has_user_gesture_; }
  bool IsHistoryNavigation() const { return is_history_; }
  // The frame that started it, when the renderer told us.
  const std::optional<base::UnguessableToken>& GetInitiatorFrameToken() const {
    return initiator_frame_token_;
  }
  int GetInitiatorProcessId() const { return initiator_process_id_; }
  // The origin of the document that started it (from its committed URL,
  // never from what the renderer says); absent for the browser's own.
  const std::optional<std::string>& GetInitiatorOrigin() const { return initiator_origin_; }
  PageTransition GetPageTransition() const { return transition_; }
  // The pending entry it was made for; 0 for renderer-started ones.
  int GetPendingEntryId() const { return pending_entry_id_; }

  // The frame that commits (or would); null before a process was picked.
  RenderFrameHost* GetRenderFrameHost() const { return render_frame_host_; }
  // Null until a response arrived, and for documents without headers.
  const net::HttpResponseHeaders* GetResponseHeaders() const { return response_headers_.get(); }
  const std::string& GetMimeType() const { return mime_type_; }

  bool HasCommitted() const { return has_committed_; }
  bool IsErrorPage() const { return is_error_page_; }
  // 0, or the net error the navigation failed with.
  int GetNetErrorCode() const { return net_error_; }
  // The committed entry (main frame); null otherwise.
  NavigationEntry* GetNavigationEntry() const { return entry_; }
  bool DidReplaceEntry() const { return did_replace_entry_; }

  // Invalid once the navigation is gone: a throttle's own listeners may
  // end it (a new navigation of the frame) while the throttle runs.
  base::WeakPtr<NavigationHandle> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

 private:
  friend class WebContents;

  const int64_t id_;
  WebContents* const web_contents_;
  const int frame_tree_node_id_;
  const bool is_main_frame_;
  base::Url url_;
  std::vector<base::Url> redirect_chain_;
  std::string method_ = "GET";
  Referrer referrer_;
  base::Url sent_referrer_;
  net::HttpRequestHeaders request_headers_;
  std::shared_ptr<net::ResourceRequestBody> request_body_;
  bool is_same_document_ = false;
  bool is_renderer_initiated_ = false;
  bool has_user_gesture_ = false;
  bool is_history_ = false;
  std::optional<base::UnguessableToken> initiator_frame_token_;
  int initiator_process_id_ = -1;
  std::optional<std::string> initiator_origin_;
  PageTransition transition_ = kPageTransitionLink;
  int pending_entry_id_ = 0;
  bool should_replace_ = false;
  int history_offset_ = 0;
  RenderFrameHost* render_frame_host_ = nullptr;
  std::shared_ptr<net::HttpResponseHeaders> response_headers_;
  std::string mime_type_;
  // What the document gets when it commits: its origin and the URL that
  // stands for it (the creator's for about:blank and about:srcdoc).
  std::string origin_;
  base::Url origin_url_;
  // The document an about:srcdoc navigation commits.
  std::string srcdoc_;
  bool has_committed_ = false;
  bool is_error_page_ = false;
  int net_error_ = 0;
  NavigationEntry* entry_ = nullptr;
  bool did_replace_entry_ = false;
  base::WeakPtrFactory<NavigationHandle> weak_factory_{this};
};

class NavigationThrottle {
 public:
  // The values throttles report in logs and results (1 and 3 are kept
  // for a deferral and a silent cancel, which nothing here makes).
  enum class Action {
    kProceed = 0,
    // Ends the navigation without a commit (net error -3).
    kCancel = 2,
    // Commits an error page with the given net error.
    kBlockRequest = 4,
  };
  struct Result {
    Action action = Action::kProceed;
    int net_error = 0;
  };

  explicit NavigationThrottle(NavigationHandle* handle) : handle_(handle) {}
  virtual ~NavigationThrottle() = default;

  virtual Result WillStartRequest() { return {}; }
  virtual Result WillRedirectRequest() { return {}; }
  virtual Result WillProcessResponse() { return {}; }
  // What logs call the throttle.
  virtual std::string_view GetNameForLogging() const { return {}; }

  NavigationHandle* navigation_handle() const { return handle_; }

 private:
  NavigationHandle* const handle_;
};

}  // namespace platform::content
