// The browser's list of plugins: those the content client builds in, read
// on first use. No plugin runs here; the list answers what a plugin path
// names (a crash notice's record, for one). UI thread.
#pragma once

#include <vector>

#include "platform/base/file_path.h"
#include "platform/content/content_client.h"

namespace platform::content {

class PluginService {
 public:
  static PluginService* GetInstance();

  // The record of the plugin at `path`; false (and `*info` untouched) for
  // a path that names none.
  bool GetPluginInfoByPath(const base::FilePath& path, WebPluginInfo* info);
  const std::vector<WebPluginInfo>& GetPlugins();
  // Reads the content client's list again on the next use.
  void RefreshPlugins() { loaded_ = false; }

 private:
  PluginService() = default;
  void EnsureLoaded();

  bool loaded_ = false;
  std::vector<WebPluginInfo> plugins_;
};

}  // namespace platform::content
