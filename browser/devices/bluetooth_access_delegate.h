// The runtime's answers to navigator.bluetooth: a picker per request that
// hands the growing list of found devices to the application in the page's
// device-list event (nothing is shown), and pairing prompts passed to the
// session's pairing handler. No grants are kept.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/values.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/bluetooth_delegate.h"

namespace brivanel {

class WebPage;

class BluetoothDevicePicker : public platform::content::BluetoothChooser {
 public:
  BluetoothDevicePicker(WebPage* page, EventHandler handler);
  ~BluetoothDevicePicker() override;

  // BluetoothChooser:
  void SetAdapterPresence(int presence) override;
  void ShowDiscoveryState(int state) override;
  void AddOrUpdateDevice(const std::string& id, bool update_name, const std::u16string& name,
                         bool connected, bool paired, int signal_strength) override;

 private:
  // Whether a listener prevented the default.
  bool EmitDeviceList();

  std::map<std::string, std::u16string> devices_;
  platform::base::WeakPtr<WebPage> page_;
  bool has_page_ = false;
  EventHandler handler_;
  bool refreshing_ = false;
  bool rescan_ = false;
};

class BluetoothAccessDelegate : public platform::content::BluetoothDelegate {
 public:
  BluetoothAccessDelegate();
  ~BluetoothAccessDelegate() override;

  std::unique_ptr<platform::content::BluetoothChooser> RunBluetoothChooser(
      platform::content::RenderFrameHost* frame,
      platform::content::BluetoothChooser::EventHandler handler) override;
  void ShowDevicePairPrompt(platform::content::RenderFrameHost* frame, const std::string& device_id,
                            PairPromptCallback callback, int kind,
                            std::optional<std::string> pin) override;

  // The prompt's result from the application's answer.
  static platform::content::BluetoothPairResult ResultOf(const platform::base::Value::Dict& answer);

 private:
  void OnPairingAnswer(PairPromptCallback callback, platform::base::Value::Dict answer);

  platform::base::WeakPtrFactory<BluetoothAccessDelegate> weak_factory_{this};
};

}  // namespace brivanel
