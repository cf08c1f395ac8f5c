/*
 * Keeps one process-wide pointer to the most recently constructed BrowserClient and builds the
 * main parts for the engine, whose feature-list initializer sets up the features first and the
 * forced field trials after them.
 */
#include "app/placeholder_clients.h"

#include <cstdio>

#include "app/startup_support.h"
#include "browser/browser_main_stages.h"
#include "common/node/names.h"

namespace brivanel {
namespace {

BrowserClient* g_browser_client = nullptr;

// Says plainly that the application does not run, and ends the loop.
class ApplicationsUnavailableParts : public platform::content::BrowserMainParts {
 public:
  void WillRunMainMessageLoop(platform::base::RepeatingClosure quit_closure) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(kApplicationsUnavailable.size()),
                 kApplicationsUnavailable.data());
    quit_closure.Run();
  }
};

}  // namespace

BrowserClient::BrowserClient() { g_browser_client = this; }

BrowserClient::~BrowserClient() {
  // When a newer client has already replaced this one, the newer pointer must survive this
  // destructor.
  if (g_browser_client == this) g_browser_client = nullptr;
}

BrowserClient* BrowserClient::Get() { return g_browser_client; }

std::unique_ptr<platform::content::BrowserMainParts> BrowserClient::CreateBrowserMainParts() {
  auto stages = std::make_unique<BrowserMainStages>();
  // Captures nothing, so the stages may keep it beyond this client's life.
  stages->set_feature_list_initializer([] {
    InitializeFeatureList();
    InitializeFieldTrials();
  });
  return stages;
}

}  // namespace brivanel
