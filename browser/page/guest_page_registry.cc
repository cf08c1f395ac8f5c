/*
 * Holds weak guest and embedder pairs in a vector sorted by id, so lookups are binary searches.
 * Adding, removing and walking each sweep out entries that lost either page. A walk then runs on a
 * copied list, because the callback may change the vector.
 */
#include "browser/page/guest_page_registry.h"

#include <algorithm>

#include "platform/content/web_contents.h"

namespace brivanel {

using platform::content::WebContents;

GuestPageRegistry::GuestPageRegistry() = default;
GuestPageRegistry::~GuestPageRegistry() = default;

GuestPageRegistry* GuestPageRegistry::ForWebPage(WebContents* contents) {
  if (!contents) return nullptr;
  platform::content::BrowserContext* context = contents->GetBrowserContext();
  if (!context || !platform::content::BrowserContext::IsLive(context)) return nullptr;
  // Every guest manager of this runtime is a GuestPageRegistry.
  return static_cast<GuestPageRegistry*>(context->GetGuestManager());
}

GuestPageRegistry::Entry& GuestPageRegistry::FindOrInsert(int32_t id) {
  // Finds the first entry whose id is not below the wanted one, which is either the match or the
  // insertion point. With ids 2, 5, 9, asking for 7 stops at 9 and inserts before it. The returned
  // reference lasts only until the vector next changes.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                             [](const Entry& entry, int32_t value) { return entry.id < value; });
  if (it != entries_.end() && it->id == id) return *it;
  Entry entry;
  entry.id = id;
  return *entries_.insert(it, std::move(entry));
}

void GuestPageRegistry::DropGone() {
  std::erase_if(entries_, [](const Entry& entry) { return !entry.guest || !entry.embedder; });
}

void GuestPageRegistry::AddGuest(int32_t id, WebContents* embedder, WebContents* guest) {
  // Sweeping must come first: a fresh entry has two null pointers and would be erased, and erasing
  // shifts the entry the reference names.
  DropGone();
  Entry& entry = FindOrInsert(id);
  entry.guest = guest ? guest->GetWeakPtr() : platform::base::WeakPtr<WebContents>();
  entry.embedder = embedder ? embedder->GetWeakPtr() : platform::base::WeakPtr<WebContents>();
}

void GuestPageRegistry::RemoveGuest(int32_t id) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                             [](const Entry& entry, int32_t value) { return entry.id < value; });
  if (it != entries_.end() && it->id == id) entries_.erase(it);
  DropGone();
}

bool GuestPageRegistry::ForEachGuest(
    WebContents* embedder, const platform::base::RepeatingCallback<bool(WebContents*)>& callback) {
  DropGone();
  if (!embedder) return false;
  // The walk's own list: a call may add or remove entries, or end pages.
  std::vector<platform::base::WeakPtr<WebContents>> guests;
  for (const Entry& entry : entries_) {
    if (entry.embedder.get() == embedder && entry.guest) guests.push_back(entry.guest);
  }
  for (const auto& guest : guests) {
    // Tested again here since an earlier callback may have destroyed this guest; a dead one is
    // skipped and the walk goes on.
    if (guest && callback.Run(guest.get())) return true;
  }
  return false;
}

std::vector<int32_t> GuestPageRegistry::GetIdsForTesting() const {
  std::vector<int32_t> ids;
  for (const Entry& entry : entries_) {
    // Being const, this filters dead entries instead of sweeping them.
    if (entry.guest && entry.embedder) ids.push_back(entry.id);
  }
  return ids;
}

}  // namespace brivanel
