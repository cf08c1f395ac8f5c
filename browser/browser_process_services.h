// The browser process's services object: the one place through which
// process-wide services are reached — the local-state preferences, the
// application and system locales — and the proxy switches applied to
// preference stores. The start-up stages create it first and destroy it
// last. UI thread.
#pragma once

#include <memory>
#include <string>

#include "platform/base/task_runner.h"
#include "platform/prefs/pref_service.h"
#include "platform/prefs/pref_store.h"

namespace platform::base {
class ThreadPool;
}

namespace brivanel {

class ProxyResolver;

class BrowserProcessServices {
 public:
  BrowserProcessServices();
  ~BrowserProcessServices();
  BrowserProcessServices(const BrowserProcessServices&) = delete;
  BrowserProcessServices& operator=(const BrowserProcessServices&) = delete;

  // The process's services; null outside their life.
  static BrowserProcessServices* Get();

  // Builds the local state: the proxy preference (from the switches, in the
  // command-line store) and the preference file in the user-data folder.
  // Without a user-data folder the process cannot go on.
  void InitLocalState();
  // Writes into `store` the proxy preference the command line asks for;
  // nothing without a proxy switch (or a store).
  static void ApplyProxySwitches(platform::prefs::PrefStore* store);

  void PreCreateThreads();
  void PreMainLoop();
  // Writes what the local state has pending.
  void PostMainLoop();

  // The sequence preference files are written on (the local state's and
  // the sessions'); what it was given is written before the services go.
  platform::base::SequencedTaskRunnerPtr file_task_runner();

  platform::prefs::PrefService* local_state() const { return local_state_.get(); }
  // Proxy lookups of the browser process itself (no session): through the
  // system network context, made on first use.
  std::shared_ptr<ProxyResolver> GetProxyResolver();
  platform::prefs::PrefStore* command_line_store() const { return command_line_store_.get(); }
  const std::string& application_locale() const { return application_locale_; }
  void SetApplicationLocale(const std::string& locale) { application_locale_ = locale; }
  const std::string& system_locale() const { return system_locale_; }
  void SetSystemLocale(const std::string& locale) { system_locale_ = locale; }

 private:
  // The sequence the preference file is written on.
  std::unique_ptr<platform::base::ThreadPool> file_pool_;
  platform::base::SequencedTaskRunnerPtr file_runner_;
  std::unique_ptr<platform::prefs::PrefService> local_state_;
  std::string application_locale_;
  std::string system_locale_;
  std::shared_ptr<platform::prefs::InMemoryPrefStore> command_line_store_;
  std::shared_ptr<ProxyResolver> proxy_resolver_;
};

}  // namespace brivanel
