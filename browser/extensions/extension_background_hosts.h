// The background pages of one session's extensions: a hidden page of the
// background view type for each enabled extension whose manifest names a
// background page, made when the extension is ready and ended when it
// unloads. The page is a script page of the background kind (its wrapper
// pinned, a DevTools host of its own), in the extension's own renderer.
// A version-3 background worker is hosted by such a page too: a generated
// empty document whose renderer starts the worker (scope: the extension's
// base URL) and carries its calls over the page's connection.
// UI thread.
#pragma once

#include <map>
#include <string>

#include "platform/extensions/extension_registry.h"

namespace brivanel {

class SessionContext;
class WebPage;

class ExtensionBackgroundHosts : public platform::extensions::ExtensionRegistryObserver {
 public:
  ExtensionBackgroundHosts(SessionContext* context, platform::extensions::ExtensionRegistry* registry);
  ~ExtensionBackgroundHosts() override;
  ExtensionBackgroundHosts(const ExtensionBackgroundHosts&) = delete;
  ExtensionBackgroundHosts& operator=(const ExtensionBackgroundHosts&) = delete;

  // The background page of the extension, or null.
  WebPage* GetBackgroundPage(const std::string& extension_id) const;
  // The background document's path inside the extension (the generated
  // page for background scripts or a worker), or empty when it has none.
  static std::string BackgroundPagePath(const platform::extensions::Extension& extension);
  // The version-3 background worker's script path inside the extension,
  // or empty when its background is not a worker.
  static std::string BackgroundWorkerPath(const platform::extensions::Extension& extension);

  // ExtensionRegistryObserver:
  void OnExtensionReady(const platform::extensions::Extension& extension) override;
  void OnExtensionUnloaded(const platform::extensions::Extension& extension,
                           platform::extensions::UnloadedReason reason) override;

  // Ends every page (the session shuts down).
  void Shutdown();

 private:
  void Close(const std::string& extension_id);

  SessionContext* context_;
  platform::extensions::ExtensionRegistry* registry_;
  // By extension id: the page's id in the page registry.
  std::map<std::string, int32_t> pages_;
};

}  // namespace brivanel
