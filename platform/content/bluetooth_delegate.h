// What the embedder decides for a page's navigator.bluetooth: a chooser
// that hears the scan (adapter presence, discovery states, devices) and
// answers through the event handler with the chosen device's id (or a
// cancel), and the answer to pairing prompts. Without a delegate, pages get
// no device.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/base/callback.h"

namespace platform::content {

class RenderFrameHost;

enum class BluetoothChooserEvent : int { kCancelled = 1, kSelected = 2 };

class BluetoothChooser {
 public:
  using EventHandler = base::RepeatingCallback<void(BluetoothChooserEvent event, const std::string& id)>;
  virtual ~BluetoothChooser() = default;
  // Presence: absent 0, powered off 1, powered on 2, unauthorised 3.
  virtual void SetAdapterPresence(int presence) = 0;
  // Discovery: failed to start 0, discovering 1, idle 2.
  virtual void ShowDiscoveryState(int state) = 0;
  virtual void AddOrUpdateDevice(const std::string& id, bool update_name, const std::u16string& name,
                                 bool connected, bool paired, int signal_strength) = 0;
};

// The pairing prompt's answer: success 0 or cancelled 1, and a PIN.
struct BluetoothPairResult {
  int status = 1;
  std::string pin;
};

class BluetoothDelegate {
 public:
  using PairPromptCallback = base::OnceCallback<void(BluetoothPairResult)>;
  virtual ~BluetoothDelegate() = default;
  virtual std::unique_ptr<BluetoothChooser> RunBluetoothChooser(
      RenderFrameHost* frame, BluetoothChooser::EventHandler handler) = 0;
  // Kinds: 0, 1, 4 and others, as the platform numbers them.
  virtual void ShowDevicePairPrompt(RenderFrameHost* frame, const std::string& device_id,
                                    PairPromptCallback callback, int kind,
                                    std::optional<std::string> pin) = 0;
};

}  // namespace platform::content
