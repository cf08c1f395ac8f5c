/*
 * Attaches one record to a platform page as user data, made on first request and found again by a
 * shared key.
 */
#include "browser/page/child_contents_tracker.h"

namespace brivanel {
namespace {
// Its address is the key; the value is never read.
const char kUserDataKey = 0;
}  // namespace

ChildContentsTracker* ChildContentsTracker::GetOrCreate(platform::content::WebContents* contents) {
  if (ChildContentsTracker* tracker = FromWebContents(contents)) return tracker;
  auto* tracker = new ChildContentsTracker();
  contents->SetUserData(&kUserDataKey, std::unique_ptr<ChildContentsTracker>(tracker));
  return tracker;
}

ChildContentsTracker* ChildContentsTracker::FromWebContents(
    const platform::content::WebContents* contents) {
  if (!contents) return nullptr;
  return static_cast<ChildContentsTracker*>(contents->GetUserData(&kUserDataKey));
}

}  // namespace brivanel
