/*
 * Fills the extension function registry by joining tables on the function name.
 * kRegisteredFunctionNames gives the order, the name and the histogram value; the implementation
 * comes from the inert functions or, failing that, from the local table of factories. The registry
 * receives factories rather than objects, so no function object is made during registration.
 */
#include "browser/extensions/extension_function_provider.h"

#include <memory>

#include "browser/extensions/api/api_names.h"
#include "browser/extensions/api/inert_functions.h"
#include "browser/extensions/api/scripting/scripting_api.h"
#include "browser/extensions/api/tabs/tabs_functions.h"
#include "browser/extensions/api/viewer/viewer_functions.h"
#include "platform/extensions/extension_function.h"

namespace brivanel {

namespace extensions = platform::extensions;

namespace {

// The explicit upcast gives the lambda the return type Factory expects. Each run makes a new T, so
// calls share no function object.
template <typename T>
extensions::ExtensionFunctionRegistry::Factory FactoryOf() {
  return [] { return std::shared_ptr<extensions::ExtensionFunction>(std::make_shared<T>()); };
}

// Only the name in `function` is used, as the key for the lookup; the histogram value that gets
// registered is the table row's.
struct OwnEntry {
  ExtensionFunctionName function;
  extensions::ExtensionFunctionRegistry::Factory factory;
};

}  // namespace

// static
void ExtensionFunctionProvider::RegisterFunctions(extensions::ExtensionFunctionRegistry& registry) {
  const OwnEntry own[] = {
      {kTabsQueryFunction, FactoryOf<TabQueryFunction>()},
      {kTabsGetFunction, FactoryOf<TabGetFunction>()},
      {kTabsGetCurrentFunction, FactoryOf<TabGetCurrentFunction>()},
      {kTabsReloadFunction, FactoryOf<TabReloadFunction>()},
      {kTabsUpdateFunction, FactoryOf<TabUpdateFunction>()},
      {kTabsGetZoomFunction, FactoryOf<TabGetZoomFunction>()},
      {kTabsSetZoomFunction, FactoryOf<TabSetZoomFunction>()},
      {kTabsGetZoomSettingsFunction, FactoryOf<TabGetZoomSettingsFunction>()},
      {kTabsSetZoomSettingsFunction, FactoryOf<TabSetZoomSettingsFunction>()},
      {kViewerSetTitleFunction, FactoryOf<ViewerSetTitleFunction>()},
      {kViewerLocalFileAccessFunction, FactoryOf<ViewerLocalFileAccessFunction>()},
      {kViewerFalseFunction, FactoryOf<ViewerFalseFunction>()},
      {kViewerCheckedFalseFunction, FactoryOf<ViewerCheckedFalseFunction>()},
      {kComponentStringsFunction, FactoryOf<GetComponentStringsFunction>()},
      {kExtensionGetUrlFunction, FactoryOf<ExtensionGetUrlFunction>()},
  };
  // In table order; the script-execution rows come from that code's own
  // registration below.
  for (const ExtensionFunctionName& row : kRegisteredFunctionNames) {
    // Set once a factory is found. The inert table is searched first, so a name in both tables
    // gets the inert answer and its own factory is ignored. A row found in neither is passed over
    // silently, so a new function needs a row in kRegisteredFunctionNames as well as an
    // implementation.
    bool done = false;
    for (const InertFunctionEntry& inert : kInertFunctions) {
      if (inert.function.name != row.name) continue;
      // Copied out so that the factory holds no reference to the table entry. The view still
      // doesn't own its characters, which must outlive the registered factory.
      std::string_view message = inert.message;
      InertExtensionFunction::Answer answer = inert.answer;
      registry.Register(std::string(row.name), row.histogram_value, [message, answer] {
        return std::shared_ptr<extensions::ExtensionFunction>(
            std::make_shared<InertExtensionFunction>(message, answer));
      });
      done = true;
    }
    for (const OwnEntry& entry : own) {
      if (done || entry.function.name != row.name) continue;
      registry.Register(std::string(row.name), row.histogram_value, entry.factory);
      done = true;
    }
  }
  // The script-execution rows (scripting.* and the tab-addressed
  // executeScript / insertCSS) are registered by that code.
  RegisterScriptExecutionFunctions(registry);
}

}  // namespace brivanel
