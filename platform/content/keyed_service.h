// Services keyed by browser context: factories registered once per process
// build one service of each kind per context, register the preferences
// their services read, and destroy the services with the context (all
// shut down first, then destroyed in the reverse order of their creation).
// UI thread.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/callback.h"

namespace platform::prefs {
class PrefRegistry;
}

namespace platform::content {

class BrowserContext;

class KeyedService {
 public:
  virtual ~KeyedService() = default;
  // Drop what refers to other services; they are still alive.
  virtual void Shutdown() {}
};

class KeyedServiceRegistry {
 public:
  using Builder = base::RepeatingCallback<std::unique_ptr<KeyedService>(BrowserContext*)>;
  using PrefsRegistrar = base::RepeatingCallback<void(prefs::PrefRegistry*)>;

  static KeyedServiceRegistry* GetInstance();

  KeyedServiceRegistry();
  ~KeyedServiceRegistry();
  KeyedServiceRegistry(const KeyedServiceRegistry&) = delete;
  KeyedServiceRegistry& operator=(const KeyedServiceRegistry&) = delete;

  // A second factory under one name replaces the first (for contexts
  // created afterwards).
  void RegisterFactory(std::string_view name, Builder builder, PrefsRegistrar prefs = {});

  void MarkContextLive(BrowserContext* context);
  bool IsContextLive(BrowserContext* context) const;
  // Every factory's preferences, in name order.
  void RegisterProfilePrefs(prefs::PrefRegistry* registry) const;
  // Builds the services not yet built for a live context, in name order.
  void CreateServicesForContext(BrowserContext* context);
  // The context's service of that name; built on request when `create` and
  // the context is live. Null otherwise.
  KeyedService* GetServiceForContext(BrowserContext* context, std::string_view name, bool create);
  // Shuts down and destroys the context's services; the context is no
  // longer live.
  void DestroyServicesForContext(BrowserContext* context);

 private:
  struct Factory {
    Builder builder;
    PrefsRegistrar prefs;
  };
  std::map<std::string, Factory, std::less<>> factories_;
  std::set<BrowserContext*> live_;
  // Per context, in creation order.
  std::map<BrowserContext*, std::vector<std::pair<std::string, std::unique_ptr<KeyedService>>>>
      services_;
};

}  // namespace platform::content
