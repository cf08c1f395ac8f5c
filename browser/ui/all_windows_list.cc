#include "browser/ui/all_windows_list.h"

#include <algorithm>

#include "browser/ui/host_window.h"
#include "platform/base/observer_list.h"
#include "platform/base/weak_ptr.h"

namespace brivanel {
namespace {

// Both live until the process ends: windows may leave during static
// destruction.
std::vector<HostWindow*>& Windows() {
  static auto* windows = new std::vector<HostWindow*>();
  return *windows;
}

std::vector<AllWindowsListObserver*>& Observers() {
  static auto* observers = new std::vector<AllWindowsListObserver*>();
  return *observers;
}

// Deliveries may nest; removed observers are nulled while any runs and
// compacted when the outermost one ends.
int g_deliveries = 0;

// In order of addition; observers added during the delivery are included,
// removed ones skipped.
template <typename Notify>
void NotifyObservers(Notify notify) {
  ++g_deliveries;
  std::vector<AllWindowsListObserver*>& observers = Observers();
  for (size_t i = 0; i < observers.size(); ++i) {
    if (AllWindowsListObserver* observer = observers[i]) notify(observer);
  }
  if (--g_deliveries == 0) std::erase(observers, nullptr);
}

template <typename Action>
void ForEachOpenWindow(Action action) {
  std::vector<platform::base::WeakPtr<HostWindow>> snapshot;
  for (HostWindow* window : Windows()) snapshot.push_back(window->GetWeakPtr());
  for (const platform::base::WeakPtr<HostWindow>& weak : snapshot) {
    HostWindow* window = weak.get();
    if (window && !window->IsClosed()) action(window);
  }
}

}  // namespace

void AllWindowsList::AddWindow(HostWindow* window) { Windows().push_back(window); }

void AllWindowsList::RemoveWindow(HostWindow* window) {
  std::vector<HostWindow*>& windows = Windows();
  // Only the removal of the last window tells the observers, not a later
  // removal of a window that was no longer listed.
  if (std::erase(windows, window) > 0 && windows.empty()) NotifyObservers([](AllWindowsListObserver* o) { o->OnWindowAllClosed(); });
}

void AllWindowsList::WindowCloseCancelled(HostWindow* window) {
  NotifyObservers([window](AllWindowsListObserver* o) { o->OnWindowCloseCancelled(window); });
}

void AllWindowsList::AddObserver(AllWindowsListObserver* observer) {
  std::vector<AllWindowsListObserver*>& observers = Observers();
  if (observer && std::find(observers.begin(), observers.end(), observer) == observers.end())
    observers.push_back(observer);
}

void AllWindowsList::RemoveObserver(AllWindowsListObserver* observer) {
  std::vector<AllWindowsListObserver*>& observers = Observers();
  auto it = std::find(observers.begin(), observers.end(), observer);
  if (it == observers.end()) return;
  if (g_deliveries > 0)
    *it = nullptr;
  else
    observers.erase(it);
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
