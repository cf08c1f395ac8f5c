/*
 * Serves the built-in front end's files and chooses the controller for the DevTools and
 * accessibility hosts. The factory matches a URL's host and builds the page; the DevTools page
 * registers a BuiltInDevToolsSource with its browser context as it is constructed. That source
 * then answers each request from the FrontEndResources table, running the callback once on every
 * path, with nullopt when no file matches. FrontEndUrl builds an address that the factory and the
 * source both recognise.
 */
#include "browser/devtools/builtin_devtools_page.h"

#include <utility>

#include "browser/devtools/accessibility_page_names.h"
#include "browser/devtools/builtin_accessibility_page.h"
#include "browser/devtools/devtools_names.h"
#include "browser/devtools/frontend/frontend_resources.h"
#include "platform/base/strings.h"
#include "platform/content/names.h"
#include "platform/content/web_contents.h"

namespace brivanel {

namespace content = platform::content;
namespace base = platform::base;

namespace {

bool EndsWithCaseInsensitive(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         base::EqualsCaseInsensitiveASCII(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

std::string BuiltInDevToolsSource::GetSource() const { return std::string(kDevToolsHost); }

void BuiltInDevToolsSource::StartDataRequest(const base::Url& url, GotDataCallback callback) {
  std::string path = url.path();
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  std::string prefix = std::string(kFrontEndPathPrefix) + "/";
  // The prefix carries its closing slash, so a longer first segment that merely begins with the
  // same letters does not match.
  if (path.size() < prefix.size() ||
      !base::EqualsCaseInsensitiveASCII(std::string_view(path).substr(0, prefix.size()), prefix))
    return std::move(callback).Run(std::nullopt);
  // The rest, resolved against the host's root: dot segments cannot climb
  // out of the front end's files.
  base::Url root(std::string(content::kDevToolsScheme) + "://" + std::string(kDevToolsHost) + "/");
  // For example, a rest of "x/../../y.js" resolves to the path "/y.js". Only the resolved path is
  // used, and only as a key into the table.
  base::Url resolved = root.Resolve(path.substr(prefix.size()));
  std::string name = resolved.is_valid() ? resolved.path() : std::string();
  if (!name.empty() && name.front() == '/') name.erase(0, 1);
  // The name must match exactly, case included, although the prefix before it may be in any case.
  for (const FrontEndResource& resource : FrontEndResources()) {
    if (resource.path == name) return std::move(callback).Run(std::string(resource.bytes));
  }
  std::move(callback).Run(std::nullopt);
}

std::string BuiltInDevToolsSource::GetMimeType(const base::Url& url) const {
  const std::string path = url.path();
  // The first matching suffix wins, so the order of the table matters if one suffix ends with
  // another.
  for (const SuffixMimeType& entry : kFrontEndMimeTypes)
    if (EndsWithCaseInsensitive(path, entry.suffix)) return std::string(entry.mime_type);
  return std::string(kHtmlMimeType);
}

BuiltInDevToolsPage::BuiltInDevToolsPage(content::WebUI* web_ui) : WebUIController(web_ui) {
  content::URLDataManager::AddDataSource(web_ui->GetWebContents()->GetBrowserContext(),
                                         std::make_unique<BuiltInDevToolsSource>());
}

BuiltinPagesUiFactory* BuiltinPagesUiFactory::Instance() {
  // Created on first use and never deleted, so the pointer stays valid through shutdown.
  static BuiltinPagesUiFactory* factory = new BuiltinPagesUiFactory();
  return factory;
}

namespace {

bool IsAccessibilityPageUrl(const base::Url& url) {
  return url.SchemeIs(content::kInternalPagesScheme) &&
         base::EqualsCaseInsensitiveASCII(url.host(), kAccessibilityHost);
}

}  // namespace

// Must accept the same URLs as CreateWebUIControllerForURL, which returns null for the rest.
bool BuiltinPagesUiFactory::UseWebUIForURL(content::BrowserContext*, const base::Url& url) {
  return base::EqualsCaseInsensitiveASCII(url.host(), kDevToolsHost) || IsAccessibilityPageUrl(url);
}

std::unique_ptr<content::WebUIController> BuiltinPagesUiFactory::CreateWebUIControllerForURL(
    content::WebUI* web_ui, const base::Url& url) {
  if (base::EqualsCaseInsensitiveASCII(url.host(), kDevToolsHost))
    return std::make_unique<BuiltInDevToolsPage>(web_ui);
  if (IsAccessibilityPageUrl(url)) return std::make_unique<BuiltInAccessibilityPage>(web_ui);
  return nullptr;
}

std::string FrontEndUrl(bool can_dock) {
  std::string url = std::string(content::kDevToolsScheme) + "://" + std::string(kDevToolsHost) +
                    "/" + std::string(kFrontEndPathPrefix) + "/" + std::string(kFrontEndPage);
  // The parameter is in the URL either way; only its value depends on can_dock.
  url += kFrontEndCanDockParameter;
  if (can_dock) url += kFrontEndCanDockTrue;
  return url;
}

bool IsBuiltInFrontEndUrl(const base::Url& url) {
  // Path and query are not compared, but an explicit port makes it another origin.
  return url.is_valid() && url.SchemeIs(content::kDevToolsScheme) &&
         base::EqualsCaseInsensitiveASCII(url.host(), kDevToolsHost) && url.port().empty();
}

}  // namespace brivanel
