// The list of every native window of the browser process, in creation
// order, with the observers that learn when a close was refused and when
// the last window has gone. UI thread only.
#pragma once

#include <vector>

namespace brivanel {

class HostWindow;

class AllWindowsListObserver {
 public:
  virtual ~AllWindowsListObserver() = default;
  virtual void OnWindowCloseCancelled(HostWindow* window) {}
  virtual void OnWindowListEmptied() {}
};

class AllWindowsList {
 public:
  AllWindowsList() = delete;

  // A window joins the list when it is created and leaves it when it has
  // closed; leaving as the last one notifies OnWindowListEmptied.
  static void AddWindow(HostWindow* window);
  static void RemoveWindow(HostWindow* window);
  // A window whose close was refused says so here.
  static void WindowCloseCancelled(HostWindow* window);

  static void AddObserver(AllWindowsListObserver* observer);
  static void RemoveObserver(AllWindowsListObserver* observer);

  static bool IsEmpty();
  static std::vector<HostWindow*> GetWindows();
  // Asks every window still in the list and not closed to close; each may
  // refuse.
  static void CloseAllWindows();
  // Closes every window still in the list and not closed, at once.
  static void DestroyAllWindows();
};

}  // namespace brivanel
