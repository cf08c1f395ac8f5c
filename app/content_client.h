// The runtime's answers to what the engine asks every process (schemes,
// built-in plugins, resources) and the GPU process's client.
#pragma once

#include <string_view>
#include <vector>

#include "platform/content/content_client.h"

namespace platform::base {
class CommandLine;
}

namespace brivanel {

class ContentClient : public platform::content::ContentClient {
 public:
  ContentClient();
  ~ContentClient() override;

  // In a utility process: the schemes the browser wrote on the command line
  // for the service-worker, standard, secure, CSP-bypass and CORS lists;
  // in every process: "file" for service workers when the file-protocol
  // fuse is on, and the extension scheme in six lists. Nothing is
  // de-duplicated.
  void AddAdditionalSchemes(platform::content::Schemes* schemes) override;
  // The built-in document viewer.
  void AddPlugins(std::vector<platform::content::ContentPluginInfo>* plugins) override;
  std::u16string GetLocalizedString(int message_id) override;
  std::string_view GetDataResource(int resource_id,
                                   platform::content::ScaleFactor scale_factor) override;
  std::shared_ptr<const std::string> GetDataResourceBytes(int resource_id) override;
  std::shared_ptr<const std::string> GetNativeImageNamed(int resource_id) override;
};

// The engine's defaults throughout.
class GpuClient : public platform::content::ContentGpuClient {};

// Appends the schemes that `switch_name` lists (split at the scheme-list
// separator, each trimmed of white space, empty ones dropped) to `list`.
void AppendDelimitedSwitchToList(const platform::base::CommandLine& command_line,
                                 std::string_view switch_name, std::vector<std::string>* list);

// The browser-side record of the document viewer.
platform::content::WebPluginInfo MakeDocumentViewerPluginInfo();
void AppendDocumentViewerPlugin(std::vector<platform::content::WebPluginInfo>* plugins);

}  // namespace brivanel
