// Fixed texts and limits of the content scripts' delivery.
#pragma once

#include <cstddef>
#include <string_view>

namespace brivanel {

// The manifest's and the records' run times, in their order (0, 1, 2).
inline constexpr std::string_view kRunAtDocumentStart = "document_start";
inline constexpr std::string_view kRunAtDocumentEnd = "document_end";
inline constexpr std::string_view kRunAtDocumentIdle = "document_idle";
// The world value that runs a script among the page's own.
inline constexpr std::string_view kMainWorldName = "MAIN";
inline constexpr std::string_view kIsolatedWorldName = "ISOLATED";

// The id prefix of a manifest's scripts (by index), never a registered
// script's.
inline constexpr std::string_view kManifestScriptIdPrefix = "manifest:";
// Where an extension's preferences keep its persisted registered scripts.
inline constexpr std::string_view kDynamicScriptsPrefKey = "dynamic_content_scripts";

// The largest script or style file handed to renderers.
inline constexpr size_t kMaxInjectionFileSize = 8 * 1024 * 1024;

// Logged when a content script's file cannot be read any more (it stays
// out); the path follows.
inline constexpr std::string_view kUnreadableScriptFileLog = "Content script file not loaded: ";

}  // namespace brivanel
