// Names of the spell-check and service-worker test hooks (built with test
// hooks only): checking a text with a session's spell checker, choosing
// the system dictionary folders, and driving a session's service-worker
// context as the engine would.
#pragma once

#include <string_view>

namespace brivanel {

// spellCheckText(session, text) -> the misspelled words, in order.
inline constexpr std::string_view kSpellCheckTextHook = "spellCheckText";
// spellSetSystemFolders([folder...]): where installed dictionaries are
// looked for after the session's folder.
inline constexpr std::string_view kSpellSetSystemFoldersHook = "spellSetSystemFolders";
// contextMenuSpelling(page, word) -> [word, suggestions]: the spelling
// part of the page's context-menu details for a misspelled word the
// renderer reported.
inline constexpr std::string_view kContextMenuSpellingHook = "contextMenuSpelling";
// serviceWorkerStart(session, versionId, {scriptUrl, scope, renderProcessId}).
inline constexpr std::string_view kServiceWorkerStartHook = "serviceWorkerStart";
// serviceWorkerStop(session, versionId).
inline constexpr std::string_view kServiceWorkerStopHook = "serviceWorkerStop";
// serviceWorkerConsole(session, versionId, {source, level, message,
// lineNumber, sourceUrl}) -> whether the worker runs (and so reported it).
inline constexpr std::string_view kServiceWorkerConsoleHook = "serviceWorkerConsole";
// serviceWorkerRegistered(session, scope).
inline constexpr std::string_view kServiceWorkerRegisteredHook = "serviceWorkerRegistered";
// serviceWorkerEndContext(session): the partition's context goes.
inline constexpr std::string_view kServiceWorkerEndContextHook = "serviceWorkerEndContext";

}  // namespace brivanel
