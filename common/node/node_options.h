// Which Node.js options reach Node.js: the filter of the options variable
// and of the process's own command line.
//
// Both read options the way Node.js does, so that no spelling Node.js
// accepts slips past a table: the options variable is split into tokens by
// Node.js's own rules (spaces separate, double quotes group, a backslash
// inside quotes escapes the next character), and an option's name is
// compared with '_' read as '-', as Node.js's option parser does.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brivanel {

// The tokens of an options-variable value; false (with what was read so
// far) for an unterminated quote or a trailing escape, which Node.js
// rejects as well.
bool TokenizeNodeOptions(std::string_view value, std::vector<std::string>* tokens);
// The inverse: tokens joined so that TokenizeNodeOptions gives them back.
std::string JoinNodeOptions(const std::vector<std::string>& tokens);

// The option name of an argument: the text before its first '=', with '_'
// read as '-' after a leading "--".
std::string NodeOptionKey(std::string_view argument);

// True when `key` is in `table`, which is sorted byte-wise.
bool IsOptionInTable(std::span<const std::string_view> table, std::string_view key);

// The options variable's value with the parts that may not come from the
// environment removed (each logged as an error): in a packaged application
// every option outside the packaged allow-list, and always the refused
// options. A removed option takes its separate value token with it.
std::string FilterNodeOptionsValue(std::string_view value, bool packaged);

// The arguments of the process command line that reach Node.js: the
// inspector options when `allow_inspector`, the always-allowed options and
// "--". `argv` includes the program path.
std::vector<std::string> FilterNodeArguments(std::span<const std::string> argv,
                                             bool allow_inspector);

// The option names of the arguments of `argv` (the program path, argv[0],
// excluded; nothing after "--") that FilterNodeArguments leaves out, each
// once, in order. Which of them are Node.js's options only Node.js knows.
std::vector<std::string> DroppedArgumentKeys(std::span<const std::string> argv,
                                             bool allow_inspector);

// Why a Node.js option of the command line did not reach Node.js, as one
// line for standard error (without the program name).
std::string DroppedOptionNote(std::string_view key, bool allow_inspector, bool variable_enabled,
                              bool packaged);

// Hands the V8 options among Node.js exec arguments (such as the heap
// sizes) to V8: V8 takes the flags it knows, with their values, and leaves
// the rest, which are Node.js's own. Node.js's help option is never handed
// on (V8 would print its own help and end the process). Call it before the
// isolate is created: V8 sizes the heap from its flags then.
void SetV8FlagsFromExecArguments(std::span<const std::string> exec_args);

// True when the executable runs a packaged application: the packaged
// variable is set, or the executable is not named as the runtime is.
bool IsPackagedExecutable();

}  // namespace brivanel
