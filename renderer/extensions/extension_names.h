// Fixed texts of the renderer's extension layer (also read by
// lib/renderer/extension_api.js through `names`).
#pragma once

#include <string_view>

namespace brivanel {

// The one global the extension API lives under, in extension contexts only.
inline constexpr std::string_view kExtensionApiGlobal = "extensionApi";
static_assert(kExtensionApiGlobal.size() == 12);
// The built-in script that builds it, and its one parameter.
inline constexpr std::string_view kExtensionApiScriptId = "renderer/extension_api";
inline constexpr std::string_view kExtensionNativesParameter = "extensionNatives";

// The error a call ends with when the browser dropped it unanswered.
inline constexpr std::string_view kExtensionCallDroppedError =
    "The browser dropped the call without an answer";
inline constexpr std::string_view kExtensionArgumentsNotJsonError =
    "Extension call arguments and messages must be JSON values";
inline constexpr std::string_view kExtensionListenerTypeError = "A listener must be a function";
inline constexpr std::string_view kExtensionPortClosedError = "The port is disconnected";
inline constexpr std::string_view kExtensionTabIdTypeError = "The tab id must be a number";

// The native handler module of the runtime's API provider; 20 characters
// ending "page".
inline constexpr std::string_view kExtensionNativeModuleName = "brivanel_ext_webpage";
static_assert(kExtensionNativeModuleName.size() == 20);
static_assert(kExtensionNativeModuleName.ends_with("page"));
// The APIs the provider's messaging hooks serve.
inline constexpr std::string_view kExtensionHookedApi = "extension";
inline constexpr std::string_view kTabsHookedApi = "tabs";

}  // namespace brivanel
