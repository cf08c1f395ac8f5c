// The browser's crash-reporter script module: start configures the crash
// client (upload URL, consent, rate limit, compression, global annotations),
// records the application's extra parameters and starts the crash reporter
// for the browser process, once per process; the other functions manage the
// extra parameters and the upload consent and list the reports already
// uploaded. Nothing uploads on this platform (platform/README.md).
#pragma once

namespace brivanel {

// Adds the module to Node.js's linked modules (the browser process).
void RegisterCrashReporterModule();

}  // namespace brivanel
