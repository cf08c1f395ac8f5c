#pragma once

namespace brivanel {

// The guest-page module (kGuestPagesModule): records and forgets guests in
// their session's registry.
void RegisterWebviewModule();

}  // namespace brivanel
