// GPU information for the application: the basic record at once, the
// complete one once the engine has gathered it, both as nested
// dictionaries.
#pragma once

#include <deque>
#include <vector>

#include "common/bindings/pending_promise.h"
#include "platform/base/values.h"
#include "platform/content/gpu_data_manager.h"
#include "platform/content/gpu_info.h"

namespace brivanel {

// Turns the engine's record into a dictionary as the record walks itself:
// fields of the current section go into the current dictionary; the device
// sections collect into a list, every other section keeps its last
// occurrence.
class GpuInfoEnumerator final : public platform::content::GpuInfo::Enumerator {
 public:
  GpuInfoEnumerator();
  ~GpuInfoEnumerator() override;

  void AddInt64(const char* name, int64_t value) override;
  void AddInt(const char* name, int value) override;
  // An empty text is left out.
  void AddString(const char* name, const std::string& value) override;
  void AddBool(const char* name, bool value) override;
  // Seconds; the largest and smallest spans become +/-infinity.
  void AddTimeDeltaInSecondsF(const char* name,
                              const platform::base::TimeDelta& value) override;
  void AddBinary(const char* name, std::span<const uint8_t> value) override;

  void BeginGPUDevice() override { BeginSection(); }
  void EndGPUDevice() override;
  void BeginVideoDecodeAcceleratorSupportedProfile() override { BeginSection(); }
  void EndVideoDecodeAcceleratorSupportedProfile() override;
  void BeginVideoEncodeAcceleratorSupportedProfile() override { BeginSection(); }
  void EndVideoEncodeAcceleratorSupportedProfile() override;
  void BeginImageDecodeAcceleratorSupportedProfile() override { BeginSection(); }
  void EndImageDecodeAcceleratorSupportedProfile() override;
  void BeginAuxAttributes() override { BeginSection(); }
  void EndAuxAttributes() override;
  void BeginOverlayInfo() override { BeginSection(); }
  void EndOverlayInfo() override;

  // The dictionary made so far; what is left once the walk has ended.
  platform::base::Value::Dict TakeResult();

 private:
  void BeginSection();
  void EndSectionAsListItem(std::string_view key);
  void EndSectionReplacing(std::string_view key);

  std::deque<platform::base::Value::Dict> saved_;
  platform::base::Value::Dict current_;
};

// Enumerates `info` into a fresh dictionary.
platform::base::Value::Dict GpuInfoToDictionary(const platform::content::GpuInfo& info);

class GpuInfoManager final : public platform::content::GpuDataManagerObserver {
 public:
  // Made on first use on the UI thread; it lives as long as the process.
  static GpuInfoManager* GetInstance();

  // Resolves at once with the basic information.
  void FetchBasicInfo(PendingPromise promise);
  // Resolves once the complete information is there: at once when it is
  // already, else at the engine's next update.
  void FetchCompleteInfo(PendingPromise promise);

  // GpuDataManagerObserver:
  void OnGpuInfoUpdate() override;

 private:
  GpuInfoManager();
  ~GpuInfoManager() override;

  void AddCompleteInfoRequest(PendingPromise promise);
  void ResolvePendingCompleteInfo();

  platform::content::GpuDataManager* const manager_;
  std::vector<PendingPromise> pending_;
};

}  // namespace brivanel
