// A menu as a list of items: commands, separators and submenus, whose
// state and actions come from a delegate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/accelerator.h"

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

  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual bool IsCommandIdEnabled(int32_t command_id) const { return true; }
    virtual bool IsCommandIdChecked(int32_t command_id) const { return false; }
    virtual bool GetAcceleratorForCommandId(int32_t command_id, Accelerator* accelerator) const {
      return false;
    }
    virtual void ExecuteCommand(int32_t command_id, int32_t event_flags) = 0;
  };

  // The delegate is not owned and may be null.
  explicit SimpleMenuModel(Delegate* delegate) : delegate_(delegate) {}
  virtual ~SimpleMenuModel() = default;
  SimpleMenuModel(const SimpleMenuModel&) = delete;
  SimpleMenuModel& operator=(const SimpleMenuModel&) = delete;

  void AddItem(int32_t command_id, std::u16string label);
  void AddCheckItem(int32_t command_id, std::u16string label);
  void AddSeparator();
  // The submenu is not owned; it must outlive this model.
  void AddSubMenu(int32_t command_id, std::u16string label, SimpleMenuModel* submenu);

  size_t GetItemCount() const { return items_.size(); }
  ItemType GetTypeAt(size_t index) const { return items_.at(index).type; }
  int32_t GetCommandIdAt(size_t index) const { return items_.at(index).command_id; }
  const std::u16string& GetLabelAt(size_t index) const { return items_.at(index).label; }
  SimpleMenuModel* GetSubmenuModelAt(size_t index) const { return items_.at(index).submenu; }
  // Separators are never enabled; other items ask the delegate (enabled
  // when there is none).
  bool IsEnabledAt(size_t index) const;
  // Runs the item's command through the delegate.
  void ActivatedAt(size_t index, int32_t event_flags);

  Delegate* delegate() const { return delegate_; }

 private:
  struct Item {
    ItemType type;
    int32_t command_id;
    std::u16string label;
    SimpleMenuModel* submenu;
  };

  Delegate* delegate_;
  std::vector<Item> items_;
};

}  // namespace platform::ui
