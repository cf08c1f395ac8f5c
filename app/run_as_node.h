// The run-as-Node road: the executable as a plain Node.js interpreter.
#pragma once

namespace brivanel {

// Not built in yet: says so and answers kRunAsNodeUnavailableExitCode.
int RunAsNode(int argc, char** argv);

}  // namespace brivanel
