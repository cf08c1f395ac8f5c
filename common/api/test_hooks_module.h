// The test-hook module, built with BRIVANEL_TEST_HOOKS only: end-to-end
// tests reach the platform stand-ins through it.
#pragma once

namespace brivanel {

void RegisterTestHooksModule();

}  // namespace brivanel
