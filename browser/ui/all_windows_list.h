// The list of every live host window of the browser process, in order of
// addition, with the observers that learn when a close was refused and
// when the last window has gone. A window joins it when it is constructed
// and leaves it at its closed notice. UI thread only.
#pragma once

#include <vector>

namespace brivanel {

class HostWindow;

class AllWindowsListObserver {
 public:
  virtual ~AllWindowsListObserver() = default;
  virtual void OnWindowCloseCancelled(HostWindow* window) {}
  virtual void OnWindowAllClosed() {}
};

class AllWindowsList {
 public:
  AllWindowsList() = delete;

  // Appends; nobody is told. Removing erases every occurrence and, when
  // the list has become empty, tells every observer OnWindowAllClosed.
  static void AddWindow(HostWindow* window);
  static void RemoveWindow(HostWindow* window);
  // A window whose close was refused says so here.
  static void WindowCloseCancelled(HostWindow* window);

  static void AddObserver(AllWindowsListObserver* observer);
  static void RemoveObserver(AllWindowsListObserver* observer);

  static bool IsEmpty();
  static std::vector<HostWindow*> GetWindows();
  // Asks every window to close, in list order; each may refuse. The walk
  // runs over weak pointers taken first, because a close edits the list
  // and may destroy windows further on: a window that is gone or already
  // closed when its turn comes is skipped.
  static void CloseAllWindows();
  // The same walk, closing each window at once without asking anyone.
  static void DestroyAllWindows();
};

}  // namespace brivanel
