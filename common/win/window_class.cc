#include "common/win/window_class.h"

#include <map>
#include <string>

#include "platform/win/shim.h"

namespace brivanel {

namespace win = platform::win;

win::ATOM RegisterWindowClassOnce(std::u16string_view name, win::WNDPROC proc) {
  static auto* atoms = new std::map<std::u16string, win::ATOM>();
  const std::u16string key(name);
  win::WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = proc;
  window_class.hInstance = win::GetModuleHandleW(nullptr);
  window_class.lpszClassName = key.c_str();
  // Asked each time, so that a class the system no longer has (a test's
  // reset) is registered again.
  if (const win::ATOM atom = win::RegisterClassExW(&window_class)) return (*atoms)[key] = atom;
  if (win::GetLastError() != win::ERROR_CLASS_ALREADY_EXISTS) return 0;
  auto it = atoms->find(key);
  return it == atoms->end() ? 0 : it->second;
}

}  // namespace brivanel
