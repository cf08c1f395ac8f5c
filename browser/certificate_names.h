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

// The application's (and the page's) event of a refused certificate.
inline constexpr std::string_view kCertificateErrorEvent = "certificate-error";
static_assert(kCertificateErrorEvent.size() == 17);

// The application's event of a server asking for a client certificate,
// and the reply's error for a choice that is not a certificate object.
inline constexpr std::string_view kSelectClientCertificateEvent = "select-client-certificate";
static_assert(kSelectClientCertificateEvent.size() == 25);
inline constexpr std::string_view kClientCertificateChoiceError =
    "A certificate must be a dictionary.";
static_assert(kClientCertificateChoiceError.size() == 35);

}  // namespace brivanel
