// The renderer's answers for plugin elements. The built-in document viewer
// is the only plugin known: its internal plugin runs only in the viewer's
// own extension pages; other pages show documents through a viewer
// container of the extension layer; every other plugin depends on the
// page's plugins preference. No plugin runs in this build (the internal
// viewer is not built), and viewer containers are recorded per frame until
// the extension layer shows them.
// Renderer main thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/url.h"
#include "platform/content/content_client.h"

namespace brivanel {

// What the client answers for a plugin element's MIME type.
enum class PluginCreation {
  // The client decides: the document viewer's internal plugin.
  kInternalViewer,
  // The platform decides (the browser-plugin type; any type with plugins
  // on).
  kLeftToPlatform,
  // The client decides: no plugin (plugins off).
  kNoPlugin,
};
PluginCreation DecidePluginCreation(std::string_view mime_type, bool plugins_enabled);

// Where the internal viewer plugin may run: the viewer's extension pages.
bool IsAllowedDocumentViewerOrigin(std::string_view scheme, std::string_view host);

// The record of the document viewer the browser keeps (also the content
// client's), and the one a viewer container gets for the internal type.
platform::content::WebPluginInfo MakeDocumentViewerPluginRecord();
platform::content::WebPluginInfo MakeInternalViewerPluginRecord();

// One viewer container asked for.
struct ViewerContainerRecord {
  int32_t element_id = 0;
  platform::base::Url original_url;
  std::string mime_type;
  platform::content::WebPluginInfo plugin;
};

// A frame's viewer containers, by frame routing id; made on first use.
class ViewerContainerManager {
 public:
  static ViewerContainerManager* Get(int32_t routing_id, bool create);
  static void Forget(int32_t routing_id);

  // Records the container; true: the element is shown by it.
  bool CreateFrameContainer(int32_t element_id, const platform::base::Url& original_url,
                            std::string_view mime_type, platform::content::WebPluginInfo plugin);
  const std::vector<ViewerContainerRecord>& containers() const { return containers_; }

 private:
  std::vector<ViewerContainerRecord> containers_;
};

// Whether a plugin element of `mime_type` (at `original_url`) in the frame
// of `routing_id`, whose origin is (`scheme`, `host`), is shown by a viewer
// container instead of a plugin.
bool IsPluginHandledByViewer(int32_t routing_id, std::string_view scheme, std::string_view host,
                             int32_t element_id, const platform::base::Url& original_url,
                             std::string_view mime_type);
// A plugin element has no scripting object: a recorded container gives
// none, and asking makes no manager.

}  // namespace brivanel
