#include "browser/client_certificate_observer.h"

#include <set>
#include <utility>

#include "browser/api/app/app.h"

namespace brivanel {

namespace base = platform::base;
namespace net = platform::net;

namespace {

// The observers whose pipes are open. Each goes when its pipe closes; those
// still open when the process ends are held here, not lost.
std::set<SessionClientCertificateObserver*>& LiveObservers() {
  static auto* live = new std::set<SessionClientCertificateObserver*>();
  return *live;
}

}  // namespace

net::PendingRemote<net::ClientCertificateObserver> SessionClientCertificateObserver::Create() {
  auto [remote, receiver] = platform::ipc::CreateInterfacePipe<net::ClientCertificateObserver>();
  if (!remote) return {};
  auto* observer = new SessionClientCertificateObserver();
  if (!observer->receiver_.Bind(std::move(receiver))) {
    delete observer;
    return {};
  }
  observer->receiver_.set_disconnect_handler(base::BindOnce(
      [](SessionClientCertificateObserver* self) {
        if (LiveObservers().erase(self)) delete self;
      },
      base::Unretained(observer)));
  LiveObservers().insert(observer);
  return std::move(remote);
}

void SessionClientCertificateObserver::OnClientCertificateRequested(
    std::string host, uint16_t port, std::vector<std::string> certificates,
    SelectCallback callback) {
  App* app = App::Get();
  // Nobody to ask: the first identity, as with no listener.
  if (!app) return std::move(callback).Run(certificates.empty() ? -1 : 0);
  app->OnSelectClientCertificate(host, port, certificates, std::move(callback));
}

}  // namespace brivanel
