/*
 * Answers the engine's questions about schemes, plugins and resources from three sources: the
 * current process's command line and fuses, compile-time constants, and the shared resource
 * bundle. The scheme and plugin methods append to containers the caller owns and leave existing
 * entries in place. The resource getters keep no state here; each checks for the shared bundle on
 * every call, so they can be called before it exists and begin to answer once it does.
 */
#include "app/content_client.h"

#include "common/fuses.h"
#include "common/node/names.h"
#include "platform/base/command_line.h"
#include "platform/base/strings.h"
#include "platform/content/names.h"
#include "platform/content/resource_bundle.h"
#include "renderer/plugin_decisions.h"

namespace brivanel {
namespace {

namespace content = platform::content;

content::PluginMimeType DocumentMimeType(std::string_view type) {
  content::PluginMimeType mime;
  mime.mime_type = std::string(type);
  mime.file_extensions.emplace_back(kDocumentExtension);
  mime.description = platform::base::UTF8ToUTF16(kDocumentViewerDescription);
  return mime;
}

}  // namespace

ContentClient::ContentClient() = default;
ContentClient::~ContentClient() = default;

// Entries go after what `list` already holds, in the order they were written. With a comma as
// separator, "app, ,media" would append "app" and "media"; an empty value appends nothing.
void AppendDelimitedSwitchToList(const platform::base::CommandLine& command_line,
                                 std::string_view switch_name, std::vector<std::string>* list) {
  // The loop variable is a non-const reference into the split result, which lets each string be
  // moved out instead of copied.
  for (std::string& scheme : platform::base::SplitString(
           command_line.GetSwitchValue(switch_name), kSchemeListSeparator,
           platform::base::TRIM_WHITESPACE, platform::base::SPLIT_WANT_NONEMPTY)) {
    list->push_back(std::move(scheme));
  }
}

void ContentClient::AddAdditionalSchemes(content::Schemes* schemes) {
  const platform::base::CommandLine& command_line = *platform::base::CommandLine::ForCurrentProcess();
  // Other process types skip the switches entirely. No switch feeds savable_schemes, which gets
  // just the extension scheme below.
  if (command_line.GetSwitchValueASCII(content::kProcessTypeSwitch) == content::kUtilityProcess) {
    AppendDelimitedSwitchToList(command_line, kServiceWorkerSchemesSwitch,
                                &schemes->service_worker_schemes);
    AppendDelimitedSwitchToList(command_line, kStandardSchemesSwitch, &schemes->standard_schemes);
    AppendDelimitedSwitchToList(command_line, kSecureSchemesSwitch, &schemes->secure_schemes);
    AppendDelimitedSwitchToList(command_line, kBypassCspSchemesSwitch,
                                &schemes->csp_bypassing_schemes);
    AppendDelimitedSwitchToList(command_line, kCorsSchemesSwitch, &schemes->cors_enabled_schemes);
  }
  if (IsFileProtocolPrivilegesEnabled()) {
    schemes->service_worker_schemes.emplace_back(content::kFileScheme);
  }
  // Runs last, so the extension scheme ends each list: in a utility process whose service-worker
  // switch names "app", with the fuse on, that list gains "app", "file", then the extension
  // scheme.
  for (std::vector<std::string>* list :
       {&schemes->standard_schemes, &schemes->savable_schemes, &schemes->secure_schemes,
        &schemes->service_worker_schemes, &schemes->cors_enabled_schemes,
        &schemes->csp_bypassing_schemes}) {
    list->emplace_back(content::kExtensionScheme);
  }
}

void ContentClient::AddPlugins(std::vector<content::ContentPluginInfo>* plugins) {
  content::ContentPluginInfo plugin;
  plugin.is_internal = true;
  plugin.is_out_of_process = true;
  plugin.path = platform::base::FilePath(kDocumentViewerPluginPath);
  plugin.name = platform::base::UTF8ToUTF16(kDocumentViewerPluginName);
  plugin.description = platform::base::UTF8ToUTF16(kDocumentViewerDescription);
  plugin.mime_types.push_back(DocumentMimeType(kDocumentViewerMimeType));
  plugins->push_back(std::move(plugin));
}

std::u16string ContentClient::GetLocalizedString(int message_id) {
  if (!content::ResourceBundle::HasSharedInstance()) return {};
  return content::ResourceBundle::GetSharedInstance().GetLocalizedString(message_id);
}

// The view owns no bytes, so it must not outlive the resource's memory. Without a bundle it is
// empty.
std::string_view ContentClient::GetDataResource(int resource_id,
                                                content::ScaleFactor scale_factor) {
  if (!content::ResourceBundle::HasSharedInstance()) return {};
  return content::ResourceBundle::GetSharedInstance().GetRawDataResourceForScale(resource_id,
                                                                                 scale_factor);
}

// Without a bundle the pointer is null, not an empty string, so callers must test it before
// dereferencing.
std::shared_ptr<const std::string> ContentClient::GetDataResourceBytes(int resource_id) {
  if (!content::ResourceBundle::HasSharedInstance()) return nullptr;
  return content::ResourceBundle::GetSharedInstance().LoadDataResourceBytes(resource_id);
}

std::shared_ptr<const std::string> ContentClient::GetNativeImageNamed(int resource_id) {
  if (!content::ResourceBundle::HasSharedInstance()) return nullptr;
  return content::ResourceBundle::GetSharedInstance().GetImageNamed(resource_id);
}

content::WebPluginInfo MakeDocumentViewerPluginInfo() { return MakeDocumentViewerPluginRecord(); }

// Doesn't look for an earlier entry: calling it twice on one vector leaves two records.
void AppendDocumentViewerPlugin(std::vector<content::WebPluginInfo>* plugins) {
  plugins->push_back(MakeDocumentViewerPluginInfo());
}

}  // namespace brivanel
