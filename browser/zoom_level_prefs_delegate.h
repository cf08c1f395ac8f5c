// Keeps the per-host zoom levels of one storage partition of an on-disk
// session in the session's preferences: loaded into the partition's zoom
// map when it is set up, every later per-host change written back. Levels
// of a scheme and host and temporary levels are not kept. Both preferences
// hold every partition of the session, keyed by the partition key.
#pragma once

#include <memory>
#include <string>

#include "platform/base/file_path.h"
#include "platform/base/values.h"
#include "platform/content/host_zoom_map.h"

namespace platform::prefs {
class PrefRegistry;
class PrefService;
}  // namespace platform::prefs

namespace brivanel {

class ZoomLevelPrefsDelegate : public platform::content::ZoomLevelDelegate {
 public:
  static void RegisterPrefs(platform::prefs::PrefRegistry* registry);
  // The decimal text of the 64-bit FNV-1a hash of the path's UTF-16 code
  // units, each as two bytes, low byte first: the same in every run and on
  // every machine.
  static std::string PartitionKey(const platform::base::FilePath& partition_path);

  ZoomLevelPrefsDelegate(platform::prefs::PrefService* prefs,
                         const platform::base::FilePath& partition_path);
  ~ZoomLevelPrefsDelegate() override;

  void InitHostZoomMap(platform::content::HostZoomMap* host_zoom_map) override;
  // The stored default level of the partition; 0 when none.
  double GetDefaultZoomLevelPref() const;

  const std::string& partition_key() const { return partition_key_; }

 private:
  void ExtractPerHostZoomLevels(const platform::base::Value::Dict& levels);
  void OnZoomLevelChanged(const platform::content::HostZoomMap::ZoomLevelChange& change);

  platform::prefs::PrefService* const prefs_;
  platform::content::HostZoomMap* host_zoom_map_ = nullptr;
  std::unique_ptr<platform::content::HostZoomMap::Subscription> subscription_;
  std::string partition_key_;
};

}  // namespace brivanel
