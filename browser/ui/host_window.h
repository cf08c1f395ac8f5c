// The platform-neutral native window. For now it is what the binding layer
// and the window list need of it: a platform object that carries the id of
// the script object that owns it, and the operations the application
// lifecycle asks of every window. The windows subsystem fills it in.
#pragma once

#include "platform/base/supports_user_data.h"

namespace brivanel {

class HostWindow : public platform::base::SupportsUserData {
 public:
  HostWindow() = default;
  ~HostWindow() override = default;

  // Visible and not minimised.
  virtual bool IsVisible() const { return false; }
  // Activates the window when it is visible.
  virtual void Focus(bool focus) {}
  // Asks the window to close; it may refuse (and reports that to the window
  // list) or close later.
  virtual void Close() {}
  // Closes at once, with no chance to refuse.
  virtual void CloseImmediately() {}
  virtual bool IsClosed() const { return false; }
};

}  // namespace brivanel
