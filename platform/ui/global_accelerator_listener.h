// System-wide keyboard shortcuts for the whole process: a shortcut belongs
// to at most one observer, which hears each press on the UI thread, also
// while no window of ours has focus.
//
// With an X display ($DISPLAY) the shortcuts are passive key grabs on the
// root window, made on a connection and thread of the listener's own, one
// grab per state of Caps Lock, Num Lock and Scroll Lock so that a lit lock
// key does not hide the press. Without one they are the Win32 shim's hot
// keys (RegisterHotKey, WM_HOTKEY), pressed by tests.
#pragma once

#include <map>
#include <memory>

#include "platform/ui/accelerator.h"

namespace platform::ui {

// The shim's hot-key modifier bits (MOD_*) of a shortcut; false for one
// with a modifier hot keys cannot name.
bool HotKeyModifiersOf(const Accelerator& accelerator, uint32_t* modifiers);

class GlobalAcceleratorListener {
 public:
  class Observer {
   public:
    virtual void OnKeyPressed(const Accelerator& accelerator) = 0;

   protected:
    virtual ~Observer() = default;
  };

  // Where the shortcuts are taken from the system.
  class Backend {
   public:
    virtual ~Backend() = default;
    // False when the system refuses (another program holds it, or it
    // cannot be said there); nothing is left held then.
    virtual bool Grab(const Accelerator& accelerator) = 0;
    virtual void Ungrab(const Accelerator& accelerator) = 0;
  };

  // The process's one listener, made on first use (UI thread only).
  static GlobalAcceleratorListener* GetInstance();

  GlobalAcceleratorListener(const GlobalAcceleratorListener&) = delete;
  GlobalAcceleratorListener& operator=(const GlobalAcceleratorListener&) = delete;

  // True when `observer` holds `accelerator` afterwards: asking again for
  // one it holds answers true at once; one another observer holds, or the
  // system refuses, answers false.
  bool RegisterAccelerator(const Accelerator& accelerator, Observer* observer);
  // Only the observer that holds it lets it go.
  void UnregisterAccelerator(const Accelerator& accelerator, Observer* observer);
  void UnregisterAccelerators(Observer* observer);

  bool IsRegistered(const Accelerator& accelerator) const {
    return registered_.count(accelerator) != 0;
  }
  // Whether X11 grabs serve the shortcuts (else the shim's hot keys).
  bool uses_x11() const { return uses_x11_; }
  size_t registered_count_for_testing() const { return registered_.size(); }

  // A press the back end saw; observers hear it only for what they hold
  // at the time it is handled.
  void OnPressed(const Accelerator& accelerator);

 private:
  GlobalAcceleratorListener();
  ~GlobalAcceleratorListener();

  std::unique_ptr<Backend> backend_;
  bool uses_x11_ = false;
  std::map<Accelerator, Observer*> registered_;
};

}  // namespace platform::ui
