// Which service workers the renderer's extension layer gives the extension
// API: only an extension's own background worker, registered for the
// extension's base URL.
#include "renderer/extensions/renderer_extensions_client.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/content/names.h"

namespace brivanel {
namespace {

TEST(RendererExtensionsClientTest, OnlyAnExtensionsOwnWorkerAtItsBaseUrlGetsTheApi) {
  RendererExtensionsClient client;
  client.AddAPIProvider(std::make_unique<RendererExtensionApiProvider>());
  client.OnRenderThreadStarted();
  ASSERT_NE(client.dispatcher(), nullptr);
  EXPECT_EQ(client.dispatcher()->providers().size(), 1u);
  const std::string scheme(platform::content::kExtensionScheme);
  const std::string worker_base = scheme + "://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/";
  const std::string page_base = scheme + "://bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb/";
  client.dispatcher()->SetExtensionList(
      R"({"extensions":[{"id":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","url":")" + worker_base +
      R"(","serviceWorker":")" + worker_base + R"(bg/worker.js","manifest":{}},)" +
      R"({"id":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","url":")" + page_base + R"(","manifest":{}}],"functions":[]})");
  struct Case {
    const char* what;
    std::string scope;
    std::string script;
    bool allowed;
  } cases[] = {
      {"its own worker at its base URL", worker_base, worker_base + "bg/worker.js", true},
      {"another scope", worker_base + "bg/", worker_base + "bg/worker.js", false},
      {"another script of the extension", worker_base, worker_base + "other.js", false},
      {"a web page's worker", "https://example.com/", "https://example.com/worker.js", false},
      {"an unknown extension", scheme + "://cccccccccccccccccccccccccccccccc/",
       scheme + "://cccccccccccccccccccccccccccccccc/worker.js", false},
      {"an extension with a background page", page_base, page_base + "worker.js", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(client.AllowsServiceWorkerApi(c.scope, c.script), c.allowed) << c.what;
  EXPECT_EQ(RendererExtensionsClient::GetLowestIsolatedWorldId(), 1048576);
}

}  // namespace
}  // namespace brivanel
