// A child's end of its channel to the process that started it.
#pragma once

namespace platform::base {
class CommandLine;
}

namespace platform::content {

// The descriptor kChannelSwitch names, once checked to be an open socket
// or pipe, and made close-on-exec; -1 when the switch is absent or names
// no such descriptor.
int TakeChildChannel(const base::CommandLine& command_line);

// Blocks until the channel reaches end of file (or fails), then closes it.
// Whatever arrives is read and dropped: no messages are defined yet.
void WaitForChannelClose(int channel);

// Runs the current thread's loop until the channel reaches end of file,
// then closes it.
void RunLoopUntilChannelCloses(int channel);

}  // namespace platform::content
