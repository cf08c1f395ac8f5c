// The engine's built-in pages: pages of the internal schemes (the DevTools
// front end's and the engine's own) served from data sources that the
// embedder adds per browser context, one per host. A page of such a URL
// gets a WebUI: the embedder's registered controller factory decides
// whether the URL is one of its pages and makes the page's controller,
// which adds the data sources it serves from. Loads of these schemes (the
// navigation and the document's own sub-resources) go through a loader
// factory that answers from the context's data sources only: a host with
// no source, or a path the source does not know, fails as a missing file.
// UI thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/url.h"
#include "platform/base/values.h"
#include "platform/net/url_loader_interfaces.h"

namespace platform::content {

class BrowserContext;
class WebContents;
class WebUI;

// Whether `scheme` is one whose pages only data sources serve.
bool IsWebUIScheme(std::string_view scheme);

class URLDataSource {
 public:
  // The bytes of a request, or none when the source has nothing there.
  using GotDataCallback = base::OnceCallback<void(std::optional<std::string>)>;

  virtual ~URLDataSource() = default;
  // The host whose URLs the source answers.
  virtual std::string GetSource() const = 0;
  // Answers now or later, on this thread, exactly once.
  virtual void StartDataRequest(const base::Url& url, GotDataCallback callback) = 0;
  virtual std::string GetMimeType(const base::Url& url) const = 0;
  // The Content-Security-Policy header of the source's answers; none when
  // empty.
  virtual std::string GetContentSecurityPolicy() const { return {}; }
};

class URLDataManager {
 public:
  // Adds `source` to `context`, replacing a source of the same host.
  static void AddDataSource(BrowserContext* context, std::unique_ptr<URLDataSource> source);
  // The source of `host` in `context`; null when none was added.
  static URLDataSource* GetDataSource(BrowserContext* context, std::string_view host);
};

// What one built-in page's controller is: it lives as long as the page's
// current document of that URL.
class WebUIController {
 public:
  explicit WebUIController(WebUI* web_ui) : web_ui_(web_ui) {}
  virtual ~WebUIController() = default;
  WebUI* web_ui() const { return web_ui_; }

 private:
  WebUI* const web_ui_;
};

// The browser end of one kind of a built-in page's messages: it registers
// the message names it handles with its WebUI, and answers the page with
// listener events once the page's script may receive them.
class WebUIMessageHandler {
 public:
  virtual ~WebUIMessageHandler() = default;
  virtual void RegisterMessages() = 0;
  WebUI* web_ui() const { return web_ui_; }
  void set_web_ui(WebUI* web_ui) { web_ui_ = web_ui; }

  void AllowJavascript() { javascript_allowed_ = true; }
  bool IsJavascriptAllowed() const { return javascript_allowed_; }
  // Sends `event` with `args` to the page's listeners; nothing before
  // AllowJavascript.
  void FireWebUIListener(std::string_view event, base::Value::List args);

 private:
  WebUI* web_ui_ = nullptr;
  bool javascript_allowed_ = false;
};

class WebUI {
 public:
  using MessageCallback = base::RepeatingCallback<void(const base::Value::List&)>;

  explicit WebUI(WebContents* contents) : contents_(contents) {}
  ~WebUI();
  WebContents* GetWebContents() const { return contents_; }
  WebUIController* GetController() const { return controller_.get(); }
  void SetController(std::unique_ptr<WebUIController> controller) {
    controller_ = std::move(controller);
  }

  // Takes `handler` and lets it register its messages.
  void AddMessageHandler(std::unique_ptr<WebUIMessageHandler> handler);
  void RegisterMessageCallback(std::string_view message, MessageCallback callback);
  // A message of the page's main frame: runs the callback registered for
  // `message`; an unknown message is dropped.
  void ProcessWebUIMessage(std::string_view message, const base::Value::List& args);
  // Calls the page's listener function with the event name and the
  // arguments (as JSON) in the main frame's main world.
  void FireWebUIListener(std::string_view event, const base::Value::List& args);

 private:
  WebContents* const contents_;
  std::unique_ptr<WebUIController> controller_;
  std::vector<std::unique_ptr<WebUIMessageHandler>> handlers_;
  std::map<std::string, MessageCallback, std::less<>> callbacks_;
};

class WebUIControllerFactory {
 public:
  virtual ~WebUIControllerFactory() = default;
  virtual bool UseWebUIForURL(BrowserContext* context, const base::Url& url) = 0;
  // Null when the URL is none of the factory's pages.
  virtual std::unique_ptr<WebUIController> CreateWebUIControllerForURL(WebUI* web_ui,
                                                                       const base::Url& url) = 0;

  // The embedder's factory (one at a time; null clears it).
  static void RegisterFactory(WebUIControllerFactory* factory);
  static WebUIControllerFactory* GetRegistered();
};

// A loader factory for `context`'s data sources. It holds no pointer to the
// context: once the context is gone every load fails.
net::PendingRemote<net::URLLoaderFactory> CreateWebUIURLLoaderFactory(BrowserContext* context);

}  // namespace platform::content
