// The clipboard shared with other X11 programs: CLIPBOARD is the standard
// buffer and PRIMARY the selection. Our contents are served from our own
// connection, thread and window; others' are read on the calling thread
// through a second connection, bounded in time.
#pragma once

#include <memory>

#include "platform/ui/clipboard/clipboard.h"

namespace platform::ui {

// Null when no X display can be reached.
std::unique_ptr<Clipboard> MakeX11Clipboard();

}  // namespace platform::ui
