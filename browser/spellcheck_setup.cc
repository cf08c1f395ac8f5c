/*
 * Registers with the keyed-service registry a factory that builds a spell checker from a session
 * context's own preferences, path and in-memory flag, together with the callback that registers
 * the service's preferences.
 */
#include "browser/spellcheck_setup.h"

#include <memory>

#include "browser/browser_process_services.h"
#include "browser/session_context.h"
#include "platform/content/keyed_service.h"
#include "platform/spellcheck/spellcheck_names.h"
#include "platform/spellcheck/spellcheck_service.h"

namespace brivanel {

void EnsureSpellcheckServiceRegistered() {
  // The initialiser of a function-local static runs once, even when first calls race, so repeated
  // calls never register a second factory. The value itself is unused.
  static const bool registered = [] {
    platform::content::KeyedServiceRegistry::GetInstance()->RegisterFactory(
        platform::spellcheck::kSpellcheckServiceName,
        platform::base::BindRepeating([](platform::content::BrowserContext* browser_context)
                                          -> std::unique_ptr<platform::content::KeyedService> {
          // Every browser context of this runtime is a session context.
          auto* context = static_cast<SessionContext*>(browser_context);
          platform::spellcheck::SpellcheckService::Params params;
          params.context = context;
          params.prefs = context->prefs();
          params.folder = context->GetPath();
          params.in_memory = context->IsInMemory();
          // Without a process services object the runner keeps its default value and the service
          // is still made.
          if (BrowserProcessServices* process = BrowserProcessServices::Get())
            params.file_runner = process->file_task_runner();
          return std::make_unique<platform::spellcheck::SpellcheckService>(std::move(params));
        }),
        platform::base::BindRepeating(&platform::spellcheck::SpellcheckService::RegisterPrefs));
    return true;
  }();
  (void)registered;
}

}  // namespace brivanel
