// Hears a session's network context ask which client identity goes to a
// server that asks for one, and hands the question to the application.
// One per context pipe; deletes itself when the context lets go. UI thread.
#pragma once

#include "platform/ipc/interface_pipe.h"
#include "platform/net/network_interfaces.h"

namespace brivanel {

class SessionClientCertificateObserver : public platform::net::ClientCertificateObserver {
 public:
  // An end for a context's parameters.
  static platform::net::PendingRemote<platform::net::ClientCertificateObserver> Create();

  void OnClientCertificateRequested(std::string host, uint16_t port,
                                    std::vector<std::string> certificates,
                                    SelectCallback callback) override;

 private:
  SessionClientCertificateObserver() = default;
  ~SessionClientCertificateObserver() override = default;

  platform::ipc::Receiver<platform::net::ClientCertificateObserver> receiver_{this};
};

}  // namespace brivanel
