#pragma once

namespace brivanel {

// Registers the page-row hooks with the test-hooks module (nothing without
// test hooks).
void InstallPageRowsTestHooks();

}  // namespace brivanel
