// The functions that let an extension run code in pages: execute a script
// in frames and collect the results, insert and remove style sheets, and
// register, list, update and unregister content scripts the session then
// injects; and the tab-addressed code execution of the tabs namespace.
// Every call answers exactly once; a check that fails changes nothing.
// UI thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/url.h"
#include "platform/base/values.h"

namespace platform::content {
class RenderFrameHost;
class WebContents;
}
namespace platform::extensions {
class Extension;
class ExtensionFunctionRegistry;
}

namespace brivanel {

// Registers the functions of this file under their names.
void RegisterScriptExecutionFunctions(platform::extensions::ExtensionFunctionRegistry& registry);

// Where an injection goes, as a call gives it.
struct InjectionTarget {
  int tab_id = -1;
  std::optional<std::vector<int>> frame_ids;
  std::optional<std::vector<std::string>> document_ids;
  std::optional<bool> all_frames;
};

// The frames an injection reaches, in order (named frames first; with all
// frames each one's descendants follow it, skipping those the extension may
// not script).
struct ResolvedTarget {
  platform::content::WebContents* contents = nullptr;
  std::vector<platform::content::RenderFrameHost*> frames;
};

// Parses `dict` as a target; false with the reason for a malformed one.
bool ParseInjectionTarget(const platform::base::Value::Dict& dict, InjectionTarget* target,
                          std::string* why);
// The page first (an unknown tab fails before any frame is looked at),
// then the frames and the extension's access to each.
bool ResolveInjectionTarget(const InjectionTarget& target,
                            const platform::extensions::Extension& extension,
                            ResolvedTarget* resolved, std::string* error);
// The paths as resources of the extension: each resolves inside its
// folder, none twice.
bool CollectFileResources(const std::vector<std::string>& paths,
                          const platform::extensions::Extension& extension,
                          std::vector<std::string>* resources, std::string* error);
// The error of a refused page: its URL only for an extension that may see
// tabs' URLs.
std::string PageAccessError(const platform::extensions::Extension& extension,
                            const platform::base::Url& url);
// Whether the extension's host permissions (and its content scripts'
// patterns) cover `url`.
bool ExtensionCanAccessUrl(const platform::extensions::Extension& extension,
                           const platform::base::Url& url);
// The call expression of a function source with its arguments written as
// JSON; none when an argument cannot be written.
std::optional<std::string> BuildFunctionCall(const std::string& source,
                                             const platform::base::Value::List& args);

}  // namespace brivanel
