// The platform's default user-agent metadata: the structured data pages
// read as navigator.userAgentData beside the user-agent text. It names the
// engine (its brand and version) and the system (Linux, the kernel's
// release and machine), never the embedder's or a page's user-agent text.
#pragma once

#include "platform/content/frame_interfaces.h"

namespace platform::content {

// Brands: the engine with its major version; the full-version list: the
// engine with its whole version; architecture "x86" or "arm" (else the
// machine name), bitness "64" or "32"; no model; not mobile.
UserAgentMetadata GetDefaultUserAgentMetadata();

}  // namespace platform::content
