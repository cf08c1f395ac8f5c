/*
 * Asks the toolkit about the application locale's direction, and answers false while there are no
 * process services.
 */
#include "browser/ui_locale.h"

#include "browser/browser_process_services.h"
#include "platform/ui/text_direction.h"

namespace brivanel {

bool IsUiLocaleRightToLeft() {
  BrowserProcessServices* services = BrowserProcessServices::Get();
  return services && platform::ui::IsRightToLeftLocale(services->application_locale());
}

}  // namespace brivanel
