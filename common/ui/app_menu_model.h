// The runtime's menu model: the platform's simple model whose delegate also
// decides which accelerators a window registers for its menu items, with
// three texts per command id and observers that learn when the menu shows
// and closes. Every menu script objects build is one; the window's menu
// bar, the popup runner and the accelerator walk read it. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/observer_list.h"
#include "platform/base/weak_ptr.h"
#include "platform/ui/menu_model.h"

namespace brivanel {

// Texts kept by command id, not by position: items that share a command id
// share their texts, and inserting items leaves the table as it is. Sorted
// by command id, at most one entry each; entries are never removed.
class ItemTextTable {
 public:
  void Set(int32_t command_id, std::u16string text);
  // Empty when the command id has no entry.
  std::u16string Get(int32_t command_id) const;

  struct Entry {
    int32_t command_id;
    std::u16string text;
  };
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

class AppMenuModelObserver {
 public:
  virtual void HandleShowing() = 0;
  virtual void HandleClosed() = 0;

 protected:
  virtual ~AppMenuModelObserver() = default;
};

class AppMenuModel : public platform::ui::SimpleMenuModel {
 public:
  class Delegate : public platform::ui::SimpleMenuModel::Delegate {
   public:
    virtual bool GetAcceleratorForCommandIdWithParams(
        int32_t command_id, bool use_default_accelerator,
        platform::ui::Accelerator* accelerator) const = 0;
    virtual bool ShouldRegisterAcceleratorForCommandId(int32_t command_id) const = 0;
    // Whether the item's accelerator keeps working while the item is
    // hidden.
    virtual bool IsCommandIdExtraState(int32_t command_id) const = 0;
  };

  explicit AppMenuModel(Delegate* delegate)
      : platform::ui::SimpleMenuModel(delegate), delegate_(delegate) {}
  ~AppMenuModel() override;

  // Each false, storing nothing, for a bad index.
  bool SetTextAAt(size_t index, std::u16string text);
  bool SetTextBAt(size_t index, std::u16string text);
  bool SetTextCAt(size_t index, std::u16string text);
  // Empty for a bad index or a command id without a text.
  std::u16string GetTextAAt(size_t index) const;
  std::u16string GetTextCAt(size_t index) const;
  const ItemTextTable& text_table_b() const { return text_b_; }

  // False, leaving *accelerator as it was, when there is no delegate or
  // the index is bad.
  bool GetAcceleratorAt(size_t index, bool use_default_accelerator,
                        platform::ui::Accelerator* accelerator) const;
  // Yes without a delegate; no for a bad index.
  bool ShouldRegisterAcceleratorAt(size_t index) const;
  bool IsExtraStateAt(size_t index) const;

  // The model keeps track of the submenus given as models of this class.
  bool InsertSubMenuAt(size_t index, int32_t command_id, std::u16string label,
                       AppMenuModel* submenu, std::shared_ptr<void> keep_alive);
  void AddSubMenu(int32_t command_id, std::u16string label, AppMenuModel* submenu) {
    InsertSubMenuAt(GetItemCount(), command_id, std::move(label), submenu, nullptr);
  }
  // The submenu at `index` when it was added as a model of this class, else
  // null (a submenu added through the base class is not one).
  AppMenuModel* GetSubmenuModelAt(size_t index) const;
  // Whether `model` is this model or lies in its submenus.
  bool Contains(const AppMenuModel* model) const;

  void Clear() override;

  // The platform's own will-show / closed handling first, then every
  // observer's, in registration order.
  void NotifyShowing();
  void NotifyClosing();
  void MenuWillShow() override { NotifyShowing(); }
  void MenuWillClose() override { NotifyClosing(); }

  void AddObserver(AppMenuModelObserver* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(AppMenuModelObserver* observer) { observers_.RemoveObserver(observer); }

  platform::base::WeakPtr<AppMenuModel> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

 private:
  // The command id of the item at `index`; false for a bad index.
  bool CommandIdAt(size_t index, int32_t* command_id) const;

  Delegate* delegate_;
  std::vector<AppMenuModel*> submenus_;
  ItemTextTable text_a_;
  ItemTextTable text_b_;
  ItemTextTable text_c_;
  platform::base::ObserverList<AppMenuModelObserver> observers_;
  platform::base::WeakPtrFactory<AppMenuModel> weak_factory_{this};
};

}  // namespace brivanel
