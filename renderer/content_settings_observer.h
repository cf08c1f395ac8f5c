// A frame's content settings: it answers whether the frame's document may
// use script storage (web storage, IndexedDB). Storage is denied to a frame
// whose origin, or whose top frame's origin, is opaque, and to an origin
// whose scheme is not a standard one; every other question keeps the
// default answer. One per frame; it deletes itself with its frame.
// Renderer main thread.
#pragma once

#include <string_view>

#include "platform/content/renderer/render_frame.h"
#include "platform/content/renderer/web_local_frame.h"

namespace brivanel {

class ContentSettingsObserver : public platform::content::RenderFrameObserver,
                                public platform::content::WebContentSettingsClient {
 public:
  explicit ContentSettingsObserver(platform::content::RenderFrame* frame);

  // WebContentSettingsClient. The kind is not looked at.
  bool AllowStorageAccess(platform::content::WebStorageKind kind) override;

  // RenderFrameObserver.
  void OnDestruct() override;

  // The rule on a frame's and its top frame's serialised origins and
  // origin URLs: a file page's origin serialises as "null" but is a
  // file origin, which may keep storage as every file page does.
  static bool AllowStorageFor(std::string_view origin, const platform::base::Url& origin_url,
                              std::string_view top_origin, const platform::base::Url& top_origin_url);
  // The URL library's standard schemes and those registered as standard.
  static bool IsStandardScheme(std::string_view scheme);

 private:
  ~ContentSettingsObserver() override;
};

}  // namespace brivanel
