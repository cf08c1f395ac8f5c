/*
 * Decides which Node.js options get through, and hands options to V8. An options string is split
 * into tokens, filtered and joined again, while an argument list is filtered entry by entry. Both
 * ways reduce an option to a key and look that key up in sorted tables. The argument list keeps
 * only what a table names; the string, unless packaged, loses only what the refused table names.
 * The functions that report dropped options reuse the same tests, so report and filter must change
 * together.
 */
#include "common/node/node_options.h"

#include <algorithm>

#include <v8.h>

#include "common/node/names.h"
#include "platform/base/environment.h"
#include "platform/base/file_util.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"

namespace brivanel {
namespace {

// Evaluated at compile time, so a table entry added out of order stops the build instead of being
// missed by the search.
template <typename Table>
constexpr bool IsSorted(const Table& table) {
  return std::is_sorted(table.begin(), table.end());
}
// The tables are searched by bisection.
static_assert(IsSorted(kInspectorOptions) && IsSorted(kAlwaysAllowedOptions) &&
              IsSorted(kPackagedAllowedOptions) && IsSorted(kRefusedOptions));

}  // namespace

// Splits on spaces outside double quotes. Quotes only switch the mode and neither begin nor end a
// token, so --a="b c" gives the single token --a=b c. On false, which an unclosed quote also
// causes, the tokens hold a partial result.
bool TokenizeNodeOptions(std::string_view value, std::vector<std::string>* tokens) {
  tokens->clear();
  bool in_quotes = false;
  bool start_new = true;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // A backslash escapes only within quotes; elsewhere it is an ordinary character. The character
    // after it skips the tests for space and quote below, and a backslash with nothing after it
    // fails the whole value.
    if (c == '\\' && in_quotes) {
      if (i + 1 == value.size()) return false;
      c = value[++i];
    } else if (c == ' ' && !in_quotes) {
      start_new = true;
      continue;
    } else if (c == '"') {
      in_quotes = !in_quotes;
      continue;
    }
    if (start_new) {
      tokens->emplace_back(1, c);
      start_new = false;
    } else {
      tokens->back() += c;
    }
  }
  return !in_quotes;
}

// Undoes the tokenizer: a token with a space, quote or backslash is quoted and escaped, so that
// splitting the result yields the same token again.
std::string JoinNodeOptions(const std::vector<std::string>& tokens) {
  std::string joined;
  for (const std::string& token : tokens) {
    if (!joined.empty()) joined += ' ';
    const bool quote =
        token.empty() || token.find_first_of(" \"\\") != std::string::npos;
    if (!quote) {
      joined += token;
      continue;
    }
    joined += '"';
    for (char c : token) {
      if (c == '"' || c == '\\') joined += '\\';
      joined += c;
    }
    joined += '"';
  }
  return joined;
}

// Cuts the value off and turns underscores into dashes after the leading two, so
// --max_old_space_size=4096 becomes --max-old-space-size. Single-dash options keep their
// underscores.
std::string NodeOptionKey(std::string_view argument) {
  std::string key(argument.substr(0, argument.find('=')));
  if (key.size() > 2 && key.starts_with("--"))
    std::replace(key.begin() + 2, key.end(), '_', '-');
  return key;
}

bool IsOptionInTable(std::span<const std::string_view> table, std::string_view key) {
  return std::binary_search(table.begin(), table.end(), key);
}

std::string FilterNodeOptionsValue(std::string_view value, bool packaged) {
  std::vector<std::string> tokens;
  if (!TokenizeNodeOptions(value, &tokens)) {
    // Node.js refuses the whole variable then; leave it to say so.
    return std::string(value);
  }
  std::vector<std::string> kept;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    // A part that is not an option can only be the value of the option
    // before it; it stays or goes with that option.
    if (!token.starts_with('-')) {
      kept.push_back(token);
      continue;
    }
    // Only the key is used for the lookup and the log; a kept token goes on with its own spelling
    // and value.
    std::string key = NodeOptionKey(token);
    bool remove = false;
    if (packaged && !IsOptionInTable(kPackagedAllowedOptions, key)) {
      LOG(ERROR) << kPackagedOptionError << kPackagedOptionRemoved << key;
      remove = true;
    } else if (IsOptionInTable(kRefusedOptions, key)) {
      LOG(ERROR) << kRefusedOptionPrefix << key << kRefusedOptionSuffix;
      remove = true;
    }
    // A removed option takes the following tokens without a dash with it: if --x is removed from
    // --x 1 --y, only --y remains.
    if (!remove) {
      kept.push_back(token);
      continue;
    }
    while (i + 1 < tokens.size() && !tokens[i + 1].starts_with('-')) ++i;
  }
  return JoinNodeOptions(kept);
}

// Judges each argument alone, so a value passed as a separate argument is not kept on account of
// the option before it.
std::vector<std::string> FilterNodeArguments(std::span<const std::string> argv,
                                             bool allow_inspector) {
  std::vector<std::string> result;
  for (const std::string& argument : argv) {
    std::string key = NodeOptionKey(argument);
    if ((allow_inspector && IsOptionInTable(kInspectorOptions, key)) ||
        IsOptionInTable(kAlwaysAllowedOptions, key) || key == "--") {
      result.push_back(argument);
    }
  }
  return result;
}

std::vector<std::string> DroppedArgumentKeys(std::span<const std::string> argv,
                                             bool allow_inspector) {
  std::vector<std::string> keys;
  // Starts at 1 because the first entry is the program name.
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& argument = argv[i];
    if (argument == "--") break;
    if (!argument.starts_with('-') || argument == "-") continue;
    std::string key = NodeOptionKey(argument);
    // Asks the real filter about this one argument, so the two cannot disagree.
    if (!FilterNodeArguments(std::span(&argument, 1), allow_inspector).empty()) continue;
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
  }
  return keys;
}

std::string DroppedOptionNote(std::string_view key, bool allow_inspector, bool variable_enabled,
                              bool packaged) {
  std::string note(kDroppedOptionPrefix);
  note += key;
  note += kDroppedOptionMiddle;
  if (!allow_inspector && IsOptionInTable(kInspectorOptions, key)) {
    // The variable is no way around the fuse: it is not suggested.
    note += kDroppedInspectorReason;
    return note;
  }
  note += kDroppedOptionReason;
  // Mirrors the tests of FilterNodeOptionsValue, so the variable is suggested only where that
  // filter would keep the option.
  const bool variable_passes = variable_enabled && !IsOptionInTable(kRefusedOptions, key) &&
                               (!packaged || IsOptionInTable(kPackagedAllowedOptions, key));
  if (variable_passes) {
    note += kDroppedOptionVariableHint;
    note += kNodeOptionsVariable;
  }
  return note;
}

void SetV8FlagsFromExecArguments(std::span<const std::string> exec_args) {
  std::vector<std::string> copies;
  // V8 reads the arguments after the program's.
  copies.emplace_back(kNodeProgramName);
  for (const std::string& argument : exec_args) {
    std::string key = NodeOptionKey(argument);
    if (key == kNodeHelpOption || key == kV8HelpOption) continue;
    copies.push_back(argument);
  }
  if (copies.size() == 1) return;
  // The pointers are taken only once the list of copies is complete, since a later push_back could
  // move the strings.
  std::vector<char*> argv;
  for (std::string& copy : copies) argv.push_back(copy.data());
  int argc = static_cast<int>(argv.size());
  // The closing null is added after argc was taken and is not counted in it.
  argv.push_back(nullptr);
  v8::V8::SetFlagsFromCommandLine(&argc, argv.data(), /*remove_flags=*/true);
}

bool IsPackagedExecutable() {
  if (platform::base::HasEnvVar(kPackagedAppVariable)) return true;
  std::string name = platform::base::ToLowerASCII(
      platform::base::ExecutablePath().BaseName().value());
  // The left side is lower-cased, so the constant must be lower case to match. A renamed
  // executable counts as packaged.
  return name != kRuntimeExecutableName;
}

}  // namespace brivanel
