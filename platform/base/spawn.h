// Starting a helper program by argument vector, never through a shell: the
// one fork-and-exec of the stand-ins that run desktop tools (the URL
// handler, dialog programs, the sleep inhibitor).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform::base {

struct SpawnOptions {
  // The child's working directory; empty: ours. One it cannot enter makes
  // it exit with 126 before running anything.
  std::string working_directory;
  // Descriptors the child gets as standard input and output; -1: /dev/null.
  // Standard error is always /dev/null.
  int stdin_fd = -1;
  int stdout_fd = -1;
  // A signal the child gets when the thread that started it ends; 0: none.
  int parent_death_signal = 0;
  // The child leads a process group of its own (so the group can be killed
  // with whatever it starts).
  bool own_process_group = false;
};

// Runs `argv` (argv[0] a full path) with the signal mask cleared and
// SIGPIPE at its default; the child's pid, or -1 when it could not start.
// Every other descriptor of ours is close-on-exec, so the child holds only
// what `options` names.
pid_t SpawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options);

}  // namespace platform::base
