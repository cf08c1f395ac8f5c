// navigator.bluetooth of a renderer's frames: each request is a scan of
// the device service's adapter whose reports go to the embedder's
// chooser; the chooser's answer names a device the scan reported and that
// passes the page's filters, or the page gets none.
#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/bluetooth_delegate.h"
#include "platform/content/content_client.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/devices/bluetooth_adapter.h"

namespace platform::content {
namespace {

using devices::BluetoothAdapter;

// One device request, from the page's call to its answer. It lives in All() and is removed by the
// task Finish posts; the page's callback runs once, from the chooser's event or, failing that,
// from the destructor.
class Scan : public BluetoothAdapter::Observer {
 public:
  Scan(bool accept_all, std::vector<std::string> names, std::vector<std::string> prefixes,
       RendererHost::RequestBluetoothDeviceCallback callback)
      : accept_all_(accept_all),
        names_(std::move(names)),
        prefixes_(std::move(prefixes)),
        callback_(std::move(callback)) {}
  ~Scan() override {
    BluetoothAdapter::Get()->RemoveObserver(this);
    // Answers a request that ended without a chooser event, such as one whose delegate returned no
    // chooser. After an earlier answer the callback is used up and this does nothing.
    Answer(false, {}, {});
  }

  static std::map<Scan*, std::unique_ptr<Scan>>& All() {
    static auto* all = new std::map<Scan*, std::unique_ptr<Scan>>();
    return *all;
  }

  void Start(RenderFrameHost* frame, BluetoothDelegate* delegate) {
    // The handler is bound to a weak pointer because the embedder may keep it longer than the scan
    // lives; a late call then does nothing.
    chooser_ = delegate->RunBluetoothChooser(
        frame, base::BindRepeating(&Scan::OnEvent, weak_factory_.GetWeakPtr()));
    if (!chooser_) return Finish();
    BluetoothAdapter* adapter = BluetoothAdapter::Get();
    adapter->AddObserver(this);
    chooser_->SetAdapterPresence(adapter->presence());
    // The chooser may answer from inside any call made to it, hence the repeated looks at `done_`.
    // The scan itself is still there after such an answer, since its removal is a posted task.
    // With the adapter not powered on there is nothing to replay, but the scan stays an observer
    // and hears later reports.
    if (done_ || adapter->presence() != BluetoothAdapter::kPoweredOn) return;
    OnDiscoveryState(adapter->start_state());
    // Replays what the adapter already knows to the new chooser. The loop runs over a vector of
    // its own, so a change to the adapter's list during a chooser call cannot invalidate it.
    for (const BluetoothAdapter::Device& device : std::vector(adapter->devices())) {
      if (done_) return;
      OnDeviceReported(device, false);
    }
  }

  void OnDiscoveryState(BluetoothAdapter::DiscoveryState state) override {
    if (!done_ && chooser_) chooser_->ShowDiscoveryState(state);
  }
  void OnDeviceReported(const BluetoothAdapter::Device& device, bool update_name) override {
    if (done_ || !chooser_ || !Passes(device)) return;
    // Filled only after the filter check, so an id the chooser was never shown cannot be selected
    // in OnEvent. A repeated report replaces the name.
    reported_[device.id] = device.name;
    chooser_->AddOrUpdateDevice(device.id, update_name, base::UTF8ToUTF16(device.name), false, false, 0);
  }

 private:
  // Names must match exactly, prefixes only at the start: with name "Lamp" and prefix "Bulb",
  // "Lamp" and "Bulb 2" pass while "Lamp 2" does not. With both lists empty and `accept_all_`
  // false, no device passes.
  bool Passes(const BluetoothAdapter::Device& device) const {
    if (accept_all_) return true;
    return std::find(names_.begin(), names_.end(), device.name) != names_.end() ||
           std::any_of(prefixes_.begin(), prefixes_.end(),
                       [&](const std::string& p) { return device.name.starts_with(p); });
  }

  // The chooser's answer; the id is checked against what this scan reported.
  void OnEvent(BluetoothChooserEvent event, const std::string& id) {
    if (done_) return;
    auto it = reported_.find(id);
    // A selection of an unknown id ends like a cancel: the page gets no device.
    if (event == BluetoothChooserEvent::kSelected && it != reported_.end())
      Answer(true, it->first, it->second);
    else
      Answer(false, {}, {});
    Finish();
  }

  void Answer(bool found, std::string id, std::string name) {
    // Set before the callback runs, so reports or events arriving during it are ignored.
    done_ = true;
    if (callback_) std::move(callback_).Run(found, std::move(id), std::move(name));
  }

  // The chooser goes after the call that answered it has returned.
  void Finish() {
    // Needed for the path without a chooser, which gets here without an Answer.
    done_ = true;
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
        [](Scan* scan) { All().erase(scan); }, this));
  }

  const bool accept_all_;
  const std::vector<std::string> names_;
  const std::vector<std::string> prefixes_;
  RendererHost::RequestBluetoothDeviceCallback callback_;
  std::unique_ptr<BluetoothChooser> chooser_;
  std::map<std::string, std::string> reported_;
  bool done_ = false;
  // Declared last and so destroyed first: if the chooser calls the handler while it is being
  // destroyed, the weak pointer is already invalid.
  base::WeakPtrFactory<Scan> weak_factory_{this};
};

}  // namespace

void RenderProcessHost::RequestBluetoothDevice(int32_t routing_id, bool accept_all,
                                               std::vector<std::string> names,
                                               std::vector<std::string> name_prefixes,
                                               RequestBluetoothDeviceCallback callback) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return;
  ContentBrowserClient* client = GetContentBrowserClient();
  BluetoothDelegate* delegate = client ? client->GetBluetoothDelegate() : nullptr;
  if (!delegate) return std::move(callback).Run(false, {}, {});
  auto scan = std::make_unique<Scan>(accept_all, std::move(names), std::move(name_prefixes),
                                     std::move(callback));
  Scan* raw = scan.get();
  // The map takes ownership before Start, which calls out to the embedder and may post the task
  // that looks the scan up here.
  Scan::All()[raw] = std::move(scan);
  raw->Start(frame, delegate);
}

}  // namespace platform::content
