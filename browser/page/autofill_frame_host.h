// The browser's end of the frames' suggestion requests: one host per frame
// that asks, each with its own popup, kept by the page's map, which ends
// them with their frames and hides them on a main-frame navigation.
#pragma once

#include <memory>
#include <unordered_map>

#include "platform/base/supports_user_data.h"
#include "platform/content/web_contents.h"

namespace brivanel {

class SuggestionPopupController;

class AutofillFrameHost {
 public:
  explicit AutofillFrameHost(platform::content::RenderFrameHost* frame);
  ~AutofillFrameHost();
  AutofillFrameHost(const AutofillFrameHost&) = delete;
  AutofillFrameHost& operator=(const AutofillFrameHost&) = delete;

  void ShowPopup(const platform::content::AutofillPopupRequest& request);
  void HidePopup();
  SuggestionPopupController* popup_controller() const { return popup_controller_.get(); }

 private:
  platform::content::RenderFrameHost* frame_;
  std::unique_ptr<SuggestionPopupController> popup_controller_;
};

class AutofillFrameHostMap : public platform::base::SupportsUserData::Data,
                             public platform::content::WebContentsObserver {
 public:
  static AutofillFrameHostMap* CreateForWebContents(platform::content::WebContents* contents);
  static AutofillFrameHostMap* FromWebContents(const platform::content::WebContents* contents);
  ~AutofillFrameHostMap() override;

  // The frame's host, made on first use; none for a frame not live.
  AutofillFrameHost* GetOrCreateDriver(platform::content::RenderFrameHost* frame);
  void HideAllPopups();
  // The host whose popup shows, if any.
  AutofillFrameHost* ShownDriver() const;

  // WebContentsObserver:
  void AutofillPopupRequested(platform::content::RenderFrameHost* frame,
                              const platform::content::AutofillPopupRequest& request) override;
  void AutofillPopupHideRequested(platform::content::RenderFrameHost* frame) override;
  void RenderFrameDeleted(platform::content::RenderFrameHost* frame) override;
  void DidFinishNavigation(platform::content::NavigationHandle* navigation) override;

 private:
  explicit AutofillFrameHostMap(platform::content::WebContents* contents);

  platform::content::WebContents* contents_;
  std::unordered_map<platform::content::RenderFrameHost*, std::unique_ptr<AutofillFrameHost>>
      drivers_;
};

}  // namespace brivanel
