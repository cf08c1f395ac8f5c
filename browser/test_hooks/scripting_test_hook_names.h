// Names of the script-execution functions' test hooks.
#pragma once

#include <string_view>

namespace brivanel {

// callExtensionFunction(session, extensionId, name, args): runs one of the
// script-execution functions for the session's enabled extension, as if
// its background had called it; resolves {kind, results, error}, kind one
// of the four below. Rejects for an unknown extension or function.
inline constexpr std::string_view kCallExtensionFunctionHook = "callExtensionFunction";
inline constexpr std::string_view kFunctionAnswerKindKey = "kind";
inline constexpr std::string_view kFunctionAnswerResultsKey = "results";
inline constexpr std::string_view kFunctionAnswerErrorKey = "error";
inline constexpr std::string_view kFunctionAnswerNoResult = "none";
inline constexpr std::string_view kFunctionAnswerResults = "results";
inline constexpr std::string_view kFunctionAnswerError = "error";
inline constexpr std::string_view kFunctionAnswerBadArguments = "badArguments";
inline constexpr std::string_view kNoSuchExtensionHookError = "No such enabled extension";
inline constexpr std::string_view kNoSuchFunctionHookError = "No such function";

}  // namespace brivanel
