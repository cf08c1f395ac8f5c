// The system's certificate chain engine and certificate stores as the
// runtime calls them (CertGetCertificateChain, CertOpenStore,
// CertAddCertificateContextToStore), on OpenSSL 3.
//
// A chain is built with X509_verify_cert against the system's roots plus
// the current user's root store; every fault found is gathered as
// CERT_TRUST_* bits (not only the first). The current user's root store
// (system-store provider 10, location 0x10000) is the user root list: one
// list for the run, which the runtime keeps where its network service's
// verifier reads its roots (SetUserRootList). Adding a certificate to it
// asks the user first, as Windows does: a task dialog (dialogs.h) with Yes
// and No; anything but Yes adds nothing and fails with ERROR_CANCELLED.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace platform::win {

constexpr DWORD CERT_TRUST_NO_ERROR = 0;
constexpr DWORD CERT_TRUST_IS_NOT_TIME_VALID = 0x1;
constexpr DWORD CERT_TRUST_IS_NOT_SIGNATURE_VALID = 0x8;
constexpr DWORD CERT_TRUST_IS_UNTRUSTED_ROOT = 0x20;
// Any other fault OpenSSL reports (an unusable key, a bad extension).
constexpr DWORD CERT_TRUST_IS_NOT_VALID_FOR_USAGE = 0x10;
constexpr DWORD CERT_STORE_PROV_SYSTEM_W = 10;
constexpr DWORD CERT_SYSTEM_STORE_CURRENT_USER = 0x10000;
constexpr DWORD CERT_STORE_ADD_REPLACE_EXISTING = 3;
constexpr DWORD CERT_CLOSE_STORE_FORCE_FLAG = 1;
constexpr DWORD ERROR_CANCELLED_CODE = 1223;
// The name of the trusted-root system store.
inline constexpr char16_t kRootStoreName[] = u"Root";

// A certificate with the intermediates it came with (DER).
struct CERT_CONTEXT {
  std::string der;
  std::vector<std::string> intermediates;
};
struct CERT_CHAIN_CONTEXT {
  DWORD dwErrorStatus = 0;
};
struct CertStore;
using HCERTSTORE = CertStore*;

// Null for bytes that are not one DER certificate (or a bad intermediate).
std::unique_ptr<CERT_CONTEXT> CertCreateCertificateContext(std::string der,
                                                           std::vector<std::string> intermediates);
// FALSE (and no chain) when the certificate cannot be read.
BOOL CertGetCertificateChain(const CERT_CONTEXT* certificate, CERT_CHAIN_CONTEXT** chain);
void CertFreeCertificateChain(CERT_CHAIN_CONTEXT* chain);
// Only the current user's root store opens.
HCERTSTORE CertOpenStore(DWORD provider, DWORD flags, const char16_t* name);
BOOL CertAddCertificateContextToStore(HCERTSTORE store, const CERT_CONTEXT* certificate,
                                      DWORD disposition);
BOOL CertCloseStore(HCERTSTORE store, DWORD flags);

// Where the user root list lives (PEM blocks, in the order added). Without
// one the list is empty and adding fails.
class UserRootList {
 public:
  virtual ~UserRootList() = default;
  virtual std::vector<std::string> Roots() const = 0;
  virtual void Add(const std::string& pem) = 0;
};
// Not owned; null: none.
void SetUserRootList(UserRootList* list);

// The trust prompt's texts.
inline constexpr char16_t kTrustPromptTitle[] = u"Security Warning";
inline constexpr char16_t kTrustPromptQuestion[] = u"Do you want to install this certificate?";

}  // namespace platform::win
