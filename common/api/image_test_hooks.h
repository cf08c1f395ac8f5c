// Test hooks of image objects: until a script module makes images, tests
// make them from PNG files. Does nothing without test hooks.
#pragma once

namespace brivanel {

void InstallImageTestHooks();

}  // namespace brivanel
