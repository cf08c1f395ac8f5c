/*
 * Chooses the window back end from the switch and the environment, and settles for headless
 * whenever no X11 back end can be had. SetDisplayBackendConnector has to run before
 * InstallWindowBackend, which reads the connector only during its call.
 */
#include "browser/ui/window_backend.h"

#include "browser/names.h"
#include "platform/base/environment.h"
#include "platform/base/logging.h"

namespace brivanel {

namespace {
DisplayBackendConnector g_connector = nullptr;
}  // namespace

void SetDisplayBackendConnector(DisplayBackendConnector connector) { g_connector = connector; }

WindowBackendKind InstallWindowBackend(const platform::base::CommandLine& command_line) {
  const std::string choice = command_line.GetSwitchValueASCII(kWindowBackendSwitch);
  if (choice == kWindowBackendHeadless) return WindowBackendKind::kHeadless;
  // Asking for X11 by switch skips this test, so a connection is tried even without DISPLAY and a
  // failure is logged.
  if (choice != kWindowBackendX11) {
    std::optional<std::string> display = platform::base::GetEnvVar("DISPLAY");
    if (!display || display->empty()) return WindowBackendKind::kHeadless;
  }
  // Remains the logged reason when no connector was set.
  std::string error = "this build has no X11 back end";
  std::unique_ptr<platform::win::WindowBackend> backend =
      g_connector ? g_connector(std::string(), &error) : nullptr;
  if (!backend) {
    LOG(WARNING) << kX11UnavailableWarning << error;
    return WindowBackendKind::kHeadless;
  }
  platform::win::SetWindowBackend(std::move(backend));
  return WindowBackendKind::kX11;
}

}  // namespace brivanel
