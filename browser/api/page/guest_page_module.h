#pragma once

#include <v8-forward.h>
#include <v8-local-handle.h>

namespace brivanel {

// The built-in script's handler of guest-element requests (set through the
// module); empty until set.
v8::Local<v8::Function> GuestPageRequestHandler(v8::Isolate* isolate);

// The guest-page module (kGuestPagesModule): records and forgets guests in
// their session's registry.
void RegisterWebviewModule();

}  // namespace brivanel
