// The runtime's answers to navigator.serial: permission questions go to the
// frame's page's serial registry and permission helper; a request gets a
// picker for its frame (a new request from the frame ends the old one,
// which answers no port); each browser context's registry notices reach
// the observers that asked about that context, a lost port manager
// connection included.
#pragma once

#include <map>
#include <memory>
#include <unordered_map>

#include "browser/devices/serial_port_picker.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/serial_delegate.h"

namespace brivanel {

class SerialAccessDelegate : public platform::content::SerialDelegate {
 public:
  using RenderFrameHost = platform::content::RenderFrameHost;
  using SerialPortInfo = platform::devices::SerialPortInfo;

  SerialAccessDelegate();
  ~SerialAccessDelegate() override;
  SerialAccessDelegate(const SerialAccessDelegate&) = delete;
  SerialAccessDelegate& operator=(const SerialAccessDelegate&) = delete;

  // SerialDelegate:
  std::unique_ptr<platform::content::SerialChooser> RunChooser(
      RenderFrameHost* frame, std::vector<platform::content::SerialPortFilter> filters,
      std::vector<std::string> allowed_class_ids, ChooserCallback callback) override;
  bool CanRequestPortPermission(RenderFrameHost* frame) override;
  bool HasPortPermission(RenderFrameHost* frame, const SerialPortInfo& port) override;
  void RevokePortPermissionWebInitiated(RenderFrameHost* frame,
                                        const platform::base::UnguessableToken& token) override;
  const SerialPortInfo* GetPortInfo(RenderFrameHost* frame,
                                    const platform::base::UnguessableToken& token) override;
  platform::devices::SerialPortManager* GetPortManager(RenderFrameHost* frame) override;
  void AddObserver(RenderFrameHost* frame, Observer* observer) override;
  void RemoveObserver(RenderFrameHost* frame, Observer* observer) override;

  bool RemovePickerForFrame(RenderFrameHost* frame);

 private:
  class ContextObservation;
  ContextObservation* GetContextObservation(platform::content::BrowserContext* context);

  std::map<platform::content::BrowserContext*, std::unique_ptr<ContextObservation>> observations_;
  std::unordered_map<RenderFrameHost*, std::unique_ptr<SerialPortPicker>> pickers_;
  platform::base::WeakPtrFactory<SerialAccessDelegate> weak_factory_{this};
};

}  // namespace brivanel
