/*
 * Builds services on demand, one per context and factory name, and keeps each context's list in
 * creation order so that teardown can run backwards. MarkContextLive has to come before any build.
 * The bulk build goes through GetServiceForContext too, so a service that another's builder
 * already asked for is found, not built twice.
 */
#include "platform/content/keyed_service.h"

#include <algorithm>

namespace platform::content {

KeyedServiceRegistry* KeyedServiceRegistry::GetInstance() {
  // Never deleted, so no destructor runs for it at process exit.
  static auto* registry = new KeyedServiceRegistry();
  return registry;
}

KeyedServiceRegistry::KeyedServiceRegistry() = default;
KeyedServiceRegistry::~KeyedServiceRegistry() = default;

void KeyedServiceRegistry::RegisterFactory(std::string_view name, Builder builder,
                                           PrefsRegistrar prefs) {
  factories_.insert_or_assign(std::string(name), Factory{std::move(builder), std::move(prefs)});
}

void KeyedServiceRegistry::MarkContextLive(BrowserContext* context) { live_.insert(context); }

bool KeyedServiceRegistry::IsContextLive(BrowserContext* context) const {
  return live_.contains(context);
}

void KeyedServiceRegistry::RegisterProfilePrefs(prefs::PrefRegistry* registry) const {
  for (const auto& [name, factory] : factories_) {
    if (factory.prefs) factory.prefs.Run(registry);
  }
}

void KeyedServiceRegistry::CreateServicesForContext(BrowserContext* context) {
  // Names first: a builder may register another factory.
  std::vector<std::string> names;
  for (const auto& [name, factory] : factories_) names.push_back(name);
  // A name already built just returns its service; a null result is passed over and the loop goes
  // on.
  for (const std::string& name : names) GetServiceForContext(context, name, /*create=*/true);
}

KeyedService* KeyedServiceRegistry::GetServiceForContext(BrowserContext* context,
                                                         std::string_view name, bool create) {
  auto& services = services_[context];
  auto found = std::find_if(services.begin(), services.end(),
                            [&](const auto& entry) { return entry.first == name; });
  if (found != services.end()) return found->second.get();
  if (!create || !IsContextLive(context)) return nullptr;
  auto factory = factories_.find(name);
  if (factory == factories_.end() || !factory->second.builder) return nullptr;
  // Runs before this service is listed: if B's builder asks for A, the list becomes A, B, and B is
  // destroyed before the A it uses.
  std::unique_ptr<KeyedService> service = factory->second.builder.Run(context);
  if (!service) return nullptr;
  KeyedService* raw = service.get();
  // Looked up again: the builder may have asked for other services.
  services_[context].emplace_back(std::string(name), std::move(service));
  return raw;
}

void KeyedServiceRegistry::DestroyServicesForContext(BrowserContext* context) {
  // Liveness ends first, so a Shutdown that asks for a service with `create` gets null instead of
  // a new one.
  live_.erase(context);
  auto it = services_.find(context);
  if (it == services_.end()) return;
  // Taken out of the map before any Shutdown runs, so lookups made from there cannot touch the
  // list being walked.
  auto services = std::move(it->second);
  services_.erase(it);
  for (auto& [name, service] : services) service->Shutdown();
  while (!services.empty()) services.pop_back();
}

}  // namespace platform::content
