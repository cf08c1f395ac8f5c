// Trusting a server certificate whose chain ends in a root the system does
// not know: the certificate joins the current user's trusted roots (the
// network service's added roots) once the user agrees.
#pragma once

#include "common/bindings/pending_promise.h"
#include "platform/net/x509_certificate.h"

namespace brivanel {

class HostWindow;

// Resolves when the chain is trusted already or the certificate was added;
// rejects (kCertificateNotTrustedError) for any other fault, a failure, or
// the user's no. The window is not used.
void ShowCertificateTrustDialog(HostWindow* window,
                                const platform::net::X509CertificateRef& certificate,
                                PendingPromise promise);

}  // namespace brivanel
