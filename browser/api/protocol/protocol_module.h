// The protocol module of the browser process: for now its function that
// declares schemes privileged, refused once the application is ready.
#pragma once

namespace brivanel {

void RegisterProtocolModule();

}  // namespace brivanel
