/*
 * Puts the content client's wrapper in front of a browser-side loader factory, and has a session's
 * default partition route direct loads through the browser.
 */
#include "browser/net/browser_loader_factory.h"

#include "browser/session_context.h"
#include "platform/content/browser_context.h"
#include "platform/content/content_client.h"

namespace brivanel {

platform::net::PendingRemote<platform::net::URLLoaderFactory> WrapAsBrowserFactory(
    SessionContext* context, platform::net::PendingRemote<platform::net::URLLoaderFactory> factory) {
  platform::content::ContentBrowserClient* client = platform::content::GetContentBrowserClient();
  // With no client, no context or an invalid pipe the argument comes back as it was, so a caller
  // can still receive an invalid factory.
  if (!client || !context || !factory.is_valid()) return factory;
  return client->WrapURLLoaderFactory(
      context, platform::content::ContentBrowserClient::LoaderFactoryKind::kBrowser, -1, -2,
      std::nullopt, std::move(factory));
}

void RouteDirectLoadsThroughBrowser(SessionContext* context) {
  // Pages load through the default partition only.
  if (platform::content::StoragePartition* partition =
          context ? context->GetDefaultStoragePartition() : nullptr)
    partition->RouteDirectLoadsThroughBrowser();
}

}  // namespace brivanel
