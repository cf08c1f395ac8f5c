// The run-as-Node road: the executable as a plain Node.js interpreter. Node.js
// runs what its command line asks for (a script, -e/-p, standard input, the
// REPL) on its own default loop; a script file runs with the built-in layer
// (files inside archives), the rest as Node.js starts it. The script's
// `process` has the runtime's properties and a crash method with a small
// crash-keys object.
#pragma once

#include <string>
#include <vector>

namespace brivanel {

// The process's exit code: the interpreter's, 9 for a refused option, 1 for
// a command line that was already initialised.
int RunAsNode(int argc, char** argv);

// The option name Node.js reads from `argument`: the text before its first
// '=', with '_' read as '-' after a leading "--".
std::string NodeOptionName(const std::string& argument);
// The first refused option in `arguments` (its name as Node.js reads it),
// or empty when there is none. Every argument counts, also those after a
// script name or "--".
std::string FindRefusedOption(const std::vector<std::string>& arguments);

// Whether Node.js, initialised to `args` (the program, then what follows
// its options) and `exec_args` (its options), would run the script file
// args[1]. False also where that cannot be told from the options alone.
bool RunsScriptFile(const std::vector<std::string>& args,
                    const std::vector<std::string>& exec_args);

}  // namespace brivanel
