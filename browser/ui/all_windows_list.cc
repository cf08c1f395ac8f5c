#include "browser/ui/all_windows_list.h"

#include <algorithm>

#include "browser/ui/host_window.h"
#include "platform/base/observer_list.h"

namespace brivanel {
namespace {

std::vector<HostWindow*>& Windows() {
  static auto* windows = new std::vector<HostWindow*>();
  return *windows;
}

platform::base::ObserverList<AllWindowsListObserver>& Observers() {
  static auto* observers = new platform::base::ObserverList<AllWindowsListObserver>();
  return *observers;
}

bool Contains(HostWindow* window) {
  const std::vector<HostWindow*>& windows = Windows();
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// A window may close (and leave the list) while others are asked, so each
// is asked only while it is still listed.
template <typename Action>
void ForEachOpenWindow(Action action) {
  const std::vector<HostWindow*> snapshot = Windows();
  for (HostWindow* window : snapshot) {
    if (Contains(window) && !window->IsClosed()) action(window);
  }
}

}  // namespace

void AllWindowsList::AddWindow(HostWindow* window) {
  if (!Contains(window)) Windows().push_back(window);
}

void AllWindowsList::RemoveWindow(HostWindow* window) {
  std::vector<HostWindow*>& windows = Windows();
  auto it = std::find(windows.begin(), windows.end(), window);
  if (it == windows.end()) return;
  windows.erase(it);
  if (windows.empty()) {
    for (AllWindowsListObserver& observer : Observers()) observer.OnWindowListEmptied();
  }
}

void AllWindowsList::WindowCloseCancelled(HostWindow* window) {
  for (AllWindowsListObserver& observer : Observers()) observer.OnWindowCloseCancelled(window);
}

void AllWindowsList::AddObserver(AllWindowsListObserver* observer) {
  Observers().AddObserver(observer);
}

void AllWindowsList::RemoveObserver(AllWindowsListObserver* observer) {
  Observers().RemoveObserver(observer);
}

bool AllWindowsList::IsEmpty() { return Windows().empty(); }

std::vector<HostWindow*> AllWindowsList::GetWindows() { return Windows(); }

void AllWindowsList::CloseAllWindows() {
  ForEachOpenWindow([](HostWindow* window) { window->Close(); });
}

void AllWindowsList::DestroyAllWindows() {
  ForEachOpenWindow([](HostWindow* window) { window->CloseImmediately(); });
}

}  // namespace brivanel
