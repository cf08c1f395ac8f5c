// The browser's view of the graphics stack: what it knows of the GPU, the
// status of each accelerated feature, and the switches the embedder may
// turn before the GPU process starts.
//
// This platform renders in software: the record and the feature statuses
// are fixed values of the stand-in. The basic information is known at
// once; the complete information once the GPU process was started for it
// (RequestCompleteGpuInfoIfNeeded), after which observers are told on the
// UI thread. UI thread throughout.
#pragma once

#include <string>
#include <vector>

#include "platform/base/values.h"
#include "platform/content/gpu_info.h"

namespace platform::content {

class GpuDataManagerObserver {
 public:
  virtual void OnGpuInfoUpdate() {}

 protected:
  virtual ~GpuDataManagerObserver() = default;
};

// What the GPU information may be collected for (a mask).
enum GpuInfoRequest : int {
  kGpuInfoRequestDxDiag = 1 << 0,
  kGpuInfoRequestDx12 = 1 << 1,
  kGpuInfoRequestVulkan = 1 << 2,
  kGpuInfoRequestDawnInfo = 1 << 3,
  kGpuInfoRequestAll = 15,
};

// The basic graphics information, as far as it can be had without the GPU
// process.
void CollectBasicGraphicsInfo(GpuInfo* info);

class GpuDataManager {
 public:
  // Made on first use; never destroyed.
  static GpuDataManager* GetInstance();
  static bool Initialized();

  void AddObserver(GpuDataManagerObserver* observer);
  void RemoveObserver(GpuDataManagerObserver* observer);

  GpuInfo GetGPUInfo() const;
  // False, with the reason, when pages may not use the GPU at all.
  bool GpuAccessAllowed(std::string* reason) const;
  bool IsCompleteGpuInfoAvailable() const { return complete_info_; }
  // Starts collecting what `request` asks for unless the complete
  // information is there already or being collected; `delayed` waits for
  // the browser to be idle (this platform does not wait).
  void RequestCompleteGpuInfoIfNeeded(int request, bool delayed);

  // Feature name -> status text.
  base::Value::Dict GetFeatureStatus() const;

  void DisableHardwareAcceleration();
  bool HardwareAccelerationEnabled() const { return hardware_acceleration_; }
  // Sites that made the GPU fail are no longer kept from the 3D APIs.
  void DisableDomainBlockingFor3DAPIs();
  bool DomainBlockingFor3DAPIsEnabled() const { return domain_blocking_; }

 private:
  GpuDataManager();
  void FinishCompleteInfo();

  std::vector<GpuDataManagerObserver*> observers_;
  GpuInfo info_;
  bool complete_info_ = false;
  bool collecting_ = false;
  bool hardware_acceleration_ = true;
  bool domain_blocking_ = true;
};

}  // namespace platform::content
