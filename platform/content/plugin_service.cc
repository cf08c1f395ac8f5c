/*
 * Converts the content client's plugins into WebPluginInfo records on first use and again after a
 * refresh, then answers lookups from that cached list.
 */
#include "platform/content/plugin_service.h"

#include "platform/base/strings.h"

namespace platform::content {

PluginService* PluginService::GetInstance() {
  static PluginService* service = new PluginService();
  return service;
}

void PluginService::EnsureLoaded() {
  if (loaded_) return;
  loaded_ = true;
  plugins_.clear();
  std::vector<ContentPluginInfo> built_in;
  // Without a client the list stays empty until RefreshPlugins clears loaded_.
  if (ContentClient* client = GetContentClient()) client->AddPlugins(&built_in);
  for (const ContentPluginInfo& plugin : built_in) {
    WebPluginInfo info;
    info.name = plugin.name;
    info.path = plugin.path;
    info.version = base::UTF8ToUTF16(plugin.version);
    info.description = plugin.description;
    info.mime_types = plugin.mime_types;
    info.type = plugin.is_internal ? WebPluginInfo::kInternal : WebPluginInfo::kExternal;
    plugins_.push_back(std::move(info));
  }
}

// A reload refills this same vector, so references to its elements do not outlive the next call
// after RefreshPlugins.
const std::vector<WebPluginInfo>& PluginService::GetPlugins() {
  EnsureLoaded();
  return plugins_;
}

bool PluginService::GetPluginInfoByPath(const base::FilePath& path, WebPluginInfo* info) {
  // When plugins share a path, the first listed wins.
  for (const WebPluginInfo& plugin : GetPlugins()) {
    if (plugin.path == path) {
      *info = plugin;
      return true;
    }
  }
  return false;
}

}  // namespace platform::content
