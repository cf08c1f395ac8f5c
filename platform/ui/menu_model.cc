#include "platform/ui/menu_model.h"

#include <utility>

namespace platform::ui {

namespace {
constexpr int32_t kSeparatorCommandId = -1;
}  // namespace

void SimpleMenuModel::AddItem(int32_t command_id, std::u16string label) {
  items_.push_back({kTypeCommand, command_id, std::move(label), nullptr});
}

void SimpleMenuModel::AddCheckItem(int32_t command_id, std::u16string label) {
  items_.push_back({kTypeCheck, command_id, std::move(label), nullptr});
}

void SimpleMenuModel::AddSeparator() {
  items_.push_back({kTypeSeparator, kSeparatorCommandId, {}, nullptr});
}

void SimpleMenuModel::AddSubMenu(int32_t command_id, std::u16string label,
                                 SimpleMenuModel* submenu) {
  items_.push_back({kTypeSubmenu, command_id, std::move(label), submenu});
}

bool SimpleMenuModel::IsEnabledAt(size_t index) const {
  const Item& item = items_.at(index);
  if (item.type == kTypeSeparator) return false;
  return !delegate_ || delegate_->IsCommandIdEnabled(item.command_id);
}

void SimpleMenuModel::ActivatedAt(size_t index, int32_t event_flags) {
  const Item& item = items_.at(index);
  if (delegate_ && item.type != kTypeSeparator)
    delegate_->ExecuteCommand(item.command_id, event_flags);
}

}  // namespace platform::ui
