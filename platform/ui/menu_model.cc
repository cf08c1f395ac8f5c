/*
 * Keeps a menu as an ordered list of items addressed by position, with an optional delegate that
 * supplies command state and carries commands out. The typed insert methods each fill an Item and
 * pass it to InsertAt, which checks the position. Queries fetch the item through ItemAt and fall
 * back to a neutral value when there is none. Enabled and visible state combine the item's own
 * flag with the delegate's answer, while checked state comes from the delegate alone.
 */
#include "platform/ui/menu_model.h"

#include <unordered_set>
#include <utility>

namespace platform::ui {

bool SimpleMenuModel::InsertAt(size_t index, Item item) {
  // An index equal to the size appends: with 3 items, 3 is accepted, while 4 is refused and leaves
  // the list unchanged.
  if (index > items_.size()) return false;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
  return true;
}

bool SimpleMenuModel::InsertItemAt(size_t index, int32_t command_id, std::u16string label) {
  Item item;
  item.command_id = command_id;
  item.label = std::move(label);
  return InsertAt(index, std::move(item));
}

bool SimpleMenuModel::InsertCheckItemAt(size_t index, int32_t command_id,
                                        std::u16string label) {
  Item item;
  item.type = kTypeCheck;
  item.command_id = command_id;
  item.label = std::move(label);
  return InsertAt(index, std::move(item));
}

bool SimpleMenuModel::InsertRadioItemAt(size_t index, int32_t command_id, std::u16string label,
                                        int32_t group_id) {
  Item item;
  item.type = kTypeRadio;
  item.command_id = command_id;
  item.label = std::move(label);
  item.group_id = group_id;
  return InsertAt(index, std::move(item));
}

bool SimpleMenuModel::InsertSeparatorAt(size_t index, SeparatorType type) {
  Item item;
  item.type = kTypeSeparator;
  // Separators inserted here share this id, by which IsVisibleAt knows not to ask the delegate
  // about them.
  item.command_id = kSeparatorCommandId;
  item.separator_type = type;
  return InsertAt(index, std::move(item));
}

bool SimpleMenuModel::InsertSubMenuAt(size_t index, int32_t command_id, std::u16string label,
                                      SimpleMenuModel* submenu,
                                      std::shared_ptr<void> keep_alive) {
  Item item;
  item.type = kTypeSubmenu;
  item.command_id = command_id;
  item.label = std::move(label);
  // Lookups use this raw pointer; the handle stored next to it shares ownership of whatever must
  // live as long as the item. With a null handle, the caller has to keep the submenu alive.
  item.submenu = submenu;
  item.submenu_keep_alive = std::move(keep_alive);
  return InsertAt(index, std::move(item));
}

bool SimpleMenuModel::SetIcon(size_t index, Image icon) {
  if (!IsValidIndex(index)) return false;
  items_[index].icon = std::move(icon);
  return true;
}

bool SimpleMenuModel::SetEnabledAt(size_t index, bool enabled) {
  if (!IsValidIndex(index)) return false;
  items_[index].enabled = enabled;
  return true;
}

bool SimpleMenuModel::SetVisibleAt(size_t index, bool visible) {
  if (!IsValidIndex(index)) return false;
  items_[index].visible = visible;
  return true;
}

void SimpleMenuModel::Clear() {
  // The items leave the list before their keep-alive handles go, so that
  // whatever a released submenu's owner does finds this list empty.
  std::vector<Item> items = std::move(items_);
  // The old items are destroyed after this line, when `items` goes out of scope.
  items_.clear();
}

SimpleMenuModel::ItemType SimpleMenuModel::GetTypeAt(size_t index) const {
  const Item* item = ItemAt(index);
  // A missing item looks like a command here, so a caller that must tell them apart has to check
  // the index.
  return item ? item->type : kTypeCommand;
}

int32_t SimpleMenuModel::GetCommandIdAt(size_t index) const {
  const Item* item = ItemAt(index);
  return item ? item->command_id : 0;
}

std::u16string SimpleMenuModel::GetLabelAt(size_t index) const {
  const Item* item = ItemAt(index);
  return item ? item->label : std::u16string();
}

int32_t SimpleMenuModel::GetGroupIdAt(size_t index) const {
  const Item* item = ItemAt(index);
  return item ? item->group_id : -1;
}

SimpleMenuModel::SeparatorType SimpleMenuModel::GetSeparatorTypeAt(size_t index) const {
  const Item* item = ItemAt(index);
  return item ? item->separator_type : kNormalSeparator;
}

Image SimpleMenuModel::GetIconAt(size_t index) const {
  const Item* item = ItemAt(index);
  return item ? item->icon : Image();
}

SimpleMenuModel* SimpleMenuModel::GetSubmenuModelAt(size_t index) const {
  const Item* item = ItemAt(index);
  return item && item->type == kTypeSubmenu ? item->submenu : nullptr;
}

std::shared_ptr<void> SimpleMenuModel::GetSubmenuKeepAliveAt(size_t index) const {
  const Item* item = ItemAt(index);
  return item ? item->submenu_keep_alive : nullptr;
}

// Looks in this menu only, not in submenus, and gives the first match when ids repeat.
std::optional<size_t> SimpleMenuModel::GetIndexOfCommandId(int32_t command_id) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].command_id == command_id) return i;
  return std::nullopt;
}

namespace {

// Searches depth first in item order: an item's own id is tested before its submenu is entered,
// and that submenu before the next item. The outputs are written only on a match.
bool FindCommand(SimpleMenuModel* menu, int32_t command_id,
                 std::unordered_set<const SimpleMenuModel*>* searched, SimpleMenuModel** model,
                 size_t* index) {
  // A model already entered is skipped, so a submenu that leads back to a menu above it can't
  // cause endless recursion.
  if (!searched->insert(menu).second) return false;
  for (size_t i = 0; i < menu->GetItemCount(); ++i) {
    if (menu->GetCommandIdAt(i) == command_id) {
      *model = menu;
      *index = i;
      return true;
    }
    if (SimpleMenuModel* submenu = menu->GetSubmenuModelAt(i))
      if (FindCommand(submenu, command_id, searched, model, index)) return true;
  }
  return false;
}

}  // namespace

bool SimpleMenuModel::GetModelAndIndexForCommandId(SimpleMenuModel* root, int32_t command_id,
                                                   SimpleMenuModel** model, size_t* index) {
  if (!root) return false;
  std::unordered_set<const SimpleMenuModel*> searched;
  return FindCommand(root, command_id, &searched, model, index);
}

bool SimpleMenuModel::IsEnabledAt(size_t index) const {
  const Item* item = ItemAt(index);
  if (!item || item->type == kTypeSeparator) return false;
  if (!delegate_) return item->enabled;
  // The delegate can only narrow the item's own flag, and isn't asked about an item that is
  // disabled already.
  return item->enabled && delegate_->IsCommandIdEnabled(item->command_id);
}

bool SimpleMenuModel::IsItemCheckedAt(size_t index) const {
  const Item* item = ItemAt(index);
  if (!item || !delegate_) return false;
  // Other types are never reported as checked, whatever the delegate would say about their
  // command.
  if (item->type != kTypeCheck && item->type != kTypeRadio) return false;
  return delegate_->IsCommandIdChecked(item->command_id);
}

bool SimpleMenuModel::IsVisibleAt(size_t index) const {
  const Item* item = ItemAt(index);
  if (!item) return false;
  // These items, and all items of a menu without a delegate, go by their own flag alone.
  if (item->command_id == kSeparatorCommandId || item->command_id == kTitleCommandId ||
      item->type == kTypeButtonItem || !delegate_)
    return item->visible;
  return item->visible && delegate_->IsCommandIdVisible(item->command_id);
}

bool SimpleMenuModel::GetAcceleratorAt(size_t index, Accelerator* accelerator) const {
  const Item* item = ItemAt(index);
  return item && delegate_ && delegate_->GetAcceleratorForCommandId(item->command_id, accelerator);
}

void SimpleMenuModel::ActivatedAt(size_t index, int32_t event_flags) {
  const Item* item = ItemAt(index);
  // The enabled state isn't consulted here; a caller that depends on it asks IsEnabledAt first.
  if (delegate_ && item && item->type != kTypeSeparator)
    delegate_->ExecuteCommand(item->command_id, event_flags);
}

void SimpleMenuModel::MenuWillShow() {
  if (delegate_) delegate_->OnMenuWillShow(this);
}

}  // namespace platform::ui
