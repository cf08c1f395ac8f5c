/*
 * Splits an argument vector into program, switches and arguments, and builds a normalised vector
 * back from those parts. Parsing fills switch_texts_, which keeps the spelling and order of the
 * switches, and switches_, which maps a name to its latest value; the two must change together.
 * Lookups read the map, while Rebuild derives argv_ from the texts and arguments. A method that
 * changes a part therefore ends in Rebuild, directly or through another method, or argv() and the
 * printed forms would go stale. The process-wide instance is a heap object behind a global
 * pointer, which Init must create before ForCurrentProcess is called.
 */
#include "platform/base/command_line.h"

#include <algorithm>

#include "platform/base/logging.h"
#include "platform/base/strings.h"

namespace platform::base {

namespace {

constexpr std::string_view kSwitchPrefix = "--";
constexpr std::string_view kSwitchTerminator = "--";
constexpr char kSwitchValueSeparator = '=';

// Owned here: Init allocates it and Reset deletes it. Null means that there is no process-wide
// command line at present.
CommandLine* g_current_process = nullptr;

// Splits "--name=value" / "--name". False if `arg` is not a switch.
bool ParseSwitch(std::string_view arg, std::string_view* name, std::string_view* value,
                 bool* has_value) {
  // The size test rejects a bare "--" and anything shorter, so body has at least one character.
  if (arg.size() <= kSwitchPrefix.size() || !arg.starts_with(kSwitchPrefix)) return false;
  std::string_view body = arg.substr(kSwitchPrefix.size());
  // The first '=' splits, so "--a=b=c" gives the name a and the value b=c. Both results are views
  // into arg and must not outlive its text.
  size_t eq = body.find(kSwitchValueSeparator);
  *name = body.substr(0, eq);
  // "--=x" ends here with *name already written, so callers must go by the return value.
  if (name->empty()) return false;
  *has_value = eq != std::string_view::npos;
  *value = *has_value ? body.substr(eq + 1) : std::string_view();
  return true;
}

// Broader than ParseSwitch: it also accepts "--" and "--=x". Rebuild depends on the former,
// because an unguarded "--" argument would be dropped by the next parse.
bool LooksLikeSwitch(std::string_view arg) { return arg.starts_with(kSwitchPrefix); }

std::string QuoteForShell(std::string_view arg) {
  constexpr std::string_view kSafe =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@%+=:,./-_";
  // An empty argument has to become '', or it would vanish from the joined line.
  if (!arg.empty() && arg.find_first_not_of(kSafe) == std::string_view::npos) {
    return std::string(arg);
  }
  std::string quoted = "'";
  for (char c : arg) {
    if (c == '\'') {
      // A single-quoted shell string has no escapes, so this closes it, adds an escaped quote and
      // opens it again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string JoinQuoted(const CommandLine::StringVector& parts, size_t first) {
  std::string result;
  for (size_t i = first; i < parts.size(); ++i) {
    if (i > first) result += ' ';
    result += QuoteForShell(parts[i]);
  }
  return result;
}

}  // namespace

// Even with no program, Rebuild puts an empty string at index 0, so that index stays reserved for
// the program.
CommandLine::CommandLine(NoProgram) { Rebuild(); }

CommandLine::CommandLine(const FilePath& program) : program_(program.value()) { Rebuild(); }

CommandLine::CommandLine(int argc, const char* const* argv) { InitFromArgv(argc, argv); }

CommandLine::CommandLine(const StringVector& argv) { InitFromArgv(argv); }

CommandLine::~CommandLine() = default;

bool CommandLine::Init(int argc, const char* const* argv) {
  if (g_current_process) return false;
  g_current_process = new CommandLine(argc, argv);
  return true;
}

// Pointers handed out by ForCurrentProcess dangle after this.
void CommandLine::Reset() {
  delete g_current_process;
  g_current_process = nullptr;
}

CommandLine* CommandLine::ForCurrentProcess() {
  CHECK(g_current_process) << "CommandLine::Init() has not been called";
  return g_current_process;
}

bool CommandLine::InitializedForCurrentProcess() { return g_current_process != nullptr; }

void CommandLine::InitFromArgv(int argc, const char* const* argv) {
  StringVector list;
  // Stops at argc or at the first null entry, whichever comes first; a null argv gives an empty
  // list.
  for (int i = 0; i < argc && argv && argv[i]; ++i) list.emplace_back(argv[i]);
  InitFromArgv(list);
}

// Passing the object's own argv() works, because argv_ is left alone until Rebuild, after the loop
// has read it.
void CommandLine::InitFromArgv(const StringVector& argv) {
  program_.clear();
  switch_texts_.clear();
  switches_.clear();
  args_.clear();
  if (!argv.empty()) program_ = argv[0];
  bool parse_switches = true;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (parse_switches && arg == kSwitchTerminator) {
      parse_switches = false;
      continue;
    }
    std::string_view name, value;
    bool has_value = false;
    if (parse_switches && ParseSwitch(arg, &name, &value, &has_value)) {
      // Given "--a=1 --a=2", both texts are kept but the map ends with 2.
      switch_texts_.push_back(arg);
      switches_.insert_or_assign(std::string(name), std::string(value));
    } else {
      args_.push_back(arg);
    }
  }
  Rebuild();
}

void CommandLine::SetProgram(const FilePath& program) {
  program_ = program.value();
  Rebuild();
}

bool CommandLine::HasSwitch(std::string_view name) const {
  return switches_.find(name) != switches_.end();
}

std::string CommandLine::GetSwitchValue(std::string_view name) const {
  auto it = switches_.find(name);
  return it == switches_.end() ? std::string() : it->second;
}

std::string CommandLine::GetSwitchValueASCII(std::string_view name) const {
  std::string value = GetSwitchValue(name);
  if (!IsStringASCII(value)) {
    LOG(WARNING) << "Value of switch --" << name << " is not ASCII";
    return std::string();
  }
  return value;
}

FilePath CommandLine::GetSwitchValuePath(std::string_view name) const {
  return FilePath(GetSwitchValue(name));
}

void CommandLine::AddSwitch(std::string_view name, std::string_view value, bool has_value) {
  // A name holding '=' would not read back: "a=b" would give the text "--a=b", which parses as
  // switch a with value b.
  CHECK(!name.empty() && name.find(kSwitchValueSeparator) == std::string_view::npos)
      << "Bad switch name: " << name;
  std::string text(kSwitchPrefix);
  text.append(name);
  if (has_value) {
    text += kSwitchValueSeparator;
    text.append(value);
  }
  switch_texts_.push_back(std::move(text));
  switches_.insert_or_assign(std::string(name), std::string(value));
  Rebuild();
}

void CommandLine::AppendSwitch(std::string_view name) { AddSwitch(name, {}, false); }

void CommandLine::AppendSwitchASCII(std::string_view name, std::string_view value) {
  DCHECK(IsStringASCII(value)) << "Not ASCII: " << value;
  AddSwitch(name, value, true);
}

void CommandLine::AppendSwitchPath(std::string_view name, const FilePath& value) {
  AddSwitch(name, value.value(), true);
}

void CommandLine::AppendSwitchValue(std::string_view name, std::string_view value) {
  AddSwitch(name, value, true);
}

void CommandLine::RemoveSwitch(std::string_view name) {
  auto it = switches_.find(name);
  if (it == switches_.end()) return;
  switches_.erase(it);
  // Compares parsed names, not prefixes: removing "a" drops "--a" and "--a=1" but keeps "--ab".
  std::erase_if(switch_texts_, [name](const std::string& text) {
    std::string_view parsed_name, value;
    bool has_value = false;
    return ParseSwitch(text, &parsed_name, &value, &has_value) && parsed_name == name;
  });
  Rebuild();
}

void CommandLine::CopySwitchesFrom(const CommandLine& source,
                                   const std::vector<std::string_view>& switches) {
  for (std::string_view name : switches) {
    auto it = source.switches_.find(name);
    // The map stores "--a" and "--a=" alike as an empty value, so both are copied as "--a".
    if (it != source.switches_.end()) AddSwitch(name, it->second, !it->second.empty());
  }
}

void CommandLine::AppendArg(std::string_view arg) {
  args_.emplace_back(arg);
  Rebuild();
}

void CommandLine::AppendArgPath(const FilePath& path) { AppendArg(path.value()); }

void CommandLine::AppendArguments(const CommandLine& other, bool include_program) {
  if (include_program) program_ = other.program_;
  for (const std::string& text : other.switch_texts_) {
    std::string_view name, value;
    bool has_value = false;
    // The stored text is parsed again to get its name and value. As these texts go after the
    // existing ones, a switch present in both takes its value from other.
    if (ParseSwitch(text, &name, &value, &has_value)) {
      switch_texts_.push_back(text);
      switches_.insert_or_assign(std::string(name), std::string(value));
    }
  }
  args_.insert(args_.end(), other.args_.begin(), other.args_.end());
  Rebuild();
}

void CommandLine::Rebuild() {
  argv_.clear();
  argv_.reserve(1 + switch_texts_.size() + args_.size() + 1);
  argv_.push_back(program_);
  argv_.insert(argv_.end(), switch_texts_.begin(), switch_texts_.end());
  // One "--" before the first switch-like argument is enough, since everything after it parses as
  // an argument. With arguments x, --y, z the result ends in x -- --y z.
  auto first_switch_like = std::find_if(args_.begin(), args_.end(), LooksLikeSwitch);
  argv_.insert(argv_.end(), args_.begin(), first_switch_like);
  if (first_switch_like != args_.end()) {
    argv_.emplace_back(kSwitchTerminator);
    argv_.insert(argv_.end(), first_switch_like, args_.end());
  }
}

std::string CommandLine::GetCommandLineString() const { return JoinQuoted(argv_, 0); }

std::string CommandLine::GetArgumentsString() const { return JoinQuoted(argv_, 1); }

}  // namespace platform::base
