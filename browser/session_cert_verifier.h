// A session's say on every server certificate its network context sees,
// after the service's own checks: the question goes to the application's
// verify procedure, and its answer back to the service.
//
// The service asks the client of its context's certificate-verifier pipe.
// One SessionCertVerifier serves one such pipe, owned by it, and goes when
// the context lets go of it (the procedure replaced or cleared, the context
// gone). Nothing is accepted by default: an answer that is neither 0 nor
// a known network error refuses with -2, and a question whose answer is
// dropped (the procedure threw, never answered, went away) refuses with
// the service's own error, or -2 when it found none. UI thread.
#pragma once

#include "common/bindings/cert_verify_request.h"
#include "platform/base/callback.h"
#include "platform/net/network_interfaces.h"

namespace brivanel {

// Runs the application's procedure; `done` takes its answer and may be
// dropped unrun (the question then fails).
using CertVerifyProc =
    platform::base::RepeatingCallback<void(const CertVerifyRequestInfo& request,
                                           platform::base::OnceCallback<void(int32_t)> done)>;

class SessionCertVerifier : public platform::net::CertVerifierClient {
 public:
  // A pipe end for a context's parameters or its set-verifier message,
  // served by a new verifier running `proc`.
  static platform::net::PendingRemote<platform::net::CertVerifierClient> Create(CertVerifyProc proc);

  // Open verifiers (tests: one is gone once its context dropped it).
  static int LiveCountForTesting();

  explicit SessionCertVerifier(CertVerifyProc proc);
  ~SessionCertVerifier() override;

  void Verify(platform::net::CertVerifyRequest request, VerifyCallback callback) override;

 private:
  CertVerifyProc proc_;
};

}  // namespace brivanel
