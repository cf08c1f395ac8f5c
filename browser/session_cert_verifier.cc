#include "browser/session_cert_verifier.h"

#include <memory>
#include <utility>

#include "platform/ipc/self_owned_receiver.h"
#include "platform/net/net_errors.h"

namespace brivanel {

namespace base = platform::base;
namespace net = platform::net;

namespace {

int g_live_verifiers = 0;

// Only 0 and the service's own error codes mean something to it.
int32_t SettleAnswer(int32_t answer) {
  if (answer == net::OK || (answer < 0 && net::IsKnownError(answer))) return answer;
  return net::ERR_FAILED;
}

}  // namespace

net::PendingRemote<net::CertVerifierClient> SessionCertVerifier::Create(CertVerifyProc proc) {
  return platform::ipc::MakeSelfOwnedRemote<net::CertVerifierClient>(
      std::make_unique<SessionCertVerifier>(std::move(proc)));
}

int SessionCertVerifier::LiveCountForTesting() { return g_live_verifiers; }

SessionCertVerifier::SessionCertVerifier(CertVerifyProc proc) : proc_(std::move(proc)) {
  ++g_live_verifiers;
}

SessionCertVerifier::~SessionCertVerifier() { --g_live_verifiers; }

void SessionCertVerifier::Verify(net::CertVerifyRequest request, VerifyCallback callback) {
  CertVerifyRequestInfo info;
  info.hostname = std::move(request.hostname);
  info.default_error = request.default_result;
  info.default_result = net::ErrorToString(request.default_result);
  info.certificate = net::X509Certificate::CreateFromDerChain(request.der_chain);
  info.validated_certificate = net::X509Certificate::CreateFromDerChain(request.validated_chain);
  info.is_issued_by_known_root = request.is_issued_by_known_root;
  // Nothing to show the application: the question is dropped, so it fails.
  if (!info.certificate || !proc_) return;
  // The reply does not refer to the verifier: a late answer may outlive it.
  proc_.Run(info, base::BindOnce(
                      [](VerifyCallback callback, int32_t answer) {
                        std::move(callback).Run(SettleAnswer(answer));
                      },
                      std::move(callback)));
}

}  // namespace brivanel
