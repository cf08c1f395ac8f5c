// Where one page's zoom level lives, and who hears of its changes. In the
// default mode the level is the session's level of the page's host (every
// page of the host shares it, and an on-disk session keeps it); isolated,
// it is a temporary level of this page's main frame alone; manual, the
// controller keeps it itself and the page stays at the default level;
// disabled, the page cannot be zoomed. The controller follows the page's
// navigations, applies the page's default zoom factor to hosts without a
// level of their own, and tells its observers (guest pages that follow
// their embedder's zoom) every change. One per platform page, its user
// data. UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/supports_user_data.h"
#include "platform/base/url.h"
#include "platform/content/host_zoom_map.h"
#include "platform/content/web_contents.h"

namespace brivanel {

class PageZoomController;

enum class ZoomMode : int32_t { kDefault = 0, kIsolated = 1, kManual = 2, kDisabled = 3 };

// One change as the observers hear it.
struct ZoomChange {
  platform::content::WebContents* contents = nullptr;
  double old_level = 0;
  double new_level = 0;
  bool temporary = false;
  int32_t mode = 0;
};

class ZoomObserver {
 public:
  virtual ~ZoomObserver() = default;
  virtual void OnZoomChanged(const ZoomChange& change) = 0;
  // The controller is going: forget it (and stop observing it).
  virtual void OnZoomControllerDestroyed(PageZoomController* controller) = 0;
};

class PageZoomController : public platform::base::SupportsUserData::Data,
                           public platform::content::WebContentsObserver {
 public:
  // The default zoom factor's value while none was set.
  static constexpr double kFactorNotSet = 0.001;

  // The controller of `contents`, attached when it has none.
  static PageZoomController* GetOrCreate(platform::content::WebContents* contents);
  static PageZoomController* FromWebContents(const platform::content::WebContents* contents);

  ~PageZoomController() override;
  PageZoomController(const PageZoomController&) = delete;
  PageZoomController& operator=(const PageZoomController&) = delete;

  void AddObserver(ZoomObserver* observer);
  void RemoveObserver(ZoomObserver* observer);
  // The embedding page's controller of a guest page (or none).
  void SetEmbedderZoomController(PageZoomController* controller) { embedder_ = controller; }
  PageZoomController* embedder_zoom_controller() const { return embedder_; }

  double GetZoomLevel() const;
  // False when the page cannot take the level now: disabled, its main
  // frame not live, a host level asked before anything committed, or a
  // level that is not a finite number.
  bool SetZoomLevel(double level);
  // A level of the main frame alone (a level that is not a finite number
  // changes nothing).
  void SetTemporaryZoomLevel(double level);
  // The factor applied to each new document whose host has no level of its
  // own; one that is not a finite number above 0 is ignored.
  void SetDefaultZoomFactor(double factor);
  double default_zoom_factor() const { return default_zoom_factor_; }
  // Modes above 3 are kept but act as none of the four.
  void SetZoomMode(int32_t mode);
  int32_t zoom_mode() const { return mode_; }

  // WebContentsObserver.
  void DidFinishNavigation(platform::content::NavigationHandle* handle) override;
  void RenderFrameHostChanged(platform::content::RenderFrameHost* old_host,
                              platform::content::RenderFrameHost* new_host) override;
  void WebContentsDestroyed() override;

 private:
  explicit PageZoomController(platform::content::WebContents* contents);

  platform::content::HostZoomMap* StoreOfContents() const;
  // The store's level of the page's main frame: its temporary one, else its
  // host's.
  double StoreLevelOfContents() const;
  void Subscribe(platform::content::HostZoomMap* store);
  void OnZoomStoreChange(const platform::content::HostZoomMap::ZoomLevelChange& change);
  void OnZoomLevelChanged(const std::string& host);
  void Notify(const ZoomChange& change);
  // The main frame's ids in the store; false without a main frame.
  bool MainFrameIds(int* process_id, int* routing_id) const;
  void SetMainFrameTemporaryLevel(double level);
  void ClearMainFrameTemporaryLevel();
  bool MainFrameUsesTemporaryLevel() const;
  const platform::base::Url* LastCommittedUrl() const;
  void ResetZoomModeOnNavigation(const platform::base::Url& url);
  void ApplyDefaultZoomFactor(const platform::base::Url& url);

  platform::content::WebContents* contents_;
  int32_t mode_ = 0;
  double own_level_ = 0;
  double default_zoom_factor_ = kFactorNotSet;
  std::pair<int, int> previous_frame_id_{-1, -1};
  std::optional<ZoomChange> pending_;
  PageZoomController* embedder_ = nullptr;
  std::vector<ZoomObserver*> observers_;
  platform::content::HostZoomMap* store_ = nullptr;
  std::unique_ptr<platform::content::HostZoomMap::Subscription> subscription_;
};

// The key a URL's level is kept under: its host, or its whole text when it
// has none.
std::string ZoomHostOf(const platform::base::Url& url);

}  // namespace brivanel
