/*
 * Connects the platform's USB questions to the session's registry and permission manager, and owns
 * the objects that live between calls. Two maps hold that state: a picker per requesting frame and
 * an observation per browser context, both made on demand. A picker stays in its map after it has
 * answered; a new request from the frame, the frame's deletion or the delegate's end removes it,
 * and its destructor answers a request still open. Registry notices pass through the context's
 * observation to the platform observers added for that context.
 */
#include "browser/devices/usb_access_delegate.h"

#include <algorithm>
#include <utility>

#include "browser/page/permission_manager.h"
#include "browser/page/permission_names.h"
#include "browser/session_context.h"
#include "platform/base/observer_list.h"
#include "platform/base/url.h"
#include "platform/content/frame_tree.h"
#include "platform/content/names.h"
#include "platform/content/web_contents.h"

namespace brivanel {
namespace {

constexpr uint8_t kSmartCardClass = 11;

std::vector<std::string>& PrivilegedExtensionIds() {
  static auto* ids = new std::vector<std::string>();
  return *ids;
}

}  // namespace

// Stands between one context's registry and the platform observers, so the registry sees a single
// observer however many are added here. The registry is held weakly because either side can go
// first.
class UsbAccessDelegate::ContextObservation : public UsbDeviceRegistry::Observer {
 public:
  ContextObservation(UsbAccessDelegate* owner, BrowserContext* context)
      : owner_(owner), context_(context) {
    if (UsbDeviceRegistry* registry = UsbDeviceRegistry::GetForContext(context)) {
      registry_ = registry->GetWeakPtr();
      registry->AddDeviceObserver(this);
    }
  }
  ~ContextObservation() override {
    if (registry_) registry_->RemoveDeviceObserver(this);
  }

  using PlatformObserver = platform::content::UsbDelegate::Observer;
  void Add(PlatformObserver* observer) {
    if (!observers_.HasObserver(observer)) observers_.AddObserver(observer);
  }
  void Remove(PlatformObserver* observer) { observers_.RemoveObserver(observer); }

  void OnDeviceAdded(const UsbDeviceInfo& device) override {
    for (PlatformObserver& o : observers_) o.OnDeviceAdded(device);
  }
  void OnDeviceRemoved(const UsbDeviceInfo& device) override {
    for (PlatformObserver& o : observers_) o.OnDeviceRemoved(device);
  }
  void OnDeviceManagerConnectionError() override {
    for (PlatformObserver& o : observers_) o.OnDeviceManagerConnectionError();
  }
  void OnRegistryShutdown() override {
    // The registry is still alive here, so the weak pointer can be used to unregister. Clearing it
    // keeps the destructor from unregistering again, and the erase comes last because it deletes
    // this object.
    if (registry_) registry_->RemoveDeviceObserver(this);
    registry_ = nullptr;
    owner_->observations_.erase(context_);
  }

 private:
  UsbAccessDelegate* const owner_;
  BrowserContext* const context_;
  platform::base::WeakPtr<UsbDeviceRegistry> registry_;
  platform::base::ObserverList<PlatformObserver> observers_;
};

UsbAccessDelegate::UsbAccessDelegate() = default;

UsbAccessDelegate::~UsbAccessDelegate() {
  // The pickers' destructors run page callbacks, so the weak pointers go first: code reached from
  // there cannot come back through them into a delegate that is being taken down.
  weak_factory_.InvalidateWeakPtrs();
  pickers_.clear();
  observations_.clear();
}

void UsbAccessDelegate::SetPrivilegedExtensionIdsForTesting(std::vector<std::string> ids) {
  PrivilegedExtensionIds() = std::move(ids);
}

UsbAccessDelegate::ContextObservation* UsbAccessDelegate::GetContextObservation(BrowserContext* context) {
  auto& observation = observations_[context];
  if (!observation) observation = std::make_unique<ContextObservation>(this, context);
  return observation.get();
}

void UsbAccessDelegate::AdjustProtectedInterfaceClasses(BrowserContext* context, const std::string&,
                                                        RenderFrameHost*, std::vector<uint8_t>* classes) {
  if (!context) return;
  // The manager's answer replaces the list; without a manager the platform's list stands
  // unchanged.
  if (PermissionManager* manager = static_cast<SessionContext*>(context)->GetPermissionManager())
    *classes = manager->CheckUsbProtectedClasses(*classes);
}

std::unique_ptr<platform::content::UsbChooser> UsbAccessDelegate::RunChooser(
    RenderFrameHost* frame, platform::content::UsbChooserOptions options, ChooserCallback callback) {
  // An older picker answers its request here, before the new one is built.
  RemovePickerForFrame(frame);
  pickers_[frame] = std::make_unique<UsbDevicePicker>(frame, std::move(options), std::move(callback),
                                                      frame->GetWebContents(),
                                                      weak_factory_.GetWeakPtr());
  // The picker belongs to pickers_, so the platform gets no chooser object to own.
  return nullptr;
}

void UsbAccessDelegate::RemovePickerForFrame(RenderFrameHost* frame) {
  auto it = pickers_.find(frame);
  if (it == pickers_.end()) return;
  // Taken out of the map before it is destroyed at the end of the scope. Its destructor may run
  // the page's callback, and a call back into here then finds no entry for the frame.
  std::unique_ptr<UsbDevicePicker> picker = std::move(it->second);
  pickers_.erase(it);
}

bool UsbAccessDelegate::PageMayUseUsb(platform::content::WebContents* page) {
  // No guest pages exist, and every page's storage is its session's own.
  return page != nullptr;
}

bool UsbAccessDelegate::CanRequestDevicePermission(BrowserContext* context, const std::string& origin) {
  if (!context) return false;
  PermissionManager* manager = static_cast<SessionContext*>(context)->GetPermissionManager();
  if (!manager) return false;
  platform::base::Value::Dict details;
  details.Set(kPermissionSecurityOriginKey, platform::base::Url(origin).spec());
  return manager->CheckPermissionWithDetails(platform::content::PermissionType::kUsb, nullptr,
                                             platform::base::Url(origin), std::move(details));
}

void UsbAccessDelegate::RevokeDevicePermissionWebInitiated(BrowserContext* context,
                                                           const std::string& origin,
                                                           const UsbDeviceInfo& device) {
  if (UsbDeviceRegistry* registry = UsbDeviceRegistry::GetForContext(context))
    registry->RevokeDevicePermission(origin, device);
}

const platform::devices::UsbDeviceInfo* UsbAccessDelegate::GetDeviceInfo(BrowserContext* context,
                                                                         const std::string& guid) {
  UsbDeviceRegistry* registry = UsbDeviceRegistry::GetForContext(context);
  // The pointer leads into the registry's own map and lasts until the device is removed or the
  // manager connection ends.
  return registry ? registry->GetDeviceInfo(guid) : nullptr;
}

bool UsbAccessDelegate::HasDevicePermission(BrowserContext* context, RenderFrameHost*,
                                            const std::string& origin, const UsbDeviceInfo& device) {
  const platform::base::Url url(origin);
  if (url.SchemeIs(platform::content::kExtensionScheme)) {
    const auto& ids = PrivilegedExtensionIds();
    if (std::find(ids.begin(), ids.end(), url.host()) != ids.end()) {
      // One alternate setting of the smart-card class opens the whole device: with interfaces of
      // classes 3 and 11, the second returns true and the registry is not asked. A device without
      // such an alternate falls through to the ordinary grant check.
      for (const auto& c : device.configurations)
        for (const auto& i : c.interfaces)
          for (const auto& a : i.alternates)
            if (a.class_code == kSmartCardClass) return true;
    }
  }
  UsbDeviceRegistry* registry = UsbDeviceRegistry::GetForContext(context);
  return registry && registry->HasDevicePermission(origin, device);
}

void UsbAccessDelegate::GetDevices(BrowserContext* context, DevicesCallback callback) {
  UsbDeviceRegistry* registry = UsbDeviceRegistry::GetForContext(context);
  // Here the callback runs before this method returns; with a registry it runs later, from a
  // posted task or when the first device list arrives.
  if (!registry) return std::move(callback).Run({});
  registry->GetDevices(std::move(callback));
}

void UsbAccessDelegate::AddObserver(BrowserContext* context, Observer* observer) {
  if (context) GetContextObservation(context)->Add(observer);
}

void UsbAccessDelegate::RemoveObserver(BrowserContext* context, Observer* observer) {
  if (context) GetContextObservation(context)->Remove(observer);
}

bool UsbAccessDelegate::IsServiceWorkerAllowedForOrigin(const std::string&) { return false; }

}  // namespace brivanel
