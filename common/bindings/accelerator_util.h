// Key names and accelerator texts ("Ctrl+Shift+Z") to key codes and
// accelerators, and the map through which a window's menu bar finds the
// menu item of a pressed accelerator.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "platform/ui/accelerator.h"

namespace brivanel {

class AppMenuModel;

// One named key. Names are lower case; the table is sorted by name.
struct NamedKey {
  std::string_view name;
  uint16_t key_code;
  std::optional<char16_t> shifted_char = std::nullopt;
};
std::span<const NamedKey> NamedKeyTable();

// The key code of one key name (ASCII case does not matter), 0 when the
// name is not known. *shifted_char is always written: the character the
// name stands for when it needs shift on its key, else nothing.
uint16_t KeyboardCodeFromText(std::string_view name, std::optional<char16_t>* shifted_char);

// Pieces joined by the separator: modifier names and one key, the last key
// piece winning. False (and a log line) for a text with a non-ASCII byte or
// without a known key.
bool ParseAcceleratorText(std::string_view text, platform::ui::Accelerator* out);

struct MenuItemRef {
  AppMenuModel* model = nullptr;
  int32_t index = 0;
};
using MenuAcceleratorMap = std::map<platform::ui::Accelerator, MenuItemRef>;

// Adds the items of `model` and of its submenus, depth first; an item that
// comes later takes over the accelerator of an earlier one.
void CollectMenuAccelerators(MenuAcceleratorMap* map, AppMenuModel* model);
// Activates the enabled item of `accelerator`; true when one was.
bool TriggerMenuAccelerator(const MenuAcceleratorMap& map,
                            const platform::ui::Accelerator& accelerator);

}  // namespace brivanel
