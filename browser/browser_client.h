// The runtime's answers to the engine's questions in the browser process:
// the switches every child process gets, the application locale, the user
// agent and the product token. One per browser process, made by the main
// delegate; the application object is its delegate once it exists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content/content_client.h"

namespace brivanel {

class App;

class BrowserClient : public platform::content::ContentBrowserClient {
 public:
  BrowserClient();
  ~BrowserClient() override;
  BrowserClient(const BrowserClient&) = delete;
  BrowserClient& operator=(const BrowserClient&) = delete;

  // The browser process's client; null before one is made and after it is
  // gone.
  static BrowserClient* Get();

  // Run by the main stages once the application's main script has run (it
  // may have appended feature switches).
  void set_feature_list_initializer(std::function<void()> initializer) {
    feature_list_initializer_ = std::move(initializer);
  }

  std::unique_ptr<platform::content::BrowserMainParts> CreateBrowserMainParts() override;

  // For every child before it starts:
  //  - a child that would not run this very executable ends the browser
  //    (the canonical paths are compared exactly);
  //  - every type but the zygote gets the user-data folder;
  //  - renderers and utility processes get the scheme lists and the
  //    sandbox request from the browser's own command line, and the
  //    secure-origin allow-list when it has entries (renderers only with a
  //    host of their own);
  //  - renderers get the application's folder and, with its variable set,
  //    the switch that profiles the initialisation scripts.
  void AppendExtraCommandLineSwitches(platform::base::CommandLine* command_line,
                                      int child_process_id) override;

  // Loading of the schemes the network does not serve, from the session's
  // scheme handler table: navigations get the archive-aware file factory
  // (file-protocol fuse on) or the registered scheme's protocol factory;
  // workers and service workers get the registered schemes but never a
  // new file entry; a page's sub-resources get a new file entry only when
  // the page's web security is off. Entries already in a map stay, but for
  // the file one that the fuse replaces.
  platform::net::PendingRemote<platform::net::URLLoaderFactory> CreateNavigationFactoryForScheme(
      platform::content::BrowserContext* context, std::string_view scheme) override;
  void AddWorkerSchemeFactories(platform::content::BrowserContext* context,
                                platform::net::NonNetworkURLLoaderFactoryMap* factories) override;
  void AddServiceWorkerSchemeFactories(
      platform::content::BrowserContext* context,
      platform::net::NonNetworkURLLoaderFactoryMap* factories) override;
  void AddSubresourceSchemeFactories(
      platform::content::BrowserContext* context, bool web_security,
      platform::net::NonNetworkURLLoaderFactoryMap* factories) override;
  // Page traffic: the main frame's renderer may always bind it, a
  // subframe's when its page allows.
  void RegisterFrameBinders(platform::content::RenderFrameHost* frame) override;
  // The user-data folder alone (an empty list when it is not set).
  std::vector<platform::base::FilePath> GetNetworkContextDirectories() override;
  // The session's folder and memory state, user agent, locale, cache and
  // cookie encryption (fuse 1).
  void ConfigureNetworkContext(platform::content::BrowserContext* context, bool in_memory,
                               const platform::base::FilePath& relative_partition_path,
                               platform::net::NetworkContextParams* params) override;

  // What a page gets with each commit (browser_client_pages.cc): ten
  // preferences on, the file-protocol pair as the file-protocol fuse says,
  // insecure content off, page scale fixed at 1, load drops refused, the
  // system theme, the engine's default fonts, then the page's own
  // preferences over all of these.
  void ApplyWebPreferenceDefaults(platform::content::WebContents* page,
                                  platform::content::WebPreferences* preferences) override;
  // The engine's own metadata: never the user-agent override.
  platform::content::UserAgentMetadata GetUserAgentMetadata() override;
  // Refused for a page whose preferences disable popups; a page with
  // preferences may, and its opener keeps script access. A page without
  // any asks the application object (which reports the request on the
  // opener's page object and refuses); without one, refused.
  bool MayCreateWindow(platform::content::RenderFrameHost* opener,
                       const platform::base::Url& opener_url,
                       const platform::base::Url& opener_top_level_url,
                       const std::string& source_origin,
                       platform::content::WindowContainerType container_type,
                       const platform::content::CreateNewWindowParams& params,
                       bool opener_suppressed, bool* no_javascript_access) override;
  // The standard schemes, then the DevTools and internal-page schemes; the
  // DevTools scheme.
  void GetAdditionalFileSystemSchemes(std::vector<std::string>* schemes) override;
  void GetInternalPageSchemes(std::vector<std::string>* schemes) override;
  // On, the cache's own size, in the session's folder.
  platform::content::HttpCacheSettings GetHttpCacheSettings(
      platform::content::BrowserContext* context) override;
  // Where the log goes.
  platform::base::FilePath GetNetLogPath(const platform::base::CommandLine& command_line) override;
  // The downloads folder when one is known, else an empty path.
  platform::base::FilePath GetDefaultDownloadDirectory() override;
  // The value of its variable; empty when it is not set.
  std::string GetLocationServiceKey() override;
  // The session's media device-id salt.
  void GetMediaDeviceIDSalt(
      platform::content::RenderFrameHost* frame, const platform::base::Url& site_for_cookies,
      const std::string& storage_key,
      platform::base::OnceCallback<void(bool, const std::string&)> callback) override;

  // Kept twice, for the UI thread and the IO thread; each copy is written
  // and read on its own thread (the IO copy directly while there is no IO
  // thread yet).
  static void SetApplicationLocale(const std::string& locale);
  static std::string GetApplicationLocale();

  // The override when set, else the application's own user agent.
  std::string GetUserAgent() const;
  // An empty text restores the application's own.
  void SetUserAgent(const std::string& user_agent) { user_agent_override_ = user_agent; }
  std::string GetProductToken() const;

  App* delegate() const { return delegate_; }
  void set_delegate(App* delegate) { delegate_ = delegate; }

  // The counter every request id of every session is taken from.
  uint64_t* next_request_id() { return &next_request_id_; }

 private:
  App* delegate_ = nullptr;
  std::string user_agent_override_;
  uint64_t next_request_id_ = 0;
  std::function<void()> feature_list_initializer_;
};

}  // namespace brivanel
