// The runtime's menu model: the platform's simple model whose delegate also
// decides which accelerators a window registers for its menu items.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/menu_model.h"

namespace brivanel {

class AppMenuModel : public platform::ui::SimpleMenuModel {
 public:
  class Delegate : public platform::ui::SimpleMenuModel::Delegate {
   public:
    virtual bool GetAcceleratorForCommandIdWithParams(
        int32_t command_id, bool use_default_accelerator,
        platform::ui::Accelerator* accelerator) const = 0;
    virtual bool ShouldRegisterAcceleratorForCommandId(int32_t command_id) const = 0;
  };

  explicit AppMenuModel(Delegate* delegate)
      : platform::ui::SimpleMenuModel(delegate), delegate_(delegate) {}

  // False, leaving *accelerator as it was, when there is no delegate.
  bool GetAcceleratorAt(size_t index, bool use_default_accelerator,
                        platform::ui::Accelerator* accelerator) const {
    return delegate_ && delegate_->GetAcceleratorForCommandIdWithParams(
                            GetCommandIdAt(index), use_default_accelerator, accelerator);
  }
  bool ShouldRegisterAcceleratorAt(size_t index) const {
    return !delegate_ || delegate_->ShouldRegisterAcceleratorForCommandId(GetCommandIdAt(index));
  }

  void AddSubMenu(int32_t command_id, std::u16string label, AppMenuModel* submenu) {
    platform::ui::SimpleMenuModel::AddSubMenu(command_id, std::move(label), submenu);
    submenus_.push_back(submenu);
  }
  // The submenu at `index` when it was added as a model of this class, else
  // null (a submenu added through the base class is not one).
  AppMenuModel* GetSubmenuModelAt(size_t index) const {
    platform::ui::SimpleMenuModel* submenu =
        platform::ui::SimpleMenuModel::GetSubmenuModelAt(index);
    auto it = std::find(submenus_.begin(), submenus_.end(), submenu);
    return it == submenus_.end() ? nullptr : *it;
  }

 private:
  Delegate* delegate_;
  std::vector<AppMenuModel*> submenus_;
};

}  // namespace brivanel
