// Which back end shows the shim's windows, chosen once at start-up, before
// the application's script can make a window.
#pragma once

#include <memory>
#include <string>

#include "platform/base/command_line.h"
#include "platform/win/backend.h"

namespace brivanel {

// Connects a back end to an X display (empty: $DISPLAY); null with the
// reason in `error` when none answers.
using DisplayBackendConnector = std::unique_ptr<platform::win::WindowBackend> (*)(
    const std::string& display, std::string* error);

// The executable sets it: only it links a display back end, so libraries
// and their tests always stay headless.
void SetDisplayBackendConnector(DisplayBackendConnector connector);

enum class WindowBackendKind { kHeadless, kX11 };

// kWindowBackendSwitch's value picks; without it (or with another value),
// X11 when DISPLAY is set. X11 wanted but not connecting logs one warning
// (kX11UnavailableWarning and the reason) and stays headless.
WindowBackendKind InstallWindowBackend(const platform::base::CommandLine& command_line);

}  // namespace brivanel
