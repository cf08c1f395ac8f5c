// The test hooks of the application's protocols (built with test hooks
// only): end-to-end tests request a URL as a page would, through the
// session's protocol loader factory, with request bodies from test getters,
// and read a request body's pipe element by its id.
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallProtocolTestHooks();

}  // namespace brivanel
