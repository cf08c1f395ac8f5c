// The extension layer's helper on every page: before a document of an
// extension commits in one of the page's frames, the frame's renderer gets
// the session's enabled extensions and the names of the functions they may
// call (its copy of the registry), so the document's API exists before its
// first script runs. Owned by the page (its user data). UI thread.
#pragma once

#include "platform/base/supports_user_data.h"
#include "platform/content/web_contents.h"

namespace brivanel {

class ExtensionPageObserver : public platform::base::SupportsUserData::Data,
                              public platform::content::WebContentsObserver {
 public:
  // Makes the page's observer when it has none; the existing one else.
  static ExtensionPageObserver* CreateForWebPage(platform::content::WebContents* contents);
  static ExtensionPageObserver* FromWebContents(const platform::content::WebContents* contents);
  ~ExtensionPageObserver() override;

  // The list as the renderer reads it: {extensions, functions, contextType}.
  static std::string ExtensionListFor(platform::content::WebContents* contents,
                                      platform::content::RenderFrameHost* frame);

  // WebContentsObserver:
  void ReadyToCommitNavigation(platform::content::NavigationHandle* handle) override;
  // A frame's document went (replaced or the frame gone): its ports close.
  void DidFinishNavigation(platform::content::NavigationHandle* handle) override;
  void RenderFrameDeleted(platform::content::RenderFrameHost* frame) override;
  void WebContentsDestroyed() override;

 private:
  explicit ExtensionPageObserver(platform::content::WebContents* contents);
  platform::content::WebContents* contents_;
};

}  // namespace brivanel
