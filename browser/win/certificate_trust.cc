#include "browser/win/certificate_trust.h"

#include "browser/win/dialog_names.h"
#include "platform/net/service/network_service.h"
#include "platform/win/cert_store.h"

namespace brivanel {
namespace {

namespace win = platform::win;
using platform::net::service::NetworkServiceHost;

// The user's root list is the network service's list of added roots: what
// the chain engine trusts is what the service's verifier trusts.
class ServiceRootList : public win::UserRootList {
 public:
  std::vector<std::string> Roots() const override {
    return NetworkServiceHost::Get()->trusted_roots();
  }
  void Add(const std::string& pem) override { NetworkServiceHost::Get()->AddTrustedRoot(pem); }
};

void UseServiceRootList() {
  static ServiceRootList* list = [] {
    auto* made = new ServiceRootList;
    win::SetUserRootList(made);
    return made;
  }();
  (void)list;
}

}  // namespace

void ShowCertificateTrustDialog(HostWindow* /*window*/,
                                const platform::net::X509CertificateRef& certificate,
                                PendingPromise promise) {
  UseServiceRootList();
  bool trusted = false;
  std::unique_ptr<win::CERT_CONTEXT> context =
      certificate ? win::CertCreateCertificateContext(certificate->der(), certificate->intermediates())
                  : nullptr;
  win::CERT_CHAIN_CONTEXT* chain = nullptr;
  if (context && win::CertGetCertificateChain(context.get(), &chain)) {
    if (chain->dwErrorStatus == win::CERT_TRUST_NO_ERROR) {
      trusted = true;
    } else if (chain->dwErrorStatus == win::CERT_TRUST_IS_UNTRUSTED_ROOT) {
      // Only a chain whose one fault is its root: a bad signature or any
      // other fault is never made trusted.
      win::HCERTSTORE store = win::CertOpenStore(win::CERT_STORE_PROV_SYSTEM_W,
                                                 win::CERT_SYSTEM_STORE_CURRENT_USER,
                                                 win::kRootStoreName);
      if (store) {
        trusted = win::CertAddCertificateContextToStore(store, context.get(),
                                                         win::CERT_STORE_ADD_REPLACE_EXISTING);
        win::CertCloseStore(store, win::CERT_CLOSE_STORE_FORCE_FLAG);
      }
    }
    win::CertFreeCertificateChain(chain);
  }
  if (trusted)
    promise.Resolve();
  else
    promise.RejectWithErrorMessage(kCertificateNotTrustedError);
}

}  // namespace brivanel
