/*
 * Adds texts per command id, accelerator queries, submenu tracking and show/close notices to the
 * platform's simple menu model. Text and accelerator calls first turn an item index into a command
 * id through CommandIdAt; the id then picks a text table entry or is put to the delegate. Submenus
 * are also recorded in submenus_, because the base class hands them back only as its own type, and
 * Contains walks the tree through that record.
 */
#include "common/ui/app_menu_model.h"

#include <algorithm>
#include <unordered_set>

namespace brivanel {

void ItemTextTable::Set(int32_t command_id, std::u16string text) {
  // The search stops at the first entry whose id is not below command_id, which is where a match
  // must be and where a new entry keeps the order. With ids 2, 5 and 9, setting 7 stops at 9 and
  // inserts before it; setting 5 overwrites that entry's text.
  auto it = std::lower_bound(
      entries_.begin(), entries_.end(), command_id,
      [](const Entry& entry, int32_t id) { return entry.command_id < id; });
  if (it == entries_.end() || it->command_id > command_id)
    it = entries_.insert(it, Entry{command_id, {}});
  it->text = std::move(text);
}

std::u16string ItemTextTable::Get(int32_t command_id) const {
  auto it = std::lower_bound(
      entries_.begin(), entries_.end(), command_id,
      [](const Entry& entry, int32_t id) { return entry.command_id < id; });
  if (it == entries_.end() || it->command_id != command_id) return {};
  return it->text;
}

AppMenuModel::~AppMenuModel() {
  // Weak pointers are cut before members and base are torn down, so code reached from their
  // destructors no longer gets this model through one.
  weak_factory_.InvalidateWeakPtrs();
  delegate_ = nullptr;
}

// On false *command_id stays unwritten, so callers must not read their uninitialised id.
bool AppMenuModel::CommandIdAt(size_t index, int32_t* command_id) const {
  if (!IsValidIndex(index)) return false;
  *command_id = GetCommandIdAt(index);
  return true;
}

bool AppMenuModel::SetTextAAt(size_t index, std::u16string text) {
  int32_t id;
  if (!CommandIdAt(index, &id)) return false;
  text_a_.Set(id, std::move(text));
  return true;
}

bool AppMenuModel::SetTextBAt(size_t index, std::u16string text) {
  int32_t id;
  if (!CommandIdAt(index, &id)) return false;
  text_b_.Set(id, std::move(text));
  return true;
}

bool AppMenuModel::SetTextCAt(size_t index, std::u16string text) {
  int32_t id;
  if (!CommandIdAt(index, &id)) return false;
  text_c_.Set(id, std::move(text));
  return true;
}

std::u16string AppMenuModel::GetTextAAt(size_t index) const {
  int32_t id;
  return CommandIdAt(index, &id) ? text_a_.Get(id) : std::u16string();
}

std::u16string AppMenuModel::GetTextCAt(size_t index) const {
  int32_t id;
  return CommandIdAt(index, &id) ? text_c_.Get(id) : std::u16string();
}

bool AppMenuModel::GetAcceleratorAt(size_t index, bool use_default_accelerator,
                                    platform::ui::Accelerator* accelerator) const {
  int32_t id;
  // The order of the tests matters: id is read only after CommandIdAt has filled it.
  return delegate_ && CommandIdAt(index, &id) &&
         delegate_->GetAcceleratorForCommandIdWithParams(id, use_default_accelerator,
                                                         accelerator);
}

bool AppMenuModel::ShouldRegisterAcceleratorAt(size_t index) const {
  int32_t id;
  if (!CommandIdAt(index, &id)) return false;
  return !delegate_ || delegate_->ShouldRegisterAcceleratorForCommandId(id);
}

bool AppMenuModel::IsExtraStateAt(size_t index) const {
  int32_t id;
  if (!CommandIdAt(index, &id)) return false;
  return !delegate_ || delegate_->IsCommandIdExtraState(id);
}

bool AppMenuModel::InsertSubMenuAt(size_t index, int32_t command_id, std::u16string label,
                                   AppMenuModel* submenu, std::shared_ptr<void> keep_alive) {
  // The base class inserts first, so a refused insertion leaves submenus_ unchanged.
  if (!platform::ui::SimpleMenuModel::InsertSubMenuAt(index, command_id, std::move(label),
                                                      submenu, std::move(keep_alive)))
    return false;
  // A submenu placed under several items is recorded once.
  if (std::find(submenus_.begin(), submenus_.end(), submenu) == submenus_.end())
    submenus_.push_back(submenu);
  return true;
}

AppMenuModel* AppMenuModel::GetSubmenuModelAt(size_t index) const {
  platform::ui::SimpleMenuModel* submenu = platform::ui::SimpleMenuModel::GetSubmenuModelAt(index);
  if (!submenu) return nullptr;
  // Finding the base pointer in the record yields the derived pointer without a downcast.
  auto it = std::find(submenus_.begin(), submenus_.end(), submenu);
  return it == submenus_.end() ? nullptr : *it;
}

namespace {

bool TreeContains(const AppMenuModel* menu, const AppMenuModel* model,
                  std::unordered_set<const AppMenuModel*>* searched) {
  if (menu == model) return true;
  // Each menu is searched once, which ends the walk when menus contain each other: if A holds B
  // and B holds A, the second visit to A returns false here.
  if (!searched->insert(menu).second) return false;
  for (size_t i = 0; i < menu->GetItemCount(); ++i)
    if (const AppMenuModel* submenu = menu->GetSubmenuModelAt(i))
      if (TreeContains(submenu, model, searched)) return true;
  return false;
}

}  // namespace

bool AppMenuModel::Contains(const AppMenuModel* model) const {
  std::unordered_set<const AppMenuModel*> searched;
  return TreeContains(this, model, &searched);
}

void AppMenuModel::Clear() {
  // The text tables are not cleared, so a command id added again shows its earlier texts until
  // they are set anew.
  submenus_.clear();
  platform::ui::SimpleMenuModel::Clear();
}

void AppMenuModel::NotifyShowing() {
  platform::ui::SimpleMenuModel::MenuWillShow();
  for (AppMenuModelObserver& observer : observers_) observer.HandleShowing();
}

void AppMenuModel::NotifyClosing() {
  platform::ui::SimpleMenuModel::MenuWillClose();
  for (AppMenuModelObserver& observer : observers_) observer.HandleClosed();
}

}  // namespace brivanel
