/*
 * Turns a frame into its browser context and top-level origin and puts serial questions to that
 * context's SerialPortRegistry. RunChooser instead makes a SerialPortPicker, kept in pickers_
 * under the frame; destroying the picker settles a request still unanswered. Notices travel from a
 * registry through one ContextObservation per context to the observers added for it. An
 * observation is made on first use and leaves observations_ when its registry shuts down.
 */
#include "browser/devices/serial_access_delegate.h"

#include <utility>

#include "browser/page/page_permission_helper.h"
#include "platform/base/observer_list.h"
#include "platform/content/frame_tree.h"
#include "platform/content/web_contents.h"

namespace brivanel {
namespace {

// A null frame, or one without web contents, gives null; OriginOf has no such check for its frame,
// which must exist.
platform::content::BrowserContext* ContextOf(platform::content::RenderFrameHost* frame) {
  platform::content::WebContents* contents = frame ? frame->GetWebContents() : nullptr;
  return contents ? contents->GetBrowserContext() : nullptr;
}

// The page's origin decides, not the frame's own.
std::string OriginOf(platform::content::RenderFrameHost* frame) {
  platform::content::WebContents* contents = frame->GetWebContents();
  platform::content::RenderFrameHost* main = contents ? contents->GetPrimaryMainFrame() : nullptr;
  // SerialPortPicker fixes the origin of a grant by the same rule. The two must agree, or
  // HasPortPermission would look under another origin than the one the grant was stored for.
  return (main ? main : frame)->GetLastCommittedOrigin();
}

}  // namespace

// One context's registry notices for the observers that asked about it.
class SerialAccessDelegate::ContextObservation : public SerialPortRegistry::Observer {
 public:
  ContextObservation(SerialAccessDelegate* owner, platform::content::BrowserContext* context)
      : owner_(owner), context_(context) {
    if (SerialPortRegistry* registry = SerialPortRegistry::GetForContext(context)) {
      registry_ = registry->GetWeakPtr();
      registry->AddPortObserver(this);
    }
  }
  ~ContextObservation() override {
    if (registry_) registry_->RemovePortObserver(this);
  }

  void Add(SerialDelegate::Observer* observer) {
    if (!observers_.HasObserver(observer)) observers_.AddObserver(observer);
  }
  void Remove(SerialDelegate::Observer* observer) { observers_.RemoveObserver(observer); }

  void OnPortAdded(const SerialPortInfo& port) override {
    for (SerialDelegate::Observer& o : observers_) o.OnPortAdded(port);
  }
  void OnPortRemoved(const SerialPortInfo& port) override {
    for (SerialDelegate::Observer& o : observers_) o.OnPortRemoved(port);
  }
  void OnPortManagerConnectionError() override {
    for (SerialDelegate::Observer& o : observers_) o.OnPortManagerConnectionError();
  }
  void OnRegistryShutdown() override {
    if (registry_) registry_->RemovePortObserver(this);
    // Cleared before the erase, whose destructor run would otherwise ask the registry to remove
    // this observer a second time.
    registry_ = nullptr;
    // Destroys this observation: nothing of it is touched afterwards.
    owner_->observations_.erase(context_);
  }

 private:
  SerialAccessDelegate* const owner_;
  platform::content::BrowserContext* const context_;
  // Weak, because the registry can go first; the destructor then has nothing to unregister from.
  platform::base::WeakPtr<SerialPortRegistry> registry_;
  platform::base::ObserverList<SerialDelegate::Observer> observers_;
};

SerialAccessDelegate::SerialAccessDelegate() = default;

SerialAccessDelegate::~SerialAccessDelegate() {
  weak_factory_.InvalidateWeakPtrs();
  // Each picker answers its page with no port.
  pickers_.clear();
  observations_.clear();
}

SerialAccessDelegate::ContextObservation* SerialAccessDelegate::GetContextObservation(
    platform::content::BrowserContext* context) {
  // A new context gets a null slot here, filled on the next line. Once a registry shutdown has
  // erased the slot, the next call builds a fresh observation.
  auto& observation = observations_[context];
  if (!observation) observation = std::make_unique<ContextObservation>(this, context);
  return observation.get();
}

std::unique_ptr<platform::content::SerialChooser> SerialAccessDelegate::RunChooser(
    RenderFrameHost* frame, std::vector<platform::content::SerialPortFilter> filters,
    std::vector<std::string> allowed_class_ids, ChooserCallback callback) {
  // The old request of the frame is answered with no port first.
  RemovePickerForFrame(frame);
  pickers_[frame] = std::make_unique<SerialPortPicker>(
      frame, std::move(filters), std::move(allowed_class_ids), std::move(callback),
      frame->GetWebContents());
  // The delegate owns the picker, so the caller gets no chooser to hold. The request lives until
  // the frame asks again, RemovePickerForFrame is called or the delegate goes.
  return nullptr;
}

bool SerialAccessDelegate::RemovePickerForFrame(RenderFrameHost* frame) {
  auto it = pickers_.find(frame);
  if (it == pickers_.end()) return false;
  // Taken out of the map before it is destroyed: the picker's destructor may run the page's
  // callback, and a call from there back into the delegate finds the entry already gone.
  std::unique_ptr<SerialPortPicker> picker = std::move(it->second);
  pickers_.erase(it);
  return true;
}

bool SerialAccessDelegate::CanRequestPortPermission(RenderFrameHost* frame) {
  platform::content::WebContents* contents = frame->GetWebContents();
  return contents && PagePermissionHelper::GetOrCreate(contents)->CheckSerialAccess(OriginOf(frame));
}

bool SerialAccessDelegate::HasPortPermission(RenderFrameHost* frame, const SerialPortInfo& port) {
  SerialPortRegistry* registry = SerialPortRegistry::GetForContext(ContextOf(frame));
  return registry && registry->HasPortPermission(OriginOf(frame), port);
}

void SerialAccessDelegate::RevokePortPermissionWebInitiated(
    RenderFrameHost* frame, const platform::base::UnguessableToken& token) {
  if (SerialPortRegistry* registry = SerialPortRegistry::GetForContext(ContextOf(frame)))
    registry->RevokePortPermission(OriginOf(frame), token, frame);
}

const platform::devices::SerialPortInfo* SerialAccessDelegate::GetPortInfo(
    RenderFrameHost* frame, const platform::base::UnguessableToken& token) {
  SerialPortRegistry* registry = SerialPortRegistry::GetForContext(ContextOf(frame));
  return registry ? registry->GetPortInfo(token) : nullptr;
}

platform::devices::SerialPortManager* SerialAccessDelegate::GetPortManager(RenderFrameHost* frame) {
  SerialPortRegistry* registry = SerialPortRegistry::GetForContext(ContextOf(frame));
  return registry ? registry->GetPortManager() : nullptr;
}

void SerialAccessDelegate::AddObserver(RenderFrameHost* frame, Observer* observer) {
  if (platform::content::BrowserContext* context = ContextOf(frame))
    GetContextObservation(context)->Add(observer);
}

// The observation is found through the frame's present context, so the frame must still have its
// web contents for the removal to take effect.
void SerialAccessDelegate::RemoveObserver(RenderFrameHost* frame, Observer* observer) {
  if (platform::content::BrowserContext* context = ContextOf(frame))
    GetContextObservation(context)->Remove(observer);
}

}  // namespace brivanel
