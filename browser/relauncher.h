// Restarting the application after it has quit.
//
// The browser starts a relauncher, its own executable with the process type
// "relauncher", and goes on (the application is expected to quit). The
// relauncher waits until the browser has ended and then starts the target
// program with the arguments the application asked for.
//
// The two learn about each other only through two pipes the relauncher
// inherits: the browser alone holds the write end of the first, so its
// read end reaches end of file exactly when the browser has ended (however
// it ends, and whoever the relauncher's parent becomes); the relauncher
// writes one byte on the second once it holds the first, and the browser
// waits for that byte for at most a second. Both programs are started from
// argument vectors, never from a joined command line.
#pragma once

#include <string>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/base/time.h"

namespace platform::content {
struct MainFunctionParams;
}

namespace brivanel {

using ArgumentVector = std::vector<std::string>;

inline constexpr platform::base::TimeDelta kRelauncherReadyTimeout =
    platform::base::TimeDelta::FromMilliseconds(1000);

// Restarts the running executable's application with `target` (element 0
// is the program). True when the relauncher was started.
bool RelaunchApp(const ArgumentVector& target);
// Starts `executable` as the relauncher with `relauncher_args` and `target`
// and waits for its handshake. True when it was started, whether or not it
// answered within kRelauncherReadyTimeout.
bool LaunchRelauncher(const platform::base::FilePath& executable,
                      const ArgumentVector& relauncher_args, const ArgumentVector& target);

// The relauncher's main: reads the arguments stored at process entry. 0
// when the target was started, 1 otherwise.
int RunRelauncherProcess(const platform::content::MainFunctionParams& params);
// Tells the browser the relauncher is ready and returns once the browser
// has ended; returns at once without the handshake descriptors.
void AwaitParentExit();
// 0 when the target program was started, 1 otherwise. `relauncher_args`
// are not used.
int StartTargetProgram(const ArgumentVector& relauncher_args, const ArgumentVector& target);

// One command line that the system's usual splitting rules (double quotes
// group, backslashes escape only before a quote) turn back into `argv`:
// arguments that hold a space, tab, line feed, backslash or double quote
// are quoted, and an empty argument is written as "".
std::string JoinArgumentsForCommandLine(const ArgumentVector& argv);

}  // namespace brivanel
