// What the embedder decides for a page's navigator.serial: whether a frame
// may ask, which port a request gets (its chooser), which ports the
// frame's page holds, forgetting, and the port notices. The content layer
// asks the browser client's delegate (GetSerialDelegate); without one,
// pages get no port. A frame's origin here is always its page's main
// frame's.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/devices/device_interfaces.h"
#include "platform/devices/serial_port_info.h"

namespace platform::content {

class RenderFrameHost;

struct SerialPortFilter {
  std::optional<uint16_t> vendor_id;
  std::optional<uint16_t> product_id;  // only with a vendor id
  std::optional<std::string> bluetooth_service_class_id;
};

class SerialChooser {
 public:
  virtual ~SerialChooser() = default;
};

class SerialDelegate {
 public:
  class Observer {
   public:
    virtual void OnPortAdded(const devices::SerialPortInfo& port) = 0;
    virtual void OnPortRemoved(const devices::SerialPortInfo& port) = 0;
    virtual void OnPortManagerConnectionError() = 0;

   protected:
    virtual ~Observer() = default;
  };
  // The port the page gets, or none. Runs exactly once.
  using ChooserCallback = base::OnceCallback<void(std::optional<devices::SerialPortInfo>)>;

  virtual ~SerialDelegate() = default;
  virtual std::unique_ptr<SerialChooser> RunChooser(RenderFrameHost* frame,
                                                    std::vector<SerialPortFilter> filters,
                                                    std::vector<std::string> allowed_class_ids,
                                                    ChooserCallback callback) = 0;
  virtual bool CanRequestPortPermission(RenderFrameHost* frame) = 0;
  virtual bool HasPortPermission(RenderFrameHost* frame, const devices::SerialPortInfo& port) = 0;
  virtual void RevokePortPermissionWebInitiated(RenderFrameHost* frame,
                                                const base::UnguessableToken& token) = 0;
  virtual const devices::SerialPortInfo* GetPortInfo(RenderFrameHost* frame,
                                                     const base::UnguessableToken& token) = 0;
  virtual devices::SerialPortManager* GetPortManager(RenderFrameHost* frame) = 0;
  virtual void AddObserver(RenderFrameHost* frame, Observer* observer) = 0;
  virtual void RemoveObserver(RenderFrameHost* frame, Observer* observer) = 0;
};

}  // namespace platform::content
