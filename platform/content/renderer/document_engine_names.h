// Fixed texts of the document engine: what it logs for an uncaught error and
// the name its own script runs under.
#pragma once

#include <string_view>

namespace platform::content {

// Starts the console line of an exception nothing caught, before the
// exception's own text ("Uncaught Error: boom").
inline constexpr std::string_view kUncaughtPrefix = "Uncaught ";
static_assert(kUncaughtPrefix.size() == 9);
// The same for a promise rejected without a handler.
inline constexpr std::string_view kUncaughtInPromisePrefix = "Uncaught (in promise) ";
static_assert(kUncaughtInPromisePrefix.size() == 22);
// The resource name of the engine's bundled script in stack traces.
inline constexpr std::string_view kEngineScriptName = "brivanel:document-engine";
// The text of the TypeError a failed fetch() rejects with, before the
// network error's name.
inline constexpr std::string_view kFetchFailedPrefix = "Failed to fetch: ";
// What touching the window of a frame of another origin throws: an error
// of this name with this message.
inline constexpr std::string_view kSecurityErrorName = "SecurityError";
inline constexpr std::string_view kCrossOriginAccessError =
    "A frame may not reach into a frame of another origin.";

}  // namespace platform::content
