/*
 * Routes the content layer's HID calls to the per-context device registry, to the session's
 * permission manager or to a picker owned here. A chooser request replaces the frame's entry in
 * pickers_, and the picker later answers through its own callback. Device notices travel the other
 * way: the registry calls a ContextObservation, which repeats them to the content layer's
 * observers of that browser context. Both maps own their objects, and an object may cause its own
 * removal from its map, so the order of erasing and calling matters throughout.
 */
#include "browser/devices/hid_access_delegate.h"

#include <utility>

#include "browser/devices/device_names.h"
#include "browser/page/permission_names.h"
#include "browser/page/permission_manager.h"
#include "browser/session_context.h"
#include "platform/base/url.h"
#include "platform/content/frame_tree.h"
#include "platform/content/web_contents.h"

namespace brivanel {

// The registry's notices for the content layer's observers of one context.
class HidAccessDelegate::ContextObservation : public HidDeviceRegistry::Observer {
 public:
  // Without a registry the observation still accepts observers but has no source of notices. The
  // registry is held weakly because either side may be destroyed first.
  ContextObservation(HidAccessDelegate* owner, BrowserContext* context)
      : owner_(owner), context_(context) {
    if (HidDeviceRegistry* registry = HidDeviceRegistry::GetForContext(context)) {
      registry_ = registry->GetWeakPtr();
      registry->AddDeviceObserver(this);
    }
  }
  // After OnRegistryShutdown registry_ is already null, so the registry is not asked a second time
  // to drop this observer.
  ~ContextObservation() override {
    if (registry_) registry_->RemoveDeviceObserver(this);
  }

  using PlatformObserver = platform::content::HidDelegate::Observer;
  // Adding the same observer twice keeps one entry, so it hears a notice once.
  void Add(PlatformObserver* observer) {
    if (!observers_.HasObserver(observer)) observers_.AddObserver(observer);
  }
  void Remove(PlatformObserver* observer) { observers_.RemoveObserver(observer); }

  void OnDeviceAdded(const HidDeviceInfo& device) override {
    for (PlatformObserver& o : observers_) o.OnDeviceAdded(device);
  }
  void OnDeviceRemoved(const HidDeviceInfo& device) override {
    for (PlatformObserver& o : observers_) o.OnDeviceRemoved(device);
  }
  void OnDeviceChanged(const HidDeviceInfo& device) override {
    for (PlatformObserver& o : observers_) o.OnDeviceChanged(device);
  }
  void OnHidManagerConnectionError() override {
    for (PlatformObserver& o : observers_) o.OnHidManagerConnectionError();
  }
  // Called from the registry's destructor while its weak pointers still work. Unsubscribing and
  // clearing registry_ come before the erase, because the erase runs this object's destructor.
  void OnRegistryShutdown() override {
    if (registry_) registry_->RemoveDeviceObserver(this);
    registry_ = nullptr;
    // Destroys this observation: nothing of it is touched afterwards.
    owner_->observations_.erase(context_);
  }

 private:
  HidAccessDelegate* const owner_;
  // Also the key in the owner's observations_, which lets the observation erase itself.
  BrowserContext* const context_;
  platform::base::WeakPtr<HidDeviceRegistry> registry_;
  platform::base::ObserverList<PlatformObserver> observers_;
};

HidAccessDelegate::HidAccessDelegate() = default;

// Weak pointers go first, so a picker being destroyed below can no longer call back into the
// delegate through its delegate_.
HidAccessDelegate::~HidAccessDelegate() {
  weak_factory_.InvalidateWeakPtrs();
  // Each picker answers its page with no device.
  pickers_.clear();
  observations_.clear();
}

// Creates the observation on the first request for a context and reuses it afterwards. The result
// belongs to observations_ and dies when the registry shuts down.
HidAccessDelegate::ContextObservation* HidAccessDelegate::GetContextObservation(
    BrowserContext* context) {
  auto& observation = observations_[context];
  if (!observation) observation = std::make_unique<ContextObservation>(this, context);
  return observation.get();
}

// Returns no chooser object: the picker lives in pickers_ and gives its result through the
// callback.
std::unique_ptr<platform::content::HidChooser> HidAccessDelegate::RunChooser(
    RenderFrameHost* frame, std::vector<platform::content::HidDeviceFilter> filters,
    std::vector<platform::content::HidDeviceFilter> exclusion_filters, ChooserCallback callback) {
  platform::content::WebContents* contents = frame->GetWebContents();
  if (contents) GetContextObservation(contents->GetBrowserContext());
  // The old request of the frame is answered with no device first.
  pickers_.erase(frame);
  // The erase above has to be a separate step. With a plain assignment the new picker would be
  // built before the old one was destroyed and had answered.
  pickers_[frame] = std::make_unique<HidDevicePicker>(frame, std::move(filters),
                                                      std::move(exclusion_filters),
                                                      std::move(callback), contents,
                                                      weak_factory_.GetWeakPtr());
  return nullptr;
}

void HidAccessDelegate::RemovePickerForFrame(RenderFrameHost* frame) {
  auto it = pickers_.find(frame);
  if (it == pickers_.end()) return;
  // Out of the map first: the picker's answer may reach code that asks
  // the delegate again.
  std::unique_ptr<HidDevicePicker> picker = std::move(it->second);
  // The picker itself is destroyed when the local goes out of scope, after its entry has gone, so
  // a lookup for the same frame made during its answer finds nothing.
  pickers_.erase(it);
}

// Asks whether the origin may request HID devices at all, not whether it holds one. A missing
// context or permission manager means no. The cast relies on the browser contexts passed here
// being SessionContext objects.
bool HidAccessDelegate::CanRequestDevicePermission(BrowserContext* context,
                                                   const std::string& origin) {
  if (!context) return false;
  PermissionManager* manager = static_cast<SessionContext*>(context)->GetPermissionManager();
  if (!manager) return false;
  platform::base::Value::Dict details;
  details.Set(kPermissionSecurityOriginKey, platform::base::Url(origin).spec());
  return manager->CheckPermissionWithDetails(platform::content::PermissionType::kHid, nullptr,
                                             platform::base::Url(origin), std::move(details));
}

// The frame is not consulted: grants are looked up by origin and device, and without a registry
// there are none.
bool HidAccessDelegate::HasDevicePermission(BrowserContext* context, RenderFrameHost*,
                                            const std::string& origin,
                                            const HidDeviceInfo& device) {
  HidDeviceRegistry* registry = HidDeviceRegistry::GetForContext(context);
  return registry && registry->HasDevicePermission(origin, device);
}

void HidAccessDelegate::RevokeDevicePermission(BrowserContext* context, RenderFrameHost*,
                                               const std::string& origin,
                                               const HidDeviceInfo& device) {
  if (HidDeviceRegistry* registry = HidDeviceRegistry::GetForContext(context))
    registry->RevokeDevicePermission(origin, device);
}

// Asking for the manager can open the connection to the device service. Null means no registry or
// no connection.
platform::devices::HidManager* HidAccessDelegate::GetHidManager(BrowserContext* context) {
  HidDeviceRegistry* registry = HidDeviceRegistry::GetForContext(context);
  return registry ? registry->GetHidManager() : nullptr;
}

void HidAccessDelegate::AddObserver(BrowserContext* context, Observer* observer) {
  if (context) GetContextObservation(context)->Add(observer);
}

void HidAccessDelegate::RemoveObserver(BrowserContext* context, Observer* observer) {
  if (context) GetContextObservation(context)->Remove(observer);
}

// The pointer refers to the registry's own record, so it must not be kept across the device's
// removal or a lost connection.
const platform::devices::HidDeviceInfo* HidAccessDelegate::GetDeviceInfo(BrowserContext* context,
                                                                        const std::string& guid) {
  HidDeviceRegistry* registry = HidDeviceRegistry::GetForContext(context);
  return registry ? registry->GetDeviceInfo(guid) : nullptr;
}

bool HidAccessDelegate::IsFidoAllowedForOrigin(BrowserContext* context, const std::string& origin) {
  HidDeviceRegistry* registry = HidDeviceRegistry::GetForContext(context);
  return registry && registry->IsFidoAllowedForOrigin(origin);
}

bool HidAccessDelegate::IsServiceWorkerAllowedForOrigin(const std::string&) {
  // Extensions' service workers only, and the runtime loads no extensions.
  return false;
}

}  // namespace brivanel
