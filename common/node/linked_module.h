// A module record in the form Node.js's linked-module table takes: one per
// module, in static storage, handed over by the module's registration
// function.
//
//   BRIVANEL_LINKED_MODULE(RegisterCommandLineModule, kCommandLineModule,
//                          InitCommandLineModule)
#pragma once

#include <string_view>

#include <node.h>

#include "platform/base/logging.h"

namespace brivanel::internal {

// Node.js links each record into its list through the record itself, so a
// record handed over twice would make that list a loop. The runtime keeps
// its own list of the records too: a sandboxed renderer, where Node.js
// never starts, initialises modules from it (FindLinkedModule).
void RegisterLinkedModule(node::node_module* record, bool* registered);

}  // namespace brivanel::internal

namespace brivanel {
// The record registered under `name` in this process, or null.
const node::node_module* FindLinkedModule(std::string_view name);
}  // namespace brivanel

#define BRIVANEL_LINKED_MODULE(register_function, module_name, initializer) \
  namespace {                                                              \
  node::node_module g_##register_function##_record = {                    \
      NODE_MODULE_VERSION,                                                 \
      node::ModuleFlags::kLinked,                                          \
      nullptr,                                                             \
      __FILE__,                                                            \
      nullptr,                                                             \
      &initializer,                                                        \
      module_name.data(),                                                  \
      nullptr,                                                             \
      nullptr};                                                            \
  bool g_##register_function##_registered = false;                         \
  }                                                                        \
  void register_function() {                                               \
    ::brivanel::internal::RegisterLinkedModule(&g_##register_function##_record, \
                                               &g_##register_function##_registered); \
  }
