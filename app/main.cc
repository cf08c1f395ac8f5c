#include "app/app_entry.h"
#include "browser/ui/window_backend.h"
#include "platform/x11/x11_backend.h"

int main(int argc, char** argv) {
  // The executable alone links the X11 back end; the start-up picks it.
  brivanel::SetDisplayBackendConnector(
      [](const std::string& display,
         std::string* error) -> std::unique_ptr<platform::win::WindowBackend> {
        return platform::x11::X11Backend::Connect(display, error);
      });
  return brivanel::AppEntryPoint(argc, argv);
}
