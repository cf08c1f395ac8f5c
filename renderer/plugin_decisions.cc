#include "renderer/plugin_decisions.h"

#include <memory>

#include "common/node/names.h"
#include "platform/base/strings.h"
#include "platform/content/names.h"

namespace brivanel {
namespace {

namespace content = platform::content;

content::PluginMimeType DocumentMime(std::string_view type) {
  content::PluginMimeType mime;
  mime.mime_type = std::string(type);
  mime.file_extensions.emplace_back(kDocumentExtension);
  mime.description = platform::base::UTF8ToUTF16(kDocumentViewerDescription);
  return mime;
}

std::map<int32_t, std::unique_ptr<ViewerContainerManager>>& Managers() {
  static auto* managers = new std::map<int32_t, std::unique_ptr<ViewerContainerManager>>();
  return *managers;
}

// The viewers' background.
constexpr uint32_t kViewerBackground = 0xff262626;

}  // namespace

PluginCreation DecidePluginCreation(std::string_view mime_type, bool plugins_enabled) {
  if (mime_type == kDocumentViewerMimeType) return PluginCreation::kInternalViewer;
  if (mime_type == content::kBrowserPluginMimeType) return PluginCreation::kLeftToPlatform;
  return plugins_enabled ? PluginCreation::kLeftToPlatform : PluginCreation::kNoPlugin;
}

bool IsAllowedDocumentViewerOrigin(std::string_view scheme, std::string_view host) {
  return scheme == content::kExtensionScheme && host == kDocumentViewerExtensionId;
}

content::WebPluginInfo MakeDocumentViewerPluginRecord() {
  content::WebPluginInfo info;
  info.name = platform::base::UTF8ToUTF16(kDocumentViewerPluginName);
  info.path = platform::base::FilePath(kDocumentViewerBrowserPluginPath);
  info.type = content::WebPluginInfo::kBrowserPlugin;
  info.background_color = kViewerBackground;
  info.mime_types.push_back(DocumentMime(kDocumentMimeType));
  return info;
}

content::WebPluginInfo MakeInternalViewerPluginRecord() {
  content::WebPluginInfo info;
  info.type = content::WebPluginInfo::kExternal;
  info.name = platform::base::UTF8ToUTF16(kDocumentViewerPluginName);
  info.path = platform::base::FilePath(kDocumentViewerPluginPath);
  info.background_color = kViewerBackground;
  info.mime_types.push_back(DocumentMime(kDocumentViewerMimeType));
  return info;
}

ViewerContainerManager* ViewerContainerManager::Get(int32_t routing_id, bool create) {
  auto& managers = Managers();
  auto it = managers.find(routing_id);
  if (it != managers.end()) return it->second.get();
  if (!create) return nullptr;
  return managers.emplace(routing_id, std::make_unique<ViewerContainerManager>()).first->second.get();
}

void ViewerContainerManager::Forget(int32_t routing_id) { Managers().erase(routing_id); }

bool ViewerContainerManager::CreateFrameContainer(int32_t element_id,
                                                  const platform::base::Url& original_url,
                                                  std::string_view mime_type,
                                                  content::WebPluginInfo plugin) {
  containers_.push_back({element_id, original_url, std::string(mime_type), std::move(plugin)});
  return true;
}

bool IsPluginHandledByViewer(int32_t routing_id, std::string_view scheme, std::string_view host,
                             int32_t element_id, const platform::base::Url& original_url,
                             std::string_view mime_type) {
  content::WebPluginInfo plugin;
  if (mime_type == kDocumentViewerMimeType) {
    if (IsAllowedDocumentViewerOrigin(scheme, host)) return true;
    plugin = MakeInternalViewerPluginRecord();
  } else {
    plugin = MakeDocumentViewerPluginRecord();
  }
  return ViewerContainerManager::Get(routing_id, true)
      ->CreateFrameContainer(element_id, original_url, mime_type, std::move(plugin));
}

}  // namespace brivanel
