// Fixed texts of a session's service-workers object: its type name,
// members, events, dictionary keys, console sources and error.
#pragma once

#include <array>
#include <string_view>

namespace brivanel {

inline constexpr std::string_view kServiceWorkersTypeName = "ServiceWorkerContext";
static_assert(kServiceWorkersTypeName.size() == 20);
inline constexpr std::string_view kListRunningWorkersMethod = "getAllRunning";
static_assert(kListRunningWorkersMethod.size() >= 11 && kListRunningWorkersMethod.size() <= 18);
inline constexpr std::string_view kFindRunningWorkerMethod = "getFromVersionID";
static_assert(kFindRunningWorkerMethod.size() >= 16 && kFindRunningWorkerMethod.size() <= 23);

inline constexpr std::string_view kWorkerConsoleEvent = "console-message";
static_assert(kWorkerConsoleEvent.size() == 15);
inline constexpr std::string_view kWorkerRegistrationEvent = "registration-completed";
static_assert(kWorkerRegistrationEvent.size() == 22);

// A running worker.
inline constexpr std::string_view kWorkerScriptUrlKey = "scriptUrl";
static_assert(kWorkerScriptUrlKey.size() == 9);
inline constexpr std::string_view kWorkerScopeKey = "scope";
static_assert(kWorkerScopeKey.size() == 5);
inline constexpr std::string_view kWorkerProcessIdKey = "renderProcessId";
static_assert(kWorkerProcessIdKey.size() == 15);
// A console message.
inline constexpr std::string_view kWorkerVersionIdKey = "versionId";
static_assert(kWorkerVersionIdKey.size() == 9);
inline constexpr std::string_view kWorkerSourceKey = "source";
static_assert(kWorkerSourceKey.size() == 6);
inline constexpr std::string_view kWorkerLevelKey = "level";
static_assert(kWorkerLevelKey.size() == 5);
inline constexpr std::string_view kWorkerMessageKey = "message";
static_assert(kWorkerMessageKey.size() == 7);
inline constexpr std::string_view kWorkerLineNumberKey = "lineNumber";
static_assert(kWorkerLineNumberKey.size() == 10);
inline constexpr std::string_view kWorkerSourceUrlKey = "sourceUrl";
static_assert(kWorkerSourceUrlKey.size() == 9);

// The console sources 0 to 12, in order; any other value is the fallback,
// which is also source 7's text.
inline constexpr std::array<std::string_view, 13> kWorkerConsoleSources = {
    "xml",      "javascript", "network",      "console-api",   "storage",
    "rendering", "security",  "other",        "deprecation",   "worker",
    "violation", "intervention", "recommendation"};
inline constexpr std::string_view kWorkerConsoleSourceFallback = kWorkerConsoleSources[7];
static_assert(kWorkerConsoleSourceFallback.size() == 5);

// The class is for instanceof only: sessions make its objects.
inline constexpr std::string_view kServiceWorkersConstructionError =
    "Service worker objects come from a session's serviceWorkers";

inline constexpr std::string_view kNoRunningWorkerError =
    "No service worker is running with that version id.";
static_assert(kNoRunningWorkerError.size() == 50);

}  // namespace brivanel
