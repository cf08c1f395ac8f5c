/*
 * Builds certificate chains with OpenSSL and adds roots the user approves to a shared list.
 * Certificates are kept as DER strings and parsed again with FromDer in each call that needs them,
 * and the caller frees the result. CertGetCertificateChain puts the system roots and those of
 * g_user_roots into a temporary store, and GatherFaults turns verification errors into status
 * bits. CertAddCertificateContextToStore adds to the same list as PEM, so a root accepted there
 * counts in chains built later. SetUserRootList has to run first, or adding fails.
 */
#include "platform/win/cert_store.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <atomic>

#include "platform/base/strings.h"
#include "platform/win/dialogs.h"
#include "platform/win/internal.h"

namespace platform::win {

// The handle carries no certificates: adding goes through g_user_roots, whichever handle is
// passed.
struct CertStore {
  DWORD provider;
};

namespace {

std::atomic<UserRootList*> g_user_roots{nullptr};

// Returns a certificate the caller must free, or null. d2i_X509 moves p past what it parsed, so p
// short of the end means trailing bytes, and those are refused as well.
X509* FromDer(const std::string& der) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (cert && p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    X509_free(cert);
    return nullptr;
  }
  return cert;
}

// The BIO reads the string in place, so `pem` must stay alive until the parse is done. The caller
// frees the certificate.
X509* FromPem(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  return cert;
}

// Empty when the BIO or the encoding fails. The memory belongs to the BIO, so it is copied into
// the string before BIO_free.
std::string ToPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  std::string pem;
  if (bio && PEM_write_bio_X509(bio, cert)) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    pem.assign(data, static_cast<size_t>(size));
  }
  BIO_free(bio);
  return pem;
}

// Several OpenSSL errors share one bit, and the bits combine: an expired self-signed leaf gives
// 0x1 | 0x20 = 0x21.
DWORD TrustBitFor(int error) {
  switch (error) {
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return CERT_TRUST_IS_NOT_TIME_VALID;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
      return CERT_TRUST_IS_NOT_SIGNATURE_VALID;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return CERT_TRUST_IS_UNTRUSTED_ROOT;
    default:
      return CERT_TRUST_IS_NOT_VALID_FOR_USAGE;
  }
}

// The ex_data slot through which GatherFaults finds the status word of its own verification; -1
// until the first chain is built.
int g_status_index = -1;

// Keeps going after each fault so that all of them are reported.
int GatherFaults(int ok, X509_STORE_CTX* context) {
  if (!ok) {
    auto* status = static_cast<DWORD*>(X509_STORE_CTX_get_ex_data(context, g_status_index));
    if (status) *status |= TrustBitFor(X509_STORE_CTX_get_error(context));
  }
  return 1;
}

}  // namespace

// Every certificate is parsed once here only to check it, then freed; the context keeps the bytes.
// The checks come before the moves, so one bad intermediate fails the whole call.
std::unique_ptr<CERT_CONTEXT> CertCreateCertificateContext(std::string der,
                                                           std::vector<std::string> intermediates) {
  for (const std::string* bytes : {&der}) {
    X509* cert = FromDer(*bytes);
    if (!cert) return nullptr;
    X509_free(cert);
  }
  for (const std::string& bytes : intermediates) {
    X509* cert = FromDer(bytes);
    if (!cert) return nullptr;
    X509_free(cert);
  }
  auto context = std::make_unique<CERT_CONTEXT>();
  context->der = std::move(der);
  context->intermediates = std::move(intermediates);
  return context;
}

// TRUE means that verification ran, not that the chain is good: the faults are in dwErrorStatus.
// The caller releases the chain with CertFreeCertificateChain.
BOOL CertGetCertificateChain(const CERT_CONTEXT* certificate, CERT_CHAIN_CONTEXT** chain) {
  internal::LogCall("CertGetCertificateChain", "");
  if (!certificate || !chain) return FALSE;
  *chain = nullptr;
  X509* leaf = FromDer(certificate->der);
  if (!leaf) return FALSE;
  if (g_status_index < 0) g_status_index = X509_STORE_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  X509_STORE* store = X509_STORE_new();
  X509_STORE_set_default_paths(store);
  if (UserRootList* list = g_user_roots.load()) {
    for (const std::string& pem : list->Roots()) {
      if (X509* root = FromPem(pem)) {
        // The store takes its own reference, so this one is freed at once. A PEM block that does
        // not parse is passed over.
        X509_STORE_add_cert(store, root);
        X509_free(root);
      }
    }
  }
  // A self-signed certificate's own signature is checked too.
  X509_STORE_set_flags(store, X509_V_FLAG_CHECK_SS_SIGNATURE);
  X509_STORE_set_verify_cb(store, &GatherFaults);
  STACK_OF(X509)* untrusted = sk_X509_new_null();
  for (const std::string& der : certificate->intermediates)
    if (X509* cert = FromDer(der)) sk_X509_push(untrusted, cert);
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  DWORD status = 0;
  BOOL built = FALSE;
  if (context && X509_STORE_CTX_init(context, store, leaf, untrusted)) {
    // The callback writes through this pointer to a local, which is why it is set before
    // X509_verify_cert runs.
    X509_STORE_CTX_set_ex_data(context, g_status_index, &status);
    // A negative answer is an internal failure; faults came through the
    // callback.
    if (X509_verify_cert(context) >= 0) built = TRUE;
  }
  // The context only borrows the store, the leaf and the untrusted stack, so it goes before them.
  X509_STORE_CTX_free(context);
  sk_X509_pop_free(untrusted, X509_free);
  X509_STORE_free(store);
  X509_free(leaf);
  if (!built) return FALSE;
  *chain = new CERT_CHAIN_CONTEXT{status};
  return TRUE;
}

void CertFreeCertificateChain(CERT_CHAIN_CONTEXT* chain) { delete chain; }

HCERTSTORE CertOpenStore(DWORD provider, DWORD flags, const char16_t* name) {
  internal::LogCall("CertOpenStore", "");
  if (provider != CERT_STORE_PROV_SYSTEM_W || flags != CERT_SYSTEM_STORE_CURRENT_USER || !name ||
      std::u16string_view(name) != kRootStoreName)
    return nullptr;
  return new CertStore{provider};
}

BOOL CertAddCertificateContextToStore(HCERTSTORE store, const CERT_CONTEXT* certificate,
                                      DWORD disposition) {
  internal::LogCall("CertAddCertificateContextToStore", "");
  if (!store || !certificate || disposition != CERT_STORE_ADD_REPLACE_EXISTING) return FALSE;
  // The list is used again after the prompt, so it has to outlive the open dialog.
  UserRootList* list = g_user_roots.load();
  X509* cert = FromDer(certificate->der);
  if (!list || !cert) {
    X509_free(cert);
    return FALSE;
  }
  char subject[256] = {0};
  X509_NAME_oneline(X509_get_subject_name(cert), subject, sizeof(subject));
  // Encoding the parsed certificate anew gives one certificate the same text each time, which the
  // duplicate check below relies on.
  const std::string pem = ToPem(cert);
  X509_free(cert);
  // The user is asked, on the calling thread, before the root store changes.
  TASKDIALOGCONFIG prompt;
  prompt.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  prompt.dwCommonButtons = TDCBF_YES_BUTTON | TDCBF_NO_BUTTON;
  prompt.pszMainIcon = TD_WARNING_ICON;
  prompt.pszWindowTitle = kTrustPromptTitle;
  prompt.pszMainInstruction = kTrustPromptQuestion;
  prompt.pszContent = base::UTF8ToUTF16(subject);
  int32_t pressed = 0;
  // Closing the prompt sets IDCANCEL, so it counts as a refusal just as No does.
  if (TaskDialogIndirect(&prompt, &pressed, nullptr, nullptr) != S_OK || pressed != IDYES) return FALSE;
  // Replacing an existing copy: the list holds it once.
  for (const std::string& root : list->Roots())
    if (root == pem) return TRUE;
  list->Add(pem);
  return TRUE;
}

BOOL CertCloseStore(HCERTSTORE store, DWORD flags) {
  delete store;
  return TRUE;
}

void SetUserRootList(UserRootList* list) { g_user_roots = list; }

}  // namespace platform::win
