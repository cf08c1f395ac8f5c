// The zoom levels of one storage partition: per host, per scheme and host,
// and temporary levels of single views. A level is the engine's zoom-level
// number (0 is 100 %, each step a factor of 1.2). Changes are announced to
// subscribers. UI thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/base/callback.h"

namespace platform::content {

// Two levels closer than this are the same level.
inline constexpr double kZoomValueTolerance = 0.001;
bool ZoomValuesEqual(double a, double b);

class HostZoomMap {
 public:
  // The kinds of change, in the engine's numbering.
  enum ZoomLevelChangeMode : int {
    ZOOM_CHANGED_FOR_HOST = 0,
    ZOOM_CHANGED_FOR_SCHEME_AND_HOST = 1,
    ZOOM_CHANGED_TEMPORARY_ZOOM = 2,
  };

  struct ZoomLevelChange {
    ZoomLevelChangeMode mode = ZOOM_CHANGED_FOR_HOST;
    std::string host;
    std::string scheme;
    double zoom_level = 0;
    // The view of a temporary change; -1 for the others.
    int render_process_id = -1;
    int render_view_id = -1;
  };

  using ZoomLevelChangedCallback = base::RepeatingCallback<void(const ZoomLevelChange&)>;

  // Dropping it ends the notifications; it may outlive the map.
  class Subscription {
   public:
    ~Subscription();
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

   private:
    friend class HostZoomMap;
    Subscription(std::weak_ptr<std::map<int, ZoomLevelChangedCallback>> callbacks, int id);
    std::weak_ptr<std::map<int, ZoomLevelChangedCallback>> callbacks_;
    int id_;
  };

  HostZoomMap();
  ~HostZoomMap();
  HostZoomMap(const HostZoomMap&) = delete;
  HostZoomMap& operator=(const HostZoomMap&) = delete;

  // Scheme and host first, then the host, then the default.
  double GetZoomLevelForHostAndScheme(const std::string& scheme, const std::string& host) const;
  bool HasZoomLevel(const std::string& scheme, const std::string& host) const;
  // A temporary level of the view, else the level of its scheme and host.
  double GetZoomLevelForView(int render_process_id, int render_view_id, const std::string& scheme,
                             const std::string& host) const;

  // A level equal to the default removes the host's entry.
  void SetZoomLevelForHost(const std::string& host, double level);
  void SetZoomLevelForHostAndScheme(const std::string& scheme, const std::string& host,
                                    double level);
  void SetTemporaryZoomLevel(int render_process_id, int render_view_id, double level);
  void ClearTemporaryZoomLevel(int render_process_id, int render_view_id);
  bool UsesTemporaryZoomLevel(int render_process_id, int render_view_id) const;
  // Asks the view's error page to take its zoom again; only counted, as
  // nothing here draws an error page.
  void SendErrorPageZoomLevelRefresh() { ++error_page_refreshes_; }
  int error_page_refreshes() const { return error_page_refreshes_; }

  double GetDefaultZoomLevel() const { return default_zoom_level_; }
  void SetDefaultZoomLevel(double level) { default_zoom_level_ = level; }

  // The per-host levels (host -> level), in host order.
  const std::map<std::string, double>& host_levels() const { return host_levels_; }

  std::unique_ptr<Subscription> AddZoomLevelChangedCallback(ZoomLevelChangedCallback callback);

 private:
  void Notify(const ZoomLevelChange& change);

  double default_zoom_level_ = 0;
  std::map<std::string, double> host_levels_;
  std::map<std::pair<std::string, std::string>, double> scheme_host_levels_;
  std::map<std::pair<int, int>, double> temporary_levels_;
  std::shared_ptr<std::map<int, ZoomLevelChangedCallback>> callbacks_;
  int next_callback_id_ = 1;
  int error_page_refreshes_ = 0;
};

// Makes a partition's zoom levels outlive the process: the embedder hands
// one to each partition whose levels it keeps.
class ZoomLevelDelegate {
 public:
  virtual ~ZoomLevelDelegate() = default;
  // Once, when the partition's map is set up.
  virtual void InitHostZoomMap(HostZoomMap* host_zoom_map) = 0;
};

}  // namespace platform::content
