// The browser process's side of the net module: which session serves a
// request, which factory serves each of its URLs, and whether the machine
// is online.
#pragma once

#include <optional>

namespace brivanel {

// Makes the browser's request host the process's (at module installation).
void InstallBrowserNetRequestHost();

// The test hooks' say on the online test: true or false, or nothing for
// the machine's own answer.
void SetOnlineOverrideForTesting(std::optional<bool> online);

}  // namespace brivanel
