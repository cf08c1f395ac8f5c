// Login items: whether the application starts when the user logs in, and
// the launch entries found for it.
#pragma once

#include <string>
#include <vector>

namespace brivanel {

struct StartupLaunchEntry {
  std::u16string name;
  std::u16string path;
  // Whose entry it is: the user's or the machine's.
  std::u16string scope;
  std::vector<std::u16string> args;
  bool enabled = true;
};

struct StartupEntrySettings {
  bool open_at_login = false;
  bool open_as_hidden = false;
  bool restore_state = false;
  bool was_opened_at_login = false;
  bool was_opened_as_hidden = false;
  // Empty: the running executable.
  std::u16string path;
  std::vector<std::u16string> args;
  bool enabled = true;
  // Empty: the application's own name.
  std::u16string name;
  // At least one of the launch entries is enabled.
  bool executable_will_launch_at_login = false;
  std::vector<StartupLaunchEntry> launch_items;
};

}  // namespace brivanel
