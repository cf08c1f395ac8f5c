// The image module, in every process kind: the creators of image objects
// from nothing, files, raw pixels, encoded buffers and data URLs.
#pragma once

namespace brivanel {

// Adds the module to Node.js's linked modules; before Node.js initialises.
void RegisterScriptImageModule();

}  // namespace brivanel
