// One page's open serial request: the known ports that pass its filters,
// sorted by their base names, go to the application in the session's
// select event with the page and a one-time callback; the port whose id
// the application passes back is granted to the page's top-level origin
// and answered. Nothing is shown. While the picker lives, the application
// hears of matching ports plugged in and removed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "browser/devices/serial_port_registry.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/serial_delegate.h"
#include "platform/content/web_contents.h"

namespace platform::binding {
class ScriptArguments;
}

namespace brivanel {

class SerialPortPicker : public SerialPortRegistry::Observer,
                         public platform::content::WebContentsObserver {
 public:
  using SerialPortInfo = platform::devices::SerialPortInfo;
  using Filter = platform::content::SerialPortFilter;

  SerialPortPicker(platform::content::RenderFrameHost* frame, std::vector<Filter> filters,
                   std::vector<std::string> allowed_class_ids,
                   platform::content::SerialDelegate::ChooserCallback callback,
                   platform::content::WebContents* contents);
  // Answers the page with no port if it has not been answered.
  ~SerialPortPicker() override;
  SerialPortPicker(const SerialPortPicker&) = delete;
  SerialPortPicker& operator=(const SerialPortPicker&) = delete;

  // The filter rule.
  static bool IsDisplayable(const std::vector<Filter>& filters,
                            const std::vector<std::string>& allowed_class_ids,
                            const SerialPortInfo& port);

  // SerialPortRegistry::Observer:
  void OnPortAdded(const SerialPortInfo& port) override;
  void OnPortRemoved(const SerialPortInfo& port) override;
  void OnPortManagerConnectionError() override { StopObservingRegistry(); }
  void OnRegistryShutdown() override { StopObservingRegistry(); }

  // WebContentsObserver:
  void WebContentsDestroyed() override;

 private:
  void HandlePortList(std::vector<SerialPortInfo> ports);
  void HandleAppChoice(platform::binding::ScriptArguments* args);
  void StopObservingRegistry();
  void Answer(std::optional<SerialPortInfo> port);

  std::vector<Filter> filters_;
  std::vector<std::string> allowed_class_ids_;
  platform::content::SerialDelegate::ChooserCallback callback_;
  std::string origin_;
  platform::base::WeakPtr<SerialPortRegistry> registry_;
  bool observing_ = false;
  std::vector<SerialPortInfo> found_;
  platform::content::WebContents* contents_;
  platform::content::BrowserContext* context_;
  platform::base::WeakPtrFactory<SerialPortPicker> weak_factory_{this};
};

}  // namespace brivanel
