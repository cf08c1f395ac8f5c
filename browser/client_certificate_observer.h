// Hears a session's network context ask which client identity goes to a
// server that asks for one, and whether a page's sub-resource may go on
// with a certificate the checks refused, and hands both questions to the
// application with the page that asked. One per context pipe, owned by
// it: it goes when the context lets go. UI thread.
#pragma once

#include "platform/net/network_interfaces.h"

namespace brivanel {

class SessionClientCertificateObserver : public platform::net::ClientCertificateObserver {
 public:
  // An end for a context's parameters.
  static platform::net::PendingRemote<platform::net::ClientCertificateObserver> Create();

  SessionClientCertificateObserver() = default;
  ~SessionClientCertificateObserver() override = default;

  void OnClientCertificateRequested(uint64_t page_id, std::string host, uint16_t port,
                                    std::vector<std::string> certificates,
                                    SelectCallback callback) override;
  void OnCertificateError(uint64_t page_id, platform::base::Url url, int32_t error,
                          std::vector<std::string> der_chain, AllowCallback callback) override;
};

}  // namespace brivanel
