/*
 * Holds the process's single GPU record and fills it in two stages. The constructor stores a basic
 * software record at once. RequestCompleteGpuInfoIfNeeded() later posts FinishCompleteInfo(),
 * which adds the GL fields and then tells the observers. The flags complete_info_ and collecting_
 * keep that second stage from being queued twice. Feature status does not come from the record: it
 * is worked out on each call from the acceleration switch. A GpuInfo can also be walked field by
 * field through an enumerator.
 */
#include "platform/content/gpu_data_manager.h"

#include <algorithm>

#include "platform/base/task_runner.h"
#include "platform/content/child_process_host.h"
#include "platform/content/names.h"

namespace platform::content {
namespace {

GpuDataManager* g_manager = nullptr;

// The three profile lists differ only in their section calls, so these come in as member pointers.
// They are virtual, so the call reaches the concrete enumerator. Each profile gets a section of
// its own: two profiles give two begin/end pairs, an empty list gives none.
void AddProfiles(GpuInfo::Enumerator* e, const std::vector<AcceleratorProfile>& profiles,
                 void (GpuInfo::Enumerator::*begin)(), void (GpuInfo::Enumerator::*end)()) {
  for (const AcceleratorProfile& p : profiles) {
    (e->*begin)();
    e->AddInt("profile", p.profile);
    e->AddInt("maxResolutionWidth", p.max_width);
    e->AddInt("maxResolutionHeight", p.max_height);
    (e->*end)();
  }
}

}  // namespace

GpuInfo::GpuInfo() = default;
GpuInfo::~GpuInfo() = default;
GpuInfo::GpuInfo(const GpuInfo&) = default;
GpuInfo& GpuInfo::operator=(const GpuInfo&) = default;

void GpuInfo::EnumerateFields(Enumerator* e) const {
  e->AddTimeDeltaInSecondsF("initializationTime", initialization_time);
  e->AddBool("optimus", optimus);
  e->AddBool("amdSwitchable", amd_switchable);
  for (const GpuDevice& device : devices) {
    e->BeginGPUDevice();
    // AddInt takes a signed value, so an id with the top bit set arrives negative: 0xFFFFFFFF is
    // passed as -1.
    e->AddInt("vendorId", static_cast<int>(device.vendor_id));
    e->AddInt("deviceId", static_cast<int>(device.device_id));
    e->AddInt64("systemDeviceId", static_cast<int64_t>(device.system_device_id));
    e->AddBool("active", device.active);
    e->AddString("vendorString", device.vendor_string);
    e->AddString("deviceString", device.device_string);
    e->AddString("driverVendor", device.driver_vendor);
    e->AddString("driverVersion", device.driver_version);
    e->EndGPUDevice();
  }
  e->AddString("machineModelName", machine_model_name);
  e->AddString("machineModelVersion", machine_model_version);
  e->AddString("glVersion", gl_version);
  e->AddString("glVendor", gl_vendor);
  e->AddString("glRenderer", gl_renderer);
  e->AddString("glExtensions", gl_extensions);
  e->AddString("displayType", display_type);
  e->AddBool("softwareRendering", software_rendering);
  e->AddBool("sandboxed", sandboxed);
  e->AddBool("inProcessGpu", in_process_gpu);
  e->AddBool("passthroughCmdDecoder", passthrough_cmd_decoder);
  AddProfiles(e, video_decode_profiles, &Enumerator::BeginVideoDecodeAcceleratorSupportedProfile,
              &Enumerator::EndVideoDecodeAcceleratorSupportedProfile);
  AddProfiles(e, video_encode_profiles, &Enumerator::BeginVideoEncodeAcceleratorSupportedProfile,
              &Enumerator::EndVideoEncodeAcceleratorSupportedProfile);
  AddProfiles(e, image_decode_profiles, &Enumerator::BeginImageDecodeAcceleratorSupportedProfile,
              &Enumerator::EndImageDecodeAcceleratorSupportedProfile);
  e->BeginAuxAttributes();
  // These four flags were already sent at the top level. An enumerator that flattens the sections
  // meets each name twice, with the same value.
  e->AddBool("softwareRendering", software_rendering);
  e->AddBool("sandboxed", sandboxed);
  e->AddBool("inProcessGpu", in_process_gpu);
  e->AddBool("passthroughCmdDecoder", passthrough_cmd_decoder);
  // Left out altogether when there are no bytes, whereas empty strings above are still sent.
  if (!driver_blob.empty()) e->AddBinary("driverBlob", driver_blob);
  e->EndAuxAttributes();
  e->BeginOverlayInfo();
  e->AddBool("supportsOverlays", supports_overlays);
  e->EndOverlayInfo();
}

void CollectBasicGraphicsInfo(GpuInfo* info) {
  GpuDevice device;
  device.active = true;
  device.driver_vendor = "Software";
  device.device_string = "Software rasterizer";
  // Assigning the whole list, not appending, means that a second call on the same record still
  // leaves one device.
  info->devices = {device};
  info->software_rendering = true;
  info->display_type = "X11";
}

GpuDataManager* GpuDataManager::GetInstance() {
  if (!g_manager) g_manager = new GpuDataManager();
  return g_manager;
}

bool GpuDataManager::Initialized() { return g_manager != nullptr; }

GpuDataManager::GpuDataManager() { CollectBasicGraphicsInfo(&info_); }

void GpuDataManager::AddObserver(GpuDataManagerObserver* observer) {
  // An observer added twice is kept once, so it hears each update once and one removal is enough.
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
}

void GpuDataManager::RemoveObserver(GpuDataManagerObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// Returns a copy: one taken before the complete information arrives keeps the basic values.
GpuInfo GpuDataManager::GetGPUInfo() const { return info_; }

bool GpuDataManager::GpuAccessAllowed(std::string* reason) const {
  // Cleared so that text left in the caller's string is not taken for a reason; null is accepted.
  if (reason) reason->clear();
  return true;
}

void GpuDataManager::RequestCompleteGpuInfoIfNeeded(int, bool) {
  // Neither argument is read. Once a collection is queued or done, further requests do nothing.
  if (complete_info_ || collecting_) return;
  collecting_ = true;
  // The GPU process is what collects the complete information.
  GpuProcessHost::Get();
  // Posting the task lets the request return before observers are called. The unretained pointer
  // stays valid because the manager is never deleted.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, base::BindOnce(&GpuDataManager::FinishCompleteInfo, base::Unretained(this)));
}

void GpuDataManager::FinishCompleteInfo() {
  info_.gl_vendor = "Brivanel";
  info_.gl_renderer = "Software rasterizer";
  info_.gl_version = "OpenGL ES 3.0 (software)";
  info_.gl_extensions = "GL_OES_texture_npot GL_OES_vertex_array_object";
  info_.initialization_time = base::TimeDelta::FromMilliseconds(1);
  info_.in_process_gpu = false;
  // Both flags are set before the observers run, so one that asks again from its callback returns
  // at once and finds the information complete.
  complete_info_ = true;
  collecting_ = false;
  // Observers may add or remove themselves or others while being told, so the loop runs over a
  // copy. The lookup skips those removed in the meantime; those added wait for the next update.
  std::vector<GpuDataManagerObserver*> observers = observers_;
  for (GpuDataManagerObserver* observer : observers) {
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
      observer->OnGpuInfoUpdate();
  }
}

base::Value::Dict GpuDataManager::GetFeatureStatus() const {
  // The stand-in renders in software, so every accelerated feature reports
  // the software path; once the embedder turned acceleration off, that
  // choice instead.
  base::Value::Dict status;
  for (std::string_view feature : kGpuFeatureNames) {
    status.Set(feature, hardware_acceleration_ ? kFeatureUnavailableSoftware
                                               : kFeatureDisabledSoftware);
  }
  // Set apart from the loop because it reports the same status whichever way the acceleration
  // switch stands.
  status.Set(kRasterThreadsFeature, kFeatureEnabledOn);
  return status;
}

void GpuDataManager::DisableHardwareAcceleration() { hardware_acceleration_ = false; }

void GpuDataManager::DisableDomainBlockingFor3DAPIs() { domain_blocking_ = false; }

}  // namespace platform::content
