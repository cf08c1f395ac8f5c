// Registers the extension API functions the runtime implements itself with
// the framework's function registry, in the order of their table.
#pragma once

namespace platform::extensions {
class ExtensionFunctionRegistry;
}

namespace brivanel {

class ExtensionFunctionProvider {
 public:
  static void RegisterFunctions(platform::extensions::ExtensionFunctionRegistry& registry);
};

}  // namespace brivanel
