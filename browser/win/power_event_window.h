// The hidden message-only window through which the system's power and
// session notifications reach one power-events object: a suspend or an
// automatic resume broadcast, and the lock or unlock of this process's
// session. Each becomes a task posted to the UI thread that emits the
// event, so listeners never run inside the message dispatch. The window's
// user data and the tasks refer to the object without owning it: the
// window is destroyed (its slot cleared first) before the object goes, and
// a task that runs after that finds its weak pointer empty and drops the
// event.
#pragma once

#include <string_view>

#include "platform/base/weak_ptr.h"
#include "platform/win/types.h"

namespace brivanel {

// What the window reports to.
class PowerEventSink {
 public:
  virtual void EmitPowerEvent(std::string_view name) = 0;
  virtual platform::base::WeakPtr<PowerEventSink> GetPowerEventSinkWeakPtr() = 0;

 protected:
  virtual ~PowerEventSink() = default;
};

struct PowerEventWindowHandles {
  platform::win::ATOM window_class_atom = 0;
  platform::win::HINSTANCE module_instance = nullptr;
  platform::win::HWND notification_window = nullptr;
};

// Makes and registers the window; false, with nothing made or registered,
// when the window cannot be created (logged with the system's error).
bool CreatePowerEventWindow(PowerEventSink* sink, PowerEventWindowHandles* handles);
// Clears the window's slot, ends its registrations and destroys it.
void DestroyPowerEventWindow(PowerEventWindowHandles* handles);

}  // namespace brivanel
