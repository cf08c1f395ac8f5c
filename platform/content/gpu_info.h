// The engine's record of the machine's graphics: the devices, the drivers
// and what the GPU process found once it ran. The record walks itself
// through an enumerator, section by section, so that callers can turn it
// into any form without knowing its fields.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/time.h"

namespace platform::content {

struct GpuDevice {
  uint32_t vendor_id = 0;
  uint32_t device_id = 0;
  // 64 bits wide: an identifier the system gives the adapter.
  uint64_t system_device_id = 0;
  bool active = false;
  std::string vendor_string;
  std::string device_string;
  std::string driver_vendor;
  std::string driver_version;
};

struct AcceleratorProfile {
  int profile = 0;
  int max_width = 0;
  int max_height = 0;
};

struct GpuInfo {
  GpuInfo();
  ~GpuInfo();
  GpuInfo(const GpuInfo&);
  GpuInfo& operator=(const GpuInfo&);

  base::TimeDelta initialization_time;
  bool optimus = false;
  bool amd_switchable = false;
  // The active device first, then the others.
  std::vector<GpuDevice> devices;
  std::string machine_model_name;
  std::string machine_model_version;
  std::string gl_version;
  std::string gl_vendor;
  std::string gl_renderer;
  std::string gl_extensions;
  std::string display_type;
  bool software_rendering = false;
  bool sandboxed = false;
  bool in_process_gpu = false;
  bool passthrough_cmd_decoder = false;
  std::vector<AcceleratorProfile> video_decode_profiles;
  std::vector<AcceleratorProfile> video_encode_profiles;
  std::vector<AcceleratorProfile> image_decode_profiles;
  bool supports_overlays = false;
  // The raw bytes of the driver's own description, when it gives one.
  std::vector<uint8_t> driver_blob;

  class Enumerator {
   public:
    virtual void AddInt64(const char* name, int64_t value) = 0;
    virtual void AddInt(const char* name, int value) = 0;
    virtual void AddString(const char* name, const std::string& value) = 0;
    virtual void AddBool(const char* name, bool value) = 0;
    virtual void AddTimeDeltaInSecondsF(const char* name, const base::TimeDelta& value) = 0;
    virtual void AddBinary(const char* name, std::span<const uint8_t> value) = 0;

    // The six sections, each begun and ended around its fields.
    virtual void BeginGPUDevice() = 0;
    virtual void EndGPUDevice() = 0;
    virtual void BeginVideoDecodeAcceleratorSupportedProfile() = 0;
    virtual void EndVideoDecodeAcceleratorSupportedProfile() = 0;
    virtual void BeginVideoEncodeAcceleratorSupportedProfile() = 0;
    virtual void EndVideoEncodeAcceleratorSupportedProfile() = 0;
    virtual void BeginImageDecodeAcceleratorSupportedProfile() = 0;
    virtual void EndImageDecodeAcceleratorSupportedProfile() = 0;
    virtual void BeginAuxAttributes() = 0;
    virtual void EndAuxAttributes() = 0;
    virtual void BeginOverlayInfo() = 0;
    virtual void EndOverlayInfo() = 0;

   protected:
    virtual ~Enumerator() = default;
  };

  // Top-level fields, a device section per device, the profile sections,
  // the auxiliary attributes, the overlay section.
  void EnumerateFields(Enumerator* enumerator) const;
};

}  // namespace platform::content
