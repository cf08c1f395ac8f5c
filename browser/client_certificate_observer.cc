#include "browser/client_certificate_observer.h"

#include <memory>
#include <utility>

#include "browser/api/app/app.h"
#include "platform/content/content_client.h"
#include "platform/content/web_contents.h"
#include "platform/ipc/self_owned_receiver.h"

namespace brivanel {

namespace base = platform::base;
namespace net = platform::net;

net::PendingRemote<net::ClientCertificateObserver> SessionClientCertificateObserver::Create() {
  return platform::ipc::MakeSelfOwnedRemote<net::ClientCertificateObserver>(
      std::make_unique<SessionClientCertificateObserver>());
}

void SessionClientCertificateObserver::OnClientCertificateRequested(
    uint64_t page_id, std::string host, uint16_t port, std::vector<std::string> certificates,
    SelectCallback callback) {
  App* app = App::Get();
  // Nobody to ask: the first identity, as with no listener.
  if (!app) return std::move(callback).Run(certificates.empty() ? -1 : 0);
  // A page gone meanwhile is no page: the handshake is still the session's.
  app->OnSelectClientCertificate(platform::content::WebContents::FromPageId(page_id), host, port,
                                 certificates, std::move(callback));
}

void SessionClientCertificateObserver::OnCertificateError(uint64_t page_id, base::Url url,
                                                          int32_t error,
                                                          std::vector<std::string> der_chain,
                                                          AllowCallback callback) {
  // The page that asked must still be there to be asked for; a sub-resource
  // is never the main frame's own load.
  platform::content::WebContents* page = platform::content::WebContents::FromPageId(page_id);
  platform::content::ContentBrowserClient* client = platform::content::GetContentBrowserClient();
  if (!page || !client) return std::move(callback).Run(false);
  client->AllowCertificateError(page, error, der_chain, url, /*is_main_frame=*/false,
                                std::move(callback));
}

}  // namespace brivanel
