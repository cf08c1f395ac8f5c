// Fixed texts of the tracing module: its names, its functions, the keys it
// reads and writes and its rejections.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kTracingModule = "brivanel_tracing";
inline constexpr std::string_view kTracingPublicName = "tracing";

inline constexpr std::string_view kGetCategoriesFunction = "getCategories";
// A view over a literal counts no terminator, so "getCategories" measures 13. An edit that changes
// the length stops the build until the number here is changed too; one that keeps the length
// passes unseen.
static_assert(kGetCategoriesFunction.size() == 13);
inline constexpr std::string_view kStartRecordingFunction = "startRecording";
static_assert(kStartRecordingFunction.size() == 14);
inline constexpr std::string_view kStopRecordingFunction = "stopRecording";
static_assert(kStopRecordingFunction.size() == 13);
inline constexpr std::string_view kGetTraceBufferUsageFunction = "getTraceBufferUsage";
static_assert(kGetTraceBufferUsageFunction.size() == 19);

// The string form of a configuration.
inline constexpr std::string_view kCategoryFilterKey = "categoryFilter";
static_assert(kCategoryFilterKey.size() == 14);
inline constexpr std::string_view kTraceOptionsKey = "traceOptions";
static_assert(kTraceOptionsKey.size() == 12);

// The buffer-usage result.
inline constexpr std::string_view kBufferPercentageKey = "percentage";
static_assert(kBufferPercentageKey.size() == 10);
// Script sees the text "value", not the constant's name, so the constant can be renamed freely
// while a new text changes the key itself.
inline constexpr std::string_view kBufferEventCountKey = "value";
static_assert(kBufferEventCountKey.size() == 5);

inline constexpr std::string_view kTraceNotRecordingError =
    "Tracing cannot stop: no recording is running.";
// The size covers the colon and the closing full stop as well, 45 characters in all.
static_assert(kTraceNotRecordingError.size() == 45);
inline constexpr std::string_view kTraceNoFileError = "Tracing cannot stop: no file to write it into.";
static_assert(kTraceNoFileError.size() == 46);
inline constexpr std::string_view kTraceStopFailedError = "Failed to stop tracing";
static_assert(kTraceStopFailedError.size() == 22);
// The size check alone would accept another text of 22 characters; this one also pins the last
// word together with the space before it.
static_assert(kTraceStopFailedError.ends_with(" tracing"));

}  // namespace brivanel
