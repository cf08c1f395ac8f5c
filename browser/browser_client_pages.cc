// The browser client's answers about pages: their web preferences and
// user-agent metadata, whether their script may open a window, the scheme
// lists, and the fixed answers the engine's services are given.
#include "browser/browser_client.h"

#include "browser/api/app/app.h"
#include "browser/api/protocol/privileged_schemes.h"
#include "browser/names.h"
#include "browser/page/page_services.h"
#include "browser/session_context.h"
#include "common/fuses.h"
#include "common/logging_setup.h"
#include "platform/base/environment.h"
#include "platform/base/path_service.h"
#include "platform/content/content_paths.h"
#include "platform/content/frame_tree.h"
#include "platform/content/names.h"
#include "platform/content/user_agent_metadata.h"
#include "platform/content/web_contents.h"
#include "platform/ui/screen.h"

namespace brivanel {

namespace base = platform::base;
namespace content = platform::content;

// Gives the engine its answers about pages, scheme lists, cache, download and log paths, each
// worked out when asked, with nothing remembered in this code. A page's own PagePreferences object
// has the last word where one exists: it writes over the preference defaults, and it settles a
// window request before the application object is asked. The media salt goes from frame to page to
// session and refuses when there is none. The scheme methods append to the caller's vector and
// leave what is already in it.
void BrowserClient::ApplyWebPreferenceDefaults(content::WebContents* page,
                                               content::WebPreferences* preferences) {
  preferences->javascript_enabled = true;
  preferences->loads_images_automatically = true;
  preferences->text_areas_are_resizable = true;
  preferences->web_security_enabled = true;
  preferences->local_storage_enabled = true;
  preferences->databases_enabled = true;
  preferences->dom_paste_enabled = true;
  preferences->javascript_can_access_clipboard = true;
  preferences->hyperlink_auditing_enabled = true;
  preferences->allow_scripts_to_close_windows = true;
  // One reading of the fuse drives both preferences, so a file page's access to other files and to
  // other origins is switched together.
  const bool file_privileges = IsFileProtocolPrivilegesEnabled();
  preferences->allow_file_access_from_file_urls = file_privileges;
  preferences->allow_universal_access_from_file_urls = file_privileges;
  preferences->allow_running_insecure_content = false;
  preferences->default_minimum_page_scale_factor = 1.0f;
  preferences->default_maximum_page_scale_factor = 1.0f;

  // These preferences belong to the page itself, not to the `preferences` argument, so the write
  // takes effect on the page directly. `page` is used unchecked and must not be null.
  content::RendererPreferences* renderer = page->GetMutableRendererPrefs();
  renderer->can_accept_load_drops = false;

  const platform::ui::NativeTheme* theme = platform::ui::NativeTheme::GetInstanceForWeb();
  // Forced colours and darkness are separate answers of the theme, and one does not imply the
  // other.
  preferences->in_forced_colors = theme->InForcedColorsMode();
  preferences->preferred_color_scheme = theme->ShouldUseDarkColors()
                                            ? content::PreferredColorScheme::kDark
                                            : content::PreferredColorScheme::kLight;

  ApplyDefaultFontFamilies(preferences);

  // Has to stay last: a default assigned after this call would undo the page's own choice. A page
  // without such an object keeps the values set above.
  if (const PagePreferences* own = PagePreferences::FromWebPage(page))
    own->OverrideRendererPreferences(preferences, renderer);
}

content::UserAgentMetadata BrowserClient::GetUserAgentMetadata() {
  // The platform's defaults, whatever user agent the application set.
  return content::GetDefaultUserAgentMetadata();
}

bool BrowserClient::MayCreateWindow(content::RenderFrameHost* opener, const base::Url& opener_url,
                                    const base::Url& opener_top_level_url,
                                    const std::string& source_origin,
                                    content::WindowContainerType container_type,
                                    const content::CreateNewWindowParams& params,
                                    bool opener_suppressed, bool* no_javascript_access) {
  content::WebContents* page = opener ? opener->GetWebContents() : nullptr;
  // A page with preferences is decided entirely here and the application object never hears of the
  // request. On refusal `no_javascript_access` is left as the caller set it.
  if (const PagePreferences* preferences = PagePreferences::FromWebPage(page)) {
    if (preferences->disable_popups()) return false;
    *no_javascript_access = false;
    return true;
  }
  // The client exists before the application object does, so a null delegate is an ordinary early
  // state.
  if (!delegate_) return false;
  return delegate_->MayCreateWindow(opener, opener_url, opener_top_level_url, source_origin,
                                    container_type, params, opener_suppressed,
                                    no_javascript_access);
}

void BrowserClient::GetAdditionalFileSystemSchemes(std::vector<std::string>* schemes) {
  // With a standard list of just "app", an empty vector ends up as "app", the DevTools scheme,
  // then the internal-page scheme.
  for (const std::string& scheme : GetStandardSchemeList()) schemes->push_back(scheme);
  schemes->emplace_back(content::kDevToolsScheme);
  schemes->emplace_back(content::kInternalPagesScheme);
}

void BrowserClient::GetInternalPageSchemes(std::vector<std::string>* schemes) {
  schemes->emplace_back(content::kDevToolsScheme);
}

content::HttpCacheSettings BrowserClient::GetHttpCacheSettings(content::BrowserContext* context) {
  content::HttpCacheSettings settings;
  settings.enabled = true;
  settings.max_size = 0;
  // Without a context the directory stays empty while the cache is still reported as enabled.
  if (context) settings.directory = context->GetPath();
  return settings;
}

base::FilePath BrowserClient::GetNetLogPath(const base::CommandLine& command_line) {
  return ResolveLogFilePath(command_line);
}

base::FilePath BrowserClient::GetDefaultDownloadDirectory() {
  base::FilePath downloads;
  if (!base::PathService::Get(content::DIR_DEFAULT_DOWNLOADS, &downloads)) return {};
  return downloads;
}

std::string BrowserClient::GetLocationServiceKey() {
  // An unset variable and one set to nothing both come back as an empty string, so the caller
  // cannot tell them apart.
  return base::GetEnvVar(kLocationServiceKeyEnvVar).value_or(std::string());
}

void BrowserClient::GetMediaDeviceIDSalt(
    content::RenderFrameHost* frame, const base::Url&, const std::string&,
    base::OnceCallback<void(bool, const std::string&)> callback) {
  content::WebContents* page = frame ? frame->GetWebContents() : nullptr;
  // The cast is unchecked: it relies on every page's browser context being a SessionContext.
  auto* session = page ? static_cast<SessionContext*>(page->GetBrowserContext()) : nullptr;
  if (!session) {
    std::move(callback).Run(false, std::string());
    return;
  }
  // The callback runs exactly once on either path, before this method returns. The salt belongs to
  // the session, so the site and storage key passed in do not affect it.
  std::move(callback).Run(true, session->GetMediaDeviceIdSalt());
}

}  // namespace brivanel
