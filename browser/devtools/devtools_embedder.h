// The DevTools host of one page: it owns the inspected platform page
// (until it is released) and, while open, the front end's own platform
// page, which shows the built-in front end. The application may give it
// another page to show the front end in instead: that page stays its
// owner's, and closing the DevTools leaves it alive. The front end talks to it
// through its front-end host (requests with ids, answered through the
// front end's "DevToolsAPI" object); its layout settings live in the
// session's preferences. UI thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "browser/devtools/devtools_resource_loader.h"
#include "platform/base/file_path.h"
#include "platform/base/values.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/devtools_agent_host.h"
#include "platform/content/devtools_frontend_host.h"
#include "platform/content/web_contents.h"
#include "platform/ui/geometry.h"

namespace platform::prefs {
class PrefRegistry;
class PrefService;
}

namespace brivanel {

class DevToolsEmbedderView;

class DevToolsEmbedderDelegate {
 public:
  // The front end finished loading; its own page is gone.
  virtual void OnDevToolsOpened() {}
  virtual void OnDevToolsClosed() {}
  // The front end's page took the focus.
  virtual void OnDevToolsFrontEndNotice() {}
  // The front end sent the one protocol message kept for the application.
  virtual void OnDevToolsSpecialMessage() {}
  // The front end's file requests.
  virtual void DevToolsSaveToFile(const std::string& url, const std::string& content,
                                  bool save_as, bool is_base64) {}
  virtual void DevToolsAppendToFile(const std::string& url, const std::string& content) {}
  virtual void DevToolsRequestFileSystems() {}
  virtual void DevToolsAddFileSystem(const std::string& type,
                                     const platform::base::FilePath& path) {}
  virtual void DevToolsRemoveFileSystem(const platform::base::FilePath& path) {}
  virtual void DevToolsIndexPath(int request_id, const std::string& path,
                                 const std::string& excluded) {}
  virtual void DevToolsStopIndexing(int request_id) {}
  virtual void DevToolsSearchInPath(int request_id, const std::string& path,
                                    const std::string& query) {}
  virtual void DevToolsOpenInNewTab(const std::string& url) {}
  virtual void DevToolsOpenSearchResultsInNewTab(const std::string& query) {}
  virtual void DevToolsSetEyeDropperActive(bool active) {}

 protected:
  virtual ~DevToolsEmbedderDelegate() = default;
};

class DevToolsEmbedder : public platform::content::DevToolsAgentHostClient,
                         public platform::content::WebContentsObserver,
                         public platform::content::WebContentsDelegate {
 public:
  DevToolsEmbedder(std::unique_ptr<platform::content::WebContents> contents,
                   platform::prefs::PrefService* prefs, bool webview_guest);
  ~DevToolsEmbedder() override;
  DevToolsEmbedder(const DevToolsEmbedder&) = delete;
  DevToolsEmbedder& operator=(const DevToolsEmbedder&) = delete;

  // The host's three preferences, on a session's registry.
  static void RegisterPrefs(platform::prefs::PrefRegistry* registry);

  void SetDelegate(DevToolsEmbedderDelegate* delegate) { delegate_ = delegate; }
  // Null once released or destroyed.
  platform::content::WebContents* GetInspectedContents() const { return contents_.get(); }
  // Forgets the inspected page without destroying it: the caller keeps it.
  std::unique_ptr<platform::content::WebContents> ReleaseWebPage();
  // The page that shows the front end (its own or the one given it), or
  // null while closed.
  platform::content::WebContents* GetFrontEndContents() const { return front_end_; }
  bool IsFrontEndVisible() const { return front_end_ != nullptr; }
  // Shows the front end in `contents` from the next opening on: a page of
  // the application's, which this host never destroys. Taken only while
  // the DevTools are closed, and never the inspected page itself nor a
  // page that already shows (or is to show) another host's front end;
  // null goes back to a page of the host's own. Whether it was taken.
  bool SetExternalFrontEndContents(platform::content::WebContents* contents);
  platform::content::WebContents* external_front_end() const { return external_front_end_; }
  // Whether the front end shows in the page view's own DevTools view (a
  // page given by the application shows in that page's window instead).
  bool ShowsInView() const { return front_end_ && front_end_ == owned_front_end_.get(); }
  bool IsFrontEndLoaded() const { return loaded_; }
  // The front end's entries of the inspected page's session's extensions
  // that declare a DevTools page, in the registry's order (their origins
  // granted to the inspected page's renderer).
  static platform::base::Value::List ExtensionEntries(platform::content::WebContents* inspected);

  // The never-dock state turns docking off and keeps the stored state;
  // any other text turns it on and becomes the state.
  void SetDockSide(const std::string& state);
  const std::string& dock_state() const { return dock_state_; }
  bool can_dock() const { return can_dock_; }
  void SetFrontEndTitle(const std::u16string& title);
  // The view that shows the page and its front end (the page view's); the
  // two forget each other when either goes. A page shown in a new view
  // unlinks the one before, which must not call a host it no longer has.
  void SetView(DevToolsEmbedderView* view);
  DevToolsEmbedderView* view() const { return view_; }
  const std::u16string& front_end_title() const { return title_; }
  void OpenFrontEnd(bool activate);
  void CloseFrontEnd();

  // Calls DevToolsAPI[method](...) in the front end's main frame with the
  // given arguments, stopping at the first that holds no value. Nothing
  // without a front end.
  void CallFrontEndMethod(std::string_view method, const platform::base::Value* arg1 = nullptr,
                          const platform::base::Value* arg2 = nullptr,
                          const platform::base::Value* arg3 = nullptr);
  // A protocol message from the inspected page's agent: dropped before the
  // front end loaded; whole up to the limit, else in pieces that never
  // split a character.
  void ForwardProtocolMessage(std::string_view message);
  // Detaches from the agent host it has, then attaches to `host`.
  void AttachToAgentHost(std::shared_ptr<platform::content::DevToolsAgentHost> host);
  platform::content::DevToolsAgentHost* agent_host() const { return agent_host_.get(); }
  // DevToolsAgentHostClient.
  void DispatchProtocolMessage(platform::content::DevToolsAgentHost* host,
                               std::string_view message) override;
  void AgentHostClosed(platform::content::DevToolsAgentHost* host) override;

  // Resource loads for the front end: a body piece, another attempt, the
  // end of a loader (which destroys it).
  void StreamWrite(int stream_id, std::string text, bool encoded);
  void RetryLoad(DevToolsResourceLoader* loader, int stream_id,
                 const platform::net::ResourceRequest& request,
                 DevToolsResourceLoader::FactoryMaker factory, DevToolsResourceLoader::Reply reply,
                 platform::base::TimeDelta delay);
  void LoaderDone(DevToolsResourceLoader* loader);
  // Whether a file may be loaded for the front end: only under a workspace
  // folder of the session or the application's folder (or archive).
  bool MayLoadFile(const platform::base::FilePath& path) const;

  // The front end's message (from its front-end host).
  void HandleFrontEndMessage(platform::base::Value::Dict message);

  const platform::ui::Rect& saved_bounds() const { return saved_bounds_; }
  // The separate window's bounds as it closed: kept and stored.
  void SaveFrontEndBounds(const platform::ui::Rect& bounds);
  bool webview_guest() const { return webview_guest_; }

  // The zoom level after a zoom in (or out) at `level`: the next preset
  // up (down) from the preset `level` is; unchanged at either end and for
  // a level between presets.
  static double NextZoomLevel(double level, bool zoom_in);

  // Pieces of `message` of at most `limit` bytes each, cut only where a
  // UTF-8 sequence begins (a character longer than the limit stays whole).
  static std::vector<std::string_view> SplitProtocolMessage(std::string_view message, size_t limit);

  // WebContentsObserver (the front end's page: the own one while open, the
  // application's while it is set).
  void WebContentsDestroyed() override;
  void ReadyToCommitNavigation(platform::content::NavigationHandle* handle) override;
  void DidFinishNavigation(platform::content::NavigationHandle* handle) override;
  void OnFrameFocused(platform::content::RenderFrameHost* frame) override;
  // WebContentsDelegate (the front end's page closing itself).
  void CloseContents(platform::content::WebContents* source) override;

 private:
  // Sends the entries once the front end loaded; nothing without an
  // extension system (an in-memory session).
  void AddExtensionsToFrontEnd();
  void LoadBounds();
  void ReplyToFrontEnd(int id, const platform::base::Value* value);
  void OnLoadCompleted();
  void DispatchRequest(const std::string& method, const platform::base::Value::List& params,
                       int id);
  // The front end's settings dictionary, read; and one write.
  platform::base::Value::Dict Settings() const;
  void SetSettings(platform::base::Value::Dict settings);
  void ApplyZoom(double level);
  void ApplyZoomToFrontEnd(double level);
  double StoredZoom() const;
  void TearDown();
  void EnsureFrontEndHost();
  void ForgetExternalFrontEnd();

  std::unique_ptr<platform::content::WebContents> contents_;
  platform::prefs::PrefService* const prefs_;
  DevToolsEmbedderDelegate* delegate_ = nullptr;
  platform::ui::Rect saved_bounds_;
  bool can_dock_ = true;
  std::string dock_state_;
  std::u16string title_;
  bool activate_ = true;
  bool opened_ = false;  // the front end was opened and not closed since
  bool loaded_ = false;
  const bool webview_guest_;
  // The page showing the front end while open: `owned_front_end_` or
  // `external_front_end_`.
  platform::content::WebContents* front_end_ = nullptr;
  std::unique_ptr<platform::content::WebContents> owned_front_end_;
  // The application's page for the front end, observed while it is set so
  // that its end is heard.
  platform::content::WebContents* external_front_end_ = nullptr;
  std::unique_ptr<platform::content::DevToolsFrontendHost> front_end_host_;
  std::shared_ptr<platform::content::DevToolsAgentHost> agent_host_;
  DevToolsEmbedderView* view_ = nullptr;
  void DetachFromAgentHost();
  void LoadNetworkResource(int id, const std::string& url, const std::string& headers,
                           int stream_id);
  std::map<DevToolsResourceLoader*, std::unique_ptr<DevToolsResourceLoader>> loaders_;
  platform::base::WeakPtrFactory<DevToolsEmbedder> weak_factory_{this};
};

}  // namespace brivanel
