// The build-features module, in every process kind: six questions about
// optional features, each answered with the constant this build was made
// with.
#pragma once

namespace brivanel {

// Adds the module to Node.js's linked modules; before Node.js initialises.
void RegisterBuildFeaturesModule();

}  // namespace brivanel
