// The records a page's delegate is asked about: window opening (the
// renderer's request, its disposition and features, the browser's own
// open-URL requests), keyboard-event answers, full-screen options,
// draggable regions, pointer-lock answers, the result of running script
// in a frame, and the dialog manager's types.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/url.h"
#include "platform/base/values.h"
#include "platform/content/frame_interfaces.h"
#include "platform/content/navigation_entry.h"
#include "platform/content/referrer.h"
#include "platform/net/resource_request_body.h"
#include "platform/ui/geometry.h"

namespace platform::content {

class RenderFrameHost;
class WebContents;

// WindowOpenDisposition (where a new page or URL should go) and
// JavaScriptDialogType come with the frame interfaces.

// The bounds a window.open asked for; a size below 1 was not given.
struct WindowFeatures {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool has_x = false;
  bool has_y = false;
  bool has_width = false;
  bool has_height = false;
};

// Where a new window's page lives: an ordinary page (the only kind here),
// or one that runs in the background or persists.
enum class WindowContainerType : int32_t { kNormal = 0, kBackground = 1, kPersistent = 2 };

// What a renderer asked for when its script opened a window.
struct CreateNewWindowParams {
  CreateNewWindowParams();
  CreateNewWindowParams(const CreateNewWindowParams&);
  CreateNewWindowParams& operator=(const CreateNewWindowParams&);
  ~CreateNewWindowParams();

  // Empty: about:blank.
  base::Url target_url;
  std::string frame_name;
  // The features text as the script gave it.
  std::string raw_features;
  WindowFeatures features;
  WindowOpenDisposition disposition = WindowOpenDisposition::kNewForegroundTab;
  bool user_gesture = false;
  Referrer referrer;
  // A form post's body; null for a plain open.
  std::shared_ptr<net::ResourceRequestBody> body;
  // The opener's frame.
  int opener_render_process_id = 0;
  int opener_render_frame_id = 0;
};

// A URL the page asks to open somewhere (a link with a target the page
// does not handle itself, the browser's own requests).
struct OpenURLParams {
  OpenURLParams();
  OpenURLParams(const OpenURLParams&);
  OpenURLParams& operator=(const OpenURLParams&);
  ~OpenURLParams();

  base::Url url;
  Referrer referrer;
  WindowOpenDisposition disposition = WindowOpenDisposition::kCurrentTab;
  PageTransition transition = kPageTransitionLink;
  bool is_renderer_initiated = false;
  bool user_gesture = false;
  // "Name: value" lines joined by "\r\n".
  std::string extra_headers;
  std::shared_ptr<net::ResourceRequestBody> post_data;
  std::vector<base::Url> redirect_chain;
  // The frame that asked, when one did.
  int source_render_process_id = 0;
  int source_render_frame_id = 0;
};

// The delegate's answer to a key before the page sees it.
enum class KeyboardEventProcessingResult : int32_t {
  kHandled = 0,
  kNotHandled = 1,
};

// What a frame asked of HTML full screen.
struct FullscreenOptions {
  bool prefers_navigation_bar = false;
  // The display the page asked for; 0: the window's own.
  int64_t display_id = 0;
};

// Where a page stands in full screen, as its delegate reports it: the
// page's own HTML full screen (or its request under way), and whether the
// window showing it is full screen.
struct FullscreenState {
  bool page_fullscreen = false;
  bool window_fullscreen = false;
  friend bool operator==(const FullscreenState&, const FullscreenState&) = default;
};

// One rectangle of a frameless window's drag area, in the page's
// coordinates: draggable, or cut out of the draggable part.
struct DraggableRegion {
  bool draggable = true;
  ui::Rect bounds;
  friend bool operator==(const DraggableRegion&, const DraggableRegion&) = default;
};

// The answers to a pointer-lock request; the numbering crosses processes.
enum class PointerLockResult : int32_t {
  kSuccess = 0,
  kUnsupported = 1,
  kWrongDocument = 2,
  kPermissionDenied = 3,
  kUserRejected = 4,  // what a refused request is told
  kRequiresUserGesture = 5,
  kUnknownError = 6,
  kElementDestroyed = 7,
};

// The outcome of script run in a frame: its completion value (a settled
// promise's value when awaited) or what it threw. A thrown Error comes
// as its name and message; another thrown value as the value itself.
struct ExecuteScriptResult {
  ExecuteScriptResult();
  ExecuteScriptResult(ExecuteScriptResult&&) noexcept;
  ExecuteScriptResult& operator=(ExecuteScriptResult&&) noexcept;
  ~ExecuteScriptResult();

  // The frame's renderer went (or the frame with it) before it answered.
  bool renderer_gone = false;
  bool exception = false;
  // An Error was thrown: `error_name` and `error_message` hold it.
  bool is_error = false;
  base::Value value;
  std::string error_name;
  std::string error_message;
};
using ExecuteScriptCallback = base::OnceCallback<void(ExecuteScriptResult)>;

// A dialog's answer: accepted, and the text the user gave.
using DialogClosedCallback = base::OnceCallback<void(bool success, const std::u16string& input)>;

// Shows (or hands on) the dialogs of a page's script. Every callback is
// run once at most; one destroyed unrun answers (false, "").
class JavaScriptDialogManager {
 public:
  virtual void RunJavaScriptDialog(WebContents* web_contents, RenderFrameHost* frame,
                                   JavaScriptDialogType type, const std::u16string& message,
                                   const std::u16string& default_prompt_text,
                                   DialogClosedCallback callback, bool* did_suppress_message) = 0;
  virtual void RunBeforeUnloadDialog(WebContents* web_contents, RenderFrameHost* frame,
                                     bool is_reload, DialogClosedCallback callback) = 0;
  // The page navigated or closed: open dialogs are void. `reset_state`:
  // the page's dialog state starts afresh.
  virtual void CancelDialogs(WebContents* web_contents, bool reset_state) = 0;

 protected:
  virtual ~JavaScriptDialogManager() = default;
};

}  // namespace platform::content
