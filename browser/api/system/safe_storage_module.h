// The safe-storage module: strings encrypted for the application's own
// storage under the per-user key of the OS-encryption stand-in, as
// Node.js buffers, and such buffers decrypted again.
#pragma once

namespace brivanel {

void RegisterSafeStorageModule();

}  // namespace brivanel
