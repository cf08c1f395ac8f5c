/*
 * Fills the module's exports by handing them to the shared crash-parameter setup, and links that
 * initialiser under kCrashKeysModule, so nothing here holds state.
 */
#include "renderer/api/crash_reporter_module.h"

#include <v8.h>

#include "common/api/crash_parameters.h"
#include "common/node/linked_module.h"
#include "renderer/names.h"

namespace brivanel {

void InitRendererCrashReporterModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                                     v8::Local<v8::Context>, void*) {
  SetCrashParameterFunctions(exports);
}

BRIVANEL_LINKED_MODULE(RegisterRendererCrashReporterModule, kCrashKeysModule,
                       InitRendererCrashReporterModule)

}  // namespace brivanel
