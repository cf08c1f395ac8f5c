// The archive module, in every process kind: the built-in scripts open
// archives with its class and read entries through it, and split paths into
// archive and inner path with its split function. Every read of entry bytes
// goes through checked native reads, so that a validated archive is never
// read past its hashes.
#pragma once

namespace brivanel {

// Adds the module to Node.js's linked modules; before Node.js initialises.
void RegisterVeskModule();

}  // namespace brivanel
