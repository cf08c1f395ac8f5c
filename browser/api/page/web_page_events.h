// What a page's platform notices become for its page object: the
// navigation, load and observer events (each a name and its arguments after
// the event object), the title and overlay notices for its window, the
// warning of a failed load; and the page's loading and history operations.
//
// The page object owns one PageEventRouter, which observes the page's
// platform page and calls the page's PageEventSink in the platform's order,
// synchronously inside each notice. The sink turns the arguments into
// script values and emits them; keeping the rules here lets them run (and
// be tested) without a script wrapper. UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/weak_ptr.h"
#include "platform/content/navigation_controller.h"
#include "platform/content/web_contents.h"

namespace brivanel {

// A frame as event arguments carry it: -1, -1 when there is none.
struct PageFrameIds {
  int process_id = -1;
  int routing_id = -1;
  bool operator==(const PageFrameIds&) const = default;
};
PageFrameIds FrameIdsOf(platform::content::RenderFrameHost* frame);

struct RenderProcessGoneDetails {
  std::string reason;  // the termination status as text
  int exit_code = 0;
};

// One argument after the event object. A PageFrameIds is a frame-created
// details dictionary whose frame resolves lazily.
using PageEventValue = std::variant<std::nullptr_t, bool, int, std::string, std::u16string,
                                    std::vector<std::string>, RenderProcessGoneDetails,
                                    PageFrameIds>;
using PageEventArgs = std::vector<PageEventValue>;

// The properties a navigation event object carries.
struct NavigationEventInfo {
  std::string url;
  bool is_same_document = false;
  bool is_main_frame = false;
  PageFrameIds frame;
  // No value: no initiator (the property resolves to undefined).
  std::optional<PageFrameIds> initiator;
};

class PageEventSink {
 public:
  // Emits `name` with a fresh event object, then `args`; true when a
  // listener prevented the default. Without a wrapper: nothing, false.
  virtual bool EmitPageEvent(std::string_view name, const PageEventArgs& args) = 0;
  // The same, the event object carrying `info`; the arguments are
  // (URL, same-document, main-frame, frame process id, routing id).
  virtual bool EmitPageNavigationEvent(std::string_view name, const NavigationEventInfo& info) = 0;
  // The audio event: its event object carries the audible flag.
  virtual void EmitAudioStateEvent(bool audible) = 0;
  // A process warning of the runtime's type.
  virtual void EmitLoadWarning(const std::string& message) = 0;
  // Tells the page's observers the title changed.
  virtual void NotifyTitleUpdated(const std::u16string& title, bool explicit_set) {}
  // The owner window's overlay may have moved (after every finished
  // navigation).
  virtual void NotifyOverlayRectChanged() {}
  // A webview page also reports every commit.
  virtual bool IsWebviewPage() const { return false; }

 protected:
  virtual ~PageEventSink() = default;
};

class PageEventRouter : public platform::content::WebContentsObserver {
 public:
  PageEventRouter(platform::content::WebContents* contents, PageEventSink* sink);
  ~PageEventRouter() override;
  PageEventRouter(const PageEventRouter&) = delete;
  PageEventRouter& operator=(const PageEventRouter&) = delete;

  // Also what the page's navigation throttle asks through: true when a
  // listener prevented the default.
  bool EmitNavigationEvent(std::string_view name, platform::content::NavigationHandle* handle);
  // Null entry: the platform page's title, explicitly set.
  void OnTitleSet(platform::content::NavigationEntry* entry);
  // A notice the platform page does not send yet.
  void OnFocusChanged(bool focused);

  // The frame of the last frame focus notice; null when none, or once it
  // is gone. Nothing reads it yet.
  platform::content::RenderFrameHost* recorded_frame() const;

  // WebContentsObserver
  void DidStartLoading() override;
  void DidStopLoading() override;
  void DidStartNavigation(platform::content::NavigationHandle* handle) override;
  void DidRedirectNavigation(platform::content::NavigationHandle* handle) override;
  void DidFinishNavigation(platform::content::NavigationHandle* handle) override;
  void NavigationEntryCommitted(const platform::content::LoadCommittedDetails& details) override;
  void TitleWasSet(platform::content::NavigationEntry* entry) override;
  void RenderFrameCreated(platform::content::RenderFrameHost* frame) override;
  void RenderViewDeleted(platform::content::RenderViewHost* view) override;
  void PrimaryMainFrameRenderProcessGone(platform::base::TerminationStatus status) override;
  void DOMContentLoaded(platform::content::RenderFrameHost* frame) override;
  void DidFinishLoad(platform::content::RenderFrameHost* frame,
                     const platform::base::Url& url) override;
  void DidFailLoad(platform::content::RenderFrameHost* frame, const platform::base::Url& url,
                   int error_code) override;
  void DidUpdateFaviconURL(platform::content::RenderFrameHost* frame,
                           const std::vector<platform::content::FaviconURL>& urls) override;
  void DidChangeThemeColor() override;
  void OnBackgroundColorChanged() override;
  void MediaStartedPlaying() override;
  void MediaStoppedPlaying() override;
  void OnAudioStateChanged(bool audible) override;
  void OnFrameFocused(platform::content::RenderFrameHost* frame) override;
  void PluginCrashed(const platform::base::FilePath& plugin_path, int plugin_pid) override;
  void WebContentsDestroyed() override;

 private:
  platform::content::WebContents* contents_;
  PageEventSink* const sink_;
  // By ids, not by pointer: the frame may go while it is recorded.
  std::optional<PageFrameIds> recorded_frame_;
  platform::base::WeakPtrFactory<PageEventRouter> weak_factory_{this};
};

// ---- Rules the hooks apply, on their own ------------------------------------

// The title event's arguments for a committed entry: a file: document
// without a title is named by its file, not explicitly.
std::pair<std::u16string, bool> TitleForEntry(const platform::content::NavigationEntry& entry);
// The favicon event's URLs: plain favicons with valid URLs, sorted, once.
std::vector<std::string> FaviconEventUrls(const std::vector<platform::content::FaviconURL>& urls);
// The widget view's own background for a page colour: only an opaque one
// shows; anything else leaves the view transparent.
uint32_t ViewBackgroundFor(uint32_t argb);
// Sets the page-base background and the main frame's view colours.
void ApplyPageBackground(platform::content::WebContents* contents, uint32_t argb);
// Tab traversal past the page's edge wraps inside a top-level page: true
// when handled.
bool WrapFocusInPage(platform::content::WebContents* source, bool reverse, bool embedded);

// ---- Loading and history -------------------------------------------------------

struct PageLoadOptions {
  std::optional<platform::content::Referrer> referrer;
  std::optional<std::string> user_agent;
  std::optional<std::string> extra_headers;
  std::shared_ptr<platform::net::ResourceRequestBody> post_data;
  std::optional<std::string> base_url_for_data_url;
  std::optional<bool> bypass_cache;
};

// Loads `url_text` in the page, or reports why not through the load-failed
// event (four arguments): -300 for an invalid or too long URL, -2 when the
// page is starting a navigation to its pending entry (a load from a start
// listener). Answers whether a load was started. `sink` may be destroyed
// by the load.
bool LoadUrlInPage(platform::content::WebContents* contents, PageEventSink* sink,
                   std::string_view url_text, const PageLoadOptions& options);

// The first entry after the current one that back and forward do not skip.
bool PageCanGoForward(const platform::content::NavigationController& controller);
// The pending entry's index, else the last committed one's (-1: none).
int PageCurrentIndex(const platform::content::NavigationController& controller);
bool PageIsValidIndex(const platform::content::NavigationController& controller, int index);
void PageGoToIndex(platform::content::NavigationController& controller, int index);
void PageGoToOffset(platform::content::NavigationController& controller, int offset);
void PageClearHistory(platform::content::NavigationController& controller);
// Ends the main frame's renderer (killed; the dump is only recorded).
void PageEndRenderer(platform::content::WebContents* contents);

}  // namespace brivanel
