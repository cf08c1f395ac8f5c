// The one registry of kind `Registry` a session keeps, made on first
// request as a keyed service of its context. Shared by the HID, serial and
// USB registries, whose factory is registered the first time any is asked.
#pragma once

#include <memory>
#include <string_view>

#include "browser/session_context.h"
#include "platform/base/callback.h"
#include "platform/content/browser_context.h"
#include "platform/content/keyed_service.h"

namespace brivanel {

template <typename Registry>
Registry* SessionRegistryFor(platform::content::BrowserContext* context, std::string_view name) {
  if (!context || context->is_being_destroyed()) return nullptr;
  auto* services = platform::content::KeyedServiceRegistry::GetInstance();
  static const bool registered = [&] {
    services->RegisterFactory(
        name, platform::base::BindRepeating([](platform::content::BrowserContext* context)
                                                -> std::unique_ptr<platform::content::KeyedService> {
          // Every browser context of this runtime is a session context.
          return std::make_unique<Registry>(static_cast<SessionContext*>(context));
        }));
    return true;
  }();
  (void)registered;
  return static_cast<Registry*>(services->GetServiceForContext(context, name, /*create=*/true));
}

}  // namespace brivanel
