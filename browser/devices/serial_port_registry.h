// One browser context's knowledge of serial ports: the ports known now
// (kept in step with the device service's serial port manager), the
// grants of ports to origins (ephemeral ones here, by token; persistent
// ones, for named ports with a persistent id or a Bluetooth path, through
// the session's permission manager), and revocation with the session's
// event. The serial chooser and the serial delegate read and grant
// through it. UI thread.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/observer_list.h"
#include "platform/base/values.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/keyed_service.h"
#include "platform/devices/device_interfaces.h"

namespace platform::content {
class BrowserContext;
class RenderFrameHost;
}  // namespace platform::content

namespace brivanel {

class SessionContext;

class SerialPortRegistry : public platform::content::KeyedService,
                           public platform::devices::SerialPortManagerClient {
 public:
  using SerialPortInfo = platform::devices::SerialPortInfo;
  using Token = platform::base::UnguessableToken;

  class Observer {
   public:
    virtual void OnPortAdded(const SerialPortInfo& port) {}
    virtual void OnPortRemoved(const SerialPortInfo& port) {}
    virtual void OnPortManagerConnectionError() {}
    // The observer must remove itself here.
    virtual void OnRegistryShutdown() {}

   protected:
    virtual ~Observer() = default;
  };

  static SerialPortRegistry* GetForContext(platform::content::BrowserContext* context);

  explicit SerialPortRegistry(SessionContext* context);
  ~SerialPortRegistry() override;
  SerialPortRegistry(const SerialPortRegistry&) = delete;
  SerialPortRegistry& operator=(const SerialPortRegistry&) = delete;

  void GrantPortPermission(const std::string& origin, const SerialPortInfo& port);
  bool HasPortPermission(const std::string& origin, const SerialPortInfo& port);
  // `frame` names the page for the revoked event; it may be null.
  void RevokePortPermission(const std::string& origin, const Token& token,
                            platform::content::RenderFrameHost* frame);
  const SerialPortInfo* GetPortInfo(const Token& token) const;
  platform::devices::SerialPortManager* GetPortManager();
  void AddPortObserver(Observer* observer);
  void RemovePortObserver(Observer* observer);
  platform::base::WeakPtr<SerialPortRegistry> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  static bool IsPersistentCapable(const SerialPortInfo& port);
  static platform::base::Value::Dict PortToValue(const SerialPortInfo& port);
  // The port as script sees it.
  static platform::base::Value::Dict PortToScriptValue(const SerialPortInfo& port);
  // The path's last part: without trailing separators or a drive letter,
  // both slashes counting as separators.
  static std::string BaseName(const std::string& path);
  // Standard Base64 of the token's 16 bytes, each half little-endian.
  static std::string TokenToBase64(const Token& token);

  // SerialPortManagerClient:
  void OnPortAdded(SerialPortInfo port) override;
  void OnPortRemoved(SerialPortInfo port) override;

 private:
  void EnsurePortManagerConnection();
  void OnInitialPortList(std::vector<SerialPortInfo> ports);
  void OnPortManagerConnectionError();

  SessionContext* const context_;
  std::map<std::string, std::set<Token>> ephemeral_;
  std::map<Token, SerialPortInfo> ports_;
  // The permission dictionary of each persistent grant, by origin and
  // token, kept until it is revoked: a port unplugged before the page
  // forgets it is still revoked through what was granted.
  std::map<std::pair<std::string, Token>, platform::base::Value::Dict> granted_;
  platform::ipc::Remote<platform::devices::SerialPortManager> manager_;
  platform::ipc::Receiver<platform::devices::SerialPortManagerClient> client_receiver_{this};
  platform::base::ObserverList<Observer> observers_;
  platform::base::WeakPtrFactory<SerialPortRegistry> weak_factory_{this};
};

}  // namespace brivanel
