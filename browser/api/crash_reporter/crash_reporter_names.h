// Fixed texts of the browser's crash-reporter script module: its name, its
// functions (the three extra-parameter functions are the names every
// crash-parameter surface uses) and the keys of an uploaded report's record.
#pragma once

#include <string_view>

#include "common/node/names.h"

namespace brivanel {

inline constexpr std::string_view kCrashReporterModule = "brivanel_crash_reporter";
// The public name of the module on require('brivanel').
inline constexpr std::string_view kCrashReporterPublicName = kCrashReporterProperty;
static_assert(kCrashReporterPublicName.size() == 13);

inline constexpr std::string_view kCrashReporterStartFunction = "start";
static_assert(kCrashReporterStartFunction.size() == 5);
inline constexpr std::string_view kCrashReporterAddParameterFunction = kAddCrashParameterMethod;
static_assert(kCrashReporterAddParameterFunction.size() == 17);
inline constexpr std::string_view kCrashReporterRemoveParameterFunction =
    kRemoveCrashParameterMethod;
static_assert(kCrashReporterRemoveParameterFunction.size() == 20);
inline constexpr std::string_view kCrashReporterGetParametersFunction = kGetCrashParametersMethod;
static_assert(kCrashReporterGetParametersFunction.size() == 13);
inline constexpr std::string_view kCrashReporterUploadedReportsFunction = "getUploadedReports";
static_assert(kCrashReporterUploadedReportsFunction.size() == 18);
inline constexpr std::string_view kCrashReporterSetConsentFunction = "setUploadToServer";
static_assert(kCrashReporterSetConsentFunction.size() == 17);
inline constexpr std::string_view kCrashReporterGetConsentFunction = "getUploadToServer";
static_assert(kCrashReporterGetConsentFunction.size() == 17);

// An uploaded report's record: when it was uploaded (a Date) and the id the
// upload was given.
inline constexpr std::string_view kCrashReportDateKey = "date";
static_assert(kCrashReportDateKey.size() == 4);
inline constexpr std::string_view kCrashReportIdKey = "id";
static_assert(kCrashReportIdKey.size() == 2);

}  // namespace brivanel
