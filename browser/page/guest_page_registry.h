// The guest pages of one session: each webview guest under the id its
// embedder's script gave it, with its embedder, kept in ascending id order
// (one entry per id). The built-in script records and forgets guests; the
// page object walks an embedder's guests (leaving full screen takes them
// out too).
//
// Entries hold their pages weakly: a page that has gone is never visited,
// and its entry is dropped at the next change or walk. The registry owns
// no page. Its owner is the session (SessionContext::GetGuestManager).
// UI thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/browser_context.h"

namespace platform::content {
class WebContents;
}

namespace brivanel {

class GuestPageRegistry : public platform::content::GuestManager {
 public:
  GuestPageRegistry();
  ~GuestPageRegistry() override;
  GuestPageRegistry(const GuestPageRegistry&) = delete;
  GuestPageRegistry& operator=(const GuestPageRegistry&) = delete;

  // The registry of the session of `contents`; null when it has none.
  static GuestPageRegistry* ForWebPage(platform::content::WebContents* contents);

  // Records `guest` of `embedder` under `id`, replacing what the id held.
  void AddGuest(int32_t id, platform::content::WebContents* embedder,
                platform::content::WebContents* guest);
  // Forgets the id; an id not recorded changes nothing.
  void RemoveGuest(int32_t id);
  // Visits the live guests of `embedder` in ascending id order until a
  // call answers true (then true). Pages the calls add or end meanwhile do
  // not disturb the walk: it visits the guests there were when it began
  // that are still alive when their turn comes.
  bool ForEachGuest(
      platform::content::WebContents* embedder,
      const platform::base::RepeatingCallback<bool(platform::content::WebContents*)>& callback)
      override;

  // The ids recorded now, in order (entries of gone pages left out).
  std::vector<int32_t> GetIdsForTesting() const;

 private:
  struct Entry {
    int32_t id = 0;
    platform::base::WeakPtr<platform::content::WebContents> guest;
    platform::base::WeakPtr<platform::content::WebContents> embedder;
  };
  Entry& FindOrInsert(int32_t id);
  void DropGone();

  std::vector<Entry> entries_;  // ascending ids
};

}  // namespace brivanel
