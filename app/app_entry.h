// The executable's entry: one executable serves every process of an
// application. It chooses between running as a plain Node.js interpreter,
// the crash handler, and a process of the engine (browser, renderer, GPU,
// utility or relauncher), and answers the process's exit code.
#pragma once

#include <string>
#include <vector>

namespace brivanel {

int AppEntryPoint(int argc, char** argv);

// The arguments as the process was started, program first. A URL-like
// argument (a letter, then up to its first colon, at index 2 or later, no
// white space) may only be the last argument or be followed by "--"; a
// "--" ends the check.
bool CheckCommandLineArguments(const std::vector<std::string>& arguments);

}  // namespace brivanel
