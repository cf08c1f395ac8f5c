// The platform page: one frame tree with its navigation controller, its
// render processes (one per site its main frame has been to; subframes
// stay in their parent's), the observers that hear every navigation, load
// and renderer notice, and the delegate that answers the page's questions
// (each answer has a default). UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/base/observer_list.h"
#include "platform/base/supports_user_data.h"
#include "platform/base/termination_status.h"
#include "platform/base/timer.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/view_geometry.h"
#include "platform/content/context_menu_params.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/content/save_page_type.h"
#include "platform/content/frame_interfaces.h"
#include "platform/content/frame_tree.h"
#include "platform/content/media_capture_devices.h"
#include "platform/content/media_stream_request.h"
#include "platform/content/navigation_controller.h"
#include "platform/content/navigation_handle.h"
#include "platform/content/render_process_host.h"
#include "platform/content/web_contents_delegate_types.h"
#include "platform/content/web_preferences.h"
#include "platform/ui/input_event.h"
#include "platform/net/url_loader_interfaces.h"

namespace platform::ipc {
class DataPipeProducer;
}

namespace platform::content {

class BrowserContext;
class ContentsView;
class GuestDelegate;
class WebContents;
class WebUI;
class WidgetView;

struct RendererPreferences {
  // Whether a link or file dropped on the page may load it (state only:
  // nothing is dropped here).
  bool can_accept_load_drops = true;
  // Comma-separated language tags.
  std::string accept_languages;
  int caret_blink_interval_ms = 500;
  std::string standard_font_family;
  std::string serif_font_family;
  std::string sans_serif_font_family;
  std::string fixed_font_family;
  // Real-time communication: which network interfaces it may use (a
  // policy text; empty: the default) and the UDP ports it may bind, 0 and
  // 0 meaning any (state the renderer keeps: no peer connection runs).
  std::string webrtc_ip_handling_policy;
  uint16_t webrtc_udp_min_port = 0;
  uint16_t webrtc_udp_max_port = 0;
};

// The cursor a page shows: the platform's cursor type (-1 to 53); a
// custom one (kCustomType) has its image (empty when its PNG did not
// decode), hotspot and scale.
struct WebCursor {
  static constexpr int32_t kCustomType = 45;
  int32_t type = 0;
  ui::Bitmap image;
  ui::Point hotspot;
  double scale = 1.0;
};

// A frame's request for the suggestion popup of its field `field`: the
// field's box in the frame's view and one value and label per row.
struct AutofillPopupRequest {
  int32_t field = 0;
  double x = 0, y = 0, width = 0, height = 0;
  std::vector<std::u16string> values;
  std::vector<std::u16string> labels;
  // The field's text reads right to left.
  bool rtl = false;
};

class WebContentsObserver {
 public:
  virtual void DidStartLoading() {}
  virtual void DidStopLoading() {}
  virtual void DidStartNavigation(NavigationHandle* handle) {}
  virtual void DidRedirectNavigation(NavigationHandle* handle) {}
  virtual void ReadyToCommitNavigation(NavigationHandle* handle) {}
  virtual void DidFinishNavigation(NavigationHandle* handle) {}
  virtual void NavigationEntryCommitted(const LoadCommittedDetails& details) {}
  // Null entry: the page's title changed without one.
  virtual void TitleWasSet(NavigationEntry* entry) {}
  virtual void RenderFrameCreated(RenderFrameHost* frame) {}
  virtual void RenderFrameDeleted(RenderFrameHost* frame) {}
  virtual void RenderFrameHostChanged(RenderFrameHost* old_host, RenderFrameHost* new_host) {}
  virtual void FrameDeleted(int frame_tree_node_id) {}
  virtual void RenderViewDeleted(RenderViewHost* view) {}
  virtual void RenderViewHostChanged(RenderViewHost* old_host, RenderViewHost* new_host) {}
  // The main frame's renderer ended.
  virtual void PrimaryMainFrameRenderProcessGone(base::TerminationStatus status) {}
  virtual void DOMContentLoaded(RenderFrameHost* frame) {}
  virtual void DidFinishLoad(RenderFrameHost* frame, const base::Url& url) {}
  virtual void DidFailLoad(RenderFrameHost* frame, const base::Url& url, int error_code) {}
  virtual void DidUpdateFaviconURL(RenderFrameHost* frame, const std::vector<FaviconURL>& urls) {}
  virtual void DidChangeThemeColor() {}
  virtual void OnBackgroundColorChanged() {}
  // The page's media began or ceased playing.
  virtual void MediaStartedPlaying() {}
  virtual void MediaStoppedPlaying() {}
  virtual void OnAudioStateChanged(bool audible) {}
  // A frame of the page took the focus.
  virtual void OnFrameFocused(RenderFrameHost* frame) {}
  // The frame's text selection became non-empty or empty.
  virtual void DidChangeTextSelection(RenderFrameHost* frame, bool has_selection) {}
  // The cursor over the page changed.
  virtual void DidChangeCursor(const WebCursor& cursor) {}
  // A frame's text field asks for its suggestion popup (the lists already
  // checked: equal lengths, bounded texts, finite bounds), or to hide it.
  virtual void AutofillPopupRequested(RenderFrameHost* frame, const AutofillPopupRequest& request) {}
  virtual void AutofillPopupHideRequested(RenderFrameHost* frame) {}
  // A plugin process serving the page ended abnormally.
  virtual void PluginCrashed(const base::FilePath& plugin_path, int plugin_pid) {}
  virtual void WebContentsDestroyed() {}

 protected:
  virtual ~WebContentsObserver() = default;
};

// What a page's file input asks for.
struct FileChooserParams {
  enum Mode : int32_t { kOpen = 0, kOpenMultiple = 1, kUploadFolder = 2, kSave = 3 };
  Mode mode = kOpen;
  std::u16string title;
  // As the page gave it: anything at all.
  base::FilePath default_file_name;
  // ".ext" or MIME types.
  std::vector<std::u16string> accept_types;
};

// One file handed to the page: its path and the name shown for it (empty:
// the path's base name).
struct FileChooserFileInfo {
  base::FilePath path;
  std::u16string display_name;
};

// Answers one file-chooser request, once; one dropped unanswered answers
// cancelled, so that the page never waits for ever.
class FileSelectListener {
 public:
  virtual ~FileSelectListener() = default;
  virtual void FileSelected(std::vector<FileChooserFileInfo> files,
                            const base::FilePath& base_dir, FileChooserParams::Mode mode) = 0;
  virtual void FileSelectionCanceled() = 0;
};

class WebContentsDelegate {
 public:
  virtual void LoadingStateChanged(WebContents* source, bool should_show_loading_ui) {}
  // The page asked to be closed; the default keeps it.
  virtual void CloseContents(WebContents* source) {}
  // Focus leaves the page past its first or last element.
  virtual bool TakeFocus(WebContents* source, bool reverse) { return false; }
  // A frame's file input asked for files; the default chooses nothing.
  virtual void RunFileChooser(RenderFrameHost* frame, std::shared_ptr<FileSelectListener> listener,
                              const FileChooserParams& params) {
    listener->FileSelectionCanceled();
  }
  // The page asked for the files of a folder (listed recursively).
  virtual void EnumerateDirectory(WebContents* source,
                                  std::shared_ptr<FileSelectListener> listener,
                                  const base::FilePath& path) {
    listener->FileSelectionCanceled();
  }
  // Until there is a picture-in-picture window, it is refused.
  virtual bool EnterPictureInPicture(WebContents* source) { return false; }
  // The types a paste into the page would get; the default clipboard is
  // empty.
  virtual std::vector<std::u16string> ClipboardAvailableTypes(WebContents* source) { return {}; }

  // Window opening. The renderer's request is asked about first (true:
  // the delegate takes it over and no page is made); a page made for it
  // is announced, then handed over (the default drops it, which destroys
  // it). A page kept is then navigated to its URL.
  virtual bool IsWebContentsCreationOverridden(WebContents* source,
                                               const CreateNewWindowParams& params) {
    return false;
  }
  virtual void WebContentsCreated(WebContents* source, int opener_render_process_id,
                                  int opener_render_frame_id, const CreateNewWindowParams& params,
                                  WebContents* new_contents) {}
  virtual void AddNewContents(WebContents* source, std::unique_ptr<WebContents> new_contents,
                              const base::Url& target_url, WindowOpenDisposition disposition,
                              const WindowFeatures& features, bool user_gesture,
                              bool* was_blocked) {}
  // A URL to open with a disposition: the page it went to, or null.
  virtual WebContents* OpenURLFromTab(WebContents* source, const OpenURLParams& params) {
    return nullptr;
  }

  // A console line of one of the page's frames; true: it is not logged.
  virtual bool DidAddMessageToConsole(WebContents* source, int32_t level,
                                      const std::u16string& message, int32_t line,
                                      const std::u16string& source_id) {
    return false;
  }
  // The page's before-unload handlers answered `proceed`; the delegate
  // may turn it (the default keeps it).
  virtual void BeforeUnloadFired(WebContents* source, bool proceed, bool* proceed_to_fire_unload) {
    *proceed_to_fire_unload = proceed;
  }
  // The page's script asked for its window's bounds.
  virtual void SetContentsBounds(WebContents* source, const ui::Rect& bounds) {}
  virtual void ActivateContents(WebContents* contents) {}
  // The URL under the pointer (empty: none).
  virtual void UpdateTargetURL(WebContents* source, const base::Url& url) {}

  // A key the page did not handle; true: the delegate did.
  virtual bool HandleKeyboardEvent(WebContents* source, const ui::NativeKeyboardEvent& event) {
    return false;
  }
  // A key before the page sees it; handled: the page never does.
  virtual KeyboardEventProcessingResult PreHandleKeyboardEvent(
      WebContents* source, const ui::NativeKeyboardEvent& event) {
    return KeyboardEventProcessingResult::kNotHandled;
  }
  virtual void ContentsZoomChange(bool zoom_in) {}

  // The page's renderer did not answer a key or a before-unload dispatch
  // within the hang timeout; `restart` starts the wait afresh.
  virtual void RendererUnresponsive(WebContents* source, RenderWidgetHost* widget,
                                    base::RepeatingClosure restart) {}
  // It answered after all.
  virtual void RendererResponsive(WebContents* source, RenderWidgetHost* widget) {}

  // A right click or a context-menu event the page did not prevent, in
  // `frame`; true: the delegate showed a menu.
  virtual bool HandleContextMenu(RenderFrameHost* frame, const ContextMenuParams& params) {
    return false;
  }
  virtual void FindReply(WebContents* source, int request_id, int number_of_matches,
                         const ui::Rect& selection_rect, int active_match_ordinal,
                         bool final_update) {}
  // The page's preferred size changed while it sizes itself.
  virtual void ResizeDueToAutoResize(WebContents* source, const ui::Size& new_size) {}

  // HTML full screen. A frame's request comes here; the delegate calls
  // WebContents::DidChangeFullscreenState when it entered (or left).
  virtual void EnterFullscreenModeForTab(RenderFrameHost* requesting_frame,
                                         const FullscreenOptions& options) {}
  virtual void ExitFullscreenModeForTab(WebContents* source) {}
  virtual bool IsFullscreenForTabOrPending(const WebContents* source) { return false; }
  virtual FullscreenState GetFullscreenState(const WebContents* source) { return {}; }

  // Lock requests; the answer goes to WebContents::GotResponseTo... (the
  // defaults refuse at once).
  virtual void RequestPointerLock(WebContents* source, bool user_gesture,
                                  bool last_unlocked_by_target);
  virtual void RequestKeyboardLock(WebContents* source, bool esc_key_locked);

  // Camera and microphone: refused until a delegate grants them.
  virtual bool CheckMediaAccessPermission(RenderFrameHost* frame, const std::string& origin,
                                          MediaStreamType type) {
    return false;
  }

  // A frame's getUserMedia or getDisplayMedia; `callback` answers it once
  // (dropped unrun: the page hears a capture failure). The default
  // refuses.
  virtual void RequestMediaAccessPermission(WebContents* source, const MediaStreamRequest& request,
                                            MediaResponseCallback callback) {
    std::move(callback).Run({}, MediaStreamRequestResult::kPermissionDenied, nullptr);
  }

  // Null: the page's dialogs are answered (false, "") at once.
  virtual JavaScriptDialogManager* GetJavaScriptDialogManager(WebContents* source) {
    return nullptr;
  }
  // The page's frameless-window drag area changed.
  virtual void DraggableRegionsChanged(const std::vector<DraggableRegion>& regions,
                                       WebContents* contents) {}

 protected:
  virtual ~WebContentsDelegate() = default;
};

class WebContents : public base::SupportsUserData, private NavigationControllerDelegate {
 public:
  struct CreateParams {
    explicit CreateParams(BrowserContext* context) : browser_context(context) {}
    BrowserContext* browser_context;
    // Bits of kRendererFlag*, sent with each frame the page creates.
    uint32_t renderer_flags = kRendererFlagJavaScript | kRendererFlagWebSecurity;
    // For a page another page's script opened: it starts hidden (a
    // background tab), and its opener is cut off.
    bool initially_hidden = false;
    bool opener_suppressed = false;
    // The native window the page is shown from (0: none): a guest's new
    // page opens on its embedder's window.
    uint64_t parent_native_view = 0;
    // What the page is to the extension layer (kExtensionViewType*): none
    // for an ordinary page.
    int extension_view_type = 0;
  };
  // An extension's hidden background page.
  static constexpr int kExtensionViewTypeBackgroundPage = 4;
  static std::unique_ptr<WebContents> Create(const CreateParams& params);
  ~WebContents() override;
  WebContents(const WebContents&) = delete;
  WebContents& operator=(const WebContents&) = delete;

  BrowserContext* GetBrowserContext() const { return context_; }
  uint64_t parent_native_view() const { return parent_native_view_; }
  // A guest page's link to its embedder: it makes the pages the guest's
  // script opens (held weakly; none: the platform makes them itself).
  void SetGuestDelegate(base::WeakPtr<GuestDelegate> delegate) { guest_delegate_ = std::move(delegate); }
  GuestDelegate* GetGuestDelegate() const;
  // The kRendererFlag* bits every frame of the page is created with.
  uint32_t renderer_flags() const { return renderer_flags_; }
  int GetExtensionViewType() const { return extension_view_type_; }
  NavigationController& GetController() { return controller_; }
  FrameTree* GetFrameTree() { return &frame_tree_; }
  RenderFrameHost* GetPrimaryMainFrame() const;
  RenderViewHost* GetRenderViewHost() const;
  RenderWidgetHostView* GetRenderWidgetHostView() const;
  // The view drawing the main frame's widget (made by the contents view),
  // or null.
  WidgetView* GetWidgetView() const;
  // Raises the count of those capturing the page until the handle goes
  // (the size asked, and whether the page is to stay hidden and awake
  // meanwhile: state only).
  class CaptureHandle {
   public:
    CaptureHandle() = default;
    explicit CaptureHandle(base::WeakPtr<WebContents> contents) : contents_(std::move(contents)) {}
    CaptureHandle(CaptureHandle&& other) noexcept : contents_(std::exchange(other.contents_, {})) {}
    CaptureHandle& operator=(CaptureHandle&& other) noexcept {
      if (this != &other) {
        Release();
        contents_ = std::exchange(other.contents_, {});
      }
      return *this;
    }
    CaptureHandle(const CaptureHandle&) = delete;
    CaptureHandle& operator=(const CaptureHandle&) = delete;
    ~CaptureHandle() { Release(); }
    void Release();

   private:
    base::WeakPtr<WebContents> contents_;
  };
  CaptureHandle IncrementCapturerCount(const ui::Size& capture_size, bool stay_hidden,
                                       bool stay_awake, bool is_activity);
  int GetCapturerCount() const { return capturer_count_; }
  bool IsBeingCaptured() const { return capturer_count_ > 0; }
  // The view that makes the widgets' views; none: a view of the platform's
  // own that draws only for captures. Not owned: its owner clears it before
  // it goes.
  void SetContentsView(ContentsView* view) { contents_view_ = view; }
  ContentsView* GetContentsView() const { return contents_view_; }
  // Every current frame, pre-order.
  void ForEachRenderFrameHost(const base::RepeatingCallback<void(RenderFrameHost*)>& callback);

  // Saves the page's document to `main_file` as a download item with that
  // forced path and the save-page flag; the complete format puts the
  // resources in `resource_dir`. Everything written is named by the
  // browser, inside those two places only. False when it cannot start (no
  // live main frame, or the context keeps no downloads).
  bool SavePage(const base::FilePath& main_file, const base::FilePath& resource_dir,
                SavePageType type);

  void AddObserver(WebContentsObserver* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(WebContentsObserver* observer) { observers_.RemoveObserver(observer); }
  void SetDelegate(WebContentsDelegate* delegate) { delegate_ = delegate; }
  WebContentsDelegate* GetDelegate() const { return delegate_; }

  // The committed entry's title; without one, its title for display.
  std::u16string GetTitle() const;
  // Sets `entry`'s title and tells the observers, as a title from the page
  // itself does.
  void UpdateTitleForEntry(NavigationEntry* entry, std::u16string title);
  const base::Url& GetLastCommittedURL() const;
  // The pending URL of a browser-started load under way, else the
  // committed one.
  base::Url GetVisibleURL() const;
  const std::string& GetContentsMimeType() const { return mime_type_; }

  // A frame navigates or a document has not reported load or failure.
  bool IsLoading() const { return is_loading_; }
  // The main frame's navigation has no response yet.
  bool IsWaitingForResponse() const;

  bool IsCrashed() const;

  // The built-in page's web UI of the main frame's current document; null
  // for every other page.
  WebUI* GetWebUI() const { return web_ui_.get(); }
  base::TerminationStatus GetCrashedStatus() const { return crashed_status_; }
  int GetCrashedErrorCode() const { return crashed_error_code_; }

  RendererPreferences* GetMutableRendererPrefs() { return &renderer_prefs_; }
  const RendererPreferences& GetRendererPrefs() const { return renderer_prefs_; }
  // Sends the renderer preferences to the main frame's renderer again
  // (after a change of the mutable record); each call counts, sent or not.
  void SyncRendererPrefs();
  int renderer_prefs_sync_count() const { return renderer_prefs_sync_count_; }
  // The web preferences changed: documents committed from now on get the
  // new ones (each call counts).
  void OnWebPreferencesChanged() { ++web_prefs_change_count_; }
  int web_prefs_change_count() const { return web_prefs_change_count_; }

  // The page's web preferences as a commit now would send them: the
  // engine's defaults, adjusted by the browser client (which may change
  // the renderer preferences too). Made afresh for each commit.
  WebPreferences ComputeWebPreferences();

  // Empty: none. Applies to loads of entries that override.
  void SetUserAgentOverride(std::string user_agent) { ua_override_ = std::move(user_agent); }
  const std::string& GetUserAgentOverride() const { return ua_override_; }
  // What a frame created now is told.
  std::string GetUserAgent() const;

  // ARGB behind the document; none: the default.
  void SetPageBaseBackgroundColor(std::optional<uint32_t> color);
  std::optional<uint32_t> GetPageBaseBackgroundColor() const { return background_color_; }
  std::optional<uint32_t> GetThemeColor() const { return theme_color_; }
  const std::vector<FaviconURL>& GetFaviconURLs() const { return favicon_urls_; }

  // State set from outside until renderers report media, audio, frame
  // focus and plugins themselves; the setters notify the observers when
  // the state changes, the notifiers every time.
  void SetMediaPlaying(bool playing);
  bool IsMediaPlaying() const { return media_playing_; }
  void SetAudible(bool audible);
  bool IsCurrentlyAudible() const { return audible_; }
  // `frame` must be one of this page's.
  void NotifyFrameFocused(RenderFrameHost* frame);
  void NotifyTextSelectionChanged(RenderFrameHost* frame, bool has_selection);
  void NotifyPluginCrashed(const base::FilePath& plugin_path, int plugin_pid);

  // Ends every navigation under way and tells each frame to stop.
  void Stop();
  // Asks the delegate to close the page.
  void Close();

  // The page whose script opened this one (null once it is gone, and for
  // pages opened otherwise).
  WebContents* GetOpener() const { return opener_.get(); }
  // The frame whose script opened this page, while it exists; null for a
  // page opened without an opener (noopener) or otherwise.
  RenderFrameHost* GetOpenerFrame() const;

  // Closing. A main frame whose document has before-unload handlers must
  // run them first: DispatchBeforeUnload asks its renderer, whose answer
  // goes to the delegate's BeforeUnloadFired; when that lets the page go,
  // the page is closed as ClosePage does (without `auto_cancel` the
  // renderer may ask the user through the dialog manager first).
  // ClosePage runs the document's unload and then asks the delegate to
  // close the page (CloseContents); without a live renderer at once.
  bool NeedToFireBeforeUnloadOrUnloadEvents() const;
  void DispatchBeforeUnload(bool auto_cancel);
  void ClosePage();

  // What the page's main frame is told: focus, a user activation,
  // visibility, its full-screen state.
  void SetPageFocus(bool focused);
  bool IsPageFocused() const { return page_focused_; }
  // Whether the page's sound is muted: state only (pages here play none),
  // read by whoever must keep the page quiet.
  void SetAudioMuted(bool muted) { audio_muted_ = muted; }
  bool IsAudioMuted() const { return audio_muted_; }
  void WasShown();
  void WasHidden();
  bool IsVisible() const { return visible_; }
  // Tells the main frame's renderer it is shown, leaving the page's own
  // visibility as it is (a widget that must not wait for a show).
  void ShowMainWidgetOnly();
  // After the delegate entered (or left) full screen for the page.
  void DidChangeFullscreenState(bool is_fullscreen);
  bool IsFullscreen() const { return is_fullscreen_; }
  // Asks the delegate to leave full screen for the page.
  void ExitFullscreen();
  // The title-bar area of the window's caption-button overlay, in the
  // page's coordinates (empty: no overlay), for the main frame's documents
  // (navigator.windowControlsOverlay); a main frame made later starts with
  // it.
  void UpdateWindowControlsOverlay(const ui::Rect& area);
  // The page view's size and display, from the view that shows the page;
  // the main frame hears changes (and starts with the last one told).
  void UpdateViewGeometry(const ViewGeometry& geometry);
  const std::optional<ViewGeometry>& view_geometry() const { return view_geometry_; }
  // Device emulation of the main frame: while on, the main frame is told
  // the emulated view size, screen and scale over the view's own (each
  // only where the parameters give one); off tells it the view's again.
  void EnableDeviceEmulation(const ui::DeviceEmulationParams& params);
  void DisableDeviceEmulation();
  bool IsEmulatingDevice() const { return device_emulation_.has_value(); }
  // What the main frame is told: the view's geometry under the emulation.
  std::optional<ViewGeometry> GeometryForMainFrame() const;
  // The refresh rate of the display showing the page (0: unknown; out of
  // range reads as unknown); the main frame paces its animation frames by
  // it and hears changes only.
  void UpdateRefreshRate(double rate);
  double refresh_rate() const { return refresh_rate_; }
  const ui::Rect& window_controls_overlay() const { return window_controls_overlay_; }

  // A key for the page: the delegate's PreHandleKeyboardEvent first; one
  // it did not handle goes to the renderer, and one the page did not
  // handle to the delegate's HandleKeyboardEvent. `done` hears whether the
  // page (or the delegate before it) handled it; false as well when there
  // is no renderer.
  void ForwardKeyboardEvent(const ui::NativeKeyboardEvent& event,
                            base::OnceCallback<void(bool handled)> done = {});

  // Editing commands for the main frame's document, on its focused field
  // or editable element (nothing when none has the focus; the scrolls act
  // on the document). A cut or copy puts what it took on the clipboard as
  // plain text; a paste inserts the clipboard's text. `done` runs once the
  // renderer answered (or could not).
  void ExecuteEditCommand(EditCommandKind command, int32_t start = 0, int32_t end = 0,
                          std::u16string text = {}, base::OnceClosure done = {});
  void Undo() { ExecuteEditCommand(EditCommandKind::kUndo); }
  void Redo() { ExecuteEditCommand(EditCommandKind::kRedo); }
  void Cut() { ExecuteEditCommand(EditCommandKind::kCut); }
  void Copy() { ExecuteEditCommand(EditCommandKind::kCopy); }
  void Paste();
  void PasteAndMatchStyle();
  void Delete() { ExecuteEditCommand(EditCommandKind::kDelete); }
  void SelectAll() { ExecuteEditCommand(EditCommandKind::kSelectAll); }
  void CollapseSelection() { ExecuteEditCommand(EditCommandKind::kUnselect); }
  void CenterSelection() { ExecuteEditCommand(EditCommandKind::kCenterSelection); }
  void ScrollToTopOfDocument() { ExecuteEditCommand(EditCommandKind::kScrollToTop); }
  void ScrollToBottomOfDocument() { ExecuteEditCommand(EditCommandKind::kScrollToBottom); }
  // Moves the selection's start and end by UTF-16 units (the selection
  // menu is never shown here).
  void AdjustSelectionByCharacterOffset(int32_t start, int32_t end, bool show_selection_menu) {
    ExecuteEditCommand(EditCommandKind::kAdjustSelection, start, end);
  }
  void Replace(std::u16string text) {
    ExecuteEditCommand(EditCommandKind::kReplace, 0, 0, std::move(text));
  }

  // Keyboard focus: the page's view takes it (the page's focus state).
  void Focus();
  // The cursor the page last asked for.
  const WebCursor& GetCursor() const { return cursor_; }
  // Find in the page: its main frame's renderer searches the main frame
  // and the subframes it holds, and answers `request_id` with one final
  // reply, which goes to the delegate's FindReply (rectangle empty: pages
  // are not laid out). Nothing is sent without a live main frame.
  struct FindOptions {
    bool forward = true;
    bool match_case = false;
    bool new_session = true;
  };
  void Find(int32_t request_id, const std::u16string& text, const FindOptions& options,
            bool skip_delay = false);
  enum class StopFindAction : int32_t {
    kClearSelection = 0,
    kKeepSelection = 1,
    kActivateSelection = 2,
  };
  void StopFinding(StopFindAction action);
  // The misspelled word at the focused frame's selection becomes `text`.
  void ReplaceMisspelling(const std::u16string& text);
  // The accepted suggestion `value` for field `field` of `frame`.
  void AcceptAutofillSuggestion(RenderFrameHost* frame, int32_t field, const std::u16string& value);

  // The answers to the page's lock requests; without a request waiting
  // they do nothing.
  void GotResponseToPointerLockRequest(PointerLockResult result);
  void GotResponseToKeyboardLockRequest(bool allowed);

  // How long a key or a before-unload dispatch may go unanswered before
  // the delegate hears the renderer is unresponsive (30 s unless set).
  static constexpr base::TimeDelta kDefaultHangTimeout = base::TimeDelta::FromSeconds(30);
  void SetHangTimeout(base::TimeDelta timeout) { hang_timeout_ = timeout; }
  // The clock the hang watch reads; a test's mock one, moving with its
  // mock task runner.
  void SetHangClockForTesting(const base::TickClock* clock) { hang_clock_ = clock; }
  base::TimeDelta GetHangTimeout() const { return hang_timeout_; }
  bool IsRendererUnresponsive() const { return unresponsive_; }

  // A dialog of the page's script waits for its answer.
  bool HasActiveDialog() const { return static_cast<bool>(dialog_reply_); }
  // The last URL the page said is under the pointer.
  const base::Url& GetTargetURL() const { return target_url_; }
  const std::vector<DraggableRegion>& GetDraggableRegions() const { return draggable_regions_; }

  // The processes the page's frames run in.
  std::vector<RenderProcessHost*> GetProcesses() const;

  // ---- Inner pages (web_contents_inner.cc) --------------------------------
  // A page can be shown inside a subframe of another page, its outer page:
  // the subframe's node is the inner page's outer-delegate node. State
  // only (nothing is composited): the link is what walks over outer pages,
  // keys and full screen follow.
  static constexpr int kNoFrameTreeNodeId = -1;
  // Takes `inner` as the page shown by `outer_frame`. Refused (false,
  // nothing changes) when the frame is not a current subframe of this
  // page, when `inner` is this page or one of its outer pages (a cycle
  // would make every walk outward endless), or when the frame already
  // shows another page. An inner page shown elsewhere leaves there first.
  bool AttachInnerWebContents(WebContents* inner, RenderFrameHost* outer_frame);
  // The page this one is shown in, and the node of it that shows this one
  // (kNoFrameTreeNodeId when not attached).
  WebContents* GetOuterWebContents() const { return outer_.get(); }
  int GetOuterDelegateFrameTreeNodeId() const { return outer_ ? outer_node_id_ : kNoFrameTreeNodeId; }
  // The last outer page going outward (this page when not attached).
  WebContents* GetOutermostWebContents();
  // The pages shown in this page's frames, in the order they came.
  std::vector<WebContents*> GetInnerWebContents() const;
  // Where this page's view sits in its outer page's view, in DIPs: the
  // origin of the element that shows it, as the outer page's renderer
  // places it. (0, 0) until told, and again once detached.
  void SetViewOriginInOuter(ui::Point origin) { view_origin_in_outer_ = origin; }
  ui::Point view_origin_in_outer() const { return outer_ ? view_origin_in_outer_ : ui::Point(); }
  // Removes a subframe node of this page (its subtree, its documents in
  // the renderer, and any inner page it showed leaves).
  bool RemoveFrameTreeNode(FrameTreeNode* node);

  base::WeakPtr<WebContents> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  // The page's number in the browser process, never 0 and never reused:
  // its loader factories carry it to the network service, whose questions
  // about them name it back. FromPageId: the live page of that number, or
  // null (0, or a page that has gone). UI thread.
  uint64_t page_id() const { return page_id_; }
  static WebContents* FromPageId(uint64_t page_id);
  // Every live page, in the order they were made.
  static std::vector<WebContents*> GetAll();

 private:
  friend class RenderProcessHost;
  class Loader;
  class ProcessWatcher;

  explicit WebContents(const CreateParams& params);
  // A main-frame navigation to a built-in page's scheme: its web UI anew.
  void UpdateWebUI(const base::Url& url);

  // NavigationControllerDelegate
  void NavigateToPendingEntry(const PendingNavigation& navigation) override;
  void NotifyNavigationEntryCommitted(const LoadCommittedDetails& details) override;

  // From the frames' renderers (through their process host).
  void OnDidCommit(RenderFrameHost* frame, int64_t navigation_id, base::Url url,
                   std::string origin);
  void OnBeginNavigation(RenderFrameHost* frame, BeginNavigationParams params);
  // A frame's link with a download attribute (renderer-sent: checked here).
  void OnDownloadRequested(RenderFrameHost* frame, base::Url url, std::string suggested_name);
  void OnDidCommitSameDocument(RenderFrameHost* frame, base::Url url, bool replace);
  void OnCreateChildFrame(RenderFrameHost* parent, base::UnguessableToken token,
                          std::string name, RendererHost::CreateChildFrameCallback callback);
  void OnDetached(RenderFrameHost* frame);
  void OnTitleChanged(RenderFrameHost* frame, std::string title);
  void OnDOMContentLoaded(RenderFrameHost* frame);
  void OnDidFinishLoad(RenderFrameHost* frame, base::Url url);
  void OnDidFailLoad(RenderFrameHost* frame, base::Url url, int error);
  void OnFaviconURLs(RenderFrameHost* frame, std::vector<FaviconURL> urls);
  void OnThemeColor(RenderFrameHost* frame, std::optional<uint32_t> color);
  // A frame's document started or stopped playing unmuted media: the page
  // is audible while any live frame's document is.
  void OnAudibleChanged(RenderFrameHost* frame, bool audible);
  void UpdateAudibleState();
  // The same from a task of its own (observers run script).
  void PostAudibleUpdate();
  void OnTakeFocus(RenderFrameHost* frame, bool reverse);
  void OnProcessExited(RenderProcessHost* process, base::TerminationStatus status, int code);

  // Page-level messages of the renderers (web_contents_page.cc).
  void OnCreateNewWindow(RenderFrameHost* opener, CreateNewWindowParams params,
                         RendererHost::CreateNewWindowCallback callback);
  void OnRunDialog(RenderFrameHost* frame, JavaScriptDialogType type, std::u16string message,
                   std::u16string default_text, RendererHost::RunDialogCallback callback);
  void OnConfirmBeforeUnload(RenderFrameHost* frame, bool is_reload,
                             RendererHost::ConfirmBeforeUnloadCallback callback);
  void OnClosePageRequest(RenderFrameHost* frame);
  void OnSetBounds(RenderFrameHost* frame, const ui::Rect& bounds);
  void OnTargetURL(RenderFrameHost* frame, const std::string& url);
  void OnAutofillPopupRequested(RenderFrameHost* frame, const AutofillPopupRequest& request);
  void OnAutofillPopupHideRequested(RenderFrameHost* frame);
  void OnCursorChanged(RenderFrameHost* frame, int32_t type, int32_t hotspot_x, int32_t hotspot_y,
                       double scale, std::vector<uint8_t> png);
  // The renderer's answer to a mouse event the page's widget sent.
  void OnMouseEventAnswered(RenderFrameHost* frame, const ui::MouseEvent& event,
                            ContextMenuParams params);
  friend class RenderWidgetHost;
  void OnDraggableRegions(RenderFrameHost* frame, std::vector<DraggableRegion> regions);
  void OnFullscreen(RenderFrameHost* frame, bool enter);
  void OnRequestPointerLock(RenderFrameHost* frame, bool user_gesture, bool last_unlocked,
                            RendererHost::RequestPointerLockCallback callback);
  void OnRequestKeyboardLock(RenderFrameHost* frame, bool esc_key_locked,
                             RendererHost::RequestKeyboardLockCallback callback);
  void OnBeforeUnloadHandlers(RenderFrameHost* frame, bool present);
  void OnConnectWebSocket(RenderFrameHost* frame, base::Url url, std::vector<std::string> protocols,
                          ipc::PendingRemote<net::WebSocketHandshakeClient> client);
  void OnRunFileChooser(RenderFrameHost* frame, FileChooserParams params,
                        RendererHost::RunFileChooserCallback callback);
  void OnRequestMediaStream(RenderFrameHost* frame, MediaStreamType audio_type,
                            MediaStreamType video_type,
                            RendererHost::RequestMediaStreamCallback callback);
  // The renderer's answer to a find request (web_contents_find.cc): false
  // when it names no request sent to that frame (a bad message).
  bool OnFindReply(RenderFrameHost* frame, int32_t request_id, int32_t number_of_matches,
                   int32_t active_match_ordinal, bool final_update);
  // True: the delegate took the line (it is not logged).
  bool OnConsole(RenderFrameHost* frame, int32_t level, const std::string& text, int32_t line,
                 const std::string& source);
  // A main-frame navigation begins: a waiting dialog is answered (false,
  // "") and the dialog manager told to cancel.
  void AnswerWaitingDialogForNavigation();
  void OnDialogClosed(uint64_t dialog, bool success, const std::u16string& input);
  // The hang watch over keys and before-unload dispatches.
  void BeginHangWatch();
  void EndHangWatch();
  void StartHangTimer();
  void StopHangTimer();
  void ArmHangTimer(base::TimeDelta delay);
  void OnHangTimeout();
  void ResetPageStateForProcess(RenderProcessHost* process);
  // This page's frames may use `process` (one of its opener's).
  void ShareProcess(std::shared_ptr<RenderProcessHost> process);

  // Navigation steps.
  NavigationHandle* BeginNavigationIn(FrameTreeNode* node, base::Url url, int pending_entry_id);
  void StartRequest(FrameTreeNode* node, int64_t navigation_id);
  // A blob: URL's document from the session's registry, for the
  // application, or for a document of the URL's origin.
  void StartBlobNavigation(FrameTreeNode* node, int64_t navigation_id, const base::Url& url);
  // The origin of the document that asked for the node's navigation (a
  // blob: URL's rule); nothing when it is opaque or unknown.
  std::optional<std::string> BlobNavigationInitiatorOrigin(FrameTreeNode* node);
  void OnResponse(FrameTreeNode* node, int64_t navigation_id,
                  std::shared_ptr<net::HttpResponseHeaders> headers, std::string mime_type,
                  std::optional<ipc::DataPipeConsumerHandle> body);
  bool OnRedirect(FrameTreeNode* node, int64_t navigation_id, const base::Url& new_url);
  void FailNavigation(FrameTreeNode* node, int error);
  void CommitErrorPage(FrameTreeNode* node, int error);
  // Ends `node`'s navigation without a commit, with `error`.
  void AbortNavigation(FrameTreeNode* node, int error);
  void FinishNavigation(FrameTreeNode* node);
  // A committed document's loader completed: it goes (on a later turn).
  void OnCommittedBodyDone(int64_t navigation_id);
  // The referrer of a load `frame`'s renderer asked for: the renderer only
  // says whether it sends one (`wanted`); the referrer is the document the
  // browser committed in `frame`, never a text the renderer chose.
  static Referrer RendererReferrer(RenderFrameHost* frame, bool wanted);
  // Picks (and makes live) the frame `node`'s navigation commits in.
  RenderFrameHost* FrameForCommit(FrameTreeNode* node, const base::Url& url);
  // The origin URL a document committing by `handle` in `node` gets.
  base::Url CommitOriginUrl(FrameTreeNode* node, const NavigationHandle& handle) const;
  // The origin text it gets (the creator's for about:blank and
  // about:srcdoc); after CommitOriginUrl.
  std::string CommitOrigin(FrameTreeNode* node, const NavigationHandle& handle) const;
  // The page's process for `site`, made when it has none; launched later,
  // when a frame in it is made live.
  RenderProcessHost* ProcessForSite(const std::string& site);
  RenderViewHost* ViewForProcess(RenderProcessHost* process);
  bool MakeLive(RenderFrameHost* frame);
  void SwapIn(FrameTreeNode* node);
  void RemoveSubtree(FrameTreeNode* node);
  void DeleteFrameHost(std::unique_ptr<RenderFrameHost> frame, bool tell_renderer);
  void DropUnusedViewsAndProcesses();
  void UpdateLoadingState();
  NavigationThrottle::Result RunThrottles(FrameTreeNode* node, int stage);
  // Runs the throttles of `stage` and acts on their verdict: true when the
  // navigation `id` goes on.
  bool PassThrottles(FrameTreeNode* node, int64_t id, int stage);

  BrowserContext* const context_;
  std::unique_ptr<WebUI> web_ui_;
  const uint64_t page_id_;
  const uint32_t renderer_flags_;
  const int extension_view_type_;
  FrameTree frame_tree_;
  NavigationController controller_;
  WebContentsDelegate* delegate_ = nullptr;
  ContentsView* contents_view_ = nullptr;
  int capturer_count_ = 0;
  base::ObserverList<WebContentsObserver> observers_;
  // Shared with the pages this one opened (their first frame is in the
  // opener's renderer).
  std::map<std::string, std::shared_ptr<RenderProcessHost>> processes_;
  std::map<int, std::unique_ptr<RenderViewHost>> views_;  // by process id
  std::map<int64_t, std::unique_ptr<Loader>> loaders_;    // by navigation id
  // Loaders of committed documents whose bodies are still coming: the
  // renderer reports the commit as soon as it starts reading, and a
  // loader dropped then would cut the body at what the pipe held. Each
  // goes when its load completes (or its frame does).
  std::map<int64_t, std::unique_ptr<Loader>> draining_loaders_;
  // data: bodies still being written as their readers drain them.
  std::map<int64_t, std::unique_ptr<ipc::DataPipeProducer>> data_bodies_;
  std::map<int64_t, std::vector<std::unique_ptr<NavigationThrottle>>> throttles_;
  std::unique_ptr<ProcessWatcher> process_watcher_;
  bool is_loading_ = false;
  std::string mime_type_;
  // The handler page a response was handed to, and that response's type.
  base::Url pending_handler_url_;
  std::string pending_handler_mime_type_;
  base::TerminationStatus crashed_status_ = base::TerminationStatus::kStillRunning;
  int crashed_error_code_ = 0;
  RendererPreferences renderer_prefs_;
  std::string ua_override_;
  std::optional<uint32_t> background_color_;
  std::optional<uint32_t> theme_color_;
  std::vector<FaviconURL> favicon_urls_;
  bool media_playing_ = false;
  bool audible_ = false;
  const PendingNavigation* starting_ = nullptr;
  base::WeakPtr<WebContents> opener_;
  base::WeakPtr<GuestDelegate> guest_delegate_;
  uint64_t parent_native_view_ = 0;
  // The opener frame's ids (process, routing); none without an opener.
  std::optional<std::pair<int, int>> opener_frame_;
  int renderer_prefs_sync_count_ = 0;
  int web_prefs_change_count_ = 0;
  // The document that opened this page, as it was then: the initiator of
  // the page's first navigation.
  base::Url opener_url_;
  // Opened by script that keeps a handle on it (no noopener): its frames
  // stay in the opener's renderer while the opener lives, since a window is
  // reached only from its own renderer.
  bool opener_holds_window_ = false;
  // The origin (as url_origin.h's OriginUrlOf) of the frame that opened
  // this page: its first about:blank document has it.
  base::Url creator_origin_url_;
  std::string creator_origin_;
  bool page_focused_ = false;
  bool audio_muted_ = false;
  bool visible_ = true;
  bool is_fullscreen_ = false;
  ui::Rect window_controls_overlay_;
  std::optional<ViewGeometry> view_geometry_;
  std::optional<ui::DeviceEmulationParams> device_emulation_;
  void SendMainFrameGeometry();
  double refresh_rate_ = 0;
  base::TimeDelta hang_timeout_ = kDefaultHangTimeout;
  bool unresponsive_ = false;
  base::Url target_url_;
  WebCursor cursor_;
  std::vector<DraggableRegion> draggable_regions_;
  // The reply a waiting dialog (or before-unload confirmation) owes.
  base::OnceCallback<void(bool, std::u16string)> dialog_reply_;
  uint64_t dialog_id_ = 0;
  bool has_before_unload_handler_ = false;
  int hang_watches_ = 0;
  // When the current wait for the renderer runs out, while
  // `hang_waiting_` (not while nothing is waited for or a dialog holds
  // the wait). A wait that ends leaves
  // the timer running: one key after another moves the deadline rather
  // than posting a delayed task for each, and the timer, once it fires
  // before the deadline, waits again for the rest.
  bool hang_waiting_ = false;
  base::TimeTicks hang_deadline_;
  base::TimeTicks hang_timer_fires_;
  const base::TickClock* hang_clock_ = base::DefaultTickClock::GetInstance();
  base::OneShotTimer hang_timer_;
  // Find requests sent and not yet answered finally: the routing id of
  // the frame each went to, by request id.
  std::map<int32_t, int32_t> pending_finds_;
  RendererHost::RequestPointerLockCallback pointer_lock_reply_;
  RendererHost::RequestKeyboardLockCallback keyboard_lock_reply_;
  // The inner-page links: this page's outer page and the node of it that
  // shows this page; the pages this page shows.
  void ClearOuter();
  void ForgetInnersShownBy(int frame_tree_node_id);
  base::WeakPtr<WebContents> outer_;
  int outer_node_id_ = kNoFrameTreeNodeId;
  ui::Point view_origin_in_outer_;
  std::vector<base::WeakPtr<WebContents>> inner_;
  base::WeakPtrFactory<WebContents> weak_factory_{this};
};

}  // namespace platform::content
