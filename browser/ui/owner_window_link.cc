/*
 * Keeps a weak pointer to a host window in a page's user data and reads it back through a key
 * private to this code.
 */
#include "browser/ui/owner_window_link.h"

#include <memory>

namespace brivanel {
namespace {
// User data is looked up by the address of this variable; its value plays no part.
const int kOwnerWindowLinkKey = 0;
}  // namespace

void OwnerWindowLink::Attach(platform::base::SupportsUserData* contents, HostWindow* window) {
  if (!contents || !window || contents->GetUserData(&kOwnerWindowLinkKey)) return;
  contents->SetUserData(&kOwnerWindowLinkKey,
                        std::unique_ptr<OwnerWindowLink>(new OwnerWindowLink(window->GetWeakPtr())));
}

void OwnerWindowLink::Remove(platform::base::SupportsUserData* contents) {
  if (contents) contents->RemoveUserData(&kOwnerWindowLinkKey);
}

HostWindow* OwnerWindowLink::Get(const platform::base::SupportsUserData* contents) {
  if (!contents) return nullptr;
  auto* link = static_cast<OwnerWindowLink*>(contents->GetUserData(&kOwnerWindowLinkKey));
  return link ? link->window_.get() : nullptr;
}

}  // namespace brivanel
