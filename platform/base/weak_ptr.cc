/*
 * Creates the shared validity flag on first request and drops it on invalidation, so the next
 * GetRef() starts with a fresh one.
 */
#include "platform/base/weak_ptr.h"

namespace platform::base::internal {

WeakReference::WeakReference(std::shared_ptr<const WeakReferenceFlag> flag)
    : flag_(std::move(flag)) {}

WeakReferenceOwner::~WeakReferenceOwner() { Invalidate(); }

WeakReference WeakReferenceOwner::GetRef() const {
  if (!flag_) flag_ = std::make_shared<WeakReferenceFlag>();
  return WeakReference(flag_);
}

bool WeakReferenceOwner::HasRefs() const {
  // The owner's own reference is one of the counts.
  return flag_ && flag_.use_count() > 1;
}

void WeakReferenceOwner::Invalidate() {
  if (!flag_) return;
  // Existing references share this flag, so it must be cleared before the owner lets go of it.
  flag_->Invalidate();
  flag_.reset();
}

}  // namespace platform::base::internal
