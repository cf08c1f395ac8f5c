// A widget's focus manager: the focused view (forgotten when the view is
// deleted) and the accelerator table. A pressed accelerator goes to its
// targets, high priority first and within a priority the latest registered
// first, until one handles it; a target may destroy the widget (and so the
// manager) from its handler, and the search then ends.
#pragma once

#include <map>
#include <vector>

#include "platform/base/weak_ptr.h"
#include "platform/ui/accelerator.h"
#include "platform/views/view.h"

namespace platform::views {

class FocusManager {
 public:
  enum class Priority : int32_t { kNormal = 0, kHigh = 1 };
  enum class FocusChangeReason : int32_t { kDirectFocusChange = 0, kFocusRestore = 1 };

  FocusManager() = default;
  FocusManager(const FocusManager&) = delete;
  FocusManager& operator=(const FocusManager&) = delete;

  void SetFocusedView(View* view,
                      FocusChangeReason reason = FocusChangeReason::kDirectFocusChange);
  View* GetFocusedView() const { return focused_.view(); }
  void ClearFocus() { focused_.SetView(nullptr); }
  FocusChangeReason last_focus_change_reason() const { return reason_; }

  // A target registered twice for one accelerator is kept once.
  void RegisterAccelerator(const ui::Accelerator& accelerator, Priority priority,
                           AcceleratorTarget* target);
  void UnregisterAccelerator(const ui::Accelerator& accelerator, AcceleratorTarget* target);
  void UnregisterAccelerators(AcceleratorTarget* target);
  bool IsAcceleratorRegistered(const ui::Accelerator& accelerator) const;
  // True when a target handled it.
  bool ProcessAccelerator(const ui::Accelerator& accelerator);

 private:
  struct Entry {
    Priority priority;
    AcceleratorTarget* target;
  };
  ViewTracker focused_;
  FocusChangeReason reason_ = FocusChangeReason::kDirectFocusChange;
  std::map<ui::Accelerator, std::vector<Entry>> accelerators_;  // front: asked first
  base::WeakPtrFactory<FocusManager> weak_factory_{this};
};

}  // namespace platform::views
