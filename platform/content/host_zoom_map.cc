/*
 * Stores zoom levels in three maps and resolves them from the most specific to the least: the
 * view's temporary level, then scheme and host, then host, then the default. The setters ignore
 * levels that are not finite, store the rest and announce the change through Notify(). Subscribers
 * sit in a shared map that each Subscription refers to weakly, so the two can be destroyed in
 * either order.
 */
#include "platform/content/host_zoom_map.h"

#include <cmath>
#include <vector>

namespace platform::content {

// With the tolerance of 0.001, levels 1.0 and 1.0005 are equal, 1.0 and 1.002 are not.
bool ZoomValuesEqual(double a, double b) { return std::fabs(a - b) <= kZoomValueTolerance; }

HostZoomMap::Subscription::Subscription(
    std::weak_ptr<std::map<int, ZoomLevelChangedCallback>> callbacks, int id)
    : callbacks_(std::move(callbacks)), id_(id) {}

HostZoomMap::Subscription::~Subscription() {
  // Locking fails once the zoom map is gone, and then there is nothing to remove.
  if (auto callbacks = callbacks_.lock()) callbacks->erase(id_);
}

HostZoomMap::HostZoomMap()
    : callbacks_(std::make_shared<std::map<int, ZoomLevelChangedCallback>>()) {}

HostZoomMap::~HostZoomMap() = default;

double HostZoomMap::GetZoomLevelForHostAndScheme(const std::string& scheme,
                                                 const std::string& host) const {
  if (auto it = scheme_host_levels_.find({scheme, host}); it != scheme_host_levels_.end())
    return it->second;
  if (auto it = host_levels_.find(host); it != host_levels_.end()) return it->second;
  return default_zoom_level_;
}

// Reports stored entries only; neither the default nor a view's temporary level counts.
bool HostZoomMap::HasZoomLevel(const std::string& scheme, const std::string& host) const {
  return scheme_host_levels_.contains({scheme, host}) || host_levels_.contains(host);
}

double HostZoomMap::GetZoomLevelForView(int render_process_id, int render_view_id,
                                        const std::string& scheme,
                                        const std::string& host) const {
  if (auto it = temporary_levels_.find({render_process_id, render_view_id});
      it != temporary_levels_.end())
    return it->second;
  return GetZoomLevelForHostAndScheme(scheme, host);
}

// A level that is not a finite number is no level: kept, it would reach
// every view of the host and the embedder's saved levels.
void HostZoomMap::SetZoomLevelForHost(const std::string& host, double level) {
  if (!std::isfinite(level)) return;
  // With a default of 0, setting 0.0005 removes the entry and setting 0.5 stores it. Subscribers
  // are told in both cases.
  if (ZoomValuesEqual(level, default_zoom_level_))
    host_levels_.erase(host);
  else
    host_levels_[host] = level;
  Notify({ZOOM_CHANGED_FOR_HOST, host, std::string(), level});
}

void HostZoomMap::SetZoomLevelForHostAndScheme(const std::string& scheme, const std::string& host,
                                               double level) {
  if (!std::isfinite(level)) return;
  // Kept even when it equals the default, because it has to override the host's level: with 2 for
  // the host and 0 here, the lookup gives 0.
  scheme_host_levels_[{scheme, host}] = level;
  Notify({ZOOM_CHANGED_FOR_SCHEME_AND_HOST, host, scheme, level});
}

void HostZoomMap::SetTemporaryZoomLevel(int render_process_id, int render_view_id, double level) {
  if (!std::isfinite(level)) return;
  temporary_levels_[{render_process_id, render_view_id}] = level;
  Notify({ZOOM_CHANGED_TEMPORARY_ZOOM, std::string(), std::string(), level, render_process_id,
          render_view_id});
}

void HostZoomMap::ClearTemporaryZoomLevel(int render_process_id, int render_view_id) {
  // Without a temporary level nothing changes, so nobody is told.
  if (temporary_levels_.erase({render_process_id, render_view_id}) == 0) return;
  Notify({ZOOM_CHANGED_TEMPORARY_ZOOM, std::string(), std::string(), default_zoom_level_,
          render_process_id, render_view_id});
}

bool HostZoomMap::UsesTemporaryZoomLevel(int render_process_id, int render_view_id) const {
  return temporary_levels_.contains({render_process_id, render_view_id});
}

std::unique_ptr<HostZoomMap::Subscription> HostZoomMap::AddZoomLevelChangedCallback(
    ZoomLevelChangedCallback callback) {
  // Ids count up and are not reused, so a late Subscription cannot remove someone else's callback.
  const int id = next_callback_id_++;
  callbacks_->emplace(id, std::move(callback));
  // The constructor is private, which make_unique could not reach.
  return std::unique_ptr<Subscription>(new Subscription(callbacks_, id));
}

void HostZoomMap::Notify(const ZoomLevelChange& change) {
  // A copy: a callback may drop its own or another subscription.
  std::vector<ZoomLevelChangedCallback> callbacks;
  // The copy fixes who is told in this round, in order of subscription; a callback added meanwhile
  // first hears the next change.
  for (const auto& [id, callback] : *callbacks_) callbacks.push_back(callback);
  for (const ZoomLevelChangedCallback& callback : callbacks) callback.Run(change);
}

}  // namespace platform::content
