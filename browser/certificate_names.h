// Fixed texts of certificates in the browser: the session's verify
// procedure, the application's certificate events and their errors.
#pragma once

#include <string_view>

namespace brivanel {

// The session member that installs the application's verify procedure.
inline constexpr std::string_view kSetCertificateVerifyProcMethod = "setCertificateVerifyProc";
static_assert(kSetCertificateVerifyProcMethod.size() >= 24 &&
              kSetCertificateVerifyProcMethod.size() <= 31);
// A session handler that is neither a function nor null.
inline constexpr std::string_view kSessionHandlerKindError = "Must be a function or null";
static_assert(kSessionHandlerKindError.size() == 26);

}  // namespace brivanel
