// The file-fetch test hook (built with test hooks only): an end-to-end test
// requests a file: URL through the archive file loader, as a page would,
// and gets the status, headers, body and completion code.
#pragma once

namespace brivanel {

// Adds the hook to the test-hook module; nothing without test hooks.
void InstallFileFetchTestHooks();

}  // namespace brivanel
