// A menu as a list of items: commands, check and radio items, separators
// and submenus, whose state and actions come from a delegate.
//
// Every per-index operation checks the index first: an index outside the
// list reads as an empty item and changes nothing; insertions take any
// index up to the item count (the count appends). Nothing throws, and
// nothing ever reads or writes past the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/accelerator.h"
#include "platform/ui/image.h"

namespace platform::ui {

class SimpleMenuModel {
 public:
  // The numbering is fixed: menu code outside this library compares it.
  enum ItemType : int32_t {
    kTypeCommand = 0,
    kTypeCheck = 1,
    kTypeRadio = 2,
    kTypeSeparator = 3,
    kTypeButtonItem = 4,
    kTypeSubmenu = 5,
  };

  // The first kind is the plain line between two groups of items.
  enum SeparatorType : int32_t {
    kNormalSeparator = 0,
    kUpperSeparator = 1,
    kLowerSeparator = 2,
    kSpacingSeparator = 3,
  };

  // Items without a command of their own carry one of these ids; their
  // own visible flag alone decides whether they show.
  static constexpr int32_t kSeparatorCommandId = -1;
  static constexpr int32_t kTitleCommandId = -2;

  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual bool IsCommandIdEnabled(int32_t command_id) const { return true; }
    virtual bool IsCommandIdChecked(int32_t command_id) const { return false; }
    virtual bool IsCommandIdVisible(int32_t command_id) const { return true; }
    virtual bool GetAcceleratorForCommandId(int32_t command_id, Accelerator* accelerator) const {
      return false;
    }
    virtual void ExecuteCommand(int32_t command_id, int32_t event_flags) = 0;
    // The menu of `source` is about to show.
    virtual void OnMenuWillShow(SimpleMenuModel* source) {}
  };

  // The delegate is not owned and may be null.
  explicit SimpleMenuModel(Delegate* delegate) : delegate_(delegate) {}
  virtual ~SimpleMenuModel() = default;
  SimpleMenuModel(const SimpleMenuModel&) = delete;
  SimpleMenuModel& operator=(const SimpleMenuModel&) = delete;

  // ---- Building. Each insertion answers false, inserting nothing, for an
  // index above the item count.
  bool InsertItemAt(size_t index, int32_t command_id, std::u16string label);
  bool InsertCheckItemAt(size_t index, int32_t command_id, std::u16string label);
  bool InsertRadioItemAt(size_t index, int32_t command_id, std::u16string label,
                         int32_t group_id);
  bool InsertSeparatorAt(size_t index, SeparatorType type);
  // The submenu is not owned. `keep_alive` is whatever keeps it alive: the
  // item holds it until the item is removed or this model is destroyed, so
  // a submenu lives at least as long as every item that refers to it.
  bool InsertSubMenuAt(size_t index, int32_t command_id, std::u16string label,
                       SimpleMenuModel* submenu, std::shared_ptr<void> keep_alive = nullptr);

  void AddItem(int32_t command_id, std::u16string label) {
    InsertItemAt(items_.size(), command_id, std::move(label));
  }
  void AddCheckItem(int32_t command_id, std::u16string label) {
    InsertCheckItemAt(items_.size(), command_id, std::move(label));
  }
  void AddSeparator() { InsertSeparatorAt(items_.size(), kNormalSeparator); }
  // As InsertSubMenuAt at the end, with nothing keeping the submenu alive:
  // it must outlive this model.
  void AddSubMenu(int32_t command_id, std::u16string label, SimpleMenuModel* submenu) {
    InsertSubMenuAt(items_.size(), command_id, std::move(label), submenu);
  }

  // Each false for a bad index.
  bool SetIcon(size_t index, Image icon);
  bool SetEnabledAt(size_t index, bool enabled);
  bool SetVisibleAt(size_t index, bool visible);
  // Removes every item, letting go of what kept their submenus alive.
  virtual void Clear();

  // ---- Reading. A bad index reads as an item of type command with id 0,
  // no label, no icon, no submenu, disabled, unchecked and hidden.
  size_t GetItemCount() const { return items_.size(); }
  bool IsValidIndex(size_t index) const { return index < items_.size(); }
  ItemType GetTypeAt(size_t index) const;
  int32_t GetCommandIdAt(size_t index) const;
  std::u16string GetLabelAt(size_t index) const;
  int32_t GetGroupIdAt(size_t index) const;
  SeparatorType GetSeparatorTypeAt(size_t index) const;
  // Empty when the item has none.
  Image GetIconAt(size_t index) const;
  SimpleMenuModel* GetSubmenuModelAt(size_t index) const;
  // What keeps the submenu of the item alive (null when nothing does):
  // holding a copy keeps it alive however the item list changes.
  std::shared_ptr<void> GetSubmenuKeepAliveAt(size_t index) const;
  // The first item with the command id.
  std::optional<size_t> GetIndexOfCommandId(int32_t command_id) const;
  // The model and index of the first item with the command id in `root`
  // and its submenus, depth first; false when there is none. A submenu
  // reached twice is searched once.
  static bool GetModelAndIndexForCommandId(SimpleMenuModel* root, int32_t command_id,
                                           SimpleMenuModel** model, size_t* index);

  // Separators are never enabled; other items need their own flag and the
  // delegate's answer (only the flag when there is no delegate).
  bool IsEnabledAt(size_t index) const;
  // Check and radio items ask the delegate; others are never checked.
  bool IsItemCheckedAt(size_t index) const;
  // Items without a command (ids -1 and -2), button items and models
  // without a delegate answer their own flag; others need the flag and
  // the delegate's answer.
  bool IsVisibleAt(size_t index) const;
  // The delegate's accelerator for the item; false when there is none.
  bool GetAcceleratorAt(size_t index, Accelerator* accelerator) const;
  // Runs the item's command through the delegate; nothing for a
  // separator or a bad index.
  void ActivatedAt(size_t index, int32_t event_flags);

  // The menu is about to show / has closed. The delegate's will-show hook
  // runs here; subclasses add their own notices after it.
  virtual void MenuWillShow();
  virtual void MenuWillClose() {}

  Delegate* delegate() const { return delegate_; }

 private:
  struct Item {
    ItemType type = kTypeCommand;
    int32_t command_id = 0;
    std::u16string label;
    int32_t group_id = -1;
    SeparatorType separator_type = kNormalSeparator;
    Image icon;
    SimpleMenuModel* submenu = nullptr;
    std::shared_ptr<void> submenu_keep_alive;
    bool enabled = true;
    bool visible = true;
  };

  bool InsertAt(size_t index, Item item);
  // Null for a bad index.
  const Item* ItemAt(size_t index) const {
    return index < items_.size() ? &items_[index] : nullptr;
  }

  Delegate* delegate_;
  std::vector<Item> items_;
};

}  // namespace platform::ui
