/*
 * Keeps a list of targets for each accelerator and offers a key press to them in list order.
 * Registration does all the sorting, so dispatch only walks from the front. A key is erased
 * together with its last target, which lets the mere presence of a key answer
 * IsAcceleratorRegistered.
 */
#include "platform/views/focus_manager.h"

#include <algorithm>

namespace platform::views {

void FocusManager::SetFocusedView(View* view, FocusChangeReason reason) {
  focused_.SetView(view);
  reason_ = reason;
}

void FocusManager::RegisterAccelerator(const ui::Accelerator& accelerator, Priority priority,
                                       AcceleratorTarget* target) {
  auto& entries = accelerators_[accelerator];
  // Priority is not compared here, so registering a target again with another priority leaves its
  // old entry and place unchanged.
  if (std::any_of(entries.begin(), entries.end(),
                  [&](const Entry& e) { return e.target == target; })) {
    return;
  }
  // High priority before normal; within a priority, newest first.
  auto at = std::find_if(entries.begin(), entries.end(),
                         [&](const Entry& e) { return e.priority <= priority; });
  // With high A and normal B listed, a new normal C stops at B and gives A, C, B, while a new high
  // D goes before A.
  entries.insert(at, Entry{priority, target});
}

void FocusManager::UnregisterAccelerator(const ui::Accelerator& accelerator,
                                         AcceleratorTarget* target) {
  auto it = accelerators_.find(accelerator);
  if (it == accelerators_.end()) return;
  std::erase_if(it->second, [&](const Entry& e) { return e.target == target; });
  if (it->second.empty()) accelerators_.erase(it);
}

void FocusManager::UnregisterAccelerators(AcceleratorTarget* target) {
  for (auto it = accelerators_.begin(); it != accelerators_.end();) {
    std::erase_if(it->second, [&](const Entry& e) { return e.target == target; });
    it = it->second.empty() ? accelerators_.erase(it) : std::next(it);
  }
}

bool FocusManager::IsAcceleratorRegistered(const ui::Accelerator& accelerator) const {
  return accelerators_.count(accelerator) > 0;
}

bool FocusManager::ProcessAccelerator(const ui::Accelerator& accelerator) {
  auto it = accelerators_.find(accelerator);
  if (it == accelerators_.end()) return false;
  // A handler may change the table or destroy this manager: walk a copy and
  // skip targets unregistered meanwhile.
  const std::vector<Entry> snapshot = it->second;
  base::WeakPtr<FocusManager> self = weak_factory_.GetWeakPtr();
  for (const Entry& entry : snapshot) {
    // Looked up afresh for each target, since an earlier handler may have erased the key.
    auto current = accelerators_.find(accelerator);
    if (current == accelerators_.end()) return false;
    if (std::none_of(current->second.begin(), current->second.end(),
                     [&](const Entry& e) { return e.target == entry.target; })) {
      continue;
    }
    if (!entry.target->CanHandleAccelerators()) continue;
    const bool handled = entry.target->AcceleratorPressed(accelerator);
    // The manager may be gone here, so self is tested before the loop reads accelerators_ again.
    if (!self || handled) return handled;
  }
  return false;
}

}  // namespace platform::views
