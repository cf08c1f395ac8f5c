/*
 * Keeps the parameters a child was created with as user data on the child itself, which owns the
 * tracker and frees it.
 */
#include "browser/api/page/child_window_tracker.h"

namespace brivanel {
namespace {
// Only the address serves as the key; the value is never read.
const int kChildPageTrackerKey = 0;
}  // namespace

// A second call overwrites the fields of the existing tracker, so pointers from Get stay valid.
void ChildPageTracker::Record(platform::base::SupportsUserData* child,
                              const platform::content::CreateNewWindowParams& params) {
  if (!child) return;
  auto* tracker = static_cast<ChildPageTracker*>(child->GetUserData(&kChildPageTrackerKey));
  if (!tracker) {
    tracker = new ChildPageTracker();
    child->SetUserData(&kChildPageTrackerKey, std::unique_ptr<ChildPageTracker>(tracker));
  }
  tracker->url_ = params.target_url;
  tracker->frame_name_ = params.frame_name;
  tracker->referrer_ = params.referrer;
  tracker->raw_features_ = params.raw_features;
  tracker->body_ = params.body;
}

// Null for a child never recorded; callers must test it.
const ChildPageTracker* ChildPageTracker::Get(const platform::base::SupportsUserData* child) {
  if (!child) return nullptr;
  return static_cast<const ChildPageTracker*>(child->GetUserData(&kChildPageTrackerKey));
}

}  // namespace brivanel
