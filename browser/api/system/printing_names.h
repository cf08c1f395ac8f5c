// Fixed texts of the printing module: its name, its public name on
// require('brivanel'), its function, the printer record's keys and the
// log line of a failed enumeration.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kPrintingModule = "brivanel_printing";
inline constexpr std::string_view kPrintingPublicName = "printing";

inline constexpr std::string_view kGetPrinterListFunction = "getPrinterListAsync";
static_assert(kGetPrinterListFunction.size() == 19);

// The record's keys, in the order they are set.
inline constexpr std::string_view kPrinterNameKey = "name";
static_assert(kPrinterNameKey.size() == 4);
inline constexpr std::string_view kPrinterDisplayNameKey = "displayName";
static_assert(kPrinterDisplayNameKey.size() == 11);
inline constexpr std::string_view kPrinterDescriptionKey = "description";
static_assert(kPrinterDescriptionKey.size() == 11);
inline constexpr std::string_view kPrinterStatusKey = "status";
static_assert(kPrinterStatusKey.size() == 6);
inline constexpr std::string_view kPrinterIsDefaultKey = "isDefault";
static_assert(kPrinterIsDefaultKey.size() == 9);
inline constexpr std::string_view kPrinterOptionsKey = "options";
static_assert(kPrinterOptionsKey.size() == 7);

inline constexpr std::string_view kPrinterListFailedLog = "Failed to enumerate printers";
static_assert(kPrinterListFailedLog.size() == 28);

}  // namespace brivanel
