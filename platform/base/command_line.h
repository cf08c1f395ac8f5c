// The command line of a process: the program, switches and arguments.
//
// Grammar (Linux conventions, kept deliberately small):
//   * The first element is the program.
//   * "--name=value" and "--name" are switches; a switch without '=' has the
//     empty value. The value runs to the end of the element and may hold
//     '=' itself.
//   * Switch names are case-sensitive and kept exactly as given.
//   * Only a double dash starts a switch: "-v" and "-" are arguments.
//     "--" alone and "--=x" (no name) are not switches either.
//   * A lone "--" ends the switches: every later element is an argument,
//     including further "--" elements. The first "--" itself is dropped.
//   * When a switch appears more than once, the last occurrence wins.
//
// argv() is rebuilt from the parts as program, switches, arguments; an
// argument that would read as a switch (or a "--") is put after a "--", so
// that parsing argv() again gives the same command line.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_path.h"

namespace platform::base {

class CommandLine {
 public:
  using StringVector = std::vector<std::string>;
  using SwitchMap = std::map<std::string, std::string, std::less<>>;

  enum NoProgram { NO_PROGRAM };

  explicit CommandLine(NoProgram);
  explicit CommandLine(const FilePath& program);
  CommandLine(int argc, const char* const* argv);
  explicit CommandLine(const StringVector& argv);
  CommandLine(const CommandLine&) = default;
  CommandLine(CommandLine&&) noexcept = default;
  CommandLine& operator=(const CommandLine&) = default;
  CommandLine& operator=(CommandLine&&) noexcept = default;
  ~CommandLine();

  // The process-wide command line. Init parses it once per process and
  // returns true; a later Init changes nothing and returns false. Not
  // thread-safe: call Init from main() before threads start.
  static bool Init(int argc, const char* const* argv);
  // Forgets the process-wide command line so that Init works again (tests).
  static void Reset();
  // CHECKs that Init has run.
  static CommandLine* ForCurrentProcess();
  static bool InitializedForCurrentProcess();

  // Replaces everything with the parsed `argv`.
  void InitFromArgv(int argc, const char* const* argv);
  void InitFromArgv(const StringVector& argv);

  FilePath GetProgram() const { return FilePath(program_); }
  void SetProgram(const FilePath& program);

  bool HasSwitch(std::string_view name) const;
  // The value as given; empty if the switch is absent or has no value.
  std::string GetSwitchValue(std::string_view name) const;
  // As GetSwitchValue, but empty (with a warning) if the value is not ASCII:
  // for switches whose values are identifiers or numbers.
  std::string GetSwitchValueASCII(std::string_view name) const;
  FilePath GetSwitchValuePath(std::string_view name) const;
  const SwitchMap& GetSwitches() const { return switches_; }

  // Added after the existing switches, before the arguments. Replaces the
  // value of a switch that is already there.
  void AppendSwitch(std::string_view name);
  void AppendSwitchASCII(std::string_view name, std::string_view value);
  void AppendSwitchPath(std::string_view name, const FilePath& value);
  void AppendSwitchValue(std::string_view name, std::string_view value);
  // Removes every occurrence.
  void RemoveSwitch(std::string_view name);
  // Copies those of `switches` that `source` has, with their values.
  void CopySwitchesFrom(const CommandLine& source, const std::vector<std::string_view>& switches);

  // The non-switch arguments, in order.
  const StringVector& GetArgs() const { return args_; }
  // Always an argument, even when it starts with "--".
  void AppendArg(std::string_view arg);
  void AppendArgPath(const FilePath& path);
  // Adds the switches and arguments of `other` (and its program when
  // `include_program`).
  void AppendArguments(const CommandLine& other, bool include_program);

  const StringVector& argv() const { return argv_; }
  // argv() joined with spaces, each element quoted for a POSIX shell where
  // needed; for logs and display.
  std::string GetCommandLineString() const;
  // As GetCommandLineString, without the program.
  std::string GetArgumentsString() const;

 private:
  void AddSwitch(std::string_view name, std::string_view value, bool has_value);
  void Rebuild();

  std::string program_;
  // Each switch as it appeared ("--a=1"), repeated ones included; the last
  // occurrence is the one in switches_.
  StringVector switch_texts_;
  SwitchMap switches_;
  StringVector args_;
  StringVector argv_;
};

}  // namespace platform::base
