// Names of the extension system's test hooks.
#pragma once

#include <string_view>

namespace brivanel {

// reloadExtension(session, id): the session's loader loads the extension
// again from its folder, as an extension's own reload asks.
inline constexpr std::string_view kReloadExtensionHook = "reloadExtension";

// reportContentRestrictions(page id, bits): the page's main frame reports
// its content restrictions, as a document helper does.
inline constexpr std::string_view kReportContentRestrictionsHook = "reportContentRestrictions";

}  // namespace brivanel
