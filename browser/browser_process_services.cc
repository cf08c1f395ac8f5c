/*
 * Builds and tears down the services the whole browser process shares, and turns the proxy
 * switches into a preference. InitLocalState feeds the switches and the preference file into one
 * preference service, then starts the system network context on top of it. The constructor makes
 * the object reachable through Get, so it must run first. The file runner and the proxy resolver
 * are made when first asked for, and the destructor takes everything down in dependency order.
 */
#include "browser/browser_process_services.h"

#include "browser/net/network_context_manager.h"
#include "browser/net/service_network_backend.h"
#include "browser/net/network_context_names.h"
#include "browser/net/proxy_resolver.h"
#include "common/app_paths.h"
#include "common/node/names.h"
#include "platform/base/command_line.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/base/state_file.h"
#include "platform/base/thread_pool.h"
#include "platform/prefs/json_pref_store.h"
#include "platform/prefs/proxy_config_dictionary.h"

namespace brivanel {
namespace {

BrowserProcessServices* g_services = nullptr;

}  // namespace

BrowserProcessServices::BrowserProcessServices() { g_services = this; }

// The resolver asks the network context manager for its context, and the manager was created with
// a raw pointer to the local state, so they go in that order, ahead of the preferences. Get still
// answers while these two are torn down.
BrowserProcessServices::~BrowserProcessServices() {
  proxy_resolver_.reset();
  NetworkContextManager::Destroy();
  g_services = nullptr;
  command_line_store_.reset();
  // The preference service goes first, then the pool runs the writes it
  // still had posted before it stops.
  local_state_.reset();
  file_runner_.reset();
  file_pool_.reset();
}

BrowserProcessServices* BrowserProcessServices::Get() { return g_services; }

// Preferences are registered first because the registry is moved into the service. The proxy
// default is the system's configuration, which stands when no switch or stored value replaces it.
void BrowserProcessServices::InitLocalState() {
  auto registry = std::make_unique<platform::prefs::PrefRegistry>();
  registry->RegisterPref(kProxyPreference,
                         platform::base::Value(platform::prefs::CreateSystemProxyConfig()));
  registry->RegisterPref(kNetworkServiceSandboxPreference, platform::base::Value(false));

  command_line_store_ = std::make_shared<platform::prefs::InMemoryPrefStore>();
  ApplyProxySwitches(command_line_store_.get());

  platform::base::FilePath user_data;
  CHECK(platform::base::PathService::Get(DIR_SESSION_DATA, &user_data))
      << "the browser process has no user-data folder";
  // The application may have set it to a path that is no folder.
  platform::base::ExitIfUserDataFolderIsBlocked(user_data);
  platform::base::FilePath file = user_data.Append(kLocalStateFileName);

  // Asking for the file runner here creates the pool if nobody has yet. The file is read before
  // the store is moved into the service, after which user_store is empty.
  auto user_store = std::make_shared<platform::prefs::JsonPrefStore>(file, file_task_runner());
  user_store->ReadPrefs();
  local_state_ = std::make_unique<platform::prefs::PrefService>(std::move(registry),
                                                                std::move(user_store),
                                                                command_line_store_);
  // A new file is written now, so that the local state's place is known.
  local_state_->CommitPendingWrite();
  // Sessions and the system context reach the network service.
  SessionNetworkBackend::SetFactory(platform::base::BindRepeating(&ServiceNetworkBackend::Create));
  // The system network context exists before anyone can ask for it.
  NetworkContextManager::Create(local_state_.get());
}

std::shared_ptr<ProxyResolver> BrowserProcessServices::GetProxyResolver() {
  if (!proxy_resolver_) {
    // Callers share ownership and may keep the resolver longer than this object, so the manager is
    // looked up at each call instead of being held. Without a manager the lookup yields null.
    proxy_resolver_ = std::make_shared<ProxyResolver>(platform::base::BindRepeating(
        []() -> SessionNetworkBackend* {
          NetworkContextManager* manager = NetworkContextManager::Get();
          return manager ? manager->GetContext() : nullptr;
        }));
  }
  return proxy_resolver_;
}

// One thread and one runner, made once, so the writes of all callers run one after another in the
// order posted.
platform::base::SequencedTaskRunnerPtr BrowserProcessServices::file_task_runner() {
  if (!file_pool_) file_pool_ = std::make_unique<platform::base::ThreadPool>(1, "Preferences");
  if (!file_runner_) file_runner_ = file_pool_->CreateSequencedTaskRunner();
  return file_runner_;
}

void BrowserProcessServices::ApplyProxySwitches(platform::prefs::PrefStore* store) {
  if (!store) return;
  const platform::base::CommandLine& command_line = *platform::base::CommandLine::ForCurrentProcess();
  platform::base::Value::Dict config;
  // The first switch found decides and the rest are ignored: with both kNoProxyServerSwitch and
  // kProxyServerSwitch given, the configuration is direct and the server value is never read.
  if (command_line.HasSwitch(kNoProxyServerSwitch)) {
    config = platform::prefs::CreateDirectProxyConfig();
  } else if (command_line.HasSwitch(kProxyPacUrlSwitch)) {
    config = platform::prefs::CreatePacScriptProxyConfig(
        command_line.GetSwitchValue(kProxyPacUrlSwitch), /*mandatory=*/false);
  } else if (command_line.HasSwitch(kProxyAutoDetectSwitch)) {
    config = platform::prefs::CreateAutoDetectProxyConfig();
  } else if (command_line.HasSwitch(kProxyServerSwitch)) {
    config = platform::prefs::CreateFixedServersProxyConfig(
        command_line.GetSwitchValue(kProxyServerSwitch),
        command_line.GetSwitchValue(kProxyBypassListSwitch));
  } else {
    // A bypass list without a proxy server also ends here, and the store stays untouched.
    return;
  }
  store->SetValue(kProxyPreference, platform::base::Value(std::move(config)),
                  platform::prefs::kDefaultPrefWriteFlags);
}

void BrowserProcessServices::PreCreateThreads() {}

void BrowserProcessServices::PreMainLoop() {}

void BrowserProcessServices::PostMainLoop() {
  // The local state is null if the loop ends without InitLocalState having run.
  if (local_state_) local_state_->CommitPendingWrite();
}

}  // namespace brivanel
