// The browser-process script object of one page: it wraps one platform
// page and is the event source through which everything that happens to
// that page reaches the application's script. One WebPage exists per
// platform page at most; the platform page carries a WebPageLink back to
// it, and every live page is in the process-wide WebPageRegistry under an
// id that is never handed out again. Its PageEventRouter turns the
// platform page's notices into events on the wrapper.
//
// Ownership: a page that made or was given its platform page owns it
// through its DevTools host; a remote page (a platform page made
// elsewhere) owns nothing and is not the platform page's delegate.
//
// Ending: Destroy marks the page as ending and deletes it at once when
// that is safe (shutting down, or a webview, and not inside one of its
// platform page's notices), else by a posted task; later calls do nothing.
// UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <v8-context.h>
#include <v8-forward.h>
#include <v8-local-handle.h>
#include <v8-persistent-handle.h>

#include "browser/api/ipc/ipc_reply_channel.h"
#include "browser/api/page/web_page_events.h"
#include "browser/devtools/devtools_embedder.h"
#include "browser/devtools/devtools_file_system_indexer.h"
#include "browser/ui/host_window.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_event.h"
#include "common/bindings/script_object_base.h"
#include "platform/base/file_path.h"
#include "platform/base/task_runner.h"
#include "platform/base/values.h"
#include "platform/base/observer_list.h"
#include "platform/base/supports_user_data.h"
#include "platform/base/weak_ptr.h"
#include "platform/binding/arguments.h"
#include "platform/binding/wrapper_info.h"
#include "platform/content/web_contents.h"
#include "platform/ipc/cloneable_message.h"
#include "platform/ui/region.h"

namespace brivanel {

class DevToolsEmbedder;
class GuestPageDelegate;
class OffscreenContentsView;
class OffscreenWidgetView;
class PaintCaptureSubscriber;
class PageInputWatcher;
class PageZoomController;
class SessionContext;
class WebPage;

enum class PageKind : int32_t {
  kBackgroundPage = 0,
  kWindow = 1,
  kBrowserView = 2,
  kRemote = 3,
  kWebview = 4,
  kOffscreen = 5,
};

std::string_view PageKindText(PageKind kind);
// False (and *kind untouched) for a text that names no kind.
bool PageKindFromText(std::string_view text, PageKind* kind);

// The page's link on its platform page.
class WebPageLink : public platform::base::SupportsUserData::Data {
 public:
  static void Attach(platform::content::WebContents* contents, WebPage* page);
  // The linked page, or null (no link, or its page is gone).
  static WebPage* Get(const platform::content::WebContents* contents);

 private:
  explicit WebPageLink(platform::base::WeakPtr<WebPage> page) : page_(std::move(page)) {}
  platform::base::WeakPtr<WebPage> page_;
};

// The process-wide map of live pages by id. Ids start at 1 and are never
// reused. A removal while an iteration runs takes effect when the
// outermost iteration ends; iterations skip ids removed meanwhile.
class WebPageRegistry {
 public:
  static WebPageRegistry& Get();

  // Stores `page` under the next id and answers the id.
  int32_t Add(WebPage* page);
  void Remove(int32_t id);
  WebPage* Find(int32_t id) const;
  // The live pages now (a snapshot: safe across removals and additions).
  std::vector<WebPage*> GetAll() const;

  // Holds an iteration open: removals meanwhile are deferred.
  class IterationScope {
   public:
    IterationScope();
    ~IterationScope();
    IterationScope(const IterationScope&) = delete;
    IterationScope& operator=(const IterationScope&) = delete;
  };

  int32_t next_id_for_testing() const { return next_id_; }

 private:
  WebPageRegistry();
  bool IsRemoved(int32_t id) const;

  int iteration_depth_ = 0;
  std::vector<int32_t> removed_;  // sorted
  int32_t next_id_ = 1;
  std::unordered_map<int32_t, WebPage*> pages_;
};

// What the page's window hears from it.
class WebPageObserver {
 public:
  virtual void OnContentBoundsRequested(const platform::ui::Rect& bounds) {}
  virtual void OnContentsActivationRequested() {}
  virtual void OnPageTitleUpdated(const std::u16string& title, bool explicit_set) {}
  virtual void OnDevToolsResized() {}
  // A close asked of the page was refused (a before-unload handler kept
  // the page).
  virtual void OnCloseRefused() {}
  // The page's renderer stopped answering, and answers again.
  virtual void OnRendererUnresponsive() {}
  virtual void OnRendererResponsive() {}
  // The page is being destroyed: drop every pointer to it.
  virtual void OnWebPageDestroyed(WebPage* page) {}

 protected:
  virtual ~WebPageObserver() = default;
};

class WebPage : public ScriptObjectBase,
                public EventSourceMixin<WebPage>,
                public ExitCleanupMember,
                public platform::content::WebContentsObserver,
                public platform::content::WebContentsDelegate,
                public BackgroundThrottlingSource,
                public PageEventSink,
                public DevToolsEmbedderDelegate {
 public:
  static const platform::binding::WrapperInfo kWrapperInfo;

  // The options constructor: a new platform page in the session that the
  // options name (or the default session), owned by this page.
  WebPage(v8::Isolate* isolate, const ScriptDictionary& options);
  // The existing-page constructor: a remote page over `contents`, owned
  // elsewhere (an extension background page is taken over).
  WebPage(v8::Isolate* isolate, platform::content::WebContents* contents);
  // The new-contents constructor: the page takes `contents` over.
  WebPage(v8::Isolate* isolate, std::unique_ptr<platform::content::WebContents> contents,
          PageKind kind);

  static WebPage* FromContents(const platform::content::WebContents* contents);
  struct Wrapped {
    v8::Local<v8::Object> wrapper;
    WebPage* page = nullptr;
  };
  // The existing page of `contents` with its wrapper, or a new remote page
  // with a new wrapper (its initialisation method called); both empty when
  // no wrapper can be made.
  static Wrapped FromOrCreate(v8::Isolate* isolate, platform::content::WebContents* contents);
  static WebPage* FromId(int32_t id);
  static std::vector<WebPage*> GetAll();
  // The preload scripts of the page of `contents`, in the order they run:
  // its session's (absolute ones only; a relative one is logged and left
  // out), then the page's own. Usable before the page has a page object.
  static std::vector<platform::base::FilePath> GetPreloadPaths(
      const platform::content::WebContents* contents);
  std::vector<platform::base::FilePath> GetPreloadPaths() const {
    return GetPreloadPaths(web_contents());
  }

  // The page constructor template: an event emitter with the page's class
  // name and the destroyed check; its members come with the page module.
  static v8::Local<v8::FunctionTemplate> GetConstructorTemplate(v8::Isolate* isolate);
  // Binds the page's members on its prototype, in their order
  // (web_page_bindings.cc).
  static void BuildPrototype(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> prototype);
  // The script constructor: a page from an options object.
  static void New(platform::binding::ScriptArguments* args);

  // The options the next child window opened from this page takes; the
  // taking clears them.
  void SetNextChildOptions(v8::Isolate* isolate, v8::Local<v8::Object> options) {
    next_child_options_.Reset(isolate, options);
  }
  v8::Local<v8::Object> TakeNextChildOptions(v8::Isolate* isolate) {
    v8::Local<v8::Object> options = next_child_options_.Get(isolate);
    next_child_options_.Reset();
    return options;
  }

  // A new wrapper of this page from the constructor template, bound to it.
  v8::MaybeLocal<v8::Object> CreateWrapper(v8::Isolate* isolate);
  // The wrapper, made when there is none.
  v8::MaybeLocal<v8::Object> GetOrCreateWrapper(v8::Isolate* isolate);

  int32_t GetId() const { return id_; }
  PageKind kind() const { return kind_; }
  bool IsOffscreen() const { return kind_ == PageKind::kOffscreen; }
  bool IsRemote() const { return kind_ == PageKind::kRemote; }
  // The platform page (the one the DevTools host inspects, or the one a
  // remote page watches); null once it has gone.
  platform::content::WebContents* web_contents() const;
  SessionContext* browser_context() const { return browser_context_; }
  // Throws the session option's TypeError (true) when `options` names a
  // session option that is no session object: the page would otherwise
  // land in a session other than the one meant.
  static bool RefuseBadSessionOption(v8::Isolate* isolate, const ScriptDictionary& options);
  // The script object of the page's session (which keeps itself alive).
  v8::Local<v8::Value> GetSessionObject(v8::Isolate* isolate) const;
  // The page's debugger object, made on the first read and the same one
  // after; null when none can be made.
  v8::Local<v8::Value> GetDebugger(v8::Isolate* isolate);
  DevToolsEmbedder* devtools_host() const { return devtools_host_.get(); }
  OffscreenContentsView* offscreen_view() const { return offscreen_view_.get(); }
  // An offscreen page's contents view, and its current widget view (none
  // until the platform made it); null for every other kind of page.
  OffscreenContentsView* GetOffscreenContentsView() const;
  OffscreenWidgetView* GetOffscreenWidgetView() const;
  // Offscreen painting: nothing (false, 0) on other kinds of page.
  void StartPainting();
  void StopPainting();
  bool IsPainting() const;
  void SetFrameRate(int rate);
  int GetFrameRate() const;
  // A new frame of the whole offscreen view; other pages repaint their
  // owner window.
  void Invalidate();
  // The size a new view of `contents` starts with: an offscreen page's
  // owner window's, else empty (the platform's default).
  platform::ui::Size GetSizeForNewView(platform::content::WebContents* contents) const;
  // Captures the page's view as an image: (optional rectangle, optional
  // options, read only when both are given) -> promise.
  v8::Local<v8::Value> CapturePage(platform::binding::ScriptArguments* args);
  // Delivers the page's frames to a callback: (optional only-dirty flag,
  // callback), replacing an earlier subscription; and ends it.
  void BeginFrameSubscription(platform::binding::ScriptArguments* args);
  void EndFrameSubscription();
  PaintCaptureSubscriber* frame_subscription() const { return frame_subscription_.get(); }
  GuestPageDelegate* guest_delegate() const { return guest_delegate_.get(); }
  PageZoomController* zoom_controller() const { return zoom_controller_; }

  // A frame's utility calls (FrameUtilityReceiver). A temporary level is
  // the page's own, kept in its session's zoom map for its main frame's
  // view; the reply answers that level (else the level of the page's host,
  // else the default). The notice is a frame's first layout: the page's
  // show-ready event, for its primary main frame only.
  void SetTemporaryZoomLevel(double level);
  void ReplyZoomLevel(platform::base::OnceCallback<void(double)> reply);
  // The page's zoom, through its zoom controller. A level that is not a
  // finite number raises a RangeError; a factor below kMinimumZoomFactor,
  // or not finite, raises an Error; neither changes anything.
  void SetZoomLevel(v8::Isolate* isolate, double level);
  double GetZoomLevel() const;
  void SetZoomFactor(v8::Isolate* isolate, double factor);
  double GetZoomFactor() const;
  void OnUtilityMainFrameNotice(platform::content::RenderFrameHost* frame);
  // The page embedding this one (webview pages); null when none or gone.
  WebPage* embedder() const { return embedder_.get(); }
  bool guest_background() const { return guest_background_; }
  bool devtools_allowed() const { return devtools_allowed_; }
  bool is_ending() const { return ending_; }

  // The window showing the page; null when none or gone.
  HostWindow* owner_window() const { return owner_window_.get(); }
  // Takes the live owner window of `other`'s platform page (if any) as the
  // owner of the contents this page's DevTools host inspects, then hides
  // and shows this page's widget view, whether or not a window was taken.
  void AdoptOwnerOf(WebPage* other);
  void SetOwnerWindow(HostWindow* window);
  void SetOwnerWindowForContents(platform::content::WebContents* contents, HostWindow* window);

  // BackgroundThrottlingSource.
  bool GetBackgroundThrottling() const override { return background_throttling_; }
  void SetBackgroundThrottling(bool allowed);
  // The main frame's side of the flag: its widget host keeps whether it
  // must not be throttled, its renderer hears whether it may be (state
  // only: this engine throttles no timers).
  static void ApplyBackgroundThrottling(platform::content::RenderFrameHost* main, bool allowed);

  void AddObserver(WebPageObserver* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(WebPageObserver* observer) { observers_.RemoveObserver(observer); }
  platform::base::ObserverList<WebPageObserver>& observers() { return observers_; }

  // Ends the page: at once when the application is shutting down or the
  // page is a webview, and no notice of the platform page is under way;
  // otherwise by a posted task. Only the first call counts.
  void Destroy();
  // Holds the page's own wrapper (made now) so the page stays alive with
  // no script holding it: a background page's. Let go as the page ends.
  void PinWrapper();

  // Emits an event with only the event object; true when a listener
  // prevented the default.
  bool EmitEvent(std::string_view name) { return EmitInContext(name); }
  // Emits in the wrapper's own context (the platform's hooks run without
  // one); nothing without a wrapper, and the answer is then false.
  template <typename... Args>
  bool EmitInContext(std::string_view name, Args&&... args) {
    if (!HasWrapper()) return false;
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Object> wrapper;
    v8::Local<v8::Context> context;
    if (!GetWrapper(isolate_).ToLocal(&wrapper) ||
        !wrapper->GetCreationContext().ToLocal(&context))
      return false;
    v8::Context::Scope context_scope(context);
    return Emit(name, std::forward<Args>(args)...);
  }

  // Every hook that the platform page calls on this page opens one: a
  // Destroy meanwhile is posted, so that the platform page is never freed
  // under its own notice.
  class NoticeScope {
   public:
    explicit NoticeScope(WebPage* page) : page_(page) { ++page->notice_depth_; }
    ~NoticeScope() { --page_->notice_depth_; }
    NoticeScope(const NoticeScope&) = delete;
    NoticeScope& operator=(const NoticeScope&) = delete;

   private:
    WebPage* const page_;
  };
  bool in_notice() const { return notice_depth_ > 0; }

  // The rules that turn the platform page's notices into this page's
  // events; null once the platform page has gone.
  PageEventRouter* event_router() const { return event_router_.get(); }

  // PageEventSink: every call is a platform hook reaching script, so each
  // runs inside a NoticeScope. A page that is ending emits nothing more
  // (its own destroy events aside), so a listener that destroys the page
  // ends the rest of the notice's events.
  bool EmitPageEvent(std::string_view name, const PageEventArgs& args) override;
  // An event whose arguments after the event object `make` builds, in the
  // page object's own context; true when a listener prevented the default.
  // Nothing (false) once the page is ending.
  using EventArgumentsMaker =
      std::function<std::vector<v8::Local<v8::Value>>(v8::Isolate* isolate)>;
  bool EmitBuiltEvent(std::string_view name, const EventArgumentsMaker& make);
  // Whether script listens to `name` on this page now. Events sent for
  // every input event ask it first, so that no event object is built for
  // nobody; false once the page is ending.
  bool HasEventListeners(std::string_view name) const;
  bool EmitPageNavigationEvent(std::string_view name, const NavigationEventInfo& info) override;
  void EmitAudioStateEvent(bool audible) override;
  void EmitLoadWarning(const std::string& message) override;
  void NotifyTitleUpdated(const std::u16string& title, bool explicit_set) override;
  void NotifyOverlayRectChanged() override;
  bool IsWebviewPage() const override { return kind_ == PageKind::kWebview; }

  // The kinds' default backgrounds: a webview with a transparent guest
  // background and a browser view show what is behind them.
  static constexpr uint32_t kTransparentBackground = 0x00000000u;
  static constexpr uint32_t kOpaqueBackground = 0xFFFFFFFFu;
  uint32_t DefaultBackgroundColor() const;
  // The platform page's background and its main view's colours: `color`,
  // else the kind's default. Only an opaque colour shows in the view
  // itself; its content background takes any.
  void SetBackgroundColor(std::optional<uint32_t> color);

  // WebContentsDelegate: tabbing past either end of a page that is not
  // embedded wraps around inside it.
  bool TakeFocus(platform::content::WebContents* source, bool reverse) override;
  // The page closed itself (its script closed its window): the close
  // event, then the page's end.
  void CloseContents(platform::content::WebContents* source) override;

  // ---- Delegate hooks (web_page_delegate.cc) ---------------------------------
  // Window opening: the check event, the child's preferences (the next
  // child options, taken once), the new-contents event; open-URL requests.
  bool IsWebContentsCreationOverridden(
      platform::content::WebContents* source,
      const platform::content::CreateNewWindowParams& params) override;
  void WebContentsCreated(platform::content::WebContents* source, int opener_render_process_id,
                          int opener_render_frame_id,
                          const platform::content::CreateNewWindowParams& params,
                          platform::content::WebContents* new_contents) override;
  void AddNewContents(platform::content::WebContents* source,
                      std::unique_ptr<platform::content::WebContents> new_contents,
                      const platform::base::Url& target_url,
                      platform::content::WindowOpenDisposition disposition,
                      const platform::content::WindowFeatures& features, bool user_gesture,
                      bool* was_blocked) override;
  platform::content::WebContents* OpenURLFromTab(
      platform::content::WebContents* source,
      const platform::content::OpenURLParams& params) override;
  // The new-window request event: a window was asked for that this page
  // does not open itself (the application object's answer, an open-URL
  // request elsewhere than in this page).
  void EmitBrowserClientEvent(const platform::base::Url& target_url, const std::string& frame_name,
                              platform::content::WindowOpenDisposition disposition,
                              const std::string& features, const platform::content::Referrer& referrer,
                              const std::shared_ptr<platform::net::ResourceRequestBody>& body);
  bool DidAddMessageToConsole(platform::content::WebContents* source, int32_t level,
                              const std::u16string& message, int32_t line,
                              const std::u16string& source_id) override;
  void BeforeUnloadFired(platform::content::WebContents* source, bool proceed,
                         bool* proceed_to_fire_unload) override;
  void SetContentsBounds(platform::content::WebContents* source,
                         const platform::ui::Rect& bounds) override;
  void ActivateContents(platform::content::WebContents* contents) override;
  void UpdateTargetURL(platform::content::WebContents* source,
                       const platform::base::Url& url) override;
  bool HandleKeyboardEvent(platform::content::WebContents* source,
                           const platform::ui::NativeKeyboardEvent& event) override;
  platform::content::KeyboardEventProcessingResult PreHandleKeyboardEvent(
      platform::content::WebContents* source,
      const platform::ui::NativeKeyboardEvent& event) override;
  void ContentsZoomChange(bool zoom_in) override;
  void RendererUnresponsive(platform::content::WebContents* source,
                            platform::content::RenderWidgetHost* widget,
                            platform::base::RepeatingClosure restart) override;
  void RendererResponsive(platform::content::WebContents* source,
                          platform::content::RenderWidgetHost* widget) override;
  void ResizeDueToAutoResize(platform::content::WebContents* source,
                             const platform::ui::Size& new_size) override;
  void EnterFullscreenModeForTab(platform::content::RenderFrameHost* requesting_frame,
                                 const platform::content::FullscreenOptions& options) override;
  void ExitFullscreenModeForTab(platform::content::WebContents* source) override;
  bool IsFullscreenForTabOrPending(const platform::content::WebContents* source) override;
  // The page's and its window's full screen, as the exclusive-access
  // handling sees them.
  platform::content::FullscreenState GetFullscreenState(
      const platform::content::WebContents* source) override;
  // No picture-in-picture window exists here: refused.
  bool EnterPictureInPicture(platform::content::WebContents* source) override { return false; }
  void RequestPointerLock(platform::content::WebContents* source, bool user_gesture,
                          bool last_unlocked_by_target) override;
  void RequestKeyboardLock(platform::content::WebContents* source, bool esc_key_locked) override;
  // A page's file input and folder listing: the file chooser's.
  void RunFileChooser(platform::content::RenderFrameHost* frame,
                      std::shared_ptr<platform::content::FileSelectListener> listener,
                      const platform::content::FileChooserParams& params) override;
  void EnumerateDirectory(platform::content::WebContents* source,
                          std::shared_ptr<platform::content::FileSelectListener> listener,
                          const platform::base::FilePath& path) override;
  void RequestMediaAccessPermission(platform::content::WebContents* source,
                                    const platform::content::MediaStreamRequest& request,
                                    platform::content::MediaResponseCallback callback) override;
  bool CheckMediaAccessPermission(platform::content::RenderFrameHost* frame,
                                  const std::string& origin,
                                  platform::content::MediaStreamType type) override;
  platform::content::JavaScriptDialogManager* GetJavaScriptDialogManager(
      platform::content::WebContents* source) override;
  void DraggableRegionsChanged(const std::vector<platform::content::DraggableRegion>& regions,
                               platform::content::WebContents* contents) override;
  // A find's result: the final one becomes the found-in-page event.
  void FindReply(platform::content::WebContents* source, int request_id, int number_of_matches,
                 const platform::ui::Rect& selection_rect, int active_match_ordinal,
                 bool final_update) override;

  // Find and spelling members (web_page_find.cc). FindInPage: the request
  // id (1, 2, ...; after the largest id, 1 again), or 0 with an Error for
  // a missing or empty text.
  int32_t FindInPage(platform::binding::ScriptArguments* args);
  void StopFindInPage(platform::content::WebContents::StopFindAction action);
  void ReplaceMisspelling(const std::u16string& text);
  void set_find_request_counter_for_testing(int32_t value) { find_request_counter_ = value; }

  // The page's close: with `wait_for_before_unload` and handlers to run,
  // they run first (the user may be asked); otherwise at once.
  void Close(bool wait_for_before_unload);
  // A user activation on the main frame.
  void NotifyUserActivation();
  // The page's view took or lost the focus, or its window showed or hid
  // it: the renderer hears it (its document's focus and visibility), and a
  // focus change is the page's focus or blur event.
  void SetPageFocused(bool focused);
  void SetPageVisible(bool visible);
  // HTML full screen with the owner window: the window follows unless it
  // was full screen already or the page keeps full screen to itself.
  void SetFullscreenWithOwner(bool enter);
  void SetHtmlApiFullscreen(bool enter);
  // The walk's step over one guest of an embedder leaving full screen:
  // the guest's page leaves too; false, so that every guest is visited.
  static bool ExitGuestFullscreen(platform::content::WebContents* guest);
  bool IsHtmlFullscreen() const { return html_fullscreen_; }

  // ---- Guests (web_page_guest.cc) ---------------------------------------------
  // Shows this webview guest in the embedder's frame `frame_routing_id`:
  // marks the page attached and emits the attach event; throws an Error
  // (nothing changed, not attached) for a frame that is no frame of the
  // embedder's page, or when the guest would end up inside itself. A page
  // that is no guest only gets the mark.
  void AttachToEmbedder(v8::Isolate* isolate, platform::content::WebContents* embedder,
                        int32_t frame_routing_id);
  bool guest_attached() const { return guest_attached_; }
  // Takes this page out of the outer page's frame that shows it (that
  // frame goes from the outer page); nothing when it is shown nowhere.
  void DetachFromOuterFrame();
  // The embedder's script object for a guest; null for any other page.
  v8::Local<v8::Value> GetHostPage(v8::Isolate* isolate);
  // Keeps the page's unhandled keys from its owner window (or lets them
  // reach it again).
  void SetIgnoreMenuShortcuts(bool ignore);
  // For the exclusive-access handling: the window, else the page.
  bool IsFullscreenForExclusiveAccess() const;
  // Where a frameless window is dragged by the page; null: nowhere.
  const platform::ui::Region* draggable_region() const { return draggable_region_.get(); }

  // ---- Dialogs (web_page_dialogs.cc) -----------------------------------------
  // Each request is answered exactly once: by the application's answer
  // function, or at once (false, "") when nothing can answer it.
  void RunJsDialog(platform::content::RenderFrameHost* frame,
                   platform::content::JavaScriptDialogType type, const std::u16string& message,
                   const std::u16string& default_text,
                   platform::content::DialogClosedCallback callback);
  void RunBeforeUnloadDialog(platform::content::DialogClosedCallback callback);
  void CancelJsDialogs(bool reset_state);
  // The page's size notice.
  void OnSizeNotice(const platform::ui::Size& size);

  // Page traffic, from the frames' IPC handlers (web_page_ipc.cc): each
  // becomes an event on the wrapper whose event object carries the page,
  // the sending frame (its object, read anew: undefined once that frame has
  // gone) and its ids and, for a request, its reply channel. A page without
  // a wrapper, or ending, emits nothing: a request is then answered with
  // the page-gone error at once and a posted message's ports are closed.
  using IpcReplyCallback = IpcReplyChannel::ReplyCallback;
  void MessageReceived(bool internal, const std::string& channel,
                       platform::ipc::CloneableMessage arguments,
                       platform::content::RenderFrameHost* frame);
  void InvokeReceived(bool internal, const std::string& channel,
                      platform::ipc::CloneableMessage arguments, IpcReplyCallback reply,
                      platform::content::RenderFrameHost* frame);
  void PostMessageReceived(const std::string& channel, platform::ipc::CloneableMessage message,
                           platform::content::RenderFrameHost* frame);
  void SyncMessageReceived(bool internal, const std::string& channel,
                           platform::ipc::CloneableMessage arguments, IpcReplyCallback reply,
                           platform::content::RenderFrameHost* frame);
  void HostMessageReceived(const std::string& channel, platform::ipc::CloneableMessage arguments,
                           platform::content::RenderFrameHost* frame);
  // A guest element's request of a page allowed to embed guests: to the
  // built-in script's handler, with a reply channel and the frame's id.
  void GuestRequestReceived(platform::ipc::CloneableMessage arguments, IpcReplyCallback reply,
                            platform::content::RenderFrameHost* frame);
  // The values of a request's event that the request dispatcher writes:
  // its reply channel object and, for an event of a frame, the frame's ids.
  struct IpcRequestValues {
    v8::Local<v8::Object> channel;
    v8::Local<v8::Value> frame_id;
    v8::Local<v8::Value> process_id;
  };
  // The event object of one message to the page's `wrapper`, in the
  // current context; empty when no event can be made (then a given
  // `reply` is answered with the page-gone error). Given `request`, a
  // request's event whose reply channel could be made leaves its reply
  // channel, sender and ids unwritten and hands them to `request`.
  v8::Local<v8::Object> MakeIpcEvent(v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
                                     platform::content::RenderFrameHost* frame,
                                     IpcReplyCallback reply, IpcRequestValues* request = nullptr);

  // ---- Editing, input, focus and cursor (web_page_input.cc) ------------------
  // The editing commands go to the main frame's document (its focused
  // field or editable element).
  void Undo();
  void Redo();
  void Cut();
  void Copy();
  void CenterSelection();
  void Paste();
  void PasteAndMatchStyle();
  void Delete();
  void SelectAll();
  void Unselect();
  void ScrollToTop();
  void ScrollToBottom();
  // Options {start, end} (each 0 when absent); no options: moves nothing.
  void AdjustSelection(platform::binding::ScriptArguments* args);
  void ReplaceSelection(std::u16string text);
  // The image at the point goes to the clipboard; nothing without a main
  // frame.
  void CopyImageAt(int32_t x, int32_t y);
  // Keyboard focus (nothing for a webview: its embedder gives it).
  void Focus();
  // False without a view or while the window showing the page is hidden
  // (a background page has no window to ask).
  bool IsFocused() const;
  // A synthetic input event: mouse, wheel (sent as its began and its
  // synthetic ended phase) or key (a key down goes as a raw key down). No
  // view: nothing; an event of no known type or that does not convert:
  // the input-event TypeError, and nothing is sent.
  void SendInputEvent(platform::binding::ScriptArguments* args);
  std::string_view GetKindText() const { return PageKindText(kind_); }
  // The handle of the window showing the page, as 8 bytes in machine
  // order (all zero without a window).
  v8::Local<v8::Value> GetNativeViewBuffer(v8::Isolate* isolate);
  bool IsBeingCaptured() const;
  // WebContentsDelegate: the context-menu event, with the dictionary
  // suggestions for a misspelled word.
  bool HandleContextMenu(platform::content::RenderFrameHost* frame,
                         const platform::content::ContextMenuParams& params) override;

  // The paint callback of an offscreen page's view.
  void OnOffscreenPaint(const platform::ui::Rect& dirty, const platform::ui::Image& frame);

  const platform::binding::WrapperInfo* GetWrapperInfo() const override { return &kWrapperInfo; }

  platform::base::WeakPtr<WebPage> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  // DevToolsEmbedderDelegate: the page's DevTools events; while open the
  // front end's page object is held.
  void OnDevToolsOpened() override;
  void OnDevToolsClosed() override;
  void OnDevToolsFrontEndNotice() override;
  void OnDevToolsSpecialMessage() override;
  void DevToolsSaveToFile(const std::string& url, const std::string& content, bool save_as,
                          bool is_base64) override;
  void DevToolsAppendToFile(const std::string& url, const std::string& content) override;
  void DevToolsRequestFileSystems() override;
  void DevToolsAddFileSystem(const std::string& type, const platform::base::FilePath& path) override;
  void DevToolsRemoveFileSystem(const platform::base::FilePath& path) override;
  void DevToolsIndexPath(int request_id, const std::string& path,
                         const std::string& excluded) override;
  void DevToolsStopIndexing(int request_id) override;
  void DevToolsSearchInPath(int request_id, const std::string& path,
                            const std::string& query) override;
  void DevToolsOpenInNewTab(const std::string& url) override;
  void DevToolsOpenSearchResultsInNewTab(const std::string& query) override;
  void DevToolsSetEyeDropperActive(bool active) override;
  // The colour picker over the page, while on: it reports each pick.
  bool eye_dropper_active() const { return eye_dropper_ != nullptr; }
  void OnColorPicked(int32_t red, int32_t green, int32_t blue, int32_t alpha);
  // The page's workspace-folder methods: an empty path throws.
  void AddWorkspaceFolder(v8::Isolate* isolate, const platform::base::FilePath& path);
  void RemoveWorkspaceFolder(v8::Isolate* isolate, const platform::base::FilePath& path);
  // The page's DevTools methods (web_page_devtools.cc).
  void OpenDevTools(platform::binding::ScriptArguments* args);
  void CloseDevTools();
  bool IsDevToolsOpened() const;
  void ToggleDevTools();
  v8::Local<v8::Value> GetDevToolsPageObject(v8::Isolate* isolate) const;
  // `host` shows this page's DevTools front end from their next opening
  // on (it stays `host`'s own page); nothing without a DevTools host.
  void SetDevToolsHostPage(WebPage* host);

  // WebContentsObserver (the end of the platform page).
  void WebContentsDestroyed() override;

 protected:
  ~WebPage() override;

 private:
  friend class ScriptObjectBase;

  void CommonStart(PageKind kind, std::string_view label);
  void InitFromContents(std::unique_ptr<platform::content::WebContents> contents,
                        SessionContext* context, const ScriptDictionary& options);
  void InitDevToolsHost(std::unique_ptr<platform::content::WebContents> contents,
                        SessionContext* context, bool guest);
  void InitZoomController(const ScriptDictionary& options);
  void InitRendererPreferences(platform::content::WebContents* contents);
  void ApplyUserAgent(platform::content::WebContents* contents);
  // The end of the platform page, or of a page that keeps its platform
  // page: out of the registry, wrapper detached, destroyed event.
  void OnContentsDestroyed();
  void DeleteNow();
  void Observe(platform::content::WebContents* contents);
  // Emits `name` with an event object that `decorate` may add properties
  // to, then `args`, in the wrapper's context; true when a listener
  // prevented the default.
  // Whether page traffic can reach script now.
  bool CanEmitIpc() const { return !ending_ && !contents_destroyed_ && HasWrapper(); }
  // Emits `name` with a new IPC event object, then what `add_arguments`
  // appends; in the wrapper's context.
  // `add_arguments` (isolate, event object, argument list). A request
  // (its channel given) goes to its listeners one by one: a throw or a
  // rejection answers it with an Error, no listener at once.
  template <typename AddArguments>
  void EmitIpcEvent(std::string_view name, platform::content::RenderFrameHost* frame,
                    IpcReplyCallback reply, AddArguments&& add_arguments,
                    const std::string* request_channel = nullptr);
  // The one road of the page's events: `decorate` sets the event object's
  // properties, `make` the arguments after it (an empty one: nothing sent).
  template <typename Decorate>
  bool EmitDecorated(std::string_view name, Decorate&& decorate, const EventArgumentsMaker& make);

  v8::Isolate* const isolate_;
  v8::Global<v8::Object> pinned_wrapper_;
  // The DevTools front end's page object while the DevTools are open.
  v8::Global<v8::Object> front_end_page_;
  // The file each saved front-end URL went to, and the sequence that
  // writes them (one, so an append follows its save).
  std::map<std::string, platform::base::FilePath> saved_files_;
  std::shared_ptr<platform::base::SequencedTaskRunner> file_task_runner_;
  std::shared_ptr<platform::base::SequencedTaskRunner> FileTaskRunner();
  std::unique_ptr<DevToolsFileSystemIndexer> indexer_;
  std::map<int, std::shared_ptr<DevToolsFileSystemIndexer::Job>> indexing_jobs_;
  // The picker's state: a pick reaches the front end only while it is on.
  struct EyeDropper {};
  std::unique_ptr<EyeDropper> eye_dropper_;
  bool IsWorkspaceFolder(const std::string& path) const;
  platform::base::Value::Dict FileSystemRecord(const std::string& path, const std::string& type);
  v8::Global<v8::Object> next_child_options_;
  v8::Global<v8::Object> debugger_;
  std::unique_ptr<GuestPageDelegate> guest_delegate_;
  std::unique_ptr<OffscreenContentsView> offscreen_view_;
  // The page's frame subscription (at most one).
  std::unique_ptr<PaintCaptureSubscriber> frame_subscription_;
  platform::base::WeakPtr<WebPage> embedder_;
  bool guest_attached_ = false;
  PageKind kind_ = PageKind::kWindow;
  bool guest_background_ = true;
  int32_t id_ = 0;
  bool background_throttling_ = true;
  bool devtools_allowed_ = true;
  platform::base::ObserverList<WebPageObserver> observers_;
  platform::base::WeakPtr<HostWindow> owner_window_;
  bool offscreen_flag_ = false;
  SessionContext* browser_context_ = nullptr;
  // Owns the platform page where the page does.
  std::unique_ptr<DevToolsEmbedder> devtools_host_;
  // The platform page a remote page watches.
  platform::base::WeakPtr<platform::content::WebContents> observed_;
  std::unique_ptr<PageEventRouter> event_router_;
  // The input-event and cursor events; made and dropped with the router.
  std::unique_ptr<PageInputWatcher> input_watcher_;
  void StartInputWatcher();
  PageZoomController* zoom_controller_ = nullptr;
  std::string_view construction_label_;
  bool in_registry_ = false;
  bool contents_destroyed_ = false;
  bool ending_ = false;
  int notice_depth_ = 0;
  bool html_fullscreen_ = false;
  bool window_was_fullscreen_ = false;
  // The last find request's id; 0 before the first.
  int32_t find_request_counter_ = 0;
  std::unique_ptr<platform::ui::Region> draggable_region_;
  platform::base::WeakPtrFactory<WebPage> weak_factory_{this};
};

}  // namespace brivanel
